#include "market_data/agg_trades_client.h"

#include "core/http.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/background_parse.h"
#include "market_data/binance_access.h"
#include "market_data/stream_fields.h"

#include <QPointer>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include <algorithm>
#include <map>

namespace market {
namespace {

constexpr qint64 kAggTradeMaxMessageBytes = 1 << 20;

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
    if (!price || !quantity || !(*price > 0) || !(*quantity > 0))
        return std::nullopt;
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

// Reads the members of a socket message while it is parsed, without building a document:
// those of the top-level object, or of its `data` object when it has one (the last `data`
// member counts, as the last of any repeated member does).
class AggTradeMessageReader {
public:
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    const AggTradeFields &fields() const { return m_dataIsObject ? m_inner : m_outer; }

    bool on_document_begin(boost::json::error_code &) { return true; }
    bool on_document_end(boost::json::error_code &) { return true; }

    bool on_object_begin(boost::json::error_code &)
    {
        if (m_depth == 1 && m_outerKeyIsData) {
            m_dataIsObject = true;
            m_inner = AggTradeFields{};
            m_inData = true;
        } else if (m_depth > 0) {
            other();
        }
        ++m_depth;
        return true;
    }
    bool on_object_end(std::size_t, boost::json::error_code &)
    {
        if (--m_depth == 1)
            m_inData = false;
        return true;
    }
    bool on_array_begin(boost::json::error_code &)
    {
        if (m_depth == 0)
            return false;  // not an object
        other();
        ++m_depth;
        return true;
    }
    bool on_array_end(std::size_t, boost::json::error_code &)
    {
        --m_depth;
        return true;
    }

    bool on_key_part(boost::json::string_view s, std::size_t n, boost::json::error_code &)
    {
        if (n == s.size())
            m_key.assign(s.data(), s.size());
        else
            m_key.append(s.data(), s.size());
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t n, boost::json::error_code &ec)
    {
        on_key_part(s, n, ec);
        if (m_depth == 1) {
            m_outerKeyIsData = m_key == "data";
            m_outerSlot = m_outer.slot(m_key);
        } else if (m_depth == 2 && m_inData) {
            m_innerSlot = m_inner.slot(m_key);
        }
        return true;
    }

    bool on_string_part(boost::json::string_view s, std::size_t n, boost::json::error_code &)
    {
        fields::FieldValue *v = scalar();
        if (m_depth == 0)
            return false;
        if (v) {
            if (n == s.size()) {
                v->kind = fields::FieldValue::Kind::Text;
                v->text.assign(s.data(), s.size());
            } else {
                v->text.append(s.data(), s.size());
            }
        }
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t n, boost::json::error_code &ec)
    {
        return on_string_part(s, n, ec);
    }
    bool on_number_part(boost::json::string_view, boost::json::error_code &) { return true; }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code &)
    {
        fields::FieldValue *v = scalar();
        if (v) {
            v->kind = fields::FieldValue::Kind::Int;
            v->int64 = i;
        }
        return m_depth > 0;
    }
    bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code &)
    {
        fields::FieldValue *v = scalar();
        if (v) {
            v->kind = fields::FieldValue::Kind::UInt;
            v->uint64 = u;
        }
        return m_depth > 0;
    }
    bool on_double(double d, boost::json::string_view, boost::json::error_code &)
    {
        fields::FieldValue *v = scalar();
        if (v) {
            v->kind = fields::FieldValue::Kind::Double;
            v->real = d;
        }
        return m_depth > 0;
    }
    bool on_bool(bool b, boost::json::error_code &)
    {
        fields::FieldValue *v = scalar();
        if (v) {
            v->kind = fields::FieldValue::Kind::Bool;
            v->boolean = b;
        }
        return m_depth > 0;
    }
    bool on_null(boost::json::error_code &)
    {
        fields::FieldValue *v = scalar();
        if (v)
            v->kind = fields::FieldValue::Kind::Null;
        return m_depth > 0;
    }
    bool on_comment_part(boost::json::string_view, boost::json::error_code &) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code &) { return true; }

private:
    // The slot the value now starting belongs to, or null.
    fields::FieldValue *target() const
    {
        if (m_depth == 1)
            return m_outerSlot;
        if (m_depth == 2 && m_inData)
            return m_innerSlot;
        return nullptr;
    }
    // A scalar value starts: a `data` member that is not an object no longer counts.
    fields::FieldValue *scalar()
    {
        if (m_depth == 1 && m_outerKeyIsData)
            m_dataIsObject = false;
        return target();
    }
    // An object or array starts where a member might be read.
    void other()
    {
        if (m_depth == 1 && m_outerKeyIsData)
            m_dataIsObject = false;
        if (fields::FieldValue *v = target()) {
            v->kind = fields::FieldValue::Kind::Other;
            v->text.clear();
        }
    }

    AggTradeFields m_outer;
    AggTradeFields m_inner;
    fields::FieldValue *m_outerSlot = nullptr;
    fields::FieldValue *m_innerSlot = nullptr;
    std::string m_key;
    int m_depth = 0;
    bool m_outerKeyIsData = false;
    bool m_inData = false;
    bool m_dataIsObject = false;
};

// A history walk keeps the trades with an id, inside the window, newer than the last known one.
void aggWalkOffer(std::map<qint64, AggTrade> &collected, const AggTrade &t, std::optional<qint64> lastKnownId,
                  qint64 nowMs, qint64 fromMs)
{
    if (t.id && t.timeMs >= fromMs && t.timeMs <= nowMs && (!lastKnownId || *t.id > *lastKnownId))
        collected.insert_or_assign(*t.id, t);
}

} // namespace

std::optional<AggTrade> parseAggTrade(const QByteArray &utf8, bool requireEventType)
{
    try {
        boost::json::basic_parser<AggTradeMessageReader> parser(boost::json::parse_options{});
        boost::json::error_code ec;
        const std::size_t used = parser.write_some(false, utf8.constData(), size_t(utf8.size()), ec);
        if (ec || used != size_t(utf8.size()))
            return std::nullopt;
        return aggTradeFromFields(parser.handler().fields(), requireEventType);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<AggTrade> parseAggTrade(const QString &text, bool requireEventType)
{
    return parseAggTrade(text.toUtf8(), requireEventType);
}

std::optional<AggTradeList> parseAggTradesPage(const QByteArray &body)
{
    try {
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
        return ok ? std::optional<qint64>(weight) : std::nullopt;
    }
    return std::nullopt;
}

AggTradesClient::AggTradesClient(AggTradeRequestGate &gate, Options options, QObject *parent)
    : SymbolStream(QStringLiteral("aggTrade"), kAggTradeMaxMessageBytes, options.backoff, parent), m_gate(&gate),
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
    m_gate->setUsedWeight(usedWeightHeader(reply->headers));
    if (isRateLimitStatus(reply->status)) {
        m_gate->closeFor(rateLimitRetryAfter(*reply));
        co_return std::nullopt;
    }
    if (reply->status != 200)
        co_return std::nullopt;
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
    if (newest->isEmpty() || !newest->constLast().id)
        co_return AggTradeList{};

    std::map<qint64, AggTrade> collected;
    aggWalkOffer(collected, newest->constLast(), lastKnownId, nowMs, fromMs);

    qint64 cursor = *newest->constLast().id;
    bool complete = false;
    for (;;) {
        if (lastKnownId && *lastKnownId + 1 >= cursor) {
            complete = true;
            break;
        }
        const qint64 lower = lastKnownId ? *lastKnownId + 1 : 0;
        cursor = std::max(lower, cursor - kPageLimit);
        const std::optional<AggTradeList> page = co_await fetchAggTradesPage(symbol, cursor);
        if (!self)
            co_return std::nullopt;
        if (!page)
            break;
        for (const AggTrade &t : *page)
            aggWalkOffer(collected, t, lastKnownId, nowMs, fromMs);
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
        qint64 oldest = nowMs;
        if (!result.isEmpty())
            oldest = result.constFirst().timeMs;
        m_incompleteFrom = oldest;
    }
    co_return result;
}

} // namespace market
