#pragma once
// Overlays that mark the trend candle by candle: the Parabolic SAR, the Supertrend and the TD
// Sequential setup counts, with the placement of the count labels.
#include "plot/series.h"

#include <optional>
#include <span>
#include <vector>

namespace indicators {

class IndicatorCache;

using TrendFlags = std::vector<std::optional<bool>>;  // true = rising; nothing = no value

struct ParabolicSarSeries {
    plot::Series values;
    TrendFlags isUp;
};

struct SupertrendSeries {
    plot::Series line;
    TrendFlags isUp;
    std::vector<bool> flipped;  // the trend differs from the candle before
};

// Displayed counts: 1 to 9 and 13, 0 = no label.
struct TdSequentialCounts {
    std::vector<int> buyCounts;
    std::vector<int> sellCounts;
};

// Raw setup counts, not capped.
struct TdSetupCounts {
    std::vector<int> buy;
    std::vector<int> sell;
};

// One label on the price panel, anchored at a candle and a price.
struct PriceLabelPlacement {
    double height = 0;   // px
    double offsetX = 0;  // px
    int candleIndex = 0;
    double price = 0;
    double offsetY = 0;  // px, positive = down the screen
    double width = 0;    // px

    friend bool operator==(const PriceLabelPlacement &, const PriceLabelPlacement &) = default;
};

struct ParabolicSarParameters {
    double start = 0.02;
    double step = 0.02;
    double maximum = 0.2;
};

struct SupertrendParameters {
    int atrPeriod = 10;
    double multiplier = 3;
};

// SAR over the shortest of the three lists; candle 0 has no value, fewer than 2 candles none.
ParabolicSarSeries computeParabolicSarOverlay(std::span<const double> highs, std::span<const double> lows,
                                              std::span<const double> closes, ParabolicSarParameters p = {});
// Supertrend with its own ATR (candle 0's range left out, the first average at candle
// `atrPeriod`); values from candle atrPeriod, the first possible flip one candle later.
SupertrendSeries computeSupertrendOverlay(std::span<const double> highs, std::span<const double> lows,
                                          std::span<const double> closes, SupertrendParameters p = {});
TdSetupCounts computeTdSetupCounts(std::span<const double> closes);
TdSequentialCounts computeTdSequentialOverlay(std::span<const double> closes);

// The count labels of the visible candles [first, last]: with showAll every count, otherwise
// only 9s and 13s; buy labels below the low, sell labels above the high, in candle order with
// the buy label first.
std::vector<PriceLabelPlacement> layoutTdSequentialLabels(const TdSequentialCounts &counts,
                                                          std::span<const double> highs, std::span<const double> lows,
                                                          bool showAll, int first, int last, double fontSize,
                                                          double priceAxisMax, double priceAxisMin);

// The entries of the cache's current candle list, with the chart's constants.
const ParabolicSarSeries &parabolicSarOverlay(IndicatorCache &cache);
const SupertrendSeries &supertrendOverlay(IndicatorCache &cache);
const TdSequentialCounts &tdSequentialOverlay(IndicatorCache &cache);

} // namespace indicators
