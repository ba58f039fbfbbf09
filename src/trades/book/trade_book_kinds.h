#pragma once
// The trade book widgets of the registry: the open trades tab of Trends Info, with the Trade
// Listing, the new-trade form and the trade editor it opens.
#include "trades/book/trade_book_services.h"

namespace widget_kit { class WidgetKinds; }

namespace trades {

// The open trades tab needs the host's trades interface; without one the kind's placeholder stays.
// A trade's symbol opens the registry's record details of the same `kinds`.
void registerTradeBookKinds(widget_kit::WidgetKinds &kinds, TradeBookServices services);

} // namespace trades
