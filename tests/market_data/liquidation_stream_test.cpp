// The liquidation stream: the forced-order parser, and the socket's start, reconnects and stop
// against the fake exchange's WebSocket server.
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/liquidation_stream.h"

#include <QSignalSpy>
#include <QTest>

using namespace market;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// The two times differ by 100 ms, so a parsed event shows whether its time came from the order's T
// or from the outer E.
constexpr qint64 kEventTime = 1700000000500;
constexpr qint64 kOrderTime = 1700000000400;

// A forced-order event from the members the stream reads; `changes` replace or (null) remove
// members of the order object.
QByteArray forceOrder(const json::Object &changes = {}, const char *event = "forceOrder")
{
    json::Object order{{"S", "SELL"}, {"q", "0.3"}, {"p", "25000.5"}, {"ap", "25010"}, {"z", "0.2"}, {"T", kOrderTime}};
    for (const auto &change : changes) {
        if (change.value().is_null())
            order.erase(change.key());
        else
            order[change.key()] = change.value();
    }
    json::Object message{{"e", event}, {"E", kEventTime}};
    message["o"] = std::move(order);
    return json::encode(message);
}

// The message is decoded first, so data holds a nested object and not a text. It therefore has to
// be valid JSON.
QByteArray liquidationEnvelope(const QByteArray &message)
{
    json::Object wrapper;
    wrapper["stream"] = "btcusdt@forceOrder";
    wrapper["data"] = json::decode(message);
    return json::encode(wrapper);
}

struct StreamRig {
    FakeExchange exchange;
    // The back-off's own clock, moved by hand. It decides how long a connection seems to have
    // lasted, while the event loop runs in real time.
    qint64 backoffNowMs = 1700000000000;

    // The override needs the address of the running server, so the exchange starts first.
    bool start()
    {
        if (!exchange.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        return true;
    }
    // The clock lambda captures this rig, so a stream must be destroyed before it; the tests
    // declare the stream after the rig. The longest delay is 200 ms, which the waits of 400 ms are
    // measured against.
    LiquidationStream::Options options()
    {
        LiquidationStream::Options o;
        o.backoff = ReconnectBackoff(50ms, 200ms, [] { return 0.5; }, [this] { return backoffNowMs; });
        return o;
    }
    // The override is global state. Left in place, it would point later tests at a server that is
    // gone.
    ~StreamRig() { endpoints::clearTestOverrides(); }
};

} // namespace

class LiquidationStreamTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseLiquidationEvent_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<qint64>("timeMs");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("isSell");

        QTest::newRow("average price and filled quantity") << forceOrder() << true << kOrderTime << 25010.0 << 0.2 << true;
        QTest::newRow("combined-stream envelope") << liquidationEnvelope(forceOrder()) << true << kOrderTime << 25010.0 << 0.2 << true;
        // ap and z come first; p and q step in when they are zero or unreadable. Here the price
        // becomes 25000.5 while the quantity stays 0.2.
        QTest::newRow("ap 0 takes p") << forceOrder({{"ap", "0"}}) << true << kOrderTime << 25000.5 << 0.2 << true;
        QTest::newRow("ap unreadable takes p") << forceOrder({{"ap", "n/a"}}) << true << kOrderTime << 25000.5 << 0.2 << true;
        QTest::newRow("z 0 takes q") << forceOrder({{"z", "0"}}) << true << kOrderTime << 25010.0 << 0.3 << true;
        QTest::newRow("numbers instead of texts") << forceOrder({{"ap", 25011}, {"z", 0.25}}) << true << kOrderTime << 25011.0 << 0.25 << true;
        QTest::newRow("no T takes the outer E") << forceOrder({{"T", nullptr}}) << true << kEventTime << 25010.0 << 0.2 << true;
        QTest::newRow("S BUY") << forceOrder({{"S", "BUY"}}) << true << kOrderTime << 25010.0 << 0.2 << false;
        // The exact text SELL makes a sell. A missing or lower-case side does not reject the
        // event; it is reported with isSell false.
        QTest::newRow("no S") << forceOrder({{"S", nullptr}}) << true << kOrderTime << 25010.0 << 0.2 << false;
        QTest::newRow("S in lower case") << forceOrder({{"S", "sell"}}) << true << kOrderTime << 25010.0 << 0.2 << false;
        // With ap removed and p at zero, no usable price is left, so the event is rejected. The
        // values after false are fillers that the test does not compare.
        QTest::newRow("no price") << forceOrder({{"ap", nullptr}, {"p", "0"}}) << false << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("no quantity") << forceOrder({{"z", nullptr}, {"q", nullptr}}) << false << qint64(0) << 0.0 << 0.0 << false;
        // A time given as text rejects the event and does not fall back to E, although prices and
        // quantities are accepted as texts.
        QTest::newRow("T as text") << forceOrder({{"T", "1700000000400"}}) << false << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("an aggregate trade") << FakeExchange::sharedFixture("binance_ws_aggTrade.json") << false << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("another event with an order") << forceOrder({}, "aggTrade") << false << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("o not an object") << QByteArray("{\"e\":\"forceOrder\",\"E\":1,\"o\":[1]}") << false << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("not JSON") << QByteArray("{\"e\":\"forceOrder\"") << false << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("a number") << QByteArray("42") << false << qint64(0) << 0.0 << 0.0 << false;
    }
    // Runs the same message through the byte and the text overload, since the socket can deliver
    // either. Both must agree on whether it parses; the values are then compared on the byte
    // result.
    void parseLiquidationEvent()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, parsed);
        const std::optional<Liquidation> fromBytes = market::parseLiquidationEvent(message);
        const std::optional<Liquidation> fromText = market::parseLiquidationEvent(QString::fromUtf8(message));
        QCOMPARE(fromBytes.has_value(), parsed);
        QCOMPARE(fromText.has_value(), parsed);
        if (!parsed)
            return;
        QFETCH(qint64, timeMs);
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(bool, isSell);
        QCOMPARE(fromBytes->timeMs, timeMs);
        QCOMPARE(fromBytes->price, price);
        QCOMPARE(fromBytes->quantity, quantity);
        QCOMPARE(fromBytes->isSell, isSell);
    }

    void startFollowsOneSymbolAtATime()
    {
        StreamRig rig;
        QVERIFY(rig.start());
        LiquidationStream stream(rig.options());
        QSignalSpy events(&stream, &LiquidationStream::liquidationReceived);
        // The slash and the missing case rule of the input do not matter: the path below holds
        // btcusdt, and the bare ETH later becomes ethusdt.
        stream.startLiquidationStream("btc/usdt");
        QVERIFY(rig.exchange.waitForClients(1));
        QCOMPARE(rig.exchange.connectionUrls().constLast().path(), QStringLiteral("/market/ws/btcusdt@forceOrder"));

        // The aggregate trade must be ignored. It is sent first, so it has been handled by the
        // time both liquidations, one as text and one as a binary envelope, have arrived.
        rig.exchange.sendToAll(FakeExchange::sharedFixture("binance_ws_aggTrade.json"));
        rig.exchange.sendToAll(forceOrder());
        rig.exchange.clients().constFirst()->sendBinaryMessage(liquidationEnvelope(forceOrder({{"S", "BUY"}})));
        QTRY_VERIFY(events.count() == 2);
        QCOMPARE(events.at(0).at(0).value<Liquidation>().isSell, true);
        QCOMPARE(events.at(1).at(0).value<Liquidation>().isSell, false);

        // A new symbol: a new generation, a fresh back-off, one socket.
        stream.backoff().nextReconnectDelay();
        const quint64 generation = stream.generation();
        stream.startLiquidationStream("ETH");
        QVERIFY(stream.generation() > generation);
        QCOMPARE(stream.backoff().attempts(), 0);
        // Two connections in total but one client left: the BTC socket was closed when the ETH one
        // replaced it.
        QTRY_VERIFY(rig.exchange.connectionCount() == 2 && rig.exchange.clients().size() == 1);
        QCOMPARE(rig.exchange.connectionUrls().constLast().path(), QStringLiteral("/market/ws/ethusdt@forceOrder"));

        stream.stopLiquidationStream();
        QVERIFY(!stream.hasSocket());
        QTRY_VERIFY(rig.exchange.clients().isEmpty());
        pump(400);  // twice the longest back-off: nothing reconnects
        QCOMPARE(rig.exchange.connectionCount(), 2);
        QVERIFY(!stream.reconnectPending());
        QCOMPARE(events.count(), 2);
    }

    void reconnectsAfterTheSocketEnds_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("closed by the server") << false;
        QTest::newRow("dropped without handshake") << true;
    }
    // Both ways of losing a socket must lead to exactly one reconnect, even if the loss is
    // signalled more than once. Just the abrupt one is reported through streamFailed.
    void reconnectsAfterTheSocketEnds()
    {
        QFETCH(bool, abort);
        StreamRig rig;
        QVERIFY(rig.start());
        LiquidationStream stream(rig.options());
        QSignalSpy events(&stream, &LiquidationStream::liquidationReceived);
        QSignalSpy errors(&stream, &LiquidationStream::streamFailed);
        stream.startLiquidationStream("BTC");
        QVERIFY(rig.exchange.waitForClients(1));

        const auto lose = [&] {
            if (abort)
                rig.exchange.abortAll();
            else
                rig.exchange.closeAll();
        };
        lose();
        QTRY_VERIFY(rig.exchange.connectionCount() == 2 && rig.exchange.clients().size() == 1);
        pump(400);
        QCOMPARE(rig.exchange.connectionCount(), 2);  // one lost socket, one reconnect
        // A successful reconnect alone does not clear the attempts; the connection must first last
        // long enough.
        QCOMPARE(stream.backoff().attempts(), 1);
        QCOMPARE(errors.count(), abort ? 1 : 0);  // errors reach the listeners, the stream goes on
        rig.exchange.sendToAll(forceOrder());
        QTRY_VERIFY(events.count() == 1);

        // The new socket was marked connected: once it has lasted 30 s, the back-off starts afresh.
        rig.backoffNowMs += 30000;
        lose();
        QTRY_VERIFY(rig.exchange.connectionCount() == 3 && rig.exchange.clients().size() == 1);
        QCOMPARE(stream.backoff().attempts(), 1);
    }

    // dispose() is final, unlike stopLiquidationStream(): a later start opens no socket, and the
    // server has still seen one connection at the end.
    void disposedStreamDeliversNothing()
    {
        StreamRig rig;
        QVERIFY(rig.start());
        LiquidationStream stream(rig.options());
        QSignalSpy events(&stream, &LiquidationStream::liquidationReceived);
        stream.startLiquidationStream("BTC");
        QVERIFY(rig.exchange.waitForClients(1));
        stream.dispose();
        QVERIFY(!stream.isOpen());
        // Called without running the event loop in between, so start must see the disposed state
        // at once.
        stream.startLiquidationStream("BTC");
        QVERIFY(!stream.hasSocket());
        QTRY_VERIFY(rig.exchange.clients().isEmpty());
        QCOMPARE(rig.exchange.connectionCount(), 1);
        QCOMPARE(events.count(), 0);
    }
};

QV_TEST_CLASS(LiquidationStreamTest)
#include "liquidation_stream_test.moc"
