// The shared ticker store against the fake exchange's REST and WebSocket servers.
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/shared_ticker_store.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace market;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Stands up the fake exchange and a ticker store wired to it for one test. Declaration order
// matters: the cache is built from the availability object, and the store uses both, so they come
// first and outlive it.
struct StoreRig {
    FakeExchange exchange;
    BinanceAvailability availability;
    FallbackTickerCache cache{availability};
    std::unique_ptr<SharedTickerStore> store;
    // Only the addresses of these two are used, as keys that tell one subscriber from the other;
    // their values are never read.
    int ownerA = 0;
    int ownerB = 0;

    // Hand-driven clock in milliseconds, read by both the store's clock option and the ManualTimer
    // through a pointer. It has no effect unless start() is called with manualPace.
    qint64 now = 1000000;
    ManualTimer *notifyTimer = nullptr;  // set when the rig drives the notification pace

    // Must succeed before the store is used: on false, store is still null. The endpoint overrides
    // are set before the store exists, so its requests and sockets go to the fake exchange from
    // the first one on.
    bool start(std::chrono::milliseconds staleAfter = 60s, bool manualPace = false)
    {
        if (!exchange.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Bybit, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Okx, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        SharedTickerStore::Options options;
        options.staleAfter = staleAfter;
        // The constant 0.5 takes the place of a varying factor, so reconnect delays repeat from
        // run to run, and the 200 ms ceiling keeps the waits short.
        options.backoff = ReconnectBackoff(50ms, 200ms, [] { return 0.5; });
        if (manualPace) {
            options.clock = [this] { return now; };
            // The store owns the timer; the rig keeps only a raw pointer, which must not be used
            // once the store is gone.
            options.makeTimer = [this] {
                auto timer = std::make_unique<ManualTimer>(&now);
                notifyTimer = timer.get();
                return timer;
            };
        }
        store = std::make_unique<SharedTickerStore>(cache, availability, options);
        return true;
    }
    ~StoreRig()
    {
        // Members are destroyed after this body ends, so without the explicit reset the store
        // would still be alive when the overrides are cleared. The destructor also runs when a
        // failed QVERIFY leaves a test early.
        store.reset();
        endpoints::clearTestOverrides();
    }
};

// Takes the recorded message and replaces only the symbol and last price; volume and the other
// fields keep the fixture's values. QString::number writes six significant digits, so 42000 stays
// exact while 1234567 would become 1.23457e+06.
QByteArray miniTicker(const QString &symbol, double last)
{
    json::Value v = json::decode(FakeExchange::sharedFixture("binance_ws_miniTicker.json"));
    v.as_object()["s"] = json::str(symbol);
    v.as_object()["c"] = json::str(QString::number(last));
    return json::encode(v);
}

// Puts a message into the stream/data envelope of a combined stream. The stream name is fixed,
// whatever pair the message itself names.
QByteArray combined(const QByteArray &message)
{
    json::Object wrapper;
    wrapper["stream"] = "btcusdt@miniTicker";
    wrapper["data"] = json::decode(message);
    return json::encode(wrapper);
}

// Rewrites the first entry of the recorded listing, so "BTC" becomes "BTC-USDT-SWAP" at the given
// price. The fixture's data array must therefore hold at least one entry.
QByteArray okxListing(const QString &coin, double last)
{
    json::Value v = json::decode(FakeExchange::sharedFixture("okx_api_v5_market_tickers_swap.json"));
    json::Object &first = v.at("data").as_array().at(0).as_object();
    first["instId"] = json::str(coin + "-USDT-SWAP");
    first["last"] = json::str(QString::number(last));
    return json::encode(v);
}

} // namespace

// Each test builds its own StoreRig, so no store state carries over from one to the next; the
// endpoint overrides are process-wide and are cleared by the rig's destructor.
class SharedTickerStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Subscriptions from several owners merge into one list of pairs, and only a change of that
    // merged list may cost a new connection.
    void oneSocketReconnectedOnlyWhenTheListChanges()
    {
        StoreRig rig;
        QVERIFY(rig.start());
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"btc/usdt", "ETH"});
        QVERIFY(rig.exchange.waitForClients(1));
        const QUrl url = rig.exchange.connectionUrls().constLast();
        QCOMPARE(url.path(), QStringLiteral("/market/stream"));
        QCOMPARE(url.query(), QStringLiteral("streams=btcusdt@miniTicker/ethusdt@miniTicker"));
        // Keys keep the form the subscriber asked for, minus separator and case: "btc/usdt"
        // becomes BTCUSDT but "ETH" stays ETH, although its stream is ethusdt.
        QCOMPARE(store.currentSymbols(), (QStringList{"BTCUSDT", "ETH"}));

        const quint64 generation = store.generation();
        // The second owner joins before the first leaves, so the merged list is never empty in
        // between. Different order, the change of owner and the two malformed names must all leave
        // the generation untouched.
        store.setTickerSubscription(&rig.ownerB, {"ETH", "BTCUSDT"});
        store.removeTickerSubscription(&rig.ownerA);
        store.setTickerSubscription(&rig.ownerB, {"BTCUSDT", "ETH", "bad symbol", "BTC&X"});
        QCOMPARE(store.generation(), generation);

        // A new call replaces the owner's earlier list rather than adding to it, so ETH drops out
        // and the socket is dialled again with one stream.
        store.setTickerSubscription(&rig.ownerB, {"BTC"});
        QTRY_VERIFY(rig.exchange.connectionCount() == 2);
        QCOMPARE(rig.exchange.connectionUrls().constLast().query(), QStringLiteral("streams=btcusdt@miniTicker"));

        store.removeTickerSubscription(&rig.ownerB);
        QVERIFY(!store.hasStream());
        QVERIFY(store.currentSymbols().isEmpty());
        QTRY_VERIFY(rig.exchange.clients().isEmpty());
        // Still two: closing after the last subscriber left must not be taken for a lost
        // connection and dialled again.
        QCOMPARE(rig.exchange.connectionCount(), 2);
    }

    void messagesReachTheSubscribersKeys()
    {
        StoreRig rig;
        QVERIFY(rig.start());
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC", "ETHUSDT"});
        QVERIFY(rig.exchange.waitForClients(1));
        // Seeds one failure so that the zero checked at the end proves that live messages reset
        // the count.
        rig.availability.recordBinanceFailure();
        QSignalSpy changed(&store, &SharedTickerStore::tickersChanged);

        // Neither the malformed text nor the object without a symbol may cause a notification; the
        // two counted below come from the valid messages.
        rig.exchange.sendToAll("not json");
        rig.exchange.sendToAll(R"({"data":{"c":"1","o":"1"}})");
        // One message arrives inside the envelope and the next one bare: both forms have to be
        // understood.
        rig.exchange.sendToAll(combined(FakeExchange::sharedFixture("binance_ws_miniTicker.json")));
        rig.exchange.sendToAll(miniTicker("ETHUSDT", 2500));
        // The first change is told at once, the second within the next 100 ms.
        QTRY_COMPARE(changed.count(), 2);
        // BTC was subscribed as a bare coin, so one message fills both that key and the pair.
        // ETHUSDT was subscribed as the pair, so it yields a single key.
        QCOMPARE(changed.at(0).at(0).value<QSet<QString>>(), (QSet<QString>{"BTC", "BTCUSDT"}));
        QCOMPARE(changed.at(1).at(0).value<QSet<QString>>(), QSet<QString>{"ETHUSDT"});
        QCOMPARE(store.ticker("BTC")->lastPrice, 0.0025);
        QCOMPARE(store.ticker("BTC")->quoteVolume, 18.0);
        QCOMPARE(store.ticker("btc/usdt")->lastPrice, 0.0025);
        QCOMPARE(store.ticker("ETHUSDT")->lastPrice, 2500.0);
        QCOMPARE(rig.cache.referencePrice("BTCUSDT"), std::optional<double>(0.0025));
        QCOMPARE(rig.availability.failureCount(), 0);
    }

    void lostSocketCountsOnceAndReconnectsOnce_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("closed by the server") << false;
        QTest::newRow("dropped without handshake") << true;
    }
    // Runs once for an orderly close and once for an abrupt drop; both must end in one counted
    // failure and one new socket.
    void lostSocketCountsOnceAndReconnectsOnce()
    {
        QFETCH(bool, abort);
        StoreRig rig;
        QVERIFY(rig.start());
        rig.store->setTickerSubscription(&rig.ownerA, {"BTC"});
        QVERIFY(rig.exchange.waitForClients(1));
        if (abort)
            rig.exchange.abortAll();
        else
            rig.exchange.closeAll();
        QTRY_VERIFY(rig.exchange.connectionCount() == 2 && rig.exchange.clients().size() == 1);
        pump(400);  // twice the longest back-off: a second reconnect would have happened by now
        QCOMPARE(rig.exchange.connectionCount(), 2);
        QCOMPARE(rig.availability.failureCount(), 1);
        // The attempt count is still 1 although the new socket is open: no message has come
        // through it, and opening alone does not reset the back-off.
        QCOMPARE(rig.store->backoff().attempts(), 1);
    }

    void backgroundClosesAndReturnReloadsTheList()
    {
        StoreRig rig;
        QVERIFY(rig.start());
        const QByteArray item = FakeExchange::sharedFixture("binance_fapi_v1_ticker_24hr.json");
        // The fixture is a single ticker object, while the endpoint answers with a list, hence the
        // brackets.
        rig.exchange.onJson("GET", "/fapi/v1/ticker/24hr", 200, "[" + item + "]");
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC"});
        // No stream message is sent in this test, so the values can only come from the REST list.
        QTRY_VERIFY(store.ticker("BTC").has_value());
        QCOMPARE(store.ticker("BTC")->lastPrice, 4.000002);
        QCOMPARE(store.ticker("BTCUSDT")->openPrice, 99.0);

        store.setAppInBackground(true);
        QVERIFY(!store.hasStream());
        QTRY_VERIFY(rig.exchange.clients().isEmpty());
        // A subscription made in the background is remembered without opening a socket; it shows
        // up in the stream list after the return.
        store.setTickerSubscription(&rig.ownerB, {"ETH"});
        QVERIFY(!store.hasStream());

        store.setAppInBackground(false);
        QVERIFY(rig.exchange.waitForClients(1));
        // One connection before the background and one after it: the subscription made in between
        // did not dial on its own.
        QCOMPARE(rig.exchange.connectionCount(), 2);
        QCOMPARE(rig.exchange.connectionUrls().constLast().query(),
                 QStringLiteral("streams=btcusdt@miniTicker/ethusdt@miniTicker"));
        // The second request shows that the list is loaded again on return, as prices may have
        // moved while the socket was closed.
        QVERIFY(rig.exchange.waitForRequest("/fapi/v1/ticker/24hr", 2));
    }

    void liveTickerIsNotReplacedByTheLaterList()
    {
        StoreRig rig;
        QVERIFY(rig.start());
        FakeResponse slowList = FakeResponse::json(
            200, "[" + FakeExchange::sharedFixture("binance_fapi_v1_ticker_24hr.json") + R"(,{"symbol":"SOLUSDT","lastPrice":"150","openPrice":"140"}])");
        // The delay lets the stream message overtake the list, which then arrives with the older
        // price of 4.000002 for the same pair.
        slowList.delayMs = 300;
        rig.exchange.on("GET", "/fapi/v1/ticker/24hr", slowList);
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC"});
        QVERIFY(rig.exchange.waitForClients(1));
        rig.exchange.sendToAll(miniTicker("BTCUSDT", 42000));
        QTRY_VERIFY(store.ticker("BTC").has_value());
        QVERIFY(rig.exchange.waitForRequest("/fapi/v1/ticker/24hr"));
        pump(400);  // the slow list has arrived
        QCOMPARE(store.ticker("BTC")->lastPrice, 42000.0);
        QCOMPARE(store.ticker("BTCUSDT")->lastPrice, 42000.0);
        QVERIFY(!store.ticker("SOLUSDT"));  // nobody asked for it
        // The two entries are BTC and BTCUSDT, both from the live message.
        QCOMPARE(store.tickers().size(), 2);
    }

    // The pair a message names is matched whatever the case of its letters.
    void messageSymbolMatchesInAnyCase_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("kept");
        QTest::newRow("upper") << "BTCUSDT" << true;
        QTest::newRow("lower") << "btcusdt" << true;
        QTest::newRow("mixed") << "BtcUsdt" << true;
        QTest::newRow("other pair") << "ETHUSDT" << false;
        // BTC is a subscribed key, yet a message must name the full pair: a bare coin is not
        // matched to it.
        QTest::newRow("bare coin") << "BTC" << false;
    }
    void messageSymbolMatchesInAnyCase()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, kept);
        StoreRig rig;
        QVERIFY(rig.start());
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC"});
        // Handing the message straight to the store makes the result available at once, without
        // waiting for the socket.
        store.applyStreamMessage(miniTicker(symbol, 42000));
        QCOMPARE(store.ticker("BTC").has_value(), kept);
        QCOMPARE(store.tickers().size(), kept ? 2 : 0);
    }

    // A stream that names pairs nobody asked for changes nothing and tells nobody.
    void floodOfUnknownSymbolsIsNotKept()
    {
        StoreRig rig;
        QVERIFY(rig.start());
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC"});
        QSignalSpy changed(&store, &SharedTickerStore::tickersChanged);
        for (int i = 0; i < 20000; ++i)
            store.applyStreamMessage(miniTicker(QStringLiteral("NEW%1USDT").arg(i), 1.0 + i));
        QVERIFY(store.tickers().isEmpty());
        // The shared reference price cache must not take in unrequested pairs either.
        QVERIFY(!rig.cache.referencePrice("NEW7USDT"));
        // Longer than the 100 ms interval, so a notification that had merely been postponed would
        // have shown up by now.
        pump(150);
        QCOMPARE(changed.count(), 0);
        store.applyStreamMessage(miniTicker("BTCUSDT", 42000));
        QCOMPARE(store.tickers().keys().size(), 2);
        // Told at once, which also shows that the flood did not start a waiting interval.
        QCOMPARE(changed.count(), 1);
    }

    // At most one notification per 100 ms, carrying every symbol changed since the last one.
    void changesAreCoalesced()
    {
        StoreRig rig;
        // With the manual pace, time moves only when the test says so, which allows exact
        // deadlines to be checked.
        QVERIFY(rig.start(60s, true));
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC", "ETH", "SOL"});
        QSignalSpy changed(&store, &SharedTickerStore::tickersChanged);
        // Returns the set of symbols carried by notification i; i must be below changed.count().
        const auto told = [&](int i) { return changed.at(i).at(0).value<QSet<QString>>(); };

        store.applyStreamMessage(miniTicker("BTCUSDT", 1));  // after a quiet period: at once
        QCOMPARE(changed.count(), 1);
        QCOMPARE(told(0), (QSet<QString>{"BTC", "BTCUSDT"}));
        // Fifty messages in 50 ms, BTC on even and ETH on odd steps. The last is i = 49, which
        // gives ETH the price 2 + 49 = 51.
        for (int i = 0; i < 50; ++i) {
            rig.now += 1;
            store.applyStreamMessage(miniTicker(i % 2 ? "ETHUSDT" : "BTCUSDT", 2 + i));
        }
        QCOMPARE(changed.count(), 1);
        QVERIFY(rig.notifyTimer->isActive());
        // The deadline is the first notification's time plus 100, or 1000000 + 100. Later messages
        // must not push it back, or a steady stream would postpone the notification for ever.
        QCOMPARE(rig.notifyTimer->deadline(), qint64(1000100));
        rig.notifyTimer->advanceTo(1000099);
        QCOMPARE(changed.count(), 1);
        rig.notifyTimer->advanceTo(1000100);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(told(1), (QSet<QString>{"BTC", "BTCUSDT", "ETH", "ETHUSDT"}));
        QCOMPARE(store.ticker("ETH")->lastPrice, 51.0);

        // Within 100 ms of that one: waits; a quiet 100 ms later: at once again.
        rig.now = 1000150;
        // The last notification went out at 1000100, so this change at 1000150 is due at 1000200.
        store.applyStreamMessage(miniTicker("SOLUSDT", 3));
        QCOMPARE(changed.count(), 2);
        rig.notifyTimer->advanceTo(1000200);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(told(2), (QSet<QString>{"SOL", "SOLUSDT"}));
        // 200 ms after the notification at 1000200 the interval has passed, so no timer is needed.
        rig.now = 1000400;
        store.applyStreamMessage(miniTicker("SOLUSDT", 4));
        QCOMPARE(changed.count(), 4);
        QVERIFY(!rig.notifyTimer->isActive());
    }

    // A clock set back since the last notification holds the next one back no longer than one interval.
    void clockSetBackWaitsOneIntervalAtMost()
    {
        StoreRig rig;
        QVERIFY(rig.start(60s, true));
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC"});
        QSignalSpy changed(&store, &SharedTickerStore::tickersChanged);
        store.applyStreamMessage(miniTicker("BTCUSDT", 1));
        QCOMPARE(changed.count(), 1);
        // One hour back, to -2600000. Counting from the last notification would give a deadline of
        // 1000100, over an hour away; the expected one is -2599900.
        rig.now -= 3600000;
        store.applyStreamMessage(miniTicker("BTCUSDT", 2));
        QVERIFY(rig.notifyTimer->isActive());
        QCOMPARE(rig.notifyTimer->deadline(), rig.now + 100);
        rig.notifyTimer->advanceTo(rig.now + 100);
        QCOMPARE(changed.count(), 2);
    }

    // Each message moves the stale check on: silence counts from the last message, not from the opening.
    void staleCheckCountsFromTheLastMessage()
    {
        StoreRig rig;
        QVERIFY(rig.start(300ms));
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC"});
        QVERIFY(rig.exchange.waitForClients(1));
        // Uses up 200 ms of the 300 ms limit before the message. The check set at the opening then
        // sees only about 100 ms of silence and must not count a failure.
        pump(200);
        store.applyStreamMessage(miniTicker("BTCUSDT", 1));
        QElapsedTimer sinceMessage;
        sinceMessage.start();
        QCOMPARE(rig.availability.failureCount(), 0);
        // The failure is expected about 300 ms after the message. The bound of 250 leaves room for
        // timer inaccuracy but is well above the 100 ms that counting from the opening would give.
        QTRY_VERIFY_WITH_TIMEOUT(rig.availability.failureCount() == 1, 5000);
        // The opening's check (about 100 ms after the message) found the stream alive.
        QVERIFY2(sinceMessage.elapsed() >= 250, qPrintable(QString::number(sinceMessage.elapsed())));
    }

    // Follows one store through the whole cycle: silence, counted failures, polling of another
    // exchange, and return to the stream with the fallback state cleared.
    void silenceSwitchesToFallbackUntilTheFirstMessage()
    {
        StoreRig rig;
        QVERIFY(rig.start(150ms));
        rig.exchange.onJson("GET", "/api/v5/market/tickers", 200, okxListing("BTC", 41000));
        SharedTickerStore &store = *rig.store;
        store.setTickerSubscription(&rig.ownerA, {"BTC", "DOGE"});
        QVERIFY(rig.exchange.waitForClients(1));

        // Starts as true so that the test fails if the handler never sees the moment when fallback
        // is on but no source has answered. In that moment a coin must not be reported as missing,
        // since nothing has been looked up yet.
        bool missingBeforePoll = true;
        connect(&rig.availability, &BinanceAvailability::changed, this, [&] {
            if (rig.availability.usingFallback() && rig.availability.fallbackSources().isEmpty())
                missingBeforePoll = store.isMissingFromFallbackTickers("DOGE");
        });
        // A single failure is not enough to switch; fallback comes on only later, as the silence
        // goes on.
        QTRY_VERIFY(rig.availability.failureCount() == 1);
        QVERIFY(!rig.availability.usingFallback());
        QTRY_VERIFY(rig.availability.usingFallback());
        QVERIFY(store.isPolling());
        QVERIFY(!missingBeforePoll);
        QTRY_VERIFY(store.fallbackSources().contains("BTC"));
        QCOMPARE(store.ticker("BTC")->lastPrice, 41000.0);
        // The poll has answered by now and DOGE was not in it, so it counts as missing. BTC was
        // found, and the question is understood in the "btc/usdt" spelling too.
        QVERIFY(store.isMissingFromFallbackTickers("DOGE"));
        QVERIFY(!store.isMissingFromFallbackTickers("btc/usdt"));
        QCOMPARE(rig.availability.fallbackSources(), QSet<FallbackExchange>{FallbackExchange::okx});
        QVERIFY(store.hasStream() || store.reconnectPending());  // the socket logic goes on

        // One stream message is enough to end the fallback: polling stops, the sources and missing
        // marks go, and 42000 replaces the polled 41000.
        rig.exchange.sendToAll(miniTicker("BTCUSDT", 42000));
        QTRY_VERIFY(!rig.availability.usingFallback());
        QVERIFY(!store.isPolling());
        QVERIFY(store.fallbackSources().isEmpty());
        QVERIFY(!store.isMissingFromFallbackTickers("DOGE"));
        QCOMPARE(store.ticker("BTC")->lastPrice, 42000.0);
    }
};

QV_TEST_CLASS(SharedTickerStoreTest)
#include "shared_ticker_store_test.moc"
