// Stream messages above the size bound never reach the ticker store: the socket closes before
// the message is read whole, whether it comes in one frame or in many.
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/shared_ticker_store.h"

#include <QTest>

using namespace market;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A combined-stream mini ticker for BTCUSDT at `last`, padded to at least `bytes`.
QByteArray paddedTicker(double last, qsizetype bytes)
{
    // The padding alone is `bytes` ASCII characters long, and the ticker's own fields and the
    // stream wrapper come on top, so the encoded message is a little longer than the number in the
    // row.
    json::Value v = json::decode(FakeExchange::sharedFixture("binance_ws_miniTicker.json"));
    v.as_object()["s"] = "BTCUSDT";
    v.as_object()["c"] = json::str(QString::number(last));
    v.as_object()["pad"] = json::str(QString(bytes, QLatin1Char('x')));
    json::Object wrapper;
    wrapper["stream"] = "btcusdt@miniTicker";
    wrapper["data"] = std::move(v);
    return json::encode(wrapper);
}

} // namespace

class TickerStreamLimitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oversizedMessagesCloseTheStream_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("oneFrame");
        QTest::addColumn<bool>("applied");
        // The rows close in on the bound from both sides: slightly over 3 MiB must pass even as a
        // single frame, and 5 MiB must fail although it is split, so the frames of one message
        // have to be added up.
        QTest::newRow("small message") << qsizetype(1000) << false << true;
        QTest::newRow("3 MiB in one frame") << qsizetype(3 << 20) << true << true;
        QTest::newRow("5 MiB in many frames") << qsizetype(5 << 20) << false << false;
        QTest::newRow("32 MiB in one frame") << qsizetype(32 << 20) << true << false;
    }
    void oversizedMessagesCloseTheStream()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(bool, oneFrame);
        QFETCH(bool, applied);
        FakeExchange exchange;
        QVERIFY(exchange.start());
        // All four services lead to the one fake exchange, so a store that turns elsewhere after
        // losing its stream still stays inside the test.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Bybit, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Okx, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        BinanceAvailability availability;
        FallbackTickerCache cache{availability};
        SharedTickerStore::Options options;
        // Short delays with a constant 0.5 keep the second dial well within the ten seconds
        // allowed for it below.
        options.backoff = ReconnectBackoff(50ms, 200ms, [] { return 0.5; });
        {
            SharedTickerStore store(cache, availability, options);
            int owner = 0;
            store.setTickerSubscription(&owner, {QStringLiteral("BTC")});
            QVERIFY(exchange.waitForClients(1));
            // QWebSocket splits a message at the sender's outgoing frame size, so the size is
            // raised on the exchange's sockets before anything is sent.
            if (oneFrame)
                for (QWebSocket *client : exchange.clients())
                    client->setOutgoingFrameSize(client->maxOutgoingFrameSize());
            exchange.sendToAll(paddedTicker(777, bytes));
            exchange.sendToAll(paddedTicker(778, 10));
            if (applied) {
                // The wait is for 778 because it follows 777 on the same socket and may replace it
                // before the loop looks. A connection count still at 1 shows that the larger
                // message did not cost the socket.
                QTRY_VERIFY(store.ticker(QStringLiteral("BTC")) && store.ticker(QStringLiteral("BTC"))->lastPrice == 778);
                QCOMPARE(exchange.connectionCount(), 1);
            } else {
                // The store drops the socket and dials again; the big message was never applied.
                QTRY_COMPARE_WITH_TIMEOUT(exchange.connectionCount(), 2, 10000);
                // Having no price passes as well, since 778 was queued behind the refused message
                // and can be lost with the socket.
                QVERIFY(!store.ticker(QStringLiteral("BTC")) || store.ticker(QStringLiteral("BTC"))->lastPrice != 777);
            }
        }
        endpoints::clearTestOverrides();
    }
};

QV_TEST_CLASS(TickerStreamLimitTest)

#include "ticker_stream_limits_test.moc"
