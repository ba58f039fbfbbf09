#pragma once
// What the root hands the market structure family (the Market Brief's cards and the leverage
// flush panel).
#include "core/one_shot_timer.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class AppActivityState; }
namespace ui { class CoinLinkSource; }
namespace widget_kit {
class LinkedCoinSource;
class RefreshJitter;
} // namespace widget_kit

namespace analytics {

struct StructureServices {
    // The linked coin and the recent coins, followed by "Your coin".
    ui::CoinLinkSource *coins = nullptr;
    widget_kit::LinkedCoinSource *linkedCoin = nullptr;
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
    // The leverage flush panel's backend, session, pause state and refresh spread.
    api::ApiClient *client = nullptr;
    auth::SessionState *session = nullptr;
    settings::AppActivityState *activity = nullptr;
    widget_kit::RefreshJitter *jitter = nullptr;
    timing::TimerFactory timers;    // empty: Qt timers
    std::function<qint64()> clock;  // empty: the system clock
};

} // namespace analytics
