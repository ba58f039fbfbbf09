#pragma once
// The derivatives data turned into lists indexed like the chart's candles (one entry per candle,
// NaN where nothing is known): the backend's market history (flow rows on covered candles, hourly
// ratio rows), the exchange's long/short ratios and basis with the history filling gaps, and the
// funding rate and open interest of the price-derivatives reply.
//
// A candle takes the last point at or before its close (open + interval) when that point is less
// than the series' tolerance older than the close. Stored replies are read only while their `_for`
// tag equals the chart's symbol and timeframe.
#include "chart/model/candle_list.h"
#include "core/json.h"
#include "market_data/futures_statistics.h"
#include "plot/series.h"

#include <QString>

#include <optional>
#include <vector>

namespace chart {

// Cache keys of the entries below.
namespace derivkeys {
inline constexpr char kMarketHistory[] = "market-history";
inline constexpr char kMarketStats[] = "market-stats";
inline constexpr char kDerivatives[] = "derivatives";
inline constexpr char kLargeTrades[] = "large-trades";
inline constexpr char kLiquidations[] = "liquidations";
} // namespace derivkeys

// The member of every stored reply that names the symbol and timeframe it was asked for.
inline constexpr char kForTagKey[] = "_for";
// symbol + "|" + timeframe.
QString derivativesIdentityTag(const QString &symbol, const QString &timeframe);

// The last long/short-and-basis result of a chart.
struct LongShortBasisData {
    QString forTag;
    std::optional<market::LongShortRatios> ratios;
    std::optional<market::TimedValues> basis;
};

using CountSeries = std::vector<std::optional<qint64>>;

struct MarketHistorySeries {
    plot::Series lsAccounts;
    plot::Series basisRate;  // a fraction
    plot::Series largeBuy;
    CountSeries largeCount;
    plot::Series largeSell;  // <= 0
    std::optional<double> largeThreshold;
    CountSeries liquidationCount;
    plot::Series liquidationLong;  // <= 0
    plot::Series liquidationShort;
    plot::Series lsTopAccounts;
    plot::Series lsTopPositions;
};

struct MarketStatsSeries {
    plot::Series globalAccounts;
    plot::Series basisPercent;
    plot::Series topAccounts;
    plot::Series topPositions;
};

struct DerivativesSeries {
    plot::Series funding;  // percent
    plot::Series openInterest;
};

// Tolerances of the series.
inline constexpr qint64 kHistoryRowsShortTolerance = 3600001;  // below hourly candles
inline constexpr qint64 kOpenInterestMinTolerance = 300000;
inline constexpr qint64 kFundingTolerance = 86400000;

// points sorted by time. Without a positive candle interval every entry is absent.
plot::Series alignTimedValuesToCandles(const CandleList &candles, const market::TimedValues &points,
                                       qint64 toleranceMs);
// As long as `first`: first[i], else second[i] where second reaches, else absent.
plot::Series mergeSeriesPreferFirst(const plot::Series &first, const plot::Series &second);

// `reply` is the stored market-history reply (or null); `identityTag` the chart's.
MarketHistorySeries computeMarketHistorySeries(const CandleList &candles, const json::Object *reply,
                                               const QString &identityTag);
// The exchange's values first, the history's where the exchange has none.
MarketStatsSeries computeMarketStatsSeries(const CandleList &candles, const MarketHistorySeries &history,
                                           const LongShortBasisData *exchange, const std::optional<QString> &timeframe,
                                           const QString &identityTag);

// (time_ms, value) pairs of the reply's list under `listKey` whose `valueKey` holds a number; a
// text time_ms is read as an integer (0 when it is not one). Sorted by time.
market::TimedValues timedPointsOf(const json::Object *reply, const char *listKey, const char *valueKey);
DerivativesSeries computeDerivativesSeries(const CandleList &candles, const json::Object *snapshot,
                                           const QString &identityTag);
// Of 1, 2, 4 and 8 the hours nearest the upper median of the last six gaps between the numeric
// funding times (the smaller on a tie); 8 with fewer than two times. Text times do not count.
int fundingIntervalHours(const json::Object *snapshot);

} // namespace chart
