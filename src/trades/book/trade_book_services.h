#pragma once
// What the root hands to the trade book: the open trades tab, the Trade Listing, the new-trade
// form and the trade editor it opens, and their state (trades/book/trade_book_state.h).
#include "core/json.h"
#include "core/one_shot_timer.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }

namespace trades {

struct TradeBookServices {
    auth::SessionState *session = nullptr;
    api::ApiClient *client = nullptr;  // the dashboard's client: every trade request and the symbol lookup
    // The user's coin list for the new-trade form (GET /user-coins).
    std::function<QCoro::Task<json::Array>()> fetchCoins;
    // The new-trade form's price poll timer; empty: Qt timers.
    timing::TimerFactory timers;
};

} // namespace trades
