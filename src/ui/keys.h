#pragma once
// Controls named by key get that text as their object name, so tests and people find them.
#include <QWidget>

namespace ui {

template<typename W>
W *keyed(W *widget, const QString &key)
{
    widget->setObjectName(key);
    return widget;
}

} // namespace ui
