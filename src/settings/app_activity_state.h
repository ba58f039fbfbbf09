#pragma once
// Whether the application is in use: it counts as paused 60 s after leaving the foreground.
#include "core/one_shot_timer.h"
#include "ui/notifier.h"

#include <chrono>
#include <memory>

namespace settings {

class AppActivityState : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPauseAfter{60000};

    explicit AppActivityState(std::unique_ptr<timing::OneShotTimer> timer = timing::makeQtOneShotTimer(), QObject *parent = nullptr);
    ~AppActivityState() override;

    bool foreground() const { return m_foreground; }
    bool paused() const { return m_paused; }
    // True while the application is not paused.
    bool isAppActive() const { return !m_paused; }
    bool backgroundTimerArmed() const { return m_timer->isActive(); }
    void setAppForeground(bool value);

private:
    std::unique_ptr<timing::OneShotTimer> m_timer;
    bool m_foreground = true;
    bool m_paused = false;
};

} // namespace settings
