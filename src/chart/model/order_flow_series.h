#pragma once
// The order-flow data of the chart as lists indexed like its candles: taker buy and sell volume
// with the cumulative volume delta and its divergences from price, the trade count with the
// taker-buy share, the large trades of the live feed, the forced liquidations of the live stream,
// and the open interest's price/OI classes. An absent entry means that the candle was not
// recorded, 0 that it was recorded and quiet; sell-side values are stored negated. Values the
// application recorded win over the backend's market history candle by candle.
//
// Everything here is pure: the candle list and the recorded data in, the lists out. The forward
// passes and binary searches rely on rising open times; equal times never make them loop.
#include "chart/model/candle_list.h"
#include "chart/model/derivatives_series.h"
#include "market_data/large_trade_buckets.h"
#include "plot/coordinate_map.h"
#include "plot/series.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace chart {

struct LiquidationBuffer;

// Cache keys of the order-flow entries (the large trades and liquidations use derivkeys).
namespace orderflowkeys {
inline constexpr char kTakerFlow[] = "taker-flow";
inline constexpr char kTakerDivergences[] = "taker-divergences";
inline constexpr char kTradeCount[] = "trade-count";
} // namespace orderflowkeys

// ---- Taker-flow klines --------------------------------------------------------------------------

// One kline, or one bucket of klines, of the exchange's taker volumes (quote asset, USDT).
struct TakerFlowKline {
    qint64 openTimeMs = 0;
    double buyVolume = 0;
    double sellVolume = 0;  // quote volume minus taker-buy volume, never below 0
    qint64 tradeCount = 0;
    friend bool operator==(const TakerFlowKline &, const TakerFlowKline &) = default;
};
using TakerFlowKlines = std::vector<TakerFlowKline>;

// The chart's custom periods built out of shorter klines: 2d and 5d of days, 3M and 1y of months.
struct TakerFlowPeriod {
    QString baseInterval;
    int factor = 1;
};
std::optional<TakerFlowPeriod> takerFlowCustomPeriod(const QString &timeframe);

// A klines body: nothing when it is not a list, when a row is not a list of at least 11 elements,
// when its quote or taker-buy volume (elements 7 and 10) does not parse or its open time is not a
// number; a row with an infinite or NaN volume is skipped alone. Sorted by open time.
std::optional<TakerFlowKlines> parseTakerFlowKlines(const QByteArray &body);
// Sums per bucket of `factor` base klines (the grouping of the chart's custom-period candles).
TakerFlowKlines bucketTakerFlowByTime(const TakerFlowKlines &klines, int factor, const QString &baseInterval);
// Spot and futures summed per open time; trade counts are the futures market's alone. A missing
// list counts as empty.
TakerFlowKlines mergeTakerFlowMarkets(const TakerFlowKlines *spot, const TakerFlowKlines *futures);

// ---- Taker flow and CVD -------------------------------------------------------------------------

struct TakerFlowSeries {
    plot::Series buyVolume;
    plot::Series sellVolume;  // <= 0
    plot::Series cvd;         // running buy - sell over the candles that have data
};
// `buckets` is null when no data belongs to the chart's symbol and timeframe.
TakerFlowSeries computeTakerFlowSeries(const CandleList &candles, const TakerFlowKlines *buckets);

struct CvdDivergence {
    int firstIndex = -1;
    int secondIndex = -1;
    bool bullish = true;
    friend bool operator==(const CvdDivergence &, const CvdDivergence &) = default;
};
using CvdDivergences = std::vector<CvdDivergence>;

inline constexpr int kCvdSwingSpan = 5;
inline constexpr int kCvdMinPairDistance = 5;
inline constexpr int kCvdMaxPairDistance = 60;
inline constexpr double kCvdPriceAtrShare = 0.3;
inline constexpr double kCvdRangeShare = 0.1;
inline constexpr int kCvdRangeWindow = 100;
inline constexpr int kCvdAtrPeriod = 14;
inline constexpr int kCvdHoverReach = 5;

// Whether values[index] is the lowest (`low`) or highest of index - 5 .. index + 5, equal values
// keeping only the earliest. Indices outside the list do not count against it.
bool isCvdSwing(std::span<const double> values, int index, bool low);
// Bullish pairs of swing lows, then bearish pairs of swing highs, ascending by secondIndex.
CvdDivergences detectCvdDivergences(std::span<const double> highs, std::span<const double> lows,
                                    std::span<const double> cvd, std::span<const double> atr);
// The last divergence with firstIndex <= readout <= secondIndex + 5.
std::optional<CvdDivergence> hoveredCvdDivergence(const CvdDivergences &divergences, int readout);

// The visible peak of |buy| and |sell| times 1.1 (1.1 when nothing is above 0), and the CVD
// rescaled so that its visible part spans ±0.9 of that around 0.
struct TakerFlowScale {
    double range = 1.1;
    plot::Series normalisedCvd;
};
TakerFlowScale takerFlowScale(const TakerFlowSeries &series, plot::IndexRange visible);

// ---- Trade count --------------------------------------------------------------------------------

struct TradeCountSeries {
    plot::Series takerBuyShare;
    plot::Series buyDominantCount;
    CountSeries tradeCount;
    plot::Series sellDominantCount;
};
TradeCountSeries computeTradeCountSeries(const CandleList &candles, const TakerFlowKlines *buckets);
// round(share x 100) half away from zero.
int takerBuySharePercent(double share);

// ---- Large trades -------------------------------------------------------------------------------

// What the large-trades panel reads of the feed: the minute buckets, the start of the recorded
// period and the periods the feed was stopped.
struct LargeTradeRecord {
    const market::LargeTradeBuckets::Minutes *minutes = nullptr;
    std::optional<qint64> recordingStartMs;
    QList<market::LargeTradeGap> gaps;
};
LargeTradeRecord largeTradeRecordOf(const market::LargeTradeBuckets &buckets);

// The size level from which a trade counts as large: the first level at which the running count
// reaches 95 % of every trade the buckets hold; none without trades.
std::optional<int> largeTradeThresholdLevel(const market::LargeTradeBuckets::Minutes &minutes);
struct LargeTradeBucketTotals {
    double buyVolume = 0;
    qint64 tradeCount = 0;
    qint64 minuteMs = 0;
    double sellVolume = 0;  // positive
};
// One total per minute bucket over the levels >= `level`, ascending by minute.
std::vector<LargeTradeBucketTotals> largeTradeBucketTotals(const market::LargeTradeBuckets::Minutes &minutes, int level);
// The lower edge of a level in USD: 10^(level / 16).
double levelToUsd(int level);
// floor(16 x log10(threshold)) above 1, else 0.
int usdToLevel(double threshold);

struct LargeTradesSeries {
    plot::Series buyVolume;
    CountSeries tradeCount;
    plot::Series sellVolume;  // <= 0
    std::optional<int> thresholdLevel;
};
// `record` is null without a held feed.
LargeTradesSeries computeLargeTradesSeries(const CandleList &candles, const LargeTradeRecord *record,
                                           const MarketHistorySeries &history);

// ---- Liquidations -------------------------------------------------------------------------------

inline constexpr qint64 kLiquidationsMaxIntervalMs = 14400000;  // 4 h

struct LiquidationsSeries {
    CountSeries eventCount;
    plot::Series longVolume;  // <= 0
    plot::Series shortVolume;
    std::optional<int> firstRecordedIndex;
};
// `record` is the current symbol's buffer, or null.
LiquidationsSeries computeLiquidationsSeries(const CandleList &candles, const LiquidationBuffer *record,
                                             const MarketHistorySeries &history);

// The largest of a positive and a negated negative list over the visible candles times 1.1; 1
// when nothing is above 0.
double mirroredBarRange(const plot::Series &positive, const plot::Series &negative, plot::IndexRange visible);

// ---- Open interest ------------------------------------------------------------------------------

enum class PriceOiCategory { PriceUpOiUp, PriceDownOiUp, PriceUpOiDown, PriceDownOiDown };
// The class of the step from candle j - 1 to j: only when both OI values exist and differ and the
// closes differ.
std::optional<PriceOiCategory> priceOiCategoryAt(const plot::Series &oi, const CandleList &candles, int j);

struct OpenInterestScale {
    double bottom = 0;
    double span = 1;
    double changeScale = 1.1;  // the largest visible |change| x 1.1
};
struct OpenInterestLayout {
    OpenInterestScale scale;
    plot::Series risingChange;   // scaled into the lower band
    plot::Series fallingChange;
    plot::Series line;           // scaled into the upper band
    std::vector<plot::Series> segments;  // per category, in enum order
};
// `bottom` and `top` are the visible OI range (the generic range rule).
OpenInterestLayout layoutOpenInterest(const plot::Series &oi, const CandleList &candles, plot::IndexRange visible,
                                      double bottom, double top);
// The axis and pointer text of a y of the panel's 0..1 axis.
QString formatOpenInterestTick(double y, const OpenInterestScale &scale);
// The shown index: the readout when it has OI; else, for the last candle, the last earlier index
// with a value (the latest-pending case); else none.
std::optional<int> openInterestShownIndex(const plot::Series &oi, int readout, int candleCount);

// A server time without a zone read as UTC: trimmed, blanks as "T", "Z" appended unless present.
std::optional<QDateTime> parseServerUtcDate(const QString &value);
// parseServerUtcDate plus `offsetMs`, as "yyyy-MM-dd HH:mm:ss" from its UTC fields.
std::optional<QString> formatServerDateTime(const QString &value, qint64 offsetMs);

} // namespace chart
