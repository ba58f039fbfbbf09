#pragma once
// The JSON form of the liquidity settings, stored as text under "price_liquidity_settings".
#include "chart/indicators/liquidity/liquidity_settings.h"
#include "core/json.h"

namespace indicators {

// Every missing or unusable member takes its default; a `custom` member that is neither a list nor
// null fails the whole read (std::invalid_argument), and the caller keeps what it had.
LiquiditySettings parseLiquiditySettings(const json::Object &object);
// Members in this order: heatmap, ladder, range, band, min_level, clip, scale, custom, bid, ask,
// bids, asks, pulled, pulled_multiple, opacity, v (the format version, 2).
json::Object liquiditySettingsToJson(const LiquiditySettings &settings);

} // namespace indicators
