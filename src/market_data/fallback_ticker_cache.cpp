/*
 * Reads tickers of three exchanges into one MarketTicker form: Binance messages and its 24 h list,
 * and as substitutes the Bybit and OKX lists. The Binance readers share miniTickerFrom(), so they
 * agree on required members and defaults. The cache sends both substitute requests together, drops
 * prices that stray too far from the remembered reference prices and merges the rest into one map.
 * Its data sits in a shared State, so a running fetch does not depend on the cache object.
 * Reference prices act while the map is built, not when a cached map is handed out.
 */
#include "market_data/fallback_ticker_cache.h"

#include "core/endpoints.h"
#include "core/http.h"
#include "market_data/background_parse.h"
#include "market_data/binance_access.h"
#include "market_data/stream_fields.h"
#include "market_data/stream_message_reader.h"

#include <cmath>

namespace market {
namespace {

QString baseOf(endpoints::Service s)
{
    QString base = endpoints::base(s).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Bybit's linear list, kept when plausible against the reference prices.
void addBybitTickers(const json::Value &reply, const std::function<bool(const QString &, double)> &plausible,
                     FallbackTickerMap &out)
{
    const json::Object *result = json::object(reply, QStringLiteral("result"));
    const json::Array *list = result ? json::array(json::find(*result, QStringLiteral("list"))) : nullptr;
    if (!list)
        return;
    for (const json::Value &item : *list) {
        if (!item.is_object())
            continue;
        const QString symbol = json::string(item, QStringLiteral("symbol")).value_or(QString());
        if (!symbol.endsWith(QLatin1String("USDT")))
            continue;
        const auto last = json::number(item, QStringLiteral("lastPrice"));
        const auto open = json::number(item, QStringLiteral("prevPrice24h"));
        // Both prices are required, and a last price of zero or less is dropped before the
        // plausibility test. A bad item costs just itself, not the list.
        if (!last || !open || *last <= 0 || !plausible(symbol, *last))
            continue;
        MarketTicker t;
        t.lastPrice = *last;
        t.openPrice = *open;
        // A missing high or low takes the last price and a missing turnover counts as zero, so one
        // absent statistic does not lose the price.
        t.highPrice = json::number(item, QStringLiteral("highPrice24h")).value_or(*last);
        t.lowPrice = json::number(item, QStringLiteral("lowPrice24h")).value_or(*last);
        t.quoteVolume = json::number(item, QStringLiteral("turnover24h")).value_or(0.0);
        out.insert(symbol, FallbackTicker{t, FallbackExchange::bybit});
    }
}

// OKX's swap list; "BTC-USDT-SWAP" becomes "BTCUSDT" and replaces a Bybit entry.
void addOkxTickers(const json::Value &reply, const std::function<bool(const QString &, double)> &plausible,
                   FallbackTickerMap &out)
{
    const json::Array *data = json::array(reply, QStringLiteral("data"));
    if (!data)
        return;
    static const QString suffix = QStringLiteral("-USDT-SWAP");
    for (const json::Value &item : *data) {
        if (!item.is_object())
            continue;
        const QString instId = json::string(item, QStringLiteral("instId")).value_or(QString());
        if (!instId.endsWith(suffix))
            continue;
        // "BTC-USDT-SWAP" loses the 10 characters of the suffix, and "BTC" plus "USDT" gives the
        // key form that Bybit entries use, so that both exchanges' entries for a pair meet under
        // one key.
        const QString pair = instId.chopped(suffix.size()) + QLatin1String("USDT");
        const auto last = json::number(item, QStringLiteral("last"));
        const auto open = json::number(item, QStringLiteral("open24h"));
        if (!last || !open || *last <= 0 || !plausible(pair, *last))
            continue;
        MarketTicker t;
        t.lastPrice = *last;
        t.openPrice = *open;
        t.highPrice = json::number(item, QStringLiteral("high24h")).value_or(*last);
        t.lowPrice = json::number(item, QStringLiteral("low24h")).value_or(*last);
        // The reported volume is multiplied by the last price to give a quote amount: 10 at a last
        // price of 200 becomes 2000. It is an estimate, since the day's trades had other prices.
        t.quoteVolume = json::number(item, QStringLiteral("volCcy24h")).value_or(0.0) * *last;
        out.insert(pair, FallbackTicker{t, FallbackExchange::okx});
    }
}

} // namespace

namespace {

// The members of a ticker by their stream and their REST names.
enum class MiniTickerMember { last, open, high, low, quoteVolume };
// Both tables are indexed by MiniTickerMember, so their entries must keep the order of the
// enumerators. A new member also needs larger arrays in MiniTickerFields and a place in its
// slot().
constexpr std::string_view kMiniTickerStreamNames[] = {"c", "o", "h", "l", "q"};
constexpr std::string_view kMiniTickerRestNames[] = {"lastPrice", "openPrice", "highPrice", "lowPrice", "quoteVolume"};

// The ticker from a reader of one member.
template<typename Read>
std::optional<MarketTicker> miniTickerFrom(Read read)
{
    const auto last = read(MiniTickerMember::last);
    const auto open = read(MiniTickerMember::open);
    if (!last || !open)
        return std::nullopt;
    MarketTicker t;
    t.lastPrice = *last;
    t.openPrice = *open;
    t.highPrice = read(MiniTickerMember::high).value_or(*last);
    t.lowPrice = read(MiniTickerMember::low).value_or(*last);
    t.quoteVolume = read(MiniTickerMember::quoteVolume).value_or(0.0);
    return t;
}

// The members of a mini-ticker message under both names, and the symbol.
struct MiniTickerFields {
    fields::FieldValue stream[5];
    fields::FieldValue rest[5];
    fields::FieldValue s;

    fields::FieldValue *slot(std::string_view key)
    {
        if (key.size() == 1) {
            switch (key[0]) {
            case 's': return &s;
            case 'c': return &stream[int(MiniTickerMember::last)];
            case 'o': return &stream[int(MiniTickerMember::open)];
            case 'h': return &stream[int(MiniTickerMember::high)];
            case 'l': return &stream[int(MiniTickerMember::low)];
            case 'q': return &stream[int(MiniTickerMember::quoteVolume)];
            default: return nullptr;
            }
        }
        for (int i = 0; i < 5; ++i)
            if (key == kMiniTickerRestNames[i])
                return &rest[i];
        return nullptr;
    }
    // The stream name's value when the member is there, else the REST name's.
    const fields::FieldValue &value(MiniTickerMember m) const
    {
        const fields::FieldValue &v = stream[int(m)];
        // The REST member is used when the stream member is absent, not when it is unreadable: a
        // broken "c" beside a good lastPrice gives no ticker.
        return v.kind == fields::FieldValue::Kind::Absent ? rest[int(m)] : v;
    }
};

// A text that is not a plain decimal, as the lenient JSON reader parses it.
[[gnu::noinline]] std::optional<double> miniTickerTextNumber(const std::string &text)
{
    bool ok = false;
    const double d = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A member as json::number reads it.
std::optional<double> miniTickerNumber(const fields::FieldValue &v)
{
    if (const std::optional<double> d = fields::decimal(v))
        return d;
    return v.kind == fields::FieldValue::Kind::Text ? miniTickerTextNumber(v.text) : std::nullopt;
}

} // namespace

std::optional<MarketTicker> parseMiniTicker(const json::Object &item)
{
    return miniTickerFrom([&item](MiniTickerMember m) {
        const std::string_view streamName = kMiniTickerStreamNames[int(m)];
        const std::string_view restName = kMiniTickerRestNames[int(m)];
        const json::Value *v = json::find(item, QLatin1String(streamName.data(), qsizetype(streamName.size())));
        if (!v)
            v = json::find(item, QLatin1String(restName.data(), qsizetype(restName.size())));
        return json::number(v);
    });
}

std::optional<MiniTickerMessage> parseMiniTickerMessage(const QByteArray &utf8)
{
    return fields::readMessageFields<MiniTickerFields>(
        utf8.constData(), size_t(utf8.size()), [](const MiniTickerFields &f) -> std::optional<MiniTickerMessage> {
            const std::optional<MarketTicker> ticker
                = miniTickerFrom([&f](MiniTickerMember m) { return miniTickerNumber(f.value(m)); });
            if (!ticker)
                return std::nullopt;
            MiniTickerMessage out;
            out.ticker = *ticker;
            // A message without a textual symbol still yields its ticker, with symbol left as
            // constructed, so a caller that needs the symbol has to check it.
            if (f.s.kind == fields::FieldValue::Kind::Text)
                out.symbol = f.s.text;
            return out;
        });
}

std::optional<TickerMap> parse24hTickers(const QByteArray &body)
{
    const auto decoded = json::tryDecode(body);
    if (!decoded)
        return std::nullopt;
    const json::Value &v = *decoded;
    if (!v.is_array())
        return std::nullopt;
    TickerMap out;
    for (const json::Value &item : v.get_array()) {
        if (!item.is_object())
            continue;
        const auto ticker = parseMiniTicker(item.get_object());
        if (!ticker)
            continue;
        const QString symbol = json::string(item, QStringLiteral("symbol")).value_or(QString()).toUpper();
        // Items without a symbol are dropped, since the map is keyed by it; if a symbol occurs
        // twice, the later item wins.
        if (!symbol.isEmpty())
            out.insert(symbol, *ticker);
    }
    return out;
}

QCoro::Task<TickerMap> fetch24hTickers()
{
    net::HttpRequest request;
    request.url = QUrl(futuresRestBaseUrl() + QLatin1String("/fapi/v1/ticker/24hr"));
    request.timeout = std::chrono::seconds(15);
    // There is no try here: a transport error leaves as the exception that the send threw, a bad
    // status as MarketStateError and an undecodable body as MarketFormatError, so callers can tell
    // them apart.
    const net::HttpReply reply = co_await net::send(request);
    if (reply.status != 200)
        throw MarketStateError("Binance 24hr " + std::to_string(reply.status));
    std::optional<TickerMap> parsed = co_await parseInBackground(replyBodyUtf8(reply), &parse24hTickers);
    if (!parsed)
        throw MarketFormatError("Binance 24hr");
    co_return std::move(*parsed);
}

bool FallbackTickerCache::State::isPlausible(const QString &pair, double price) const
{
    const auto it = referencePrices.constFind(pair);
    // A pair with no reference, or with one that is zero, negative or NaN, passes untested. This
    // also keeps a zero divisor out of the line below.
    if (it == referencePrices.constEnd() || !(*it > 0))
        return true;
    // The deviation is relative to the reference: 103 against 100 gives 0.03, and so does 97.
    return std::fabs(price - *it) / *it <= kPlausibleDeviation;
}

FallbackTickerCache::FallbackTickerCache(BinanceAvailability &availability) : d(std::make_shared<State>())
{
    d->availability = &availability;
    d->clock = systemNowMs;
}

void FallbackTickerCache::setClock(Clock clock) { d->clock = clock ? std::move(clock) : Clock(systemNowMs); }

BinanceAvailability *FallbackTickerCache::availability() const { return d->availability.data(); }

void FallbackTickerCache::rememberReferencePrice(const QString &pair, double price)
{
    d->referencePrices.insert(pair, price);
}

std::optional<double> FallbackTickerCache::referencePrice(const QString &pair) const
{
    const auto it = d->referencePrices.constFind(pair);
    return it == d->referencePrices.constEnd() ? std::nullopt : std::optional<double>(*it);
}

bool FallbackTickerCache::isPlausibleFallbackPrice(const QString &pair, double price) const
{
    return d->isPlausible(pair, price);
}

ui::Future<FallbackTickerMap> FallbackTickerCache::getFallbackTickers()
{
    // A fresh map comes back as an already completed future, so callers treat both cases alike.
    // Its age counts from the end of the fetch that filled it.
    if (d->tickers && d->fetchedAt && d->clock() - *d->fetchedAt < kFreshForMs) {
        ui::Completer<FallbackTickerMap> done;
        done.complete(*d->tickers);
        return done.future();
    }
    // The fetch gets its own share of the state and no this, so it can finish after the cache is
    // destroyed.
    std::shared_ptr<State> state = d;
    return d->inFlight.join([state]() { return fetchTickers(state); });
}

// Failures become an empty result, so one exchange can fail without losing the other's tickers.
// The address is taken by value because the coroutine can outlive the temporary that its callers
// pass.
QCoro::Task<std::optional<json::Value>> FallbackTickerCache::fetchFallbackJson(QUrl url)
{
    try {
        net::HttpRequest request;
        request.url = url;
        request.timeout = kRequestTimeout;
        const net::HttpReply reply = co_await net::send(request);
        if (reply.status != 200)
            co_return std::nullopt;
        json::Value v = co_await json::decodeInBackground(replyBodyUtf8(reply));
        if (!v.is_object())
            co_return std::nullopt;
        co_return v;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<FallbackTickerMap> FallbackTickerCache::fetchTickers(std::shared_ptr<State> state)
{
    // A QCoro task starts running when it is called, so both requests are under way before the
    // first wait and the total wait is about that of the slower one.
    QCoro::Task<std::optional<json::Value>> okxTask =
        fetchFallbackJson(QUrl(baseOf(endpoints::Service::Okx) + QLatin1String("/api/v5/market/tickers?instType=SWAP")));
    QCoro::Task<std::optional<json::Value>> bybitTask =
        fetchFallbackJson(QUrl(baseOf(endpoints::Service::Bybit) + QLatin1String("/v5/market/tickers?category=linear")));
    const std::optional<json::Value> okx = co_await okxTask;
    const std::optional<json::Value> bybit = co_await bybitTask;

    const auto plausible = [&state](const QString &pair, double price) { return state->isPlausible(pair, price); };
    FallbackTickerMap out;
    // Bybit goes in first because insert() replaces an existing key: a pair accepted from both
    // ends up with the OKX ticker, and Bybit fills the gaps.
    if (bybit)
        addBybitTickers(*bybit, plausible, out);
    if (okx)
        addOkxTickers(*okx, plausible, out);
    // If both exchanges gave nothing, the empty map is returned but not stored. fetchedAt then
    // stays as it was, so the next call tries again instead of serving an empty map as fresh.
    if (!out.isEmpty()) {
        state->tickers = out;
        state->fetchedAt = state->clock();
    }
    co_return out;
}

} // namespace market
