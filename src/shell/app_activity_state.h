#pragma once
// Whether the application is in use: it counts as paused 60 s after leaving the foreground.
#include "ui/notifier.h"

#include <chrono>
#include <functional>
#include <memory>

namespace shell {

// A one-shot timer; tests hand in one they advance by hand.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fired) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
std::unique_ptr<OneShotTimer> makeQtOneShotTimer();

class AppActivityState : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPauseAfter{60000};

    explicit AppActivityState(std::unique_ptr<OneShotTimer> timer = makeQtOneShotTimer(), QObject *parent = nullptr);
    ~AppActivityState() override;
    // The one instance of the run, made on first use.
    static AppActivityState &instance();

    bool foreground() const { return m_foreground; }
    bool paused() const { return m_paused; }
    bool backgroundTimerArmed() const { return m_timer->isActive(); }
    void setAppForeground(bool value);

private:
    std::unique_ptr<OneShotTimer> m_timer;
    bool m_foreground = true;
    bool m_paused = false;
};

// True while the application is not paused.
bool isAppActive();

} // namespace shell
