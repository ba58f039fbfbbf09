/*
 * Starts a repeating timer at construction and, on each timeout, runs the callback if the activity
 * state and the visibility query both permit it.
 */
#include "dashboard/refresh_ticker.h"

#include "settings/app_activity_state.h"

namespace dashboard {

RefreshTicker::RefreshTicker(settings::AppActivityState &activity, std::function<void()> onTick, QObject *parent,
                             std::chrono::milliseconds interval, VisibilityQuery visible, const timing::TimerFactory &timers)
    : QObject(parent), m_activity(activity), m_onTick(std::move(onTick)), m_visible(std::move(visible)), m_timer(timers)
{
    m_timer.start(interval, [this] { tick(); });
}

RefreshTicker::~RefreshTicker() { m_timer.cancel(); }

void RefreshTicker::tick()
{
    // Nothing is queued for a skipped tick; the action waits for a later one.
    if (m_activity.paused() || (m_visible && !m_visible()))
        return;
    if (m_onTick)
        m_onTick();
}

} // namespace dashboard
