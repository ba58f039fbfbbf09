#pragma once
// What a trade row's title reads from a trade object. Defined in trade_row_title.cpp.
#include "core/json.h"

namespace settings {

// A trade placed by hand: `signal_candle_time` absent or null (any value, even an empty text, is a signal's).
bool isManualTrade(const json::Object &trade);

} // namespace settings
