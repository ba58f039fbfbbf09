#pragma once
// The trade book widgets of the registry: the open trades tab of Trends Info, with the Trade
// Listing, the new-trade form and the trade editor it opens.
#include "core/json.h"
#include "core/one_shot_timer.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace widget_kit { class WidgetKinds; }

namespace trades {

struct TradeBookServices {
    auth::SessionState *session = nullptr;
    api::ApiClient *client = nullptr;  // the dashboard's client: the trade screens and the symbol lookup
    // The user's coin list for the new-trade form (GET /user-coins).
    std::function<QCoro::Task<json::Array>()> fetchCoins;
    // The new-trade form's price poll timer; empty: Qt timers.
    timing::TimerFactory timers;
};

// The open trades tab needs the host's trades interface; without one the kind's placeholder stays.
// A trade's symbol opens the registry's record details of the same `kinds`.
void registerTradeBookKinds(widget_kit::WidgetKinds &kinds, TradeBookServices services);

} // namespace trades
