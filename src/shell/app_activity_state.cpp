/*
 * Turns foreground changes into a delayed pause. setAppForeground arms a one-shot timer on leaving
 * and cancels it on return; listeners hear a change of the paused flag, not of the foreground.
 * isAppActive reads the shared instance.
 */
#include "shell/app_activity_state.h"

#include <QCoreApplication>
#include <QTimer>

namespace shell {
namespace {

class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer() { m_timer.setSingleShot(true); }
    void start(std::chrono::milliseconds delay, std::function<void()> fired) override
    {
        // Dropping the former connection first keeps a restarted timer from running an old
        // callback as well as the new one.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, [fired = std::move(fired)]() { fired(); });
        m_timer.start(delay);
    }
    void cancel() override
    {
        m_timer.stop();
        m_timer.disconnect();
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<OneShotTimer> makeQtOneShotTimer() { return std::make_unique<QtOneShotTimer>(); }

AppActivityState::AppActivityState(std::unique_ptr<OneShotTimer> timer, QObject *parent)
    : ui::Notifier(parent), m_timer(std::move(timer))
{
}

AppActivityState::~AppActivityState() { m_timer->cancel(); }

AppActivityState &AppActivityState::instance()
{
    static AppActivityState *state = new AppActivityState(makeQtOneShotTimer(), QCoreApplication::instance());
    return *state;
}

void AppActivityState::setAppForeground(bool value)
{
    if (value == m_foreground)
        return;
    m_foreground = value;
    m_timer->cancel();
    if (!value) {
        // Away for 40 s, nothing is told; away for 60 s, listeners hear the pause, and hear again
        // on return.
        m_timer->start(kPauseAfter, [this]() {
            if (m_foreground || m_paused)
                return;
            m_paused = true;
            notifyListeners();
        });
        return;
    }
    if (m_paused) {
        m_paused = false;
        notifyListeners();
    }
}

bool isAppActive() { return !AppActivityState::instance().paused(); }

} // namespace shell
