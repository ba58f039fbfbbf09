#include "ui/first_show.h"

#include <QEvent>
#include <QWidget>

namespace ui {

FirstShow::FirstShow(QWidget *widget, std::function<void()> start) : QObject(widget), m_start(std::move(start))
{
    widget->installEventFilter(this);
}

bool FirstShow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == parent() && !m_happened) {
        m_happened = true;
        watched->removeEventFilter(this);
        // The start may be the last use of what it captured: it runs from a local.
        const std::function<void()> start = std::move(m_start);
        m_start = {};
        if (start)
            start();  // may delete the widget and this watcher: nothing of either is read after it
        return false;
    }
    return false;
}

FirstShow *onFirstShow(QWidget *widget, std::function<void()> start)
{
    return new FirstShow(widget, std::move(start));
}

} // namespace ui
