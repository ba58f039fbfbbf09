#pragma once
// What the root hands Trend Tracker.
#include "core/one_shot_timer.h"

#include <QtGlobal>

#include <functional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class AppActivityState; class CardLayoutStore; }
namespace widget_kit { class RefreshJitter; }

namespace analytics {

struct TrendTrackerServices {
    api::ApiClient *client = nullptr;  // the session-bound backend client
    auth::SessionState *session = nullptr;
    // The refresh stops while it is paused; null: never paused.
    settings::AppActivityState *activity = nullptr;
    // The list-or-grid choice of the coins; null: a store of the widget's own.
    settings::CardLayoutStore *cardLayouts = nullptr;
    // The draws of the refresh period; null: a generator of the ticker's own.
    widget_kit::RefreshJitter *jitter = nullptr;
    timing::TimerFactory timers;    // empty: Qt timers
    std::function<qint64()> clock;  // epoch milliseconds; empty: the system clock
};

} // namespace analytics
