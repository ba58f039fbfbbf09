/*
 * Trade data is turned into panel series with one entry per candle. Taker-flow replies are parsed,
 * bucketed or merged across markets, then matched to candles by exact open time to give volumes,
 * CVD and trade counts. Large trades and liquidations are summed into the candle whose span holds
 * them, after a first pass has set recorded candles to zero, and the market history fills what
 * stayed absent. Sell and long-liquidation volumes are kept negative throughout so they draw below
 * the axis. The scale and layout functions then map the visible part to panel coordinates.
 */
#include "chart/model/order_flow_series.h"

#include "chart/model/liquidation_buffers.h"
#include "core/json.h"
#include "core/number_format.h"
#include "market_data/kline_client.h"
#include "market_data/large_trade_buckets.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace chart {

namespace {

// The highest index read below is 10, so a row needs at least 11 elements.
constexpr int kTakerRowMinElements = 11;
constexpr size_t kTakerQuoteIndex = 7;
constexpr size_t kTakerTradesIndex = 8;
constexpr size_t kTakerBuyIndex = 10;
// Leaves a tenth of headroom beyond the tallest bar.
constexpr double kBarRangeMargin = 1.1;
constexpr double kCvdLineShare = 0.9;
constexpr double kLargeTradeShare = 0.95;
// Sixteen levels make a factor of ten, so level 80 stands for 10^5, or 100,000.
constexpr double kLevelsPerDecade = 16.0;
// The open interest line fills 0.6 to 1.0 of the panel, and its changes lie around 0.2, between
// 0.0 and 0.4. The strip between them keeps the two apart.
constexpr double kOiLineBase = 0.6;
constexpr double kOiLineBand = 0.4;
constexpr double kOiChangeBase = 0.2;
constexpr double kOiChangeBand = 0.2;
// The label limits sit 0.01 outside their bands, so a tick on a band's edge still gets its label
// despite rounding.
constexpr double kOiLineLabelFrom = 0.59;
constexpr double kOiChangeLabelTo = 0.41;
constexpr double kOiZeroShare = 0.01;

// A volume element: a number, or a text holding one (infinities and NaN included); nothing for
// anything else.
std::optional<double> orderFlowVolume(const json::Value &v)
{
    if (v.is_double())
        return v.get_double();
    if (v.is_int64())
        return double(v.get_int64());
    if (v.is_uint64())
        return double(v.get_uint64());
    if (!v.is_string())
        return std::nullopt;
    const QString text = json::toQString(v.get_string()).trimmed();
    const QString lower = text.toLower();
    // These words give a value instead of nothing, because the parser skips a row with a
    // non-finite volume but rejects the whole reply when a volume is unreadable.
    if (lower == QLatin1String("inf") || lower == QLatin1String("+inf") || lower == QLatin1String("infinity")
        || lower == QLatin1String("+infinity"))
        return std::numeric_limits<double>::infinity();
    if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity"))
        return -std::numeric_limits<double>::infinity();
    if (lower == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Checks both bounds, so callers may pass indexes from a visible range that runs past the series.
bool orderFlowPresent(const plot::Series &s, int i) { return i >= 0 && size_t(i) < s.size() && !plot::isAbsent(s[size_t(i)]); }

CountSeries mergeCountsPreferFirst(const CountSeries &first, const CountSeries &second)
{
    CountSeries out(first.size());
    // A count of 0 is a known value and wins over the second list. Only an empty entry is filled.
    for (size_t i = 0; i < first.size(); ++i)
        out[i] = first[i] ? first[i] : (i < second.size() ? second[i] : std::nullopt);
    return out;
}

// The last candle whose open time is at or before `t`; -1 when every candle opens later.
int orderFlowCandleAt(const CandleList &candles, qint64 t)
{
    const auto &records = candles.records();
    // The binary search relies on candles being in rising order of open time.
    const auto it = std::upper_bound(records.begin(), records.end(), t,
                                     [](qint64 value, const CandleRecord &c) { return value < c.openTimeMs; });
    return int(it - records.begin()) - 1;
}

std::map<qint64, const TakerFlowKline *> takerFlowByOpenTime(const TakerFlowKlines &buckets)
{
    // The map points into the given list, so that list must outlive it and stay unchanged. When
    // two klines share an open time, the later one wins.
    std::map<qint64, const TakerFlowKline *> byTime;
    for (const TakerFlowKline &k : buckets)
        byTime[k.openTimeMs] = &k;
    return byTime;
}

} // namespace

// ---- Taker-flow klines --------------------------------------------------------------------------

std::optional<TakerFlowPeriod> takerFlowCustomPeriod(const QString &timeframe)
{
    // These timeframes are built from shorter klines: 2d, for example, joins two 1d klines. Other
    // timeframes give nothing.
    if (timeframe == QLatin1String("2d"))
        return TakerFlowPeriod{QStringLiteral("1d"), 2};
    if (timeframe == QLatin1String("5d"))
        return TakerFlowPeriod{QStringLiteral("1d"), 5};
    if (timeframe == QLatin1String("3M"))
        return TakerFlowPeriod{QStringLiteral("1M"), 3};
    if (timeframe == QLatin1String("1y"))
        return TakerFlowPeriod{QStringLiteral("1M"), 12};
    return std::nullopt;
}

// A malformed row fails the whole reply, so a caller gets either nothing or a list sorted by open
// time. Rows with readable but non-finite volumes are merely left out.
std::optional<TakerFlowKlines> parseTakerFlowKlines(const QByteArray &body)
{
    const std::optional<json::Value> decoded = json::tryDecode(body);
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    TakerFlowKlines out;
    for (const json::Value &rowValue : decoded->get_array()) {
        const json::Array *row = rowValue.if_array();
        if (!row || row->size() < size_t(kTakerRowMinElements))
            return std::nullopt;
        const std::optional<double> quote = orderFlowVolume((*row)[kTakerQuoteIndex]);
        const std::optional<double> takerBuy = orderFlowVolume((*row)[kTakerBuyIndex]);
        if (!quote || !takerBuy)
            return std::nullopt;
        // Comes before the open time check, so a row skipped here cannot fail the reply through
        // its time.
        if (!std::isfinite(*quote) || !std::isfinite(*takerBuy))
            continue;
        const json::Value &open = (*row)[0];
        if (!open.is_number())
            return std::nullopt;
        const double openValue = open.to_number<double>();
        // The range is checked before the conversion below, because casting a double that does not
        // fit into qint64 is undefined.
        if (!std::isfinite(openValue) || openValue < double(market::kEarliestKlineTimeMs)
            || openValue > double(market::kLatestKlineTimeMs))
            return std::nullopt;
        TakerFlowKline k;
        // An integer time is read directly, without a detour through double.
        k.openTimeMs = open.is_double() ? qint64(openValue) : open.to_number<qint64>();
        k.buyVolume = *takerBuy;
        // Sellers took what buyers did not: a quote volume of 1000 with 600 taker-bought leaves
        // 400. The floor keeps a small excess in the buy figure from giving a negative volume.
        k.sellVolume = std::max(0.0, *quote - *takerBuy);
        // An unreadable count becomes 0, which the trade count series treats as unknown, while the
        // volumes of the row remain in use.
        k.tradeCount = json::integer(&(*row)[kTakerTradesIndex]).value_or(0);
        out.push_back(k);
    }
    // Stable, so rows with the same open time keep the reply's order and the last of them wins in
    // the lookup by time.
    std::stable_sort(out.begin(), out.end(),
                     [](const TakerFlowKline &a, const TakerFlowKline &b) { return a.openTimeMs < b.openTimeMs; });
    return out;
}

// Each kline is added to the bucket its open time falls in. The map returns the buckets in time
// order, and a bucket with few klines holds a partial sum.
TakerFlowKlines bucketTakerFlowByTime(const TakerFlowKlines &klines, int factor, const QString &baseInterval)
{
    std::map<qint64, TakerFlowKline> buckets;
    for (const TakerFlowKline &k : klines) {
        const qint64 start = market::bucketOpenTime(k.openTimeMs, baseInterval, factor);
        TakerFlowKline &b = buckets[start];
        b.openTimeMs = start;
        b.buyVolume += k.buyVolume;
        b.sellVolume += k.sellVolume;
        b.tradeCount += k.tradeCount;
    }
    TakerFlowKlines out;
    out.reserve(buckets.size());
    for (const auto &[start, b] : buckets)
        out.push_back(b);
    return out;
}

// Volumes of both markets are added per open time, but trades are counted for futures alone: 50
// spot and 80 futures trades give 80. Either list may be null, and a time found in one list is
// kept.
TakerFlowKlines mergeTakerFlowMarkets(const TakerFlowKlines *spot, const TakerFlowKlines *futures)
{
    std::map<qint64, TakerFlowKline> merged;
    const auto add = [&](const TakerFlowKlines *list, bool countTrades) {
        if (!list)
            return;
        for (const TakerFlowKline &k : *list) {
            TakerFlowKline &m = merged[k.openTimeMs];
            m.openTimeMs = k.openTimeMs;
            m.buyVolume += k.buyVolume;
            m.sellVolume += k.sellVolume;
            if (countTrades)
                m.tradeCount += k.tradeCount;
        }
    };
    add(spot, false);
    add(futures, true);
    TakerFlowKlines out;
    out.reserve(merged.size());
    for (const auto &[t, k] : merged)
        out.push_back(k);
    return out;
}

// ---- Taker flow and CVD -------------------------------------------------------------------------

TakerFlowSeries computeTakerFlowSeries(const CandleList &candles, const TakerFlowKlines *buckets)
{
    const size_t n = size_t(candles.size());
    TakerFlowSeries out{plot::Series(n, plot::kAbsent), plot::Series(n, plot::kAbsent), plot::Series(n, plot::kAbsent)};
    if (!buckets)
        return out;
    const auto byTime = takerFlowByOpenTime(*buckets);
    for (size_t j = 0; j < n; ++j) {
        const auto it = byTime.find(candles.at(int(j)).openTimeMs);
        if (it == byTime.end())
            continue;
        out.buyVolume[j] = it->second->buyVolume;
        // Stored negative, so the CVD below can simply add both sides.
        out.sellVolume[j] = -it->second->sellVolume;
    }
    // The sum starts at 0 on the first loaded candle, so loading older candles can shift the whole
    // line. A candle without flow stays absent and does not reset it. Buys of 600 against sells of
    // 400 give 200, and a next candle with 100 against 250 brings it to 50.
    double sum = 0;
    for (size_t k = 0; k < n; ++k) {
        if (plot::isAbsent(out.buyVolume[k]) || plot::isAbsent(out.sellVolume[k]))
            continue;
        sum += out.buyVolume[k] + out.sellVolume[k];
        out.cvd[k] = sum;
    }
    return out;
}

bool isCvdSwing(std::span<const double> values, int index, bool low)
{
    const int n = int(values.size());
    if (index < 0 || index >= n)
        return false;
    const double v = values[size_t(index)];
    // The window is cut short at the ends of the data. NaN neighbours fail every comparison below
    // and so do not rule a swing out.
    for (int k = std::max(0, index - kCvdSwingSpan); k <= std::min(n - 1, index + kCvdSwingSpan); ++k) {
        if (k == index)
            continue;
        const double other = values[size_t(k)];
        if (low ? other < v : other > v)
            return false;
        // On a tie the earlier value wins, so lows of 5, 3, 3, 5 give one swing, at index 1.
        if (other == v && k < index)
            return false;
    }
    return true;
}

// A bullish divergence is a lower price low with a higher CVD low, and a bearish one a higher
// price high with a lower CVD high. Each swing is paired with the previous swing of its kind, then
// tested for distance, for price movement against the ATR and for CVD movement against its recent
// range.
CvdDivergences detectCvdDivergences(std::span<const double> highs, std::span<const double> lows,
                                    std::span<const double> cvd, std::span<const double> atr)
{
    // The shortest input limits the scan. The ATR may be shorter still, since its presence is
    // checked where it is read.
    const int n = int(std::min({highs.size(), lows.size(), cvd.size()}));
    CvdDivergences found;
    const auto present = [](std::span<const double> s, int i) {
        return i >= 0 && size_t(i) < s.size() && !plot::isAbsent(s[size_t(i)]);
    };
    for (const bool bullish : {true, false}) {
        const std::span<const double> values = (bullish ? lows : highs).first(size_t(n));
        std::optional<int> prev;
        // Both ends are left out so each swing has a full window on either side. A new swing is
        // therefore found only once kCvdSwingSpan more candles exist.
        for (int j = kCvdSwingSpan; j < n - kCvdSwingSpan; ++j) {
            if (!present(cvd, j) || !isCvdSwing(values, j, bullish))
                continue;
            if (prev && j - *prev >= kCvdMinPairDistance && j - *prev <= kCvdMaxPairDistance) {
                const int p = *prev;
                const double vj = values[size_t(j)];
                const double vp = values[size_t(p)];
                const double cj = cvd[size_t(j)];
                const double cp = cvd[size_t(p)];
                const bool priceHolds = bullish ? vj < vp : vj > vp;
                const bool cvdHolds = bullish ? cj > cp : cj < cp;
                if (priceHolds && cvdHolds && present(atr, j) && std::abs(vj - vp) >= kCvdPriceAtrShare * atr[size_t(j)]) {
                    double lo = std::numeric_limits<double>::infinity();
                    double hi = -std::numeric_limits<double>::infinity();
                    // The range window ends at the second swing, so candles after it do not affect
                    // the size test.
                    for (int w = std::max(0, j - kCvdRangeWindow); w <= j; ++w) {
                        if (!present(cvd, w))
                            continue;
                        lo = std::min(lo, cvd[size_t(w)]);
                        hi = std::max(hi, cvd[size_t(w)]);
                    }
                    const double cvdRange = hi - lo;
                    // A flat CVD has no range to measure against and yields no divergence.
                    if (cvdRange > 0 && std::abs(cj - cp) >= kCvdRangeShare * cvdRange)
                        found.push_back({p, j, bullish});
                }
            }
            // Moves on even when the pair failed, so a swing is not compared with one further back
            // than its predecessor.
            prev = j;
        }
    }
    // The two passes leave all bullish finds before the bearish ones. Sorting by the second swing
    // gives the order the hover lookup depends on.
    std::stable_sort(found.begin(), found.end(),
                     [](const CvdDivergence &a, const CvdDivergence &b) { return a.secondIndex < b.secondIndex; });
    return found;
}

std::optional<CvdDivergence> hoveredCvdDivergence(const CvdDivergences &divergences, int readout)
{
    std::optional<CvdDivergence> hovered;
    // There is no early exit: with the list sorted, the last match is the divergence that ends
    // latest.
    for (const CvdDivergence &d : divergences)
        if (d.firstIndex <= readout && readout <= d.secondIndex + kCvdHoverReach)
            hovered = d;
    return hovered;
}

// Bars and CVD share one axis. The bars set its range, and the CVD is stretched to fit it, so the
// line shows shape and not size.
TakerFlowScale takerFlowScale(const TakerFlowSeries &series, plot::IndexRange visible)
{
    TakerFlowScale out;
    double peak = 0;
    std::optional<double> lo, hi;
    for (int j = std::max(0, visible.first); j <= visible.last; ++j) {
        if (orderFlowPresent(series.buyVolume, j))
            peak = std::max(peak, std::abs(series.buyVolume[size_t(j)]));
        if (orderFlowPresent(series.sellVolume, j))
            peak = std::max(peak, std::abs(series.sellVolume[size_t(j)]));
        if (orderFlowPresent(series.cvd, j)) {
            const double c = series.cvd[size_t(j)];
            lo = lo ? std::min(*lo, c) : c;
            hi = hi ? std::max(*hi, c) : c;
        }
    }
    // Without any bar the range must still be above zero to serve as a scale.
    if (!(peak > 0))
        peak = 1;
    out.range = peak * kBarRangeMargin;
    const double mid = lo ? (*hi + *lo) / 2 : 0;
    const double half = lo ? (*hi - *lo) / 2 : 0;
    out.normalisedCvd.assign(series.cvd.size(), plot::kAbsent);
    for (size_t j = 0; j < series.cvd.size(); ++j) {
        if (plot::isAbsent(series.cvd[j]))
            continue;
        // A visible CVD from -100 to 300 has its middle at 100 and half-width 200. With a range of
        // 1100, the value 300 lands at 990. Values outside the visible part use the same mapping
        // and may exceed the range, and a flat CVD is drawn at 0.
        out.normalisedCvd[j] = half > 0 ? (series.cvd[j] - mid) / half * out.range * kCvdLineShare : 0.0;
    }
    return out;
}

// ---- Trade count --------------------------------------------------------------------------------

TradeCountSeries computeTradeCountSeries(const CandleList &candles, const TakerFlowKlines *buckets)
{
    const size_t n = size_t(candles.size());
    TradeCountSeries out{plot::Series(n, plot::kAbsent), plot::Series(n, plot::kAbsent), CountSeries(n),
                         plot::Series(n, plot::kAbsent)};
    if (!buckets)
        return out;
    const auto byTime = takerFlowByOpenTime(*buckets);
    for (size_t j = 0; j < n; ++j) {
        const auto it = byTime.find(candles.at(int(j)).openTimeMs);
        // A count of 0 is taken as unknown, so the candle stays absent in all four series.
        if (it == byTime.end() || it->second->tradeCount <= 0)
            continue;
        const TakerFlowKline &k = *it->second;
        out.tradeCount[j] = k.tradeCount;
        // Volumes of 600 and 400 give a buy share of 0.6. Without volume the share stays absent,
        // yet the count still goes to the buy side, which wins ties.
        const double total = k.buyVolume + k.sellVolume;
        if (total > 0)
            out.takerBuyShare[j] = k.buyVolume / total;
        (k.buyVolume >= k.sellVolume ? out.buyDominantCount : out.sellDominantCount)[j] = double(k.tradeCount);
    }
    return out;
}

// The share must be present, since converting NaN to int is undefined.
int takerBuySharePercent(double share) { return int(std::round(share * 100)); }

// ---- Large trades -------------------------------------------------------------------------------

LargeTradeRecord largeTradeRecordOf(const market::LargeTradeBuckets &buckets)
{
    // The minutes are borrowed by pointer, so the record is usable only while the buckets live.
    return LargeTradeRecord{&buckets.minutes(), buckets.coverageStartMs(), buckets.gaps()};
}

// Finds the lowest level at which the running trade count reaches 95% of all trades. With 90
// trades at level 60, 6 at level 70 and 4 at level 80, the sum is 90, then 96, so the result is
// 70. Trades are weighted by number, not by value.
std::optional<int> largeTradeThresholdLevel(const market::LargeTradeBuckets::Minutes &minutes)
{
    std::map<int, qint64> histogram;
    qint64 total = 0;
    for (const auto &[minute, levels] : minutes)
        for (const auto &[level, bucket] : levels) {
            histogram[level] += bucket.count;
            total += bucket.count;
        }
    if (total <= 0)
        return std::nullopt;
    qint64 running = 0;
    for (const auto &[level, count] : histogram) {
        running += count;
        if (double(running) >= kLargeTradeShare * double(total))
            return level;
    }
    return histogram.rbegin()->first;
}

std::vector<LargeTradeBucketTotals> largeTradeBucketTotals(const market::LargeTradeBuckets::Minutes &minutes, int level)
{
    std::vector<LargeTradeBucketTotals> out;
    out.reserve(minutes.size());
    // A minute with nothing at or above the level still gets an entry, with zero totals.
    for (const auto &[minute, levels] : minutes) {
        LargeTradeBucketTotals t;
        t.minuteMs = minute;
        for (const auto &[l, bucket] : levels) {
            if (l < level)
                continue;
            t.buyVolume += bucket.buyNotional;
            t.sellVolume += bucket.sellNotional;
            t.tradeCount += bucket.count;
        }
        out.push_back(t);
    }
    return out;
}

// Gives the lower edge of a level, so a threshold turned into a level and back can come out
// smaller: 50,000 becomes level 75, which is about 48,697.
double levelToUsd(int level) { return std::pow(10.0, double(level) / kLevelsPerDecade); }

int usdToLevel(double threshold)
{
    // Amounts up to 1 share level 0, which also keeps zero and negative values away from the
    // logarithm.
    return threshold > 1 ? int(std::floor(kLevelsPerDecade * std::log10(threshold))) : 0;
}

LargeTradesSeries computeLargeTradesSeries(const CandleList &candles, const LargeTradeRecord *record,
                                           const MarketHistorySeries &history)
{
    const size_t n = size_t(candles.size());
    plot::Series buy(n, plot::kAbsent), sell(n, plot::kAbsent);
    CountSeries count(n);
    const qint64 interval = candleIntervalMs(candles);
    // The level comes from the whole record, not from the visible candles, so scrolling does not
    // change which trades count as large.
    const std::optional<int> level =
        record && record->minutes ? largeTradeThresholdLevel(*record->minutes) : std::nullopt;
    if (record && record->minutes && interval > 0 && level) {
        const std::optional<qint64> recordingStart = record->recordingStartMs;
        // The first pass writes 0 where recording took place. That separates a quiet candle from
        // an unrecorded one, which stays absent and can take the history's value.
        for (size_t j = 0; j < n; ++j) {
            const qint64 open = candles.at(int(j)).openTimeMs;
            // A candle counts as recorded when recording began before its close, even if its first
            // part was missed.
            if (!recordingStart || *recordingStart >= open + interval)
                continue;
            const bool covered = std::any_of(record->gaps.begin(), record->gaps.end(), [&](const market::LargeTradeGap &g) {
                // One gap must span the whole candle to exclude it. A candle that is partly
                // covered keeps its zero and shows what was seen.
                return g.startMs <= open && g.endMs >= open + interval;
            });
            if (covered)
                continue;
            buy[j] = 0;
            sell[j] = 0;
            count[j] = 0;
        }
        if (n > 0) {
            for (const LargeTradeBucketTotals &t : largeTradeBucketTotals(*record->minutes, *level)) {
                if (t.minuteMs < candles.front().openTimeMs)
                    continue;
                const int j = orderFlowCandleAt(candles, t.minuteMs);
                // The lookup returns the last candle opened by then, even if it has already
                // closed, so minutes in a hole between candles are dropped here. Candles not
                // marked as recorded are passed over too.
                if (j < 0 || t.minuteMs >= candles.at(j).openTimeMs + interval || !count[size_t(j)])
                    continue;
                buy[size_t(j)] += t.buyVolume;
                sell[size_t(j)] -= t.sellVolume;
                *count[size_t(j)] += t.tradeCount;
            }
        }
    }
    LargeTradesSeries out;
    // A recorded zero is a value, so it takes precedence over the history's figure for that
    // candle.
    out.buyVolume = mergeSeriesPreferFirst(buy, history.largeBuy);
    out.tradeCount = mergeCountsPreferFirst(count, history.largeCount);
    out.sellVolume = mergeSeriesPreferFirst(sell, history.largeSell);
    // The record's own level comes first. The history gives an amount, which is converted to the
    // same scale.
    if (level)
        out.thresholdLevel = level;
    else if (history.largeThreshold)
        out.thresholdLevel = usdToLevel(*history.largeThreshold);
    return out;
}

// ---- Liquidations -------------------------------------------------------------------------------

LiquidationsSeries computeLiquidationsSeries(const CandleList &candles, const LiquidationBuffer *record,
                                             const MarketHistorySeries &history)
{
    const size_t n = size_t(candles.size());
    CountSeries count(n);
    plot::Series longs(n, plot::kAbsent), shorts(n, plot::kAbsent);
    const qint64 interval = candleIntervalMs(candles);
    if (record && interval > 0) {
        // A local copy, so the open period can be added without changing the buffer.
        QList<std::pair<qint64, qint64>> gaps = record->gaps;
        // While the chart follows another symbol the open period counts as stopped too.
        if (record->leftAtMs)
            gaps.append({*record->leftAtMs, std::numeric_limits<qint64>::max()});
        for (size_t j = 0; j < n; ++j) {
            const qint64 open = candles.at(int(j)).openTimeMs;
            // A candle that closed by the time the symbol was first followed was not observed and
            // stays absent.
            if (open + interval <= record->startedAtMs)
                continue;
            const bool covered = std::any_of(gaps.begin(), gaps.end(), [&](const std::pair<qint64, qint64> &g) {
                return g.first <= open && g.second >= open + interval;
            });
            if (covered)
                continue;
            count[j] = 0;
            longs[j] = 0;
            shorts[j] = 0;
        }
        for (const market::Liquidation &e : record->events) {
            if (n == 0 || e.timeMs < candles.front().openTimeMs)
                continue;
            const int j = orderFlowCandleAt(candles, e.timeMs);
            // As with large trades, an event between candles or on an unrecorded candle is not
            // counted.
            if (j < 0 || e.timeMs >= candles.at(j).openTimeMs + interval || !count[size_t(j)])
                continue;
            *count[size_t(j)] += 1;
            // A forced sell closes a long position, so it goes to the longs as a negative amount.
            // A price of 50,000 and a quantity of 0.2 give -10,000.
            const double notional = e.price * e.quantity;
            if (e.isSell)
                longs[size_t(j)] -= notional;
            else
                shorts[size_t(j)] += notional;
        }
    }
    LiquidationsSeries out;
    out.eventCount = mergeCountsPreferFirst(count, history.liquidationCount);
    out.shortVolume = mergeSeriesPreferFirst(shorts, history.liquidationShort);
    out.longVolume = mergeSeriesPreferFirst(longs, history.liquidationLong);
    // Looks at the merged counts, so the first recorded candle may come from the history as well
    // as from the stream.
    for (size_t j = 0; j < out.eventCount.size(); ++j)
        if (out.eventCount[j]) {
            out.firstRecordedIndex = int(j);
            break;
        }
    return out;
}

// One range serves both sides of the axis: peaks of 400 above and -1000 below give 1100. With
// nothing to show it is 1, which keeps the scale usable.
double mirroredBarRange(const plot::Series &positive, const plot::Series &negative, plot::IndexRange visible)
{
    double peak = 0;
    for (int j = std::max(0, visible.first); j <= visible.last; ++j) {
        if (orderFlowPresent(positive, j))
            peak = std::max(peak, positive[size_t(j)]);
        if (orderFlowPresent(negative, j))
            peak = std::max(peak, -negative[size_t(j)]);
    }
    return peak > 0 ? peak * kBarRangeMargin : 1.0;
}

// ---- Open interest ------------------------------------------------------------------------------

std::optional<PriceOiCategory> priceOiCategoryAt(const plot::Series &oi, const CandleList &candles, int j)
{
    // Needs known open interest on this candle and the one right before it. An older known value
    // is not used in its place.
    if (j < 1 || j >= candles.size() || !orderFlowPresent(oi, j) || !orderFlowPresent(oi, j - 1))
        return std::nullopt;
    const double now = oi[size_t(j)];
    const double before = oi[size_t(j - 1)];
    const double close = candles.at(j).close;
    const double previousClose = candles.at(j - 1).close;
    // An unchanged price or open interest has no direction, so the candle gets no category.
    if (now == before || close == previousClose)
        return std::nullopt;
    const bool oiUp = now > before;
    const bool priceUp = close > previousClose;
    if (oiUp)
        return priceUp ? PriceOiCategory::PriceUpOiUp : PriceOiCategory::PriceDownOiUp;
    return priceUp ? PriceOiCategory::PriceUpOiDown : PriceOiCategory::PriceDownOiDown;
}

OpenInterestLayout layoutOpenInterest(const plot::Series &oi, const CandleList &candles, plot::IndexRange visible,
                                      double bottom, double top)
{
    const size_t n = oi.size();
    OpenInterestLayout out;
    out.scale.bottom = bottom;
    // A flat range would divide by zero in the line mapping below.
    out.scale.span = top - bottom == 0 ? 1.0 : top - bottom;
    plot::Series change(n, plot::kAbsent);
    for (size_t j = 1; j < n; ++j)
        if (!plot::isAbsent(oi[j]) && !plot::isAbsent(oi[j - 1]))
            change[j] = oi[j] - oi[j - 1];
    double maxChange = 0;
    // Only visible changes set the scale, so a larger change off screen may map beyond its band.
    for (int j = std::max(0, visible.first); j <= visible.last && size_t(j) < n; ++j)
        if (!plot::isAbsent(change[size_t(j)]))
            maxChange = std::max(maxChange, std::abs(change[size_t(j)]));
    if (maxChange == 0)
        maxChange = 1;
    out.scale.changeScale = maxChange * kBarRangeMargin;
    // Maps bottom to 0.6 and top to 1.0. With bounds of 1000 and 2000, the value 1500 lands at
    // 0.8.
    const auto lineY = [&](double v) { return (v - out.scale.bottom) / out.scale.span * kOiLineBand + kOiLineBase; };
    out.risingChange.assign(n, plot::kAbsent);
    out.fallingChange.assign(n, plot::kAbsent);
    out.line.assign(n, plot::kAbsent);
    // The category's enum value is the index here, so the values must stay within 0 to 3.
    out.segments.assign(4, plot::Series(n, plot::kAbsent));
    for (size_t j = 0; j < n; ++j) {
        if (!plot::isAbsent(oi[j]))
            out.line[j] = lineY(oi[j]);
        if (!plot::isAbsent(change[j])) {
            // No change sits at 0.2. With the headroom, the largest visible rise reaches about
            // 0.38.
            const double y = change[j] / out.scale.changeScale * kOiChangeBand + kOiChangeBase;
            (change[j] >= 0 ? out.risingChange : out.fallingChange)[j] = y;
        }
        if (const std::optional<PriceOiCategory> c = priceOiCategoryAt(oi, candles, int(j))) {
            plot::Series &segment = out.segments[size_t(*c)];
            // Both ends are written so a single step can be drawn as a line, and neighbouring
            // categories share the point where they meet.
            segment[j - 1] = out.line[j - 1];
            segment[j] = out.line[j];
        }
    }
    return out;
}

QString formatOpenInterestTick(double y, const OpenInterestScale &scale)
{
    // Reverses the layout's mapping, so it needs the scale from the same layout. A tick at 0.8 is
    // half the span above the bottom.
    if (y >= kOiLineLabelFrom)
        return numtext::formatCompactNumber(scale.bottom + (y - kOiLineBase) / kOiLineBand * scale.span);
    if (y > kOiChangeLabelTo)
        return QString();
    const double change = (y - kOiChangeBase) / kOiChangeBand * scale.changeScale;
    // Hides the tiny remainders that rounding leaves at the zero line.
    if (std::abs(change) < kOiZeroShare * scale.changeScale)
        return QStringLiteral("0");
    return (change > 0 ? QStringLiteral("+") : QString()) + numtext::formatCompactNumber(change);
}

std::optional<int> openInterestShownIndex(const plot::Series &oi, int readout, int candleCount)
{
    if (readout < 0 || readout >= candleCount)
        return std::nullopt;
    if (orderFlowPresent(oi, readout))
        return readout;
    // Only the newest candle falls back to an earlier value, as its own may not have arrived yet.
    // Elsewhere a missing value stays missing.
    if (readout != candleCount - 1)
        return std::nullopt;
    for (int j = readout - 1; j >= 0; --j)
        if (orderFlowPresent(oi, j))
            return j;
    return std::nullopt;
}

std::optional<QDateTime> parseServerUtcDate(const QString &value)
{
    QString text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Turns "2024-01-02 03:04:05" into ISO form. With the Z added below, the text is read as UTC
    // and not as local time.
    for (QChar &c : text)
        if (c.isSpace())
            c = QLatin1Char('T');
    if (!text.endsWith(QLatin1Char('Z')))
        text += QLatin1Char('Z');
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

std::optional<QString> formatServerDateTime(const QString &value, qint64 offsetMs)
{
    const std::optional<QDateTime> parsed = parseServerUtcDate(value);
    if (!parsed)
        return std::nullopt;
    // The offset is added to the instant and the result printed as UTC, so 7200000 turns 03:04:05
    // into 05:04:05.
    return parsed->addMSecs(offsetMs).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace chart
