/*
 * Turns live socket messages and REST pages into trades through one field parser, so both sources
 * obey the same validity rules. The SymbolStream hooks drive the live side: opening a socket
 * renews the ready future and arms the idle timer, connecting settles the future, and release
 * stops the timer and fails the future. The history side asks for the newest trade first and then
 * walks to lower ids, with one gate permit taken per page. After a wait, the coroutines check that
 * the client still exists before they touch a member.
 */
#include "market_data/agg_trades_client.h"

#include "core/http.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/background_parse.h"
#include "market_data/binance_access.h"
#include "market_data/stream_fields.h"
#include "market_data/stream_message_reader.h"
#include "market_data/stream_socket.h"

#include <QPointer>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include <algorithm>
#include <map>

namespace market {
namespace {


qint64 aggSteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The members of a trade that the parser reads.
struct AggTradeFields {
    fields::FieldValue e, p, q, T, E, a, m;

    fields::FieldValue *slot(std::string_view key)
    {
        if (key.size() != 1)
            return nullptr;
        switch (key[0]) {
        case 'e': return &e;
        case 'p': return &p;
        case 'q': return &q;
        case 'T': return &T;
        case 'E': return &E;
        case 'a': return &a;
        case 'm': return &m;
        default: return nullptr;
        }
    }
};

std::optional<AggTrade> aggTradeFromFields(const AggTradeFields &f, bool requireEventType)
{
    if (requireEventType && !fields::isText(f.e, "aggTrade"))
        return std::nullopt;
    const std::optional<double> price = fields::decimal(f.p);
    const std::optional<double> quantity = fields::decimal(f.q);
    // Written as !(x > 0) so that a NaN is rejected along with zero and negative values.
    if (!price || !quantity || !(*price > 0) || !(*quantity > 0))
        return std::nullopt;
    // E stands in when T is absent or null; a T that is present but unreadable drops the trade
    // instead.
    const std::optional<qint64> timeMs = fields::integerPart(f.T.absentOrNull() ? f.E : f.T);
    if (!timeMs)
        return std::nullopt;
    AggTrade trade;
    trade.id = fields::integerPart(f.a);
    trade.timeMs = *timeMs;
    trade.price = *price;
    trade.quantity = *quantity;
    trade.takerBuy = !fields::isTrue(f.m);
    return trade;
}

// A decoded item (REST pages).
std::optional<AggTrade> aggTradeFrom(const boost::json::value &message, bool requireEventType)
{
    const boost::json::object *event = fields::eventObject(message);
    if (!event)
        return std::nullopt;
    AggTradeFields f;
    for (const char *key : {"e", "p", "q", "T", "E", "a", "m"})
        *f.slot(key) = fields::member(*event, key);
    return aggTradeFromFields(f, requireEventType);
}

// A history walk keeps the trades with an id, inside the window, newer than the last known one.
void aggWalkOffer(std::map<qint64, AggTrade> &collected, const AggTrade &t, std::optional<qint64> lastKnownId,
                  qint64 nowMs, qint64 fromMs)
{
    // Both window ends are inclusive and lastKnownId is exclusive. Pages of a walk can overlap, so
    // the id key makes a repeated trade overwrite itself instead of appearing twice.
    if (t.id && t.timeMs >= fromMs && t.timeMs <= nowMs && (!lastKnownId || *t.id > *lastKnownId))
        collected.insert_or_assign(*t.id, t);
}

} // namespace

std::optional<AggTrade> parseAggTrade(const QByteArray &utf8, bool requireEventType)
{
    return fields::readMessageFields<AggTradeFields>(
        utf8.constData(), size_t(utf8.size()),
        [requireEventType](const AggTradeFields &f) { return aggTradeFromFields(f, requireEventType); });
}

std::optional<AggTrade> parseAggTrade(const QString &text, bool requireEventType)
{
    return parseAggTrade(text.toUtf8(), requireEventType);
}

std::optional<AggTradeList> parseAggTradesPage(const QByteArray &body)
{
    try {
        // The parsed value lives in this resource, so the resource is declared first and destroyed
        // last.
        boost::json::monotonic_resource resource;
        boost::json::parse_options options;
        options.allow_invalid_utf8 = false;
        boost::system::error_code ec;
        const boost::json::value value = boost::json::parse(
            boost::json::string_view(body.constData(), size_t(body.size())), ec, &resource, options);
        if (ec || !value.is_array())
            return std::nullopt;
        const boost::json::array &items = value.get_array();
        AggTradeList out;
        out.reserve(qsizetype(items.size()));
        for (const boost::json::value &item : items)
            if (std::optional<AggTrade> trade = aggTradeFrom(item, false))
                out.push_back(*trade);
        // fetchRecentAggTrades() takes the last item as the newest and the first as the page's
        // oldest, so it depends on this order.
        std::stable_sort(out.begin(), out.end(), [](const AggTrade &a, const AggTrade &b) {
            return a.id.value_or(0) < b.id.value_or(0);
        });
        return out;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<qint64> usedWeightHeader(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    for (const auto &h : headers) {
        if (h.first.compare("x-mbx-used-weight-1m", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 weight = h.second.trimmed().toLongLong(&ok);
        // The first header with this name decides: if its value is not a number the result is
        // none, and later ones are not looked at.
        return ok ? std::optional<qint64>(weight) : std::nullopt;
    }
    return std::nullopt;
}

AggTradesClient::AggTradesClient(AggTradeRequestGate &gate, Options options, QObject *parent)
    : SymbolStream(QStringLiteral("aggTrade"), kSymbolStreamMaxBytes, options.backoff, parent), m_gate(&gate),
      m_options(options)
{
    m_ready.complete(ui::Done{});
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &AggTradesClient::onIdleTimeout);
}

AggTradesClient::AggTradesClient(AggTradeRequestGate &gate, QObject *parent)
    : AggTradesClient(gate, Options{}, parent)
{
}

AggTradesClient::~AggTradesClient()
{
    m_ready.fail(std::make_exception_ptr(std::runtime_error("Aggregate-trade client closed")));
}

void AggTradesClient::onSocketOpening(const Ticket &stream)
{
    // A settled future cannot become pending again, so a new socket needs a new completer; futures
    // handed out earlier belong to the socket before.
    m_ready = ui::Completer<ui::Done>();
    m_idleStream = stream;
    m_lastActivityMs = aggSteadyNowMs();
    m_idleTimer.start(m_options.idleTimeout);
}

void AggTradesClient::onSocketConnected() { m_ready.complete(ui::Done{}); }

void AggTradesClient::onSocketReleased()
{
    m_idleTimer.stop();
    m_ready.fail(std::make_exception_ptr(std::runtime_error("Aggregate-trade socket closed")));
}

void AggTradesClient::onStreamMessage(const QByteArray &utf8)
{
    // The watchdog looks at this time when it fires: no timer restart per message.
    m_lastActivityMs = aggSteadyNowMs();
    if (const std::optional<AggTrade> trade = parseAggTrade(utf8, true))
        Q_EMIT tradeReceived(*trade);
}

void AggTradesClient::onIdleTimeout()
{
    if (!m_idleStream || !isOpen())
        return;
    // With a 90 s limit and the last message at 30 s, the timer fires at 90 s, finds 60 s of
    // silence and is armed again for the remaining 30 s.
    const qint64 silentFor = aggSteadyNowMs() - m_lastActivityMs;
    if (silentFor < m_options.idleTimeout.count()) {
        m_idleTimer.start(std::chrono::milliseconds(m_options.idleTimeout.count() - silentFor));
        return;
    }
    reconnectLater(m_idleStream);
}

QCoro::Task<std::optional<AggTradeList>> AggTradesClient::fetchAggTradesPage(QString symbol, std::optional<qint64> fromId)
{
    const QString pair = toStreamSymbol(symbol).toUpper();
    // The symbol is checked first because tryAcquire() counts the request at once; an invalid
    // symbol must not use up the shared budget.
    if (!isValidSymbol(pair) || !m_gate->tryAcquire())
        co_return std::nullopt;
    QList<QPair<QString, QString>> query{{QStringLiteral("symbol"), pair},
                                         {QStringLiteral("limit"), fromId ? QStringLiteral("1000") : QStringLiteral("1")}};
    if (fromId)
        query.append({QStringLiteral("fromId"), QString::number(*fromId)});
    net::HttpRequest request;
    request.url = QUrl(futuresRestBaseUrl() + QLatin1String("/fapi/v1/aggTrades?") + net::buildQuery(query));
    request.timeout = m_options.requestTimeout;

    const QPointer<AggTradesClient> self(this);
    const std::optional<net::HttpReply> reply = co_await trySend(std::move(request));
    if (!reply || !self)
        co_return std::nullopt;
    // Error replies update the weight too, and a reply without the header clears it, which lifts
    // the gate's heavy-use limit.
    m_gate->setUsedWeight(usedWeightHeader(reply->headers));
    if (isRateLimitStatus(reply->status)) {
        m_gate->closeFor(rateLimitRetryAfter(*reply));
        co_return std::nullopt;
    }
    if (reply->status != 200)
        co_return std::nullopt;
    // No member is used after this wait, so self needs no second check.
    std::optional<AggTradeList> page = co_await parseInBackground(replyBodyUtf8(*reply), &parseAggTradesPage);
    co_return page;
}

QCoro::Task<std::optional<AggTradeList>> AggTradesClient::fetchRecentAggTrades(QString symbol,
                                                                               std::optional<qint64> lastKnownId,
                                                                               qint64 nowMs, qint64 fromMs)
{
    m_incompleteFrom.reset();
    const QPointer<AggTradesClient> self(this);
    const std::optional<AggTradeList> newest = co_await fetchAggTradesPage(symbol);
    if (!self || !newest)
        co_return std::nullopt;
    // An empty list means that the request worked but gave no id to walk from, unlike the failure
    // above.
    if (newest->isEmpty() || !newest->constLast().id)
        co_return AggTradeList{};

    std::map<qint64, AggTrade> collected;
    aggWalkOffer(collected, newest->constLast(), lastKnownId, nowMs, fromMs);

    qint64 cursor = *newest->constLast().id;
    bool complete = false;
    for (;;) {
        // cursor is the lowest id requested so far. If the last known id is just below it, no gap
        // is left: 4999 known and 5000 newest needs no page.
        if (lastKnownId && *lastKnownId + 1 >= cursor) {
            complete = true;
            break;
        }
        const qint64 lower = lastKnownId ? *lastKnownId + 1 : 0;
        // With 5000 newest and 2500 known, the pages start at 4000, 3000 and 2501. The clamp makes
        // the last one overlap the page before it, and without a known id it stops the walk at 0.
        cursor = std::max(lower, cursor - kPageLimit);
        const std::optional<AggTradeList> page = co_await fetchAggTradesPage(symbol, cursor);
        if (!self)
            co_return std::nullopt;
        // A refused or failed page ends the walk but keeps the trades collected so far. With an
        // otherwise unused gate, a walk gets the newest trade and 14 pages within one minute
        // before it is refused.
        if (!page)
            break;
        for (const AggTrade &t : *page)
            aggWalkOffer(collected, t, lastKnownId, nowMs, fromMs);
        // An empty page counts as the end of the history, not as a failure. A first trade older
        // than fromMs shows that the page reaches past the window's start.
        if (page->isEmpty() || cursor == 0 || page->constFirst().timeMs < fromMs
            || (lastKnownId && *lastKnownId + 1 >= cursor)) {
            complete = true;
            break;
        }
    }

    AggTradeList result;
    result.reserve(qsizetype(collected.size()));
    for (const auto &entry : collected)
        result.push_back(entry.second);
    // The map holds them by id: sorting by time alone keeps the id order among equal times.
    std::stable_sort(result.begin(), result.end(),
                     [](const AggTrade &a, const AggTrade &b) { return a.timeMs < b.timeMs; });
    if (!complete) {
        // If nothing was collected, no part of the window is known to be whole, so the mark is
        // nowMs itself.
        qint64 oldest = nowMs;
        if (!result.isEmpty())
            oldest = result.constFirst().timeMs;
        m_incompleteFrom = oldest;
    }
    co_return result;
}

} // namespace market
