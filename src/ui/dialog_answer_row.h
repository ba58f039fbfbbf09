#pragma once
// The answer row of a confirmation dialog's content: Cancel and the confirming button at its end,
// closing the dialog holding `content` with false and true.
#include "ui/dialogs.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace ui {

inline void addDialogAnswerRow(QBoxLayout *column, QWidget *content, QPushButton *cancel, QPushButton *confirm)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, popDialogFalseClosure(content));
    QObject::connect(confirm, &QPushButton::clicked, content, popDialogTrueClosure(content));
}

} // namespace ui
