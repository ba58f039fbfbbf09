/*
 * Reports size changes of whichever window currently holds the owner. Event filters on the owner
 * and on that window lead to follow(), which first switches windows if needed, then compares sizes
 * and calls back only on a difference.
 */
#include "ui/widgets/window_watch.h"

#include <QEvent>

namespace ui {

WindowSizeWatch::WindowSizeWatch(QWidget *owner, std::function<void(QSize)> onChange)
    : QObject(owner), m_owner(owner), m_onChange(std::move(onChange))
{
    owner->installEventFilter(this);
    m_window = owner->window();
    if (m_window != owner)
        m_window->installEventFilter(this);
    m_last = m_window->size();
}

// The lambda reads m_classify, which is set only after the delegated constructor returns; this
// works because that constructor never calls the callback.
WindowSizeWatch::WindowSizeWatch(QWidget *owner, std::function<int(QSize)> classify, std::function<void()> onChange)
    : WindowSizeWatch(owner, [this, onChange = std::move(onChange)](QSize size) {
          const int next = m_classify(size);
          if (next == m_lastClass)
              return;
          m_lastClass = next;
          onChange();
      })
{
    m_classify = std::move(classify);
    m_lastClass = m_classify(m_last);
}

QSize WindowSizeWatch::windowSize() const { return m_window ? m_window->size() : m_owner->window()->size(); }

void WindowSizeWatch::follow()
{
    QWidget *now = m_owner->window();
    if (now != m_window) {
        if (m_window && m_window != m_owner)
            m_window->removeEventFilter(this);
        m_window = now;
        if (now != m_owner)
            now->installEventFilter(this);
    }
    const QSize size = now->size();
    if (size != m_last) {
        // Stored before the callback, so a nested follow() at the same size stays quiet.
        m_last = size;
        m_onChange(size);
    }
}

bool WindowSizeWatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    // ParentChange reaches only the reparented widget itself; when an ancestor moved instead, the
    // owner's next Show catches it.
    if (watched == m_owner && (t == QEvent::ParentChange || t == QEvent::Show))
        follow();
    else if (watched == m_window && watched != m_owner && t == QEvent::Resize)
        follow();
    else if (watched == m_owner && m_window == m_owner && t == QEvent::Resize)
        follow();
    return false;
}

} // namespace ui
