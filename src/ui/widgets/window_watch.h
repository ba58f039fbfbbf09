#pragma once
// Follows the size of the window that holds a widget (several layouts test the window's width,
// not the widget's), also after the widget moves to another window.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

#include "ui/layout.h"

namespace ui {

class WindowSizeWatch : public QObject {
public:
    // Calls `onChange` with the window's new size whenever it differs from the last one seen.
    WindowSizeWatch(QWidget *owner, std::function<void(QSize)> onChange);
    // Calls `onChange` only when `classify` of the window's size changes (a layout class such as
    // "narrower than 600"), so that dragging the window's edge rebuilds nothing in between.
    WindowSizeWatch(QWidget *owner, std::function<int(QSize)> classify, std::function<void()> onChange);
    QSize windowSize() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *m_owner;
    QPointer<QWidget> m_window;
    QSize m_last;
    std::function<void(QSize)> m_onChange;
    std::function<int(QSize)> m_classify;
    int m_lastClass = 0;
};

// The window classes most widgets follow: narrower than 600, and compact (shorter side below 600).
inline int narrowAndCompactClass(QSize s) { return (isNarrow(s) ? 1 : 0) | (isCompactLayout(s) ? 2 : 0); }

} // namespace ui
