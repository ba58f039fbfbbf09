#pragma once
// What the root hands VIRE Dozazo Rizevazo.
#include "core/one_shot_timer.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace auth { class SessionState; }
namespace settings { class AppActivityState; }

namespace sig {

class SignalsApi;
class SignalHistoryVisibility;

struct SignalHistoryServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
    settings::AppActivityState *activity = nullptr;
    // The run's one notifier of the MACD overlay flags.
    SignalHistoryVisibility *visibility = nullptr;
    // The Open-in-My-Chart button (symbol, timeframe, icon size); no button without it.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
    timing::TimerFactory timers;           // empty: Qt timers
    std::function<qint64()> clock;         // epoch milliseconds; empty: the system clock
};

} // namespace sig
