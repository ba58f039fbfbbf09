/*
 * Loads candle pages and the futures price list from Binance, and from OKX or Bybit when Binance
 * cannot answer. A request from fetchKlines goes to klines, which turns a derived interval into a
 * larger request for its base interval, then through futuresKlines and binanceOrFallback, and
 * comes back sorted by open time and merged into buckets where needed. A Deps value, copied from
 * coroutine to coroutine, carries the shared ticker cache, the availability reached through it and
 * the place for the used weight. Prices that Binance delivers are remembered in the cache, which
 * later judges whether a fall-back candle page is plausible.
 */
#include "market_data/kline_client.h"

#include "market_data/agg_trades_client.h"

#include "core/endpoints.h"
#include "core/http.h"
#include "market_data/background_parse.h"
#include "market_data/binance_access.h"
#include "market_data/stream_fields.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>

namespace market {
namespace {

constexpr qint64 kDayMs = 86400000;
constexpr auto kKlinesTimeout = std::chrono::seconds(5);
constexpr auto kPricesTimeout = std::chrono::seconds(8);

// Rounds toward minus infinity where C++ division rounds toward zero, so times before 1970 land in
// the right day: floorDiv(-1, kDayMs) is -1, not 0. A remainder together with differing signs
// takes off the extra one.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// For a positive b the result lies in 0 to b - 1, also for a negative a: floorMod(-1, 5) is 4.
qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the very end of a year; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // March becomes month 0 and February month 11; the factor 153 / 5 gives the days before each
    // month without a table. January 1 gives (153 * 10 + 2) / 5 = 306.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves day 0 from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 the sum is 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}
// Gives only the year and the month, which is what bucketOpenTime needs; the day of the month is
// dropped.
void civilFromDays(qint64 z, qint64 &y, int &m)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365; without these corrections
    // the last days of long spans would fall into the next year.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// A number, or the whole of a decimal text, as a double (the hot path of a klines page).
std::optional<double> decimalOf(const json::Value &v)
{
    if (const boost::json::string *text = v.if_string()) {
        const std::optional<double> parsed = fields::decimalText(std::string_view(text->data(), text->size()));
        // A text that reads as infinity or NaN is not returned from here; it goes on to the
        // general reader below.
        if (parsed && std::isfinite(*parsed))
            return parsed;
    }
    return json::number(&v);  // numbers, and texts in forms the fast reader does not take
}

// An open time: an integer, or a number or decimal text truncated, within the range of real
// dates; nothing otherwise (casting an out-of-range double to an integer is undefined).
std::optional<qint64> klineOpenTimeOf(const json::Value &v)
{
    if (v.is_int64()) {
        const qint64 t = v.get_int64();
        if (t < kEarliestKlineTimeMs || t > kLatestKlineTimeMs)
            return std::nullopt;
        return t;
    }
    // Compared while still unsigned: a value above the signed range would turn negative if it were
    // cast first.
    if (v.is_uint64()) {
        if (v.get_uint64() > quint64(kLatestKlineTimeMs))
            return std::nullopt;
        return qint64(v.get_uint64());
    }
    const std::optional<double> d = decimalOf(v);
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    // Truncated before the range check, so that the value compared is exactly the one cast below.
    const double t = std::trunc(*d);
    if (t < double(kEarliestKlineTimeMs) || t > double(kLatestKlineTimeMs))
        return std::nullopt;
    return qint64(t);
}

QString trimmedBase(endpoints::Service s)
{
    // The callers append paths that begin with a slash, so a base that ends in one or more slashes
    // would otherwise give a doubled slash in the URL.
    QString base = endpoints::base(s).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Rows of a fall-back reply: the first `width` items as numbers; open time truncated.
std::optional<KlineList> parseFallbackRows(const json::Array &rows, int width, int volumeIndex)
{
    KlineList out;
    out.reserve(qsizetype(rows.size()));
    for (const json::Value &row : rows) {
        const json::Array *items = row.if_array();
        if (!items || int(items->size()) < width)
            return std::nullopt;
        const std::optional<qint64> openTime = klineOpenTimeOf((*items)[0]);
        if (!openTime)
            return std::nullopt;
        double values[7] = {};
        for (int i = 1; i < width; ++i) {
            const auto v = decimalOf((*items)[size_t(i)]);
            if (!v)
                return std::nullopt;
            values[i] = *v;
        }
        out.push_back(Kline{*openTime, values[1], values[2], values[3], values[4], values[volumeIndex]});
    }
    // Both exchanges list the newest candle first, while the code after this takes the last
    // element as the newest one.
    std::stable_sort(out.begin(), out.end(),
                     [](const Kline &a, const Kline &b) { return a.openTimeMs < b.openTimeMs; });
    return out;
}

// True only for a JSON number equal to zero. A missing value, null or the text "0" gives false, so
// a reply without a status code is not taken as a success.
bool isNumberZero(const json::Value *v)
{
    if (!v)
        return false;
    if (v->is_int64())
        return v->get_int64() == 0;
    if (v->is_uint64())
        return v->get_uint64() == 0;
    if (v->is_double())
        return v->get_double() == 0.0;
    return false;
}

// Calls on the shared availability, which may be gone in tests.
struct Deps {
    FallbackTickerCache cache;
    // Where the client keeps the used weight of Binance's last reply; none for a bare call.
    std::shared_ptr<std::optional<qint64>> usedWeight;

    bool shouldTryBinance() const
    {
        BinanceAvailability *a = cache.availability();
        // Without an availability there is no record of failures to obey, so Binance is tried.
        return !a || a->shouldTryBinance();
    }
    void failure() const
    {
        if (BinanceAvailability *a = cache.availability())
            a->recordBinanceFailure();
    }
    void success() const
    {
        if (BinanceAvailability *a = cache.availability())
            a->recordBinanceSuccess();
    }
    void noteSource(FallbackExchange e) const
    {
        if (BinanceAvailability *a = cache.availability())
            a->noteFallbackSource(e);
    }
};

// A Binance request that the fall-back exchanges stand in for. No reply, a 5xx or a rate-limit
// reply count as a Binance failure and give the fall-back's answer; when it has none either, a
// rate-limit reply throws RateLimitBackoffError and the others give nothing. Any other status
// but 200, or a body the parser refuses, gives nothing. `accepted` sees what Binance answered.
template<typename T>
QCoro::Task<std::optional<T>> binanceOrFallback(Deps deps, net::HttpRequest request,
                                                std::optional<T> (*parse)(const QByteArray &),
                                                std::function<QCoro::Task<std::optional<T>>()> fallback,
                                                std::function<void(const T &)> accepted)
{
    const std::optional<net::HttpReply> reply = co_await trySend(std::move(request));
    if (!reply) {
        deps.failure();
        co_return co_await fallback();
    }
    // Written for every reply, also for an error status, and before any early return. A reply
    // without the header clears the earlier value.
    if (deps.usedWeight)
        *deps.usedWeight = usedWeightHeader(reply->headers);
    if (reply->status >= 500 || isRateLimitStatus(reply->status)) {
        deps.failure();
        std::optional<T> standIn = co_await fallback();
        if (standIn)
            co_return standIn;
        if (isRateLimitStatus(reply->status))
            throw RateLimitBackoffError(rateLimitRetryAfter(*reply));
        co_return std::nullopt;
    }
    if (reply->status != 200)
        co_return std::nullopt;
    // The parser runs away from this coroutine, so it must be a plain function that depends on
    // nothing but the body.
    std::optional<T> parsed = co_await parseInBackground(replyBodyUtf8(*reply), parse);
    if (!parsed)
        co_return std::nullopt;
    // Counted as a success only once the body has parsed. A 200 with a malformed body, or a status
    // such as 400, records neither success nor failure.
    deps.success();
    accepted(*parsed);
    co_return parsed;
}

// The argument must hold a value; the caller checks that first.
QString optionalDecimal(std::optional<qint64> v) { return QString::number(*v); }

QCoro::Task<KlineResult> bybitKlines(QString pair, QString interval, int limit, std::optional<qint64> endTime)
{
    // An interval without a Bybit name, such as the derived "5d", ends here before a request is
    // sent.
    const auto name = bybitIntervalName(interval);
    if (!name || !isValidSymbol(pair))
        co_return std::nullopt;
    // The limit is cut to 1000, so a caller that asked for 1500 candles gets a shorter page.
    QList<QPair<QString, QString>> query{{QStringLiteral("category"), QStringLiteral("linear")},
                                         {QStringLiteral("symbol"), pair},
                                         {QStringLiteral("interval"), *name},
                                         {QStringLiteral("limit"), QString::number(std::clamp(limit, 1, 1000))}};
    if (endTime)
        query.append({QStringLiteral("end"), optionalDecimal(endTime)});
    const QUrl url(trimmedBase(endpoints::Service::Bybit) + QLatin1String("/v5/market/kline?") + net::buildQuery(query));
    const std::optional<json::Value> reply = co_await FallbackTickerCache::fetchFallbackJson(url);
    // Bybit reports errors inside the JSON body, hence the check of its own code, which is a
    // number here and a text at OKX.
    if (!reply || !isNumberZero(json::find(*reply, QStringLiteral("retCode"))))
        co_return std::nullopt;
    const json::Object *result = json::object(*reply, QStringLiteral("result"));
    const json::Array *list = result ? json::array(json::find(*result, QStringLiteral("list"))) : nullptr;
    if (!list)
        co_return std::nullopt;
    // The volume is the last of the six items that are read.
    co_return parseFallbackRows(*list, 6, 5);
}

// Takes the bare coin, such as BTC, and builds the instrument name BTC-USDT-SWAP from it.
QCoro::Task<KlineResult> okxKlines(QString coin, QString interval, int limit, std::optional<qint64> endTime)
{
    const auto bar = okxBarName(interval);
    if (!bar || !isValidSymbol(coin))
        co_return std::nullopt;
    QList<QPair<QString, QString>> query{{QStringLiteral("instId"), coin + QLatin1String("-USDT-SWAP")},
                                         {QStringLiteral("bar"), *bar},
                                         {QStringLiteral("limit"), QString::number(std::clamp(limit, 1, 300))}};
    // OKX returns candles strictly older than `after`; one millisecond more keeps a candle that
    // opens exactly at endTime.
    if (endTime)
        query.append({QStringLiteral("after"), QString::number(*endTime + 1)});
    const QUrl url(trimmedBase(endpoints::Service::Okx) + QLatin1String("/api/v5/market/candles?")
                   + net::buildQuery(query));
    const std::optional<json::Value> reply = co_await FallbackTickerCache::fetchFallbackJson(url);
    if (!reply || json::string(*reply, QStringLiteral("code")) != QStringLiteral("0"))
        co_return std::nullopt;
    const json::Array *data = json::array(*reply, QStringLiteral("data"));
    if (!data)
        co_return std::nullopt;
    // The volume is taken from item 6 and not from item 5 as at Bybit, so a row must have at least
    // seven items.
    co_return parseFallbackRows(*data, 7, 6);
}

QCoro::Task<KlineResult> fallbackKlines(Deps deps, QString symbol, QString interval, int limit,
                                        std::optional<qint64> endTime)
{
    const QString pair = toUsdtPairSymbol(symbol);
    if (!isValidSymbol(pair))
        co_return std::nullopt;
    // Drops the four letters of the quote coin: BTCUSDT becomes BTC.
    const QString coin = pair.chopped(4);
    ui::Future<FallbackTickerMap> tickersFuture = deps.cache.getFallbackTickers();
    FallbackTickerMap tickers;
    // The tickers only help to choose the order. If they fail to load, the map stays empty and
    // both exchanges are tried, OKX first.
    try {
        tickers = co_await tickersFuture;
    } catch (const std::exception &) {
    }
    const auto known = tickers.constFind(pair);
    // A pair whose ticker came from Bybit skips the request to OKX.
    const bool bybitOnly = known != tickers.constEnd() && known->exchange == FallbackExchange::bybit;
    QList<FallbackExchange> order;
    if (bybitOnly)
        order = {FallbackExchange::bybit};
    else
        order = {FallbackExchange::okx, FallbackExchange::bybit};

    KlineList winning;
    std::optional<FallbackExchange> winner;
    for (FallbackExchange exchange : order) {
        KlineResult result;
        if (exchange == FallbackExchange::okx)
            result = co_await okxKlines(coin, interval, limit, endTime);
        else
            result = co_await bybitKlines(pair, interval, limit, endTime);
        // An empty list counts as no answer, so the next exchange gets its turn. This also
        // guarantees a last candle for the price check below.
        if (result && !result->isEmpty()) {
            winning = std::move(*result);
            winner = exchange;
            break;
        }
    }
    if (!winner)
        co_return std::nullopt;
    // The newest close is checked against what the cache knows of the pair. An implausible page
    // ends the request with nothing; the other exchange is not asked any more.
    if (!deps.cache.isPlausibleFallbackPrice(pair, winning.constLast().close))
        co_return std::nullopt;
    // Noted only after the check, so a rejected page does not name its exchange as the source in
    // use.
    deps.noteSource(*winner);
    co_return winning;
}

QCoro::Task<KlineResult> futuresKlines(Deps deps, QString symbol, QString interval, int limit,
                                       std::optional<qint64> endTime)
{
    const QString pair = toUsdtPairSymbol(symbol);
    if (!isValidSymbol(pair))
        co_return std::nullopt;
    // While Binance is to be left alone, no request goes out and no failure is recorded; a missing
    // answer is then simply nothing, without RateLimitBackoffError.
    if (!deps.shouldTryBinance())
        co_return co_await fallbackKlines(deps, symbol, interval, limit, endTime);

    QList<QPair<QString, QString>> query{{QStringLiteral("symbol"), pair},
                                         {QStringLiteral("interval"), interval},
                                         {QStringLiteral("limit"), QString::number(limit)}};
    if (endTime)
        query.append({QStringLiteral("endTime"), QString::number(*endTime)});
    net::HttpRequest request;
    request.url = QUrl(futuresRestBaseUrl() + QLatin1String("/fapi/v1/klines?") + net::buildQuery(query));
    request.timeout = kKlinesTimeout;
    // The callback only starts the coroutine, which takes its arguments by value and so does not
    // depend on the callback's captures.
    std::function<QCoro::Task<KlineResult>()> fallback = [deps, symbol, interval, limit, endTime]() {
        return fallbackKlines(deps, symbol, interval, limit, endTime);
    };
    std::function<void(const KlineList &)> accepted = [deps, pair](const KlineList &page) mutable {
        // An empty page is still a valid answer from Binance, but it has no last candle to take a
        // price from.
        if (!page.isEmpty())
            deps.cache.rememberReferencePrice(pair, page.constLast().close);
    };
    co_return co_await binanceOrFallback<KlineList>(deps, std::move(request), &parseBinanceKlines, std::move(fallback),
                                                    std::move(accepted));
}

QCoro::Task<KlineResult> klines(Deps deps, QString symbol, QString interval, int limit, std::optional<qint64> endTime)
{
    const auto derived = derivedInterval(interval);
    if (!derived)
        co_return co_await futuresKlines(deps, symbol, interval, limit, endTime);
    const int k = derived->k;
    // One bucket more than wanted is requested, since the oldest may be incomplete and dropped.
    // For limit 300 and "2d" that is 301 * 2 = 602 daily candles; for "1y" the 3612 monthly
    // candles are cut to 1500, enough for about 125 years.
    const int baseLimit = std::clamp((limit + 1) * k, 2 * k, KlineClient::kMaxBinanceLimit);
    const KlineResult page = co_await futuresKlines(deps, symbol, derived->baseInterval, baseLimit, endTime);
    if (!page)
        co_return std::nullopt;
    const bool full = page->size() >= baseLimit;
    co_return mergeKlineBuckets(*page, full, limit, k, derived->baseInterval);
}

QCoro::Task<std::optional<PriceMap>> fallbackPrices(Deps deps)
{
    ui::Future<FallbackTickerMap> tickersFuture = deps.cache.getFallbackTickers();
    FallbackTickerMap tickers;
    try {
        tickers = co_await tickersFuture;
    } catch (const std::exception &) {
    }
    PriceMap out;
    for (auto it = tickers.constBegin(); it != tickers.constEnd(); ++it) {
        deps.noteSource(it->exchange);
        out.insert(it.key(), it->ticker.lastPrice);
    }
    // An empty map is turned into nothing, which lets binanceOrFallback report a rate limit
    // instead of handing out an empty price list.
    if (out.isEmpty())
        co_return std::nullopt;
    co_return out;
}

QCoro::Task<std::optional<PriceMap>> allFuturesPrices(Deps deps)
{
    if (!deps.shouldTryBinance())
        co_return co_await fallbackPrices(deps);
    net::HttpRequest request;
    request.url = QUrl(futuresRestBaseUrl() + QLatin1String("/fapi/v1/ticker/price"));
    request.timeout = kPricesTimeout;
    std::function<QCoro::Task<std::optional<PriceMap>>()> fallback = [deps]() { return fallbackPrices(deps); };
    // Every accepted price becomes the reference for its pair, so one price list covers pairs
    // whose candles were not loaded yet.
    std::function<void(const PriceMap &)> accepted = [deps](const PriceMap &prices) mutable {
        for (auto it = prices.constBegin(); it != prices.constEnd(); ++it)
            deps.cache.rememberReferencePrice(it.key(), it.value());
    };
    co_return co_await binanceOrFallback<PriceMap>(deps, std::move(request), &parseFuturesPrices, std::move(fallback),
                                                   std::move(accepted));
}

} // namespace

// The base is either "1d" or "1M", the two cases that bucketOpenTime tells apart. An interval that
// is not derived gives nothing and is requested as it stands.
std::optional<DerivedInterval> derivedInterval(const QString &interval)
{
    if (interval == QLatin1String("2d"))
        return DerivedInterval{QStringLiteral("1d"), 2};
    if (interval == QLatin1String("5d"))
        return DerivedInterval{QStringLiteral("1d"), 5};
    if (interval == QLatin1String("3M"))
        return DerivedInterval{QStringLiteral("1M"), 3};
    if (interval == QLatin1String("1y"))
        return DerivedInterval{QStringLiteral("1M"), 12};
    return std::nullopt;
}

namespace {
struct IntervalNames {
    const char *interval;
    const char *bybit;
    const char *okx;
};
// Upper and lower case matter: "1m" is a minute and "1M" a month. The OKX names with "utc" stand
// for bars that open on UTC boundaries, the same boundaries bucketOpenTime counts in.
constexpr IntervalNames kIntervalNames[] = {
    {"1m", "1", "1m"},      {"3m", "3", "3m"},        {"5m", "5", "5m"},      {"15m", "15", "15m"},
    {"30m", "30", "30m"},   {"1h", "60", "1H"},       {"2h", "120", "2H"},    {"4h", "240", "4H"},
    {"6h", "360", "6Hutc"}, {"12h", "720", "12Hutc"}, {"1d", "D", "1Dutc"},   {"1w", "W", "1Wutc"},
    {"1M", "M", "1Mutc"},
};
// The result points into the constant table, so it stays valid for the whole run; null means the
// interval is not listed.
const IntervalNames *namesOf(const QString &interval)
{
    for (const IntervalNames &n : kIntervalNames)
        if (interval == QLatin1String(n.interval))
            return &n;
    return nullptr;
}
} // namespace

std::optional<QString> bybitIntervalName(const QString &interval)
{
    const IntervalNames *n = namesOf(interval);
    return n ? std::optional<QString>(QLatin1String(n->bybit)) : std::nullopt;
}

std::optional<QString> okxBarName(const QString &interval)
{
    const IntervalNames *n = namesOf(interval);
    return n ? std::optional<QString>(QLatin1String(n->okx)) : std::nullopt;
}

qint64 bucketOpenTime(qint64 openTimeMs, const QString &baseInterval, int k)
{
    // Within the range the day and month arithmetic below cannot overflow.
    openTimeMs = std::clamp(openTimeMs, kEarliestKlineTimeMs, kLatestKlineTimeMs);
    k = std::max(k, 1);
    const qint64 day = floorDiv(openTimeMs, kDayMs);
    if (baseInterval == QLatin1String("1d"))
        return (day - floorMod(day - 1, k)) * kDayMs;
    qint64 year = 0;
    int month = 1;
    civilFromDays(day, year, month);
    // Month buckets start anew each January. With k = 3, August gives 8 - (7 mod 3) = 7, so July;
    // with k = 12 every month gives January. The result cannot fall below 1.
    const int startMonth = month - int(floorMod(month - 1, k));
    return daysFromCivil(year, startMonth, 1) * kDayMs;
}

// The candles must be in time order, because open comes from the first and close from the last. An
// empty list gives a candle with only its open time set.
Kline aggregateKlineBucket(qint64 bucketStart, const KlineList &candles)
{
    Kline out;
    out.openTimeMs = bucketStart;
    if (candles.isEmpty())
        return out;
    out.open = candles.constFirst().open;
    out.close = candles.constLast().close;
    out.high = candles.constFirst().high;
    out.low = candles.constFirst().low;
    out.volume = 0.0;
    for (const Kline &c : candles) {
        out.high = std::max(out.high, c.high);
        out.low = std::min(out.low, c.low);
        out.volume += c.volume;
    }
    return out;
}

KlineList mergeKlineBuckets(const KlineList &candles, bool full, int limit, int k, const QString &baseInterval)
{
    // The map keeps the buckets in order of their start, and the candles of a bucket keep the
    // order of the input, which must therefore be sorted already.
    std::map<qint64, KlineList> buckets;
    for (const Kline &c : candles)
        buckets[bucketOpenTime(c.openTimeMs, baseInterval, k)].push_back(c);
    // A full page may begin in the middle of a bucket, whose open and volume would then be wrong:
    // with k = 5, a first bucket of two daily candles is dropped. Later buckets stay even when
    // short, since the newest one may still be forming.
    if (full && !buckets.empty() && int(buckets.begin()->second.size()) < k)
        buckets.erase(buckets.begin());
    KlineList out;
    out.reserve(qsizetype(buckets.size()));
    for (const auto &[start, members] : buckets)
        out.push_back(aggregateKlineBucket(start, members));
    const qsizetype keep = std::max(limit, 0);
    // Cuts from the old end: 301 buckets at a limit of 300 lose the first one. A limit of zero or
    // less gives an empty list.
    if (out.size() > keep)
        out = out.mid(out.size() - keep);
    return out;
}

std::optional<KlineList> parseBinanceKlines(const QByteArray &body)
{
    const auto decoded = json::tryDecode(body);
    if (!decoded)
        return std::nullopt;
    const json::Value &v = *decoded;
    const json::Array *rows = v.if_array();
    if (!rows)
        return std::nullopt;
    KlineList out;
    out.reserve(qsizetype(rows->size()));
    for (const json::Value &row : *rows) {
        const json::Array *items = row.if_array();
        if (!items || items->size() < 6)
            return std::nullopt;
        const json::Value &openTimeItem = (*items)[0];
        // Stricter than the fall-back rows: an open time given as text is refused here, while the
        // prices and the volume may be text.
        if (!openTimeItem.is_number())
            return std::nullopt;
        const std::optional<qint64> openTime = klineOpenTimeOf(openTimeItem);
        if (!openTime)
            return std::nullopt;
        Kline k;
        k.openTimeMs = *openTime;
        // The order must match items 1 to 5 of a row, because the loop below fills the fields by
        // position.
        double *fields[5] = {&k.open, &k.high, &k.low, &k.close, &k.volume};
        for (int i = 0; i < 5; ++i) {
            const auto value = decimalOf((*items)[size_t(i + 1)]);
            if (!value)
                return std::nullopt;
            *fields[i] = *value;
        }
        out.push_back(k);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Kline &a, const Kline &b) { return a.openTimeMs < b.openTimeMs; });
    return out;
}

// Unlike in the klines parser, a malformed item is skipped and the rest is kept, as each price
// stands on its own. If a symbol occurs twice, the later price wins.
std::optional<PriceMap> parseFuturesPrices(const QByteArray &body)
{
    const auto decoded = json::tryDecode(body);
    if (!decoded)
        return std::nullopt;
    const json::Value &v = *decoded;
    const json::Array *items = v.if_array();
    if (!items)
        return std::nullopt;
    PriceMap out;
    out.reserve(qsizetype(items->size()));
    for (const json::Value &item : *items) {
        if (!item.is_object())
            continue;
        const auto symbol = json::string(item, QStringLiteral("symbol"));
        const auto price = json::number(item, QStringLiteral("price"));
        if (symbol && price)
            out.insert(*symbol, *price);
    }
    return out;
}

KlineClient::KlineClient(FallbackTickerCache cache) : m_cache(std::move(cache)) {}

// Not a coroutine itself: it hands copies of the cache and the shared weight to klines, so the
// running task does not refer back to this client.
QCoro::Task<KlineResult> KlineClient::fetchKlines(QString symbol, QString interval, int limit,
                                                  std::optional<qint64> endTime) const
{
    return klines(Deps{m_cache, m_usedWeight}, std::move(symbol), std::move(interval), limit, endTime);
}

QCoro::Task<KlineResult> KlineClient::fetchKlinesWithLimit(QString symbol, QString interval, KlinePage page) const
{
    return klines(Deps{m_cache, m_usedWeight}, std::move(symbol), std::move(interval), page.limit, page.endTime);
}

// Derived intervals are not resolved here; a name such as "5d" would go to Binance as it is.
QCoro::Task<KlineResult> KlineClient::fetchFuturesKlines(QString symbol, QString interval, int limit,
                                                         std::optional<qint64> endTime) const
{
    return futuresKlines(Deps{m_cache, m_usedWeight}, std::move(symbol), std::move(interval), limit, endTime);
}

// Skips Binance and its availability check. A derived interval gives nothing, since neither
// exchange has a name for it in the table.
QCoro::Task<KlineResult> KlineClient::fetchFallbackKlines(QString symbol, QString interval, int limit,
                                                          std::optional<qint64> endTime) const
{
    return fallbackKlines(Deps{m_cache, m_usedWeight}, std::move(symbol), std::move(interval), limit, endTime);
}

// Asks Bybit alone, without the plausibility check and without noting the source, both of which
// belong to fallbackKlines.
QCoro::Task<KlineResult> KlineClient::fetchBybitKlines(QString pair, QString interval, int limit,
                                                       std::optional<qint64> endTime) const
{
    return bybitKlines(std::move(pair), std::move(interval), limit, endTime);
}

QCoro::Task<KlineResult> KlineClient::fetchOkxKlines(QString coin, QString interval, int limit,
                                                     std::optional<qint64> endTime) const
{
    return okxKlines(std::move(coin), std::move(interval), limit, endTime);
}

QCoro::Task<std::optional<PriceMap>> KlineClient::fetchAllFuturesPrices() const
{
    return allFuturesPrices(Deps{m_cache, m_usedWeight});
}

} // namespace market
