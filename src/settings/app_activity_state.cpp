#include "settings/app_activity_state.h"

namespace settings {

AppActivityState::AppActivityState(std::unique_ptr<timing::OneShotTimer> timer, QObject *parent)
    : ui::Notifier(parent), m_timer(std::move(timer))
{
}

AppActivityState::~AppActivityState() { m_timer->cancel(); }

void AppActivityState::setAppForeground(bool value)
{
    if (value == m_foreground)
        return;
    m_foreground = value;
    m_timer->cancel();
    if (!value) {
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

} // namespace settings
