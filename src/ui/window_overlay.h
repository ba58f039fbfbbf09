#pragma once
// A route drawn inside a window rather than as a window of its own (a sheet, a side panel, a
// guide): it covers the window, places itself and its panel again whenever the window is resized,
// and a tap outside the panel or Escape dismisses it while it may be dismissed.
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace ui {

class WindowOverlay : public QWidget {
public:
    // A child of `window`; the route makes `m_panel` and follows the window's resizes
    // (window->installEventFilter(this)).
    explicit WindowOverlay(QWidget *window) : QWidget(window), m_window(window) {}

protected:
    // Sets the overlay's and the panel's geometry for the window's size.
    virtual void place() = 0;
    // Whether a tap outside the panel or Escape closes the route now.
    virtual bool dismissibleNow() const = 0;
    // Closes the route without a result.
    virtual void dismiss() = 0;

    void mousePressEvent(QMouseEvent *e) override
    {
        if (!m_panel->geometry().contains(e->position().toPoint()) && dismissibleNow())
            dismiss();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape && dismissibleNow())
            dismiss();
        else
            QWidget::keyPressEvent(e);
    }
    bool eventFilter(QObject *w, QEvent *e) override
    {
        if (w == m_window && e->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(w, e);
    }

    QWidget *m_window;
    QWidget *m_panel = nullptr;
};

} // namespace ui
