#pragma once
// An icon button of a page's bar or a card's header row: keyed, flat, of the icon size, reached by
// Tab. The caller sets its icon, tooltip and accessible name.
#include "ui/keys.h"
#include "ui/style.h"

#include <QSize>
#include <QString>
#include <QToolButton>

namespace ui {

inline QToolButton *barButton(const char *key)
{
    auto *button = keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace ui
