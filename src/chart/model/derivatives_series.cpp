/*
 * Converts JSON replies and exchange statistics into series with one entry per candle. A reply is
 * used only if its tag names the current symbol and timeframe; otherwise the series stay absent.
 * Point values go through a sort by time and then alignTimedValuesToCandles, which gives a candle
 * the latest point not after its close. Flow rows are instead summed into the candle that contains
 * them. The market statistics take the history result as a second source, so it must be computed
 * first and for the same candles.
 */
#include "chart/model/derivatives_series.h"

#include "chart/model/candle_payload.h"
#include "core/json_coercion.h"
#include "market_data/timeframes.h"

#include <algorithm>
#include <cmath>

namespace chart {
namespace {

constexpr qint64 kDerivHourMs = 3600000;

// A negative count is raised to 0 before the cast, which would otherwise ask for a huge series.
plot::Series absentSeries(int count) { return plot::Series(size_t(std::max(count, 0)), plot::kAbsent); }

// What coerceInt gives nothing for counts as 0; a row with such a time therefore sits at time 0.
qint64 derivIntegerOr0(const json::Value *value) { return json::coerceInt(value).value_or(0); }

// A JSON number as a double, else nothing (numeric texts do not count).
std::optional<double> derivNumberOf(const json::Value *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    const double d = value->to_number<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Guards against a reply that arrives for a symbol or timeframe the chart has left. A null reply
// or one without a text tag does not match.
bool derivTagMatches(const json::Object *reply, const QString &identityTag)
{
    if (!reply)
        return false;
    const std::optional<QString> tag = json::string(json::find(*reply, QString::fromLatin1(kForTagKey)));
    return tag && *tag == identityTag;
}

const json::Array *derivListOf(const json::Object *reply, const char *key)
{
    return reply ? json::array(json::find(*reply, QString::fromLatin1(key))) : nullptr;
}

// A span of time, in milliseconds, for which the reply claims complete data.
struct CoveredRange {
    qint64 start = 0;
    qint64 end = 0;
};

std::vector<CoveredRange> derivCoverageOf(const json::Object *coverage, const char *key)
{
    std::vector<CoveredRange> out;
    const json::Array *ranges = derivListOf(coverage, key);
    if (!ranges)
        return out;
    for (const json::Value &entry : *ranges) {
        const json::Array *parts = entry.if_array();
        // An entry must have exactly four parts, of which the first two are the start and end.
        // Others are skipped and cover nothing.
        if (!parts || parts->size() != 4)
            continue;
        out.push_back(CoveredRange{derivIntegerOr0(&(*parts)[0]), derivIntegerOr0(&(*parts)[1])});
    }
    return out;
}

bool derivCovers(const std::vector<CoveredRange> &ranges, qint64 open, qint64 close)
{
    // A single range has to hold the whole candle. Ranges 0..50 and 50..100 do not cover a candle
    // from 40 to 60, although together they span it.
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const CoveredRange &r) { return r.start <= open && r.end >= close; });
}

market::TimedValues derivHourlyPoints(const json::Array *rows, const char *key)
{
    market::TimedValues out;
    if (!rows)
        return out;
    const QString name = QString::fromLatin1(key);
    for (const json::Value &row : *rows) {
        const json::Object *object = row.if_object();
        if (!object)
            continue;
        // A row without a finite number is dropped rather than read as 0, so that an older point
        // can still serve the candle.
        const std::optional<double> value = derivNumberOf(json::find(*object, name));
        if (!value)
            continue;
        out.push_back(market::TimedValue{derivIntegerOr0(json::find(*object, QStringLiteral("time_ms"))), *value});
    }
    // The alignment walks the points once and relies on ascending times; the reply's own order is
    // not relied on.
    std::stable_sort(out.begin(), out.end(), market::compareTimedValues);
    return out;
}

// Absent is NaN, and adding to it would keep the sum NaN, so the first amount replaces it.
double derivAdd(double current, double amount) { return plot::isAbsent(current) ? amount : current + amount; }

} // namespace

QString derivativesIdentityTag(const QString &symbol, const QString &timeframe)
{
    return symbol + QLatin1Char('|') + timeframe;
}

plot::Series alignTimedValuesToCandles(const CandleList &candles, const market::TimedValues &points,
                                       qint64 toleranceMs)
{
    plot::Series out = absentSeries(candles.size());
    const qint64 interval = candleIntervalMs(candles);
    if (interval <= 0)
        return out;
    // j is the latest point at or before the current close. It only moves forward, which makes
    // this one pass over both lists and requires candles and points in ascending time.
    qsizetype j = -1;
    for (int k = 0; k < candles.size(); ++k) {
        const qint64 close = candles.at(k).openTimeMs + interval;
        while (j + 1 < points.size() && points.at(j + 1).timeMs <= close)
            ++j;
        // The age must be strictly below the tolerance. With hourly candles and a tolerance of one
        // hour plus 1 ms, a point exactly one hour before the close still counts. One point may
        // fill several candles; a point that is too old leaves the entry absent.
        if (j >= 0 && close - points.at(j).timeMs < toleranceMs)
            out[size_t(k)] = points.at(j).value;
    }
    return out;
}

plot::Series mergeSeriesPreferFirst(const plot::Series &first, const plot::Series &second)
{
    // The result has the length of the first series: a shorter second one leaves gaps, and its
    // surplus entries are ignored.
    plot::Series out(first.size(), plot::kAbsent);
    for (size_t i = 0; i < first.size(); ++i) {
        if (!plot::isAbsent(first[i]))
            out[i] = first[i];
        else if (i < second.size())
            out[i] = second[i];
    }
    return out;
}

MarketHistorySeries computeMarketHistorySeries(const CandleList &candles, const json::Object *reply,
                                               const QString &identityTag)
{
    const int count = candles.size();
    const qint64 interval = candleIntervalMs(candles);
    // A null reply never matches, so usable also permits the dereferences of reply below.
    const bool usable = interval >= 1 && derivTagMatches(reply, identityTag);
    // The extra millisecond lets a point exactly one interval old pass the strict age test of the
    // alignment.
    const qint64 tolerance = interval < kDerivHourMs ? kHistoryRowsShortTolerance : interval + 1;

    MarketHistorySeries out;
    out.largeBuy = out.largeSell = out.liquidationLong = out.liquidationShort = absentSeries(count);
    // Counts begin empty, not at 0. An empty count marks a candle without coverage and is what the
    // flow loop tests later.
    out.largeCount = out.liquidationCount = CountSeries(size_t(count));
    if (usable && count > 0) {
        const json::Object *coverage = json::object(json::find(*reply, QStringLiteral("coverage")));
        const std::vector<CoveredRange> trades = derivCoverageOf(coverage, "trades");
        const std::vector<CoveredRange> liquidations = derivCoverageOf(coverage, "liquidations");
        std::vector<qint64> opens(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const qint64 open = candles.at(k).openTimeMs;
            opens[size_t(k)] = open;
            // Zero is written only where the data is known to be complete, so a covered candle
            // without trades shows 0 and an uncovered one shows nothing.
            if (derivCovers(trades, open, open + interval)) {
                out.largeBuy[size_t(k)] = out.largeSell[size_t(k)] = 0.0;
                out.largeCount[size_t(k)] = 0;
            }
            if (derivCovers(liquidations, open, open + interval)) {
                out.liquidationLong[size_t(k)] = out.liquidationShort[size_t(k)] = 0.0;
                out.liquidationCount[size_t(k)] = 0;
            }
        }
        if (const json::Array *flow = derivListOf(reply, "flow")) {
            for (const json::Value &row : *flow) {
                const json::Object *r = row.if_object();
                if (!r)
                    continue;
                const qint64 t = derivIntegerOr0(json::find(*r, QStringLiteral("time_ms")));
                // Needed before the search: for an earlier time upper_bound returns the beginning,
                // and the - 1 would wrap around.
                if (t < opens.front())
                    continue;
                // The last candle that opens at or before t. With opens 0, 60 and 120, t = 60
                // finds index 2 and becomes 1, so a row at an open belongs to the candle starting
                // there.
                const size_t k = size_t(std::upper_bound(opens.begin(), opens.end(), t) - opens.begin()) - 1;
                // Drops rows that fall in a gap between candles or after the end of the newest
                // one.
                if (t >= opens[k] + interval)
                    continue;
                auto numberOr0 = [r](const char *key) {
                    return derivNumberOf(json::find(*r, QString::fromLatin1(key))).value_or(0.0);
                };
                auto countOf = [r](const char *key) { return derivIntegerOr0(json::find(*r, QString::fromLatin1(key))); };
                // Rows in an uncovered candle are left out, as their sum would pass for a complete
                // one.
                if (out.largeCount[k]) {
                    out.largeBuy[k] = derivAdd(out.largeBuy[k], numberOr0("large_buy"));
                    // Sells are stored negative so that they lie opposite the buys: rows with
                    // sells of 2 and 3 give -5.
                    out.largeSell[k] = derivAdd(out.largeSell[k], -numberOr0("large_sell"));
                    *out.largeCount[k] += countOf("large_count");
                    // The last counted row in reply order that carries a threshold decides it.
                    if (const auto threshold = derivNumberOf(json::find(*r, QStringLiteral("large_threshold"))))
                        out.largeThreshold = *threshold;
                }
                if (out.liquidationCount[k]) {
                    // Here the longs are the negative side and the shorts the positive one.
                    out.liquidationLong[k] = derivAdd(out.liquidationLong[k], -numberOr0("liq_long"));
                    out.liquidationShort[k] = derivAdd(out.liquidationShort[k], numberOr0("liq_short"));
                    *out.liquidationCount[k] += countOf("liq_count");
                }
            }
        }
    }
    // Without a usable reply the list is null, the points are empty and the four series come out
    // absent at full length.
    const json::Array *hourly = usable ? derivListOf(reply, "hourly") : nullptr;
    out.lsAccounts = alignTimedValuesToCandles(candles, derivHourlyPoints(hourly, "ls_accounts"), tolerance);
    out.lsTopAccounts = alignTimedValuesToCandles(candles, derivHourlyPoints(hourly, "ls_top_accounts"), tolerance);
    out.lsTopPositions = alignTimedValuesToCandles(candles, derivHourlyPoints(hourly, "ls_top_positions"), tolerance);
    out.basisRate = alignTimedValuesToCandles(candles, derivHourlyPoints(hourly, "basis_rate"), tolerance);
    return out;
}

MarketStatsSeries computeMarketStatsSeries(const CandleList &candles, const MarketHistorySeries &history,
                                           const LongShortBasisData *exchange, const std::optional<QString> &timeframe,
                                           const QString &identityTag)
{
    MarketStatsSeries out;
    plot::Series basis;
    // Exchange data for another symbol or timeframe is ignored as a whole, and the history alone
    // is used.
    if (exchange && timeframe && exchange->forTag == identityTag) {
        const qint64 interval = candleIntervalMs(candles);
        const qint64 periodMs =
            market::timeframeMinutes(market::statperiod::statisticPeriodFor(*timeframe)) * 60000;
        // The longer of the candle and the statistic period counts, so with a period longer than
        // the candle one value carries over the candles until the next is due.
        const qint64 tolerance = std::max(interval, periodMs) + 1;
        auto aligned = [&](const market::TimedValues *points) {
            return points ? alignTimedValuesToCandles(candles, *points, tolerance) : absentSeries(candles.size());
        };
        const market::LongShortRatios *ratios = exchange->ratios ? &*exchange->ratios : nullptr;
        // Exchange values come first and the history fills only the gaps. A missing exchange list
        // is aligned as all absent, which leaves the history unchanged.
        out.globalAccounts =
            mergeSeriesPreferFirst(aligned(ratios ? &ratios->globalAccounts : nullptr), history.lsAccounts);
        out.topAccounts = mergeSeriesPreferFirst(aligned(ratios ? &ratios->topAccounts : nullptr), history.lsTopAccounts);
        out.topPositions =
            mergeSeriesPreferFirst(aligned(ratios ? &ratios->topPositions : nullptr), history.lsTopPositions);
        basis = mergeSeriesPreferFirst(aligned(exchange->basis ? &*exchange->basis : nullptr), history.basisRate);
    } else {
        out.globalAccounts = history.lsAccounts;
        out.topAccounts = history.lsTopAccounts;
        out.topPositions = history.lsTopPositions;
        basis = history.basisRate;
    }
    out.basisPercent = basis;
    // From fraction to percent: 0.0005 becomes 0.05. It is done once after merging, since both
    // sources hold fractions.
    for (double &v : out.basisPercent)
        v *= 100.0;  // NaN stays NaN
    return out;
}

market::TimedValues timedPointsOf(const json::Object *reply, const char *listKey, const char *valueKey)
{
    return derivHourlyPoints(derivListOf(reply, listKey), valueKey);
}

DerivativesSeries computeDerivativesSeries(const CandleList &candles, const json::Object *snapshot,
                                           const QString &identityTag)
{
    DerivativesSeries out;
    const qint64 interval = candleIntervalMs(candles);
    if (interval <= 0 || !derivTagMatches(snapshot, identityTag)) {
        out.funding = out.openInterest = absentSeries(candles.size());
        return out;
    }
    // No millisecond is added here: when the interval sets the tolerance, a point exactly one
    // interval before the close is already too old.
    out.openInterest = alignTimedValuesToCandles(candles, timedPointsOf(snapshot, "open_interest", "value"),
                                                 std::max(interval, kOpenInterestMinTolerance));
    // The funding tolerance is fixed and does not grow with the candle length.
    out.funding = alignTimedValuesToCandles(candles, timedPointsOf(snapshot, "funding", "rate"), kFundingTolerance);
    for (double &v : out.funding)
        v *= 100.0;
    return out;
}

int fundingIntervalHours(const json::Object *snapshot)
{
    // The interval is measured from the payment times themselves. The snapshot's tag is not
    // checked here.
    std::vector<qint64> times;
    if (const json::Array *funding = derivListOf(snapshot, "funding")) {
        for (const json::Value &row : *funding) {
            const json::Object *object = row.if_object();
            const json::Value *time = object ? json::find(*object, QStringLiteral("time_ms")) : nullptr;
            // Unlike derivIntegerOr0, an unreadable time is skipped: a 0 in the list would create
            // a false gap.
            if (time && time->is_number())
                if (const std::optional<qint64> t = json::coerceInt(time))
                    times.push_back(*t);
        }
    }
    std::sort(times.begin(), times.end());
    const int count = int(times.size());
    if (count < 2)
        return 8;
    std::vector<double> gaps;
    // At most the six newest gaps are used, so a changed interval takes over after a few payments.
    // Ten times give i = 4 to 9.
    for (int i = std::max(1, count - 6); i <= count - 1; ++i)
        gaps.push_back(double(times[size_t(i)] - times[size_t(i - 1)]) / double(kDerivHourMs));
    std::sort(gaps.begin(), gaps.end());
    // The median ignores a few odd gaps: 4, 4, 8, 8, 8, 8 gives 8. For an even count it is the
    // upper of the two middle values.
    const double median = gaps[gaps.size() / 2];
    int best = 1;
    for (int hours : {1, 2, 4, 8})
        if (std::fabs(median - hours) < std::fabs(median - best))
            best = hours;
    return best;
}

} // namespace chart
