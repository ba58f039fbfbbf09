#pragma once
// The candle-derived series of the momentum and volume sub-panels: RSI(6, 12, 24), KDJ(9,3,3),
// On-Balance Volume with its 30-candle average, BRAR(26), the Williams VIX Fix (22) with its
// high-fear marks and the volume panel's 5- and 10-candle averages. Inputs are plain doubles, one
// per candle, oldest first; results are as long as the shortest input a computation reads
// (NaN = no value at that candle).
#include "plot/series.h"

#include <array>
#include <span>
#include <vector>

namespace indicators {

class IndicatorCache;

inline constexpr std::array<int, 3> kRsiPanelPeriods{6, 12, 24};
inline constexpr int kKdjWindow = 9;
inline constexpr int kMaObvPeriod = 30;
inline constexpr int kBrarPeriod = 26;
inline constexpr int kWvfPeriod = 22;
inline constexpr int kWvfBandWindow = 20;
inline constexpr double kWvfBandDeviations = 2;
inline constexpr int kWvfRangeWindow = 50;
inline constexpr double kWvfRangeShare = 0.85;
inline constexpr int kVolumeMaShort = 5;
inline constexpr int kVolumeMaLong = 10;

// RSI 6, RSI 12 and RSI 24 of the closes, in this order.
using RsiSeries = std::array<plot::Series, 3>;
struct KdjSeries {
    plot::Series k;
    plot::Series d;
    plot::Series j;
};
struct BrarSeries {
    plot::Series ar;
    plot::Series br;
};
struct WvfSeries {
    plot::Series values;
    std::vector<bool> highFear;
};

// Wilder RSI of the closes for 6, 12 and 24: each first defined after p + 1 consecutive finite
// closes; a non-finite close restarts all three.
RsiSeries computeRsiSeries(std::span<const double> close);
// K and D start at 50; from candle 8 RSV over the last 9 highs and lows (50 when flat),
// K = (2K + RSV) / 3, D = (2D + K) / 3, J = 3K - 2D.
KdjSeries computeKdj(std::span<const double> high, std::span<const double> low, std::span<const double> close);
// 0 at candle 0, then the running total of +volume on a higher close and -volume on a lower one.
plot::Series computeObv(std::span<const double> close, std::span<const double> volume);
// SMA 30 of the OBV with an absent value read as 0.
plot::Series computeMaObv(std::span<const double> obv);
// From candle 26, over candles i - 25 .. i: AR = 100 x sum(high - open)+ / sum(open - low)+,
// BR = 100 x sum(high - previous close)+ / sum(previous close - low)+; 100 for a divisor of 0.
BrarSeries computeBrar(std::span<const double> open, std::span<const double> high, std::span<const double> low,
                       std::span<const double> close);
// From candle 21: 100 x (highest of the last 22 closes - low) / that highest (none when it is not
// above 0). High fear: a value above 0 at or over mean + 2 population deviations of its 20-value
// window, or at or over 0.85 x the largest of its 50-value window (each window complete).
WvfSeries computeWvf(std::span<const double> close, std::span<const double> low);

// The cached entries of the cache's current candle list.
const RsiSeries &rsiSeries(IndicatorCache &cache);
const KdjSeries &kdjSeries(IndicatorCache &cache);
const plot::Series &obvSeries(IndicatorCache &cache);
const plot::Series &maObvSeries(IndicatorCache &cache);
const BrarSeries &brarSeries(IndicatorCache &cache);
const WvfSeries &wvfSeries(IndicatorCache &cache);
const plot::Series &volumeMa5Series(IndicatorCache &cache);
const plot::Series &volumeMa10Series(IndicatorCache &cache);

} // namespace indicators
