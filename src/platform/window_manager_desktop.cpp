// Window management over the top-level Qt window.
#include "platform/real_implementations.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace platform {
namespace {

// Filters the attached window's events and turns them into signals; the prevent-close setting
// takes effect here, in the filter, not in the window.
class DesktopWindowManager : public WindowManager {
public:
    void attach(QWidget *window) override
    {
        // Unhooks the earlier window first; attaching null just detaches.
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window)
            window->installEventFilter(this);
    }
    QWidget *window() const override { return m_window; }
    void setPreventClose(bool prevent) override { m_prevent = prevent; }
    bool isPreventClose() const override { return m_prevent; }
    void destroy() override
    {
        if (!m_window)
            return;
        // Set before close(), which delivers the Close event during the call; the filter would
        // otherwise veto it while m_prevent is on.
        m_destroying = true;
        m_window->close();
    }
    void focus() override
    {
        if (m_window)
            m_window->activateWindow();
    }
    void bringToFront() override
    {
        if (!m_window)
            return;
        // Raising alone does not bring back a minimized window.
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    }
    QRect screenGeometry() const override
    {
        // Falls back to the primary screen without a window, and to an empty rectangle without a
        // screen.
        QScreen *s = m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        return s ? s->geometry() : QRect();
    }
    double screenScale() const override
    {
        QScreen *s = m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        return s ? s->devicePixelRatio() : 1.0;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            if (m_prevent && !m_destroying) {
                // Ignoring the event keeps the window open, and returning true keeps the event
                // from reaching the window itself.
                event->ignore();
                Q_EMIT closeRequested();
                return true;
            }
            return false;
        case QEvent::ActivationChange:
            if (m_window->isActiveWindow())
                Q_EMIT focused();
            else
                Q_EMIT blurred();
            return false;
        // This event also comes for maximizing and full screen, so the last minimized state is
        // compared: normal to maximized emits nothing, minimized to maximized emits restored.
        case QEvent::WindowStateChange: {
            const bool min = m_window->isMinimized();
            if (min && !m_wasMinimized)
                Q_EMIT minimized();
            else if (!min && m_wasMinimized)
                Q_EMIT restored();
            m_wasMinimized = min;
            return false;
        }
        default:
            return false;
        }
    }

private:
    // Turns null when the window is deleted, which the null checks above rely on.
    QPointer<QWidget> m_window;
    bool m_prevent = false;
    bool m_destroying = false;
    bool m_wasMinimized = false;
};

} // namespace

std::unique_ptr<WindowManager> makeDesktopWindowManager() { return std::make_unique<DesktopWindowManager>(); }

} // namespace platform
