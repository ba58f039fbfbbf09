#pragma once
// The scrolling middle of a dialog (notes, codes, release texts): a plain scroll area that
// scrolls only up and down, over a plain body laid out as one column without margins or spacing.
// The dialog fills the column, then hands the body to the area (QScrollArea::setWidget) and sizes
// the area.
#include "ui/style.h"
#include "ui/widgets/page_scaffold.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

struct DialogScrollBody {
    QScrollArea *scroll;
    QWidget *body;
    QVBoxLayout *column;
};

inline DialogScrollBody dialogScrollBody()
{
    QScrollArea *scroll = plainScrollArea();
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    setStyleProperty(body, "role", QStringLiteral("plain"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return {scroll, body, column};
}

} // namespace ui
