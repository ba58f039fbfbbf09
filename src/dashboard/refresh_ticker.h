#pragma once
// Calls an action every interval (60 s in its use) while the application is not paused and the
// dashboard is visible; a tick that comes while either is not so is skipped. It lives as a child
// of the widget it serves and never ticks after that widget has gone.
#include "dashboard/repeating_timer.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace settings { class AppActivityState; }

namespace dashboard {

class RefreshTicker : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{60000};
    // Whether the dashboard is shown; an absent query counts as visible.
    using VisibilityQuery = std::function<bool()>;

    RefreshTicker(settings::AppActivityState &activity, std::function<void()> onTick, QObject *parent,
                  std::chrono::milliseconds interval = kDefaultInterval, VisibilityQuery visible = {},
                  const timing::TimerFactory &timers = {});
    ~RefreshTicker() override;

    std::chrono::milliseconds interval() const { return m_timer.period(); }

private:
    void tick();

    settings::AppActivityState &m_activity;
    std::function<void()> m_onTick;
    VisibilityQuery m_visible;
    RepeatingTimer m_timer;
};

} // namespace dashboard
