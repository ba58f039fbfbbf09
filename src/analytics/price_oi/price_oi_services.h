#pragma once
// What the root hands Price / OI Insights.
#include "core/one_shot_timer.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class AppActivityState; }

namespace analytics {

struct PriceOiServices {
    api::ApiClient *client = nullptr;      // the session-bound backend client
    auth::SessionState *session = nullptr;
    settings::AppActivityState *activity = nullptr;
    // The Open-in-My-Chart button (symbol, timeframe, icon size); no button without it.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
    timing::TimerFactory timers;           // empty: Qt timers
    std::function<qint64()> clock;         // epoch milliseconds; empty: the system clock
};

} // namespace analytics
