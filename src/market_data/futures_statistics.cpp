/*
 * Fetches futures statistics and turns the replies into time-sorted series. A public call
 * validates the symbol and names the statistic and its extractor; the paging coroutine then walks
 * backwards through the range, and each page is requested, decoded and filtered row by row.
 * Ordinary failures travel as empty optionals, while a rate limit travels as an exception through
 * every layer. The coroutines doing the paging work on copies of the client's settings, so they do
 * not need the client once started.
 */
#include "market_data/futures_statistics.h"

#include "core/http.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "market_data/background_parse.h"
#include "market_data/binance_access.h"
#include "market_data/timeframes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace market {
namespace {

constexpr qint64 kStatMinuteMs = 60000;

std::optional<json::Value> decodeStatisticBody(const QByteArray &body) { return json::tryDecode(body); }

// A field turned to text and read as a finite double.
std::optional<double> statDoubleOf(const json::Value *value)
{
    const std::optional<QString> text = json::textOf(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double d = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// A row's time: a number (truncated), or a text of decimal digits only (the exchange's documented
// ratio replies carry it as text). Anything else, or a time outside real dates, is unusable.
std::optional<qint64> statTimestampOf(const json::Value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return value->get_int64();
    // Compared while still unsigned, because a value above the qint64 maximum would turn negative
    // in the cast.
    if (value->is_uint64())
        return value->get_uint64() <= quint64(std::numeric_limits<qint64>::max())
                   ? std::optional<qint64>(qint64(value->get_uint64()))
                   : std::nullopt;
    if (value->is_double()) {
        const double d = std::trunc(value->get_double());
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds each whole
        // number exactly; it also keeps the cast below within the range of qint64.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return qint64(d);
    }
    if (const boost::json::string *s = value->if_string()) {
        // Eighteen digits give at most 999999999999999999, which fits in a qint64, so the
        // conversion below cannot overflow.
        if (s->empty() || s->size() > 18)
            return std::nullopt;
        // Signs, spaces and decimal points are refused too: "-1" and "1.5" give nothing.
        for (char c : *s)
            if (c < '0' || c > '9')
                return std::nullopt;
        return json::coerceInt(value);
    }
    return std::nullopt;
}

// The symbol as the exchange's USDT pair, or nothing when it is not one it could name.
std::optional<QString> statPairOf(const QString &symbol)
{
    const QString pair = toUsdtPairSymbol(symbol);
    if (!isValidSymbol(pair))
        return std::nullopt;
    return pair;
}

// An unusable row is dropped without failing the page, so an array with no usable rows gives an
// empty list, which callers treat as a success and not as a missing result.
TimedValues statRowsOf(const json::Array &rows, StatisticValueExtractor extract)
{
    TimedValues out;
    out.reserve(qsizetype(rows.size()));
    for (const json::Value &row : rows) {
        const json::Object *object = row.if_object();
        if (!object)
            continue;
        const std::optional<qint64> time = statTimestampOf(json::find(*object, QStringLiteral("timestamp")));
        if (!time)
            continue;
        const std::optional<double> value = extract(*object);
        if (!value || !std::isfinite(*value))
            continue;
        out.push_back(TimedValue{*time, *value});
    }
    // Stable, so rows with equal times keep their reply order; when the pages are merged by time,
    // the later of the two wins.
    std::stable_sort(out.begin(), out.end(), compareTimedValues);
    return out;
}

// Waits for every task before looking at any result, so a rate-limit reply of one never leaves
// the others running unobserved; the first such error is raised after all have ended.
struct StatOutcome {
    // At most one of the two is set. Both empty means a failure other than a rate limit.
    std::optional<TimedValues> values;
    std::optional<RateLimitBackoffError> limited;
};

// Turns the rate-limit exception into a value, so that a caller awaiting several tasks in turn is
// not thrown out at the first one. Other exceptions still pass through.
QCoro::Task<StatOutcome> statOutcomeOf(QCoro::Task<std::optional<TimedValues>> task)
{
    StatOutcome out;
    try {
        out.values = co_await std::move(task);
    } catch (const RateLimitBackoffError &e) {
        out.limited = e;
    }
    co_return out;
}

// A 200 reply, or none when the request failed or answered another status; a rate limit throws
// RateLimitBackoffError.
QCoro::Task<std::optional<net::HttpReply>> statRequest(net::HttpRequest request)
{
    std::optional<net::HttpReply> reply = co_await trySend(std::move(request));
    if (!reply)
        co_return std::nullopt;
    // Tested before the general status check, which would otherwise turn a rate limit into an
    // ordinary empty result and lose the retry delay.
    if (isRateLimitStatus(reply->status))
        throw RateLimitBackoffError(rateLimitRetryAfter(*reply));
    if (reply->status != 200)
        co_return std::nullopt;
    co_return reply;
}

// One page. Takes what it needs of the client by value: a chart may be gone before the reply.
QCoro::Task<std::optional<TimedValues>> statPage(QString statistic, QueryEntries query, QString period,
                                                 StatisticValueExtractor extract, qint64 endMs, qint64 startMs,
                                                 qint64 historyStart, std::chrono::milliseconds timeLimit)
{
    query.append({QStringLiteral("period"), period});
    query.append({QStringLiteral("limit"), QString::number(kStatisticsPageRows)});
    // When the range ends at or before the horizon, both times are left out and the exchange
    // chooses which rows to send.
    if (historyStart < endMs) {
        query.append({QStringLiteral("startTime"), QString::number(std::max(startMs, historyStart))});
        query.append({QStringLiteral("endTime"), QString::number(endMs)});
    }
    net::HttpRequest request;
    request.url = QUrl(futuresRestBaseUrl() + QLatin1String("/futures/data/") + net::encodeComponent(statistic)
                       + QLatin1Char('?') + net::buildQuery(query));
    request.timeout = timeLimit;
    const std::optional<net::HttpReply> reply = co_await statRequest(std::move(request));
    if (!reply)
        co_return std::nullopt;
    // The decoded value must stay alive in this coroutine until the rows are converted, since the
    // array pointer below points into it.
    const std::optional<json::Value> decoded = co_await parseInBackground(replyBodyUtf8(*reply), &decodeStatisticBody);
    const json::Array *rows = decoded ? decoded->if_array() : nullptr;
    if (!rows)
        co_return std::nullopt;
    co_return statRowsOf(*rows, extract);
}

// The pages of one statistic, newest first; `nowMs` is read once, before the first request.
QCoro::Task<std::optional<TimedValues>> statPages(QString statistic, QueryEntries extra, QString period,
                                                  StatisticValueExtractor extract, qint64 endMs, qint64 startMs,
                                                  qint64 nowMs, std::chrono::milliseconds timeLimit)
{
    const qint64 periodMs = timeframeMinutes(period) * kStatMinuteMs;
    const qint64 historyStart = binanceHistoryStartMs(nowMs);
    // An end in the future is pulled back to now, so the limited number of pages is not spent on
    // times that have no data yet.
    qint64 end = std::min(endMs, nowMs);
    // Paging needs a positive period to compute its steps and a range that reaches inside the
    // horizon; without either, a single request is made.
    if (periodMs <= 0 || historyStart >= end)
        co_return co_await statPage(statistic, extra, period, extract, end, startMs, historyStart, timeLimit);
    // Keyed by time, so a point delivered by two pages is kept once, and reading the map back
    // gives oldest first.
    std::map<qint64, double> collected;
    for (int page = 0; page < kStatisticsMaxPages; ++page) {
        const qint64 lower = std::max(startMs, historyStart);
        if (end < lower)
            break;
        // Both ends of a page are inclusive, so 500 points span 499 periods. For 5m that is 499 *
        // 300000 = 149700000 ms, or 41 h 35 min; three full pages cover 1500 points, about 5.2
        // days.
        const qint64 pageStart = std::max(lower, end - (kStatisticsPageRows - 1) * periodMs);
        const std::optional<TimedValues> points =
            co_await statPage(statistic, extra, period, extract, end, pageStart, historyStart, timeLimit);
        // Only an empty optional ends the loop here; a page with no rows lets it go on to older
        // times. A rate limit on a later page is thrown past this point, and the points collected
        // so far are lost with it.
        if (!points) {
            if (page == 0)
                co_return std::nullopt;
            break;
        }
        for (const TimedValue &p : *points)
            collected[p.timeMs] = p.value;
        // One millisecond earlier, so the point at pageStart is not requested again. Once
        // pageStart has reached the lower bound, this puts end below it and the next round stops.
        end = pageStart - 1;
    }
    TimedValues out;
    out.reserve(qsizetype(collected.size()));
    for (const auto &[time, value] : collected)
        out.push_back(TimedValue{time, value});
    co_return out;
}

} // namespace

std::optional<double> parseLongShortRatio(const json::Object &row)
{
    return statDoubleOf(json::find(row, QStringLiteral("longShortRatio")));
}

std::optional<double> basisRateOfRow(const json::Object &row)
{
    const std::optional<double> basis = statDoubleOf(json::find(row, QStringLiteral("basis")));
    const std::optional<double> index = statDoubleOf(json::find(row, QStringLiteral("indexPrice")));
    // The zero test prevents an infinite or undefined quotient. The sign is kept: a basis of -5 on
    // an index of 50000 gives -0.0001.
    if (!basis || !index || *index == 0.0)
        return std::nullopt;
    return *basis / *index;
}

namespace statperiod {

QString statisticPeriodFor(const QString &timeframe)
{
    // Must stay in ascending order, because the loop keeps the last match as the longest. For 480
    // minutes, 4h divides evenly, 6h does not and 12h is too long, so 4h is chosen. For 3 minutes
    // nothing fits and 5m remains.
    static const char *const candidates[] = {"5m", "15m", "30m", "1h", "2h", "4h", "6h", "12h", "1d"};
    const qint64 minutes = timeframeMinutes(timeframe);
    QString chosen = QStringLiteral("5m");
    for (const char *candidate : candidates) {
        const qint64 m = timeframeMinutes(QString::fromLatin1(candidate));
        if (m > 0 && m <= minutes && minutes % m == 0)
            chosen = QLatin1String(candidate);
    }
    return chosen;
}

} // namespace statperiod

FuturesStatisticsClient::FuturesStatisticsClient(Clock clock, std::chrono::milliseconds timeLimit)
    : m_clock(std::move(clock)), m_timeLimit(timeLimit)
{
}

// An empty clock falls back to system time; a supplied one moves the horizon and the paging limit
// together.
qint64 FuturesStatisticsClient::now() const { return m_clock ? m_clock() : systemNowMs(); }

QCoro::Task<std::optional<TimedValues>> FuturesStatisticsClient::fetchFuturesStatisticPage(
    QString statistic, QueryEntries extra, QString period, StatisticValueExtractor extract, qint64 endMs,
    qint64 startMs) const
{
    // Not a coroutine itself: the clock and time limit are read during this call and handed over
    // by value, so the returned task holds no reference to the client.
    return statPage(std::move(statistic), std::move(extra), std::move(period), extract, endMs, startMs,
                    binanceHistoryStartMs(now()), m_timeLimit);
}

QCoro::Task<std::optional<TimedValues>> FuturesStatisticsClient::fetchFuturesStatistics(
    QString statistic, QueryEntries extra, QString period, StatisticValueExtractor extract, qint64 endMs,
    qint64 startMs) const
{
    // Takes the time once for all pages, so the horizon does not shift while they load.
    return statPages(std::move(statistic), std::move(extra), std::move(period), extract, endMs, startMs, now(),
                     m_timeLimit);
}

QCoro::Task<std::optional<LongShortRatios>> FuturesStatisticsClient::fetchLongShortRatios(QString symbol, QString period,
                                                                                          qint64 endMs,
                                                                                          qint64 startMs) const
{
    const std::optional<QString> pair = statPairOf(symbol);
    if (!pair)
        co_return std::nullopt;
    const QueryEntries extra{{QStringLiteral("symbol"), *pair}};
    // A QCoro task starts running when it is created, so all three requests are under way before
    // the first wait below. Awaiting each call directly here would run them one after another.
    QCoro::Task<StatOutcome> global = statOutcomeOf(fetchFuturesStatistics(
        QStringLiteral("globalLongShortAccountRatio"), extra, period, &parseLongShortRatio, endMs, startMs));
    QCoro::Task<StatOutcome> topAccounts = statOutcomeOf(fetchFuturesStatistics(
        QStringLiteral("topLongShortAccountRatio"), extra, period, &parseLongShortRatio, endMs, startMs));
    QCoro::Task<StatOutcome> topPositions = statOutcomeOf(fetchFuturesStatistics(
        QStringLiteral("topLongShortPositionRatio"), extra, period, &parseLongShortRatio, endMs, startMs));
    const StatOutcome a = co_await std::move(global);
    const StatOutcome b = co_await std::move(topAccounts);
    const StatOutcome c = co_await std::move(topPositions);
    // Looked at only after all three have ended. If several were limited, the first in this order
    // supplies the retry delay.
    for (const StatOutcome *o : {&a, &b, &c})
        if (o->limited)
            throw RateLimitBackoffError(*o->limited);
    // An empty list still counts as a result; only a missing one discards the whole set.
    if (!a.values || !b.values || !c.values)
        co_return std::nullopt;
    co_return LongShortRatios{*a.values, *b.values, *c.values};
}

QCoro::Task<std::optional<TimedValues>> FuturesStatisticsClient::fetchBasisSeries(QString symbol, QString period,
                                                                                  qint64 endMs, qint64 startMs) const
{
    const std::optional<QString> pair = statPairOf(symbol);
    if (!pair)
        co_return std::nullopt;
    // This statistic is selected by pair and contract type, where the ratio requests send a
    // symbol.
    const QueryEntries extra{{QStringLiteral("pair"), *pair}, {QStringLiteral("contractType"), QStringLiteral("PERPETUAL")}};
    co_return co_await fetchFuturesStatistics(QStringLiteral("basis"), extra, period, &basisRateOfRow, endMs, startMs);
}

QCoro::Task<std::optional<FundingQuote>> FuturesStatisticsClient::fetchPremiumIndex(QString symbol) const
{
    const std::optional<QString> pair = statPairOf(symbol);
    if (!pair)
        co_return std::nullopt;
    net::HttpRequest request;
    request.url = QUrl(futuresRestBaseUrl() + QLatin1String("/fapi/v1/premiumIndex?")
                       + net::buildQuery({{QStringLiteral("symbol"), *pair}}));
    request.timeout = m_timeLimit;
    const std::optional<net::HttpReply> reply = co_await statRequest(std::move(request));
    if (!reply)
        co_return std::nullopt;
    const std::optional<json::Value> decoded = json::tryDecode(replyBodyUtf8(*reply));
    const json::Object *object = decoded ? decoded->if_object() : nullptr;
    if (!object)
        co_return std::nullopt;
    const std::optional<double> rate = statDoubleOf(json::find(*object, QStringLiteral("lastFundingRate")));
    const json::Value *next = json::find(*object, QStringLiteral("nextFundingTime"));
    // Stricter than the row times: a next funding time sent as text is refused here, although
    // statTimestampOf could read it.
    if (!rate || !next || !next->is_number())
        co_return std::nullopt;
    const std::optional<qint64> nextTime = statTimestampOf(next);
    // Keeps the promise of FundingQuote that its time is above 0.
    if (!nextTime || *nextTime <= 0)
        co_return std::nullopt;
    co_return FundingQuote{*nextTime, *rate};
}

} // namespace market
