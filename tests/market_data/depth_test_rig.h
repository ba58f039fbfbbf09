#pragma once
// The order-book feed against the fake exchange: depth snapshots that can be held back and
// answered later, stream messages and snapshot bodies in the exchange's documented shapes.
#include "support/fake_exchange.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/order_book_feed.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrlQuery>

#include <memory>
#include <vector>

namespace depthtest {

using namespace std::chrono_literals;

inline const QString kDepthPath = QStringLiteral("/fapi/v1/depth");

using Levels = QList<QPair<double, double>>;

inline json::Array levelArray(const Levels &levels)
{
    json::Array out;
    out.reserve(size_t(levels.size()));
    for (const auto &[price, quantity] : levels) {
        json::Array level;
        level.push_back(json::str(QString::number(price, 'f', 2)));
        level.push_back(json::str(QString::number(quantity, 'f', 3)));
        out.push_back(std::move(level));
    }
    return out;
}

// A REST snapshot in the shape of the documented depth reply.
inline QByteArray snapshotBody(qint64 lastUpdateId, const Levels &bids, const Levels &asks)
{
    json::Value v = json::decode(testsupport::FakeExchange::sharedFixture("binance_fapi_v1_depth.json"));
    json::Object &o = v.as_object();
    o["lastUpdateId"] = lastUpdateId;
    o["bids"] = levelArray(bids);
    o["asks"] = levelArray(asks);
    return json::encode(v);
}

// A diff-depth event in the shape of the documented depth stream message.
inline json::Object updateEvent(qint64 first, qint64 final, qint64 previous, const Levels &bids, const Levels &asks)
{
    json::Value v = json::decode(testsupport::FakeExchange::sharedFixture("binance_ws_depth5.json"));
    json::Object &o = v.as_object();
    o["U"] = first;
    o["u"] = final;
    o["pu"] = previous;
    o["b"] = levelArray(bids);
    o["a"] = levelArray(asks);
    return o;
}

inline QByteArray updateMessage(qint64 first, qint64 final, qint64 previous, const Levels &bids = {},
                                const Levels &asks = {})
{
    return json::encode(updateEvent(first, final, previous, bids, asks));
}

inline market::DepthUpdate depthUpdate(qint64 first, qint64 final, qint64 previous, const Levels &bids = {},
                                       const Levels &asks = {})
{
    market::DepthUpdate u;
    u.firstUpdateId = first;
    u.finalUpdateId = final;
    u.previousFinalUpdateId = previous;
    for (const auto &[p, q] : bids)
        u.bids.emplace_back(p, q);
    for (const auto &[p, q] : asks)
        u.asks.emplace_back(p, q);
    return u;
}

// The fake exchange, able to hold depth snapshot requests and answer them when the test says.
class DepthExchange : public testsupport::FakeExchange {
public:
    // The next `count` snapshot requests wait for answerHeld().
    void holdSnapshots(int count) { m_toHold += count; }
    int heldCount() const { return int(m_held.size()); }
    // Every snapshot request received, held or answered, oldest first.
    const QList<QUrlQuery> &snapshotQueries() const { return m_snapshotQueries; }
    int snapshotRequests() const { return int(m_snapshotQueries.size()); }
    bool waitForSnapshotRequests(int count)
    {
        return QTest::qWaitFor([&] { return snapshotRequests() >= count; });
    }

    void answerHeld(int index, const testsupport::FakeResponse &response)
    {
        std::unique_ptr<QHttpServerResponder> responder = std::move(m_held.at(size_t(index)));
        if (!responder)
            return;
        responder->writeStatusLine(QHttpServerResponder::StatusCode(response.status));
        for (const auto &h : response.headers)
            responder->writeHeader(h.first, h.second);
        responder->writeHeader("Content-Length", QByteArray::number(response.body.size()));
        responder->writeBody(response.body);
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        if (request.url().path() == kDepthPath) {
            m_snapshotQueries << QUrlQuery(request.url());
            if (m_toHold > 0) {
                --m_toHold;
                m_held.push_back(std::make_unique<QHttpServerResponder>(makeResponder(request, socket)));
                return true;
            }
        }
        return FakeExchange::handleRequest(request, socket);
    }

private:
    int m_toHold = 0;
    std::vector<std::unique_ptr<QHttpServerResponder>> m_held;
    QList<QUrlQuery> m_snapshotQueries;
};

// One feed on the fake exchange, with an injected clock and a short back-off whose jitter
// source always draws 0 (so the delays are 40, 80, 160 ms). It stands on the screen fixture (the
// platform doubles, the exchange services pointed at the fake exchange, reset at the end).
struct FeedRig : testsupport::ScreenFixture {
    DepthExchange exchange;
    qint64 nowMs = 1700000000000;
    std::unique_ptr<market::OrderBookLiquidityFeed> feed;

    bool start(const QString &symbol = QStringLiteral("BTC"))
    {
        if (!exchange.start())
            return false;
        testsupport::pointExchangesAt(exchange);
        feed = makeFeed(symbol);
        return true;
    }
    std::unique_ptr<market::OrderBookLiquidityFeed> makeFeed(const QString &symbol)
    {
        market::LiquidityFeedOptions options;
        options.clock = [this] { return nowMs; };
        options.backoff = market::ReconnectBackoff(50ms, 200ms, [] { return 0.0; }, [this] { return nowMs; });
        return std::make_unique<market::OrderBookLiquidityFeed>(symbol, market::OrderBookDepthClient(), options);
    }
    FeedRig() : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(640, 480), false)) {}
    ~FeedRig() { feed.reset(); }

    void serveSnapshot(qint64 lastUpdateId, const Levels &bids, const Levels &asks)
    {
        exchange.onJson("GET", kDepthPath, 200, snapshotBody(lastUpdateId, bids, asks));
    }

    // Starts the feed on the served snapshot and makes it live with one update over the stream.
    bool goLive(const Levels &bids = {}, const Levels &asks = {})
    {
        feed->startLiquidityFeed(false);
        if (!exchange.waitForClients(1) || !QTest::qWaitFor([&] { return feed->book().lastUpdateId().has_value(); }))
            return false;
        const qint64 last = *feed->book().lastUpdateId();
        exchange.sendToAll(updateMessage(last, last + 1, last - 1, bids, asks));
        return QTest::qWaitFor([&] { return feed->state() == market::LiquidityFeedState::live; });
    }

    // The next update in sequence with the synced book, applied as the stream would.
    void apply(const Levels &bids, const Levels &asks = {})
    {
        const qint64 last = feed->book().lastUpdateId().value_or(0);
        feed->onDepthUpdate(depthUpdate(last + 1, last + 1, last, bids, asks));
    }

    // Advances the clock by one sample interval and takes a sample.
    void sample()
    {
        nowMs += 5000;
        feed->takeLiquiditySample();
    }
};

} // namespace depthtest
