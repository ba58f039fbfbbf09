#pragma once
// Follows the size of the window that holds a widget (several layouts test the window's width,
// not the widget's), also after the widget moves to another window.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

namespace ui {

class WindowSizeWatch : public QObject {
public:
    // Calls `onChange` with the window's new size whenever it differs from the last one seen.
    WindowSizeWatch(QWidget *owner, std::function<void(QSize)> onChange);
    QSize windowSize() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *m_owner;
    QPointer<QWidget> m_window;
    QSize m_last;
    std::function<void(QSize)> m_onChange;
};

} // namespace ui
