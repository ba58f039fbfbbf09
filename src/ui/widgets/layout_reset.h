#pragma once
// Emptying a layout that is built again: each widget leaves the tree at once (hidden and
// unparented, since a control inside may be the sender of the change that rebuilds) and is
// deleted later.
#include <QLayout>
#include <QLayoutItem>
#include <QWidget>

namespace ui {

inline void takeAllWidgets(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace ui
