#pragma once
// What the root hands the market forecast widget.
#include "core/one_shot_timer.h"

#include <QtGlobal>

#include <functional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class AppActivityState; }

namespace analytics {

struct ForecastsServices {
    // The backend client bound to the session.
    api::ApiClient *client = nullptr;
    auth::SessionState *session = nullptr;
    // Refresh ticks are skipped while it is paused; null: never paused.
    settings::AppActivityState *activity = nullptr;
    timing::TimerFactory timers;         // empty: Qt timers
    std::function<qint64()> clock;       // epoch milliseconds; empty: the system clock
};

} // namespace analytics
