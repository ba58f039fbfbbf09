#pragma once
// The overlays that follow the price with lines and bands: moving averages, Bollinger bands,
// the bull-and-bear index, the Keltner and Donchian channels and the Ichimoku cloud.
//
// The compute… functions take their periods as arguments; the chart reads the entries through
// the cache functions at the end, which use the constants below.
#include "plot/series.h"

#include <array>
#include <span>
#include <vector>

namespace indicators {

class IndicatorCache;

using SeriesList = std::vector<plot::Series>;

struct BollingerSeries {
    plot::Series upper;
    plot::Series middle;
    plot::Series lower;
};

struct KeltnerChannelSeries {
    plot::Series upper;
    plot::Series middle;
    plot::Series lower;
};

struct DonchianChannelSeries {
    plot::Series upper;
    plot::Series middle;
    plot::Series lower;
};

struct IchimokuSeries {
    plot::Series conversion;
    plot::Series base;
    plot::Series leadingSpanA;
    plot::Series leadingSpanB;
    plot::Series lagging;
};

inline constexpr std::array<int, 3> kMovingAveragePeriods{7, 25, 99};

struct BollingerParameters {
    int period = 20;
    double width = 2;  // standard deviations from the middle line
};

inline constexpr std::array<int, 4> kBbiPeriods{3, 6, 12, 24};

struct KeltnerParameters {
    int emaPeriod = 20;
    int atrPeriod = 10;
    double multiplier = 2;
};

inline constexpr int kDonchianPeriod = 20;

struct IchimokuParameters {
    int conversion = 9;
    int base = 26;
    int spanB = 52;
    int displacement = 25;
};

// One simple (or exponential) moving average of the closes per period, in the given order.
SeriesList computeMaOverlay(std::span<const double> closes, std::span<const int> periods = kMovingAveragePeriods);
SeriesList computeEmaOverlay(std::span<const double> closes, std::span<const int> periods = kMovingAveragePeriods);
// Middle = SMA; bands at middle ± width × the population deviation of the same window.
BollingerSeries computeBollingerOverlay(std::span<const double> closes, BollingerParameters p = {});
// The mean of the four simple averages; absent where any of them is.
plot::Series computeBbiOverlay(std::span<const double> closes, std::span<const int> periods = kBbiPeriods);
// EMA ± multiplier × Wilder ATR, over the shortest of the three lists; middle = the EMA.
KeltnerChannelSeries computeKeltnerOverlay(std::span<const double> highs, std::span<const double> lows,
                                           std::span<const double> closes, KeltnerParameters p = {});
// Highest high and lowest low of the window ending at (and holding) the current candle.
DonchianChannelSeries computeDonchianOverlay(std::span<const double> highs, std::span<const double> lows,
                                             int period = kDonchianPeriod);
// Conversion and base lines, the two leading spans shifted forward by the displacement within
// the candle range, and the lagging line (the close `displacement` candles later).
IchimokuSeries computeIchimokuOverlay(std::span<const double> highs, std::span<const double> lows,
                                      std::span<const double> closes, IchimokuParameters p = {});
// (highest high + lowest low) / 2 over the window of n candles ending at each index < count.
plot::Series windowMidline(std::span<const double> highs, std::span<const double> lows, int count, int n);

// The entries of the cache's current candle list, with the chart's constants.
const SeriesList &maOverlay(IndicatorCache &cache);
const SeriesList &emaOverlay(IndicatorCache &cache);
const BollingerSeries &bollingerOverlay(IndicatorCache &cache);
const plot::Series &bbiOverlay(IndicatorCache &cache);
const KeltnerChannelSeries &keltnerOverlay(IndicatorCache &cache);
const DonchianChannelSeries &donchianOverlay(IndicatorCache &cache);
const IchimokuSeries &ichimokuOverlay(IndicatorCache &cache);

} // namespace indicators
