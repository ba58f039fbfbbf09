#pragma once
// The oscillators of the sub-panels under the price panel: StochRSI(14,14,3,3), DMI(14,14),
// MACD(10,22,8) and the Awesome Oscillator (5, 34), with the two smoothing rules they share.
// Inputs are plain doubles, one per candle, oldest first; results are series as long as the
// shortest input they read (NaN = no value at that candle).
#include "plot/series.h"

#include <span>
#include <string_view>

namespace indicators {

class IndicatorCache;

inline constexpr int kStochRsiPeriod = 14;
inline constexpr int kStochRsiWindow = 14;
inline constexpr int kStochRsiSmoothK = 3;
inline constexpr int kStochRsiSmoothD = 3;
inline constexpr int kDmiPeriod = 14;
inline constexpr int kDmiAdxPeriod = 14;
inline constexpr int kMacdFast = 10;
inline constexpr int kMacdSlow = 22;
inline constexpr int kMacdSignal = 8;
inline constexpr int kAoFast = 5;
inline constexpr int kAoSlow = 34;

struct StochRsiSeries {
    plot::Series k;
    plot::Series d;
};
struct DmiSeries {
    plot::Series plusDi;
    plot::Series minusDi;
    plot::Series adx;
};
struct MacdSeries {
    plot::Series dif;
    plot::Series dea;
    plot::Series histogram;
};

// For each j from n - 1: the mean of values[j - n + 1 .. j] when all of them are defined, else
// absent; absent below n - 1.
plot::Series smaOfDefined(std::span<const double> values, int n);
// Wilder smoothing over a list with gaps: absent entries are skipped and stay absent; the n-th
// present entry gets the mean of the first n present ones, each later one
// (average x (n - 1) + x) / n.
plot::Series wilderSmoothSparse(std::span<const double> values, int n);

// K = smaOfDefined(stochastic of the Wilder RSI 14 over 14 values, 3), D = smaOfDefined(K, 3);
// a window whose highest and lowest RSI are equal gives exactly 50.
StochRsiSeries computeStochRsi(std::span<const double> close);
// +DI and -DI from candle 14 and the ADX from candle 27 with complete data; while the smoothed
// true range is 0 the last +DI and -DI are repeated; a DX divisor of 1 when their sum is 0.
DmiSeries computeDmi(std::span<const double> high, std::span<const double> low, std::span<const double> close);
// DIF = EMA10 - EMA22; DEA = EMA 8 of the present DIF values written back at their candles;
// histogram = DIF - DEA.
MacdSeries computeMacd(std::span<const double> close);
// SMA 5 - SMA 34 of the median price (high + low) / 2.
plot::Series computeAo(std::span<const double> high, std::span<const double> low);

// The cached entries of the cache's current candle list. Each continues from the checkpoints of
// the previous candle list (the same results as a run from scratch).
const StochRsiSeries &stochRsiSeries(IndicatorCache &cache);
const DmiSeries &dmiSeries(IndicatorCache &cache);
const MacdSeries &macdSeries(IndicatorCache &cache);
const plot::Series &aoSeries(IndicatorCache &cache);

} // namespace indicators
