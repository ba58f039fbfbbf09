/*
 * Turns a candle query into one HTTP call, or joins a call that is still remembered, then decodes
 * the body on a worker. fetchPriceCandles goes through fetchPriceCandlesReply, which looks in a
 * map keyed by token and address, while run() settles the future that every joined caller waits
 * on. The map sits behind a shared_ptr that run() holds only weakly, so a request in flight can
 * outlast the object that started it. Decoding failures come back as plain data and become
 * exceptions again on the awaiting side.
 */
#include "api/price_candles.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "core/background_pool.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include <string>

namespace api {

namespace {

const QString kPriceCandlesPath = QStringLiteral("/dashboard/price-candles");

Query priceCandleQueryPairs(const PriceCandleQuery &query)
{
    Query pairs;
    if (query.limit)
        pairs.append({QStringLiteral("limit"), QString::number(*query.limit)});
    pairs.append({QStringLiteral("symbol"), query.symbol});
    pairs.append({QStringLiteral("timeframe"), query.timeframe});
    if (query.beforeTimeMs)
        pairs.append({QStringLiteral("before_time_ms"), QString::number(*query.beforeTimeMs)});
    pairs.append({QStringLiteral("timezone"), query.timezone});
    return pairs;
}

} // namespace

// Named, not anonymous: coroutine frames hold these types.
namespace reply_decoding {

// What a worker hands back: the object, or the failure as text (no exception crosses threads).
struct DecodedReplyObject {
    json::Object object;
    std::string error;
    bool formatError = false;
};

DecodedReplyObject decodeReplyObjectNow(const net::HttpReply &reply)
{
    DecodedReplyObject out;
    try {
        json::Value value = json::decode(decodeResponseText(reply).toUtf8());
        if (!value.is_object()) {
            out.formatError = true;
            out.error = "Expected a JSON object in the reply";
        } else {
            out.object = std::move(value.as_object());
        }
    } catch (const FormatError &e) {
        // The flag records which exception type decodeReplyObjectInBackground has to raise; other
        // failures leave it false and become json::DecodeError.
        out.formatError = true;
        out.error = e.what();
    } catch (const std::exception &e) {
        out.error = e.what();
    }
    return out;
}

} // namespace reply_decoding

using namespace reply_decoding;

PriceCandlesApi::PriceCandlesApi(ApiClient &client)
    : m_client(client), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }), m_shared(std::make_shared<Shared>())
{
}

PriceCandlesApi::~PriceCandlesApi() = default;

void PriceCandlesApi::setClock(Clock clock) { m_clock = std::move(clock); }

int PriceCandlesApi::rememberedRequestCount() const { return int(m_shared->entries.size()); }

QUrl PriceCandlesApi::addressOf(const PriceCandleQuery &query) { return apiUrl(kPriceCandlesPath, priceCandleQueryPairs(query)); }

ui::Future<net::HttpReply> PriceCandlesApi::fetchPriceCandlesReply(const PriceCandleQuery &query)
{
    Call call;
    call.path = kPriceCandlesPath;
    call.query = priceCandleQueryPairs(query);
    call.rule = SuccessRule::Only200;
    // The token is part of the key, so a reply fetched under one session is not handed out under
    // another.
    const QString key = m_client.bearerToken() + QLatin1Char(' ') + apiUrl(call.path, call.query).toString(QUrl::FullyEncoded);

    const qint64 now = m_clock();
    // Expired entries go before the lookup. With a 10000 ms window, an entry started at 0 still
    // matches at 10000 and is dropped at 10001.
    for (auto it = m_shared->entries.begin(); it != m_shared->entries.end();) {
        if (now - it->second.started > kShareWindowMs)
            it = m_shared->entries.erase(it);
        else
            ++it;
    }
    if (const auto it = m_shared->entries.find(key); it != m_shared->entries.end())
        return it->second.reply;

    ui::Completer<net::HttpReply> completer;
    Entry entry;
    entry.started = now;
    entry.id = ++m_shared->nextId;
    entry.reply = completer.future();
    // Stored before run() starts, because a QCoro task runs at once up to its first suspension: a
    // request failing right there must find its entry to erase it.
    m_shared->entries.insert_or_assign(key, entry);
    run(m_client, std::move(call), m_shared, key, entry.id, completer);
    // Returned from the local copy, since run() may already have removed the map's entry.
    return entry.reply;
}

// The task is not awaited by its caller, so `client` must stay alive until the request ends.
QCoro::Task<void> PriceCandlesApi::run(ApiClient &client, Call call, std::weak_ptr<Shared> shared, QString key,
                                       quint64 id, ui::Completer<net::HttpReply> completer)
{
    try {
        net::HttpReply reply = co_await client.send(std::move(call));
        completer.complete(std::move(reply));
    } catch (...) {
        // A failed request is never shared: the next caller asks again.
        if (const auto state = shared.lock()) {
            const auto it = state->entries.find(key);
            // The id guards a newer request under the same key: if request 1 expires, request 2
            // replaces it and then 1 fails, the entry of 2 stays.
            if (it != state->entries.end() && it->second.id == id)
                state->entries.erase(it);
        }
        completer.fail(std::current_exception());
    }
}

QCoro::Task<json::Object> PriceCandlesApi::fetchPriceCandles(PriceCandleQuery query)
{
    ui::Future<net::HttpReply> shared = fetchPriceCandlesReply(query);
    net::HttpReply reply = co_await shared;
    co_return co_await decodeReplyObjectInBackground(std::move(reply));
}

QCoro::Task<json::Object> decodeReplyObjectInBackground(net::HttpReply reply)
{
    QFuture<DecodedReplyObject> future = QtConcurrent::run(core::backgroundPool(), &decodeReplyObjectNow, std::move(reply));
    DecodedReplyObject out = co_await future;
    if (out.formatError)
        throw FormatError(QString::fromStdString(out.error));
    if (!out.error.empty())
        throw json::DecodeError(out.error);
    co_return std::move(out.object);
}

} // namespace api
