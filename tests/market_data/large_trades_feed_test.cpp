// The large-trades feed: size classes and minute buckets, the back-fill and the live socket
// counted once per trade, coverage gaps, retries, pruning and the application lifecycle,
// against the fake exchange with an injected clock.
#include "market_data/agg_trade_tape.h"
#include "support/fake_exchange.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/large_trades_feed.h"

#include <QSignalSpy>
#include <QTest>

using namespace market;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kMinute = 60000;
// A multiple of 60000, so it is also the start of a minute bucket: kTen + 59999 still belongs to
// the bucket found under kTen, while kTen + kMinute opens the next one.
constexpr qint64 kTen = 1700042400000;  // a 10:00 UTC

// Overwrites the members that matter here in the shared socket fixture, so the rest of the message
// keeps the exchange's form. The defaults give a notional of 30000 × 0.002 = 60, which is size
// class 28.
QByteArray liveTrade(qint64 id, qint64 timeMs, double price = 30000, double quantity = 0.002)
{
    json::Value v = json::decode(FakeExchange::sharedFixture("binance_ws_aggTrade.json"));
    json::Object &o = v.as_object();
    o["a"] = id;
    o["T"] = timeMs;
    o["E"] = timeMs + 5;
    // Price and quantity travel as texts on this stream; 17 significant digits are enough for a
    // double to come back unchanged.
    o["p"] = json::str(QString::number(price, 'g', 17));
    o["q"] = json::str(QString::number(quantity, 'g', 17));
    // m tells whether the buyer was the maker. False means the buyer took the order, so this is a
    // buy.
    o["m"] = false;
    return json::encode(v);
}

// Adds up the counts over the minutes and their size classes. The buckets outlive the queue, so
// the total can exceed the number of queued trades: 50010 against 50000 in
// queueKeepsTheNewest50000.
int totalCount(const LargeTradeBuckets &buckets)
{
    int count = 0;
    for (const auto &minute : buckets.minutes())
        for (const auto &entry : minute.second)
            count += entry.second.count;
    return count;
}

// A trade without an id appears as -1, so it still takes its place in a compared list, as in
// pruneDropsOldTradesAndBuckets.
QList<qint64> queuedIds(const LargeTradesFeed &feed)
{
    QList<qint64> out;
    for (const AggTrade &t : feed.trades())
        out << t.id.value_or(-1);
    return out;
}

// Both ends are included: idRange(1, 11) holds eleven ids.
QList<qint64> idRange(qint64 first, qint64 last)
{
    QList<qint64> out;
    for (qint64 id = first; id <= last; ++id)
        out << id;
    return out;
}

// The feed on the fake exchange, standing on the screen fixture (the platform doubles, the exchange
// services pointed at the fake exchange, reset at the end).
struct LargeTradesRig : testsupport::ScreenFixture {
    LargeTradesRig() : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(640, 480), false)) {}
    FakeExchange exchange;
    // Read through the clock lambdas of the gate and the feed, so one assignment moves the time
    // for both. Event-loop waits such as pump() run in real time and do not follow it.
    qint64 nowMs = kTen;
    AggTradeRequestGate gate{[this] { return nowMs; }};
    AggTradeTape tape;

    // Has to succeed before a feed starts: the exchange must be running before the services are
    // pointed at it, and the tape then answers the history requests. The tests wrap it in QVERIFY,
    // so a server that does not start ends the test at once.
    bool start()
    {
        if (!exchange.start())
            return false;
        testsupport::pointExchangesAt(exchange);
        tape.serve(exchange);
        return true;
    }
    // The clock captures this rig, so a feed must be destroyed before the rig; the tests get that
    // order by declaring the feed later. The short back-offs keep the retries within the waits of
    // the tests, and the constant 0.5 makes the delays repeatable.
    LargeTradesFeed::Options options()
    {
        LargeTradesFeed::Options o;
        o.clock = [this] { return nowMs; };
        o.retryBackoff = ReconnectBackoff(100ms, 400ms, [] { return 0.5; });
        o.readyTimeout = 2s;
        o.client.backoff = ReconnectBackoff(50ms, 200ms, [] { return 0.5; });
        return o;
    }
    std::unique_ptr<LargeTradesFeed> feed(const QString &symbol = QStringLiteral("BTC"))
    {
        return std::make_unique<LargeTradesFeed>(symbol, gate, options());
    }
};

} // namespace

// Qt Test runs each private slot as a test and calls a slot once per row of the slot with the same
// name plus _data. Each test builds its own rig or buckets, so no state passes from one to the
// next.
class LargeTradesFeedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fit sixteen classes per factor of ten, rounded down: 16 × log10(60) = 28.45 gives
    // 28, 999.99 comes to just under 48 and so 47, and 1,000,000 gives 96. A notional of 0.5 has a
    // negative logarithm and shares class 0 with 1.
    void sizeClass_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("sizeClass");
        QTest::newRow("notional 60") << 30000.0 << 0.002 << 28;
        QTest::newRow("notional 1") << 1.0 << 1.0 << 0;
        QTest::newRow("notional 0.5") << 0.5 << 1.0 << 0;
        QTest::newRow("notional 10") << 10.0 << 1.0 << 16;
        QTest::newRow("just under 1000") << 999.99 << 1.0 << 47;
        QTest::newRow("notional 1,000,000") << 1000000.0 << 1.0 << 96;
    }
    void sizeClass()
    {
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(int, sizeClass);
        QCOMPARE(largeTradeSizeClass(price * quantity), sizeClass);
        LargeTradeBuckets buckets;
        // The last millisecond of the minute, looked up below under the minute's start.
        QVERIFY(buckets.add(AggTrade{1, kTen + 59999, price, quantity, true}));
        const LargeTradeBucket *bucket = buckets.find(kTen, sizeClass);
        QVERIFY(bucket);
        QCOMPARE(bucket->count, 1);
        QCOMPARE(bucket->buyNotional, price * quantity);
    }

    // Ids play no part at this level: the trade without one is counted like the others.
    // Recognising duplicates is the feed's work.
    void bucketsByMinuteAndSide()
    {
        LargeTradeBuckets buckets;
        QVERIFY(buckets.add(AggTrade{1, kTen + 1000, 30000, 0.002, true}));
        QVERIFY(buckets.add(AggTrade{2, kTen + 2000, 30000, 0.002, false}));
        QVERIFY(buckets.add(AggTrade{3, kTen + kMinute, 30000, 0.002, false}));
        QVERIFY(buckets.add(AggTrade{std::nullopt, kTen + 3000, 30000, 0.002, true}));
        // The product overflows a double to infinity. The rejected trade leaves the version at 4,
        // one step for each accepted trade.
        QVERIFY(!buckets.add(AggTrade{5, kTen, 1e300, 1e300, true}));  // not finite
        QCOMPARE(buckets.version(), 4);
        QCOMPARE(buckets.minutes().size(), size_t(2));
        const LargeTradeBucket *first = buckets.find(kTen, 28);
        QVERIFY(first);
        // Buys and sells share a bucket and its count but have separate sums: two buys of 60 make
        // 120, one sell makes 60.
        QCOMPARE(first->count, 3);
        QCOMPARE(first->buyNotional, 120.0);
        QCOMPARE(first->sellNotional, 60.0);
        QCOMPARE(buckets.find(kTen + kMinute, 28)->sellNotional, 60.0);
    }

    // Trade 10 comes from both the socket and the page and must count once. The tape puts trade i
    // at kTen - 10000 + (i - 1) × 1000, so the live copies of 10 and 5 carry the same times as the
    // tape's.
    void aTradeIsCountedOnceFromSocketAndPage()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        rig.tape.addRange(1, 10, kTen - 10000, 1000);
        rig.tape.delayMs = 300;  // the socket delivers while the back-fill is on its way
        auto feed = rig.feed();
        QSignalSpy changed(feed.get(), &LargeTradesFeed::changed);
        feed->startLargeTradesFeed();
        QVERIFY(rig.exchange.waitForClients(1));
        rig.exchange.sendToAll(liveTrade(11, kTen - 500));  // out of order: the queue is sorted again
        rig.exchange.sendToAll(liveTrade(10, kTen - 1000));
        QTRY_VERIFY(feed->seeded());
        // The request without a fromId shows the newest id, 10. The walk then asks for the page
        // 1000 ids lower, which is held at 0.
        QCOMPARE(requestedFromIds(rig.exchange), (QStringList{"-", "0"}));
        QCOMPARE(totalCount(feed->buckets()), 11);
        QCOMPARE(queuedIds(*feed), idRange(1, 11));
        QCOMPARE(changed.count(), 2);  // the poll's start and end
        QVERIFY(!feed->retrying());

        const qint64 version = feed->buckets().version();
        // Trade 5 is a duplicate and goes out first on the same socket, so once 12 is queued it
        // has been handled too. The version rises by one, for 12 alone.
        rig.exchange.sendToAll(liveTrade(5, kTen - 6000));
        rig.exchange.sendToAll(liveTrade(12, kTen + 100));
        QTRY_VERIFY(feed->trades().size() == 12);
        pump(50);
        QCOMPARE(feed->buckets().version(), version + 1);
        QCOMPARE(totalCount(feed->buckets()), 12);
        QCOMPARE(changed.count(), 2);  // live trades only raise the version
        // Coverage begins 15 minutes before the clock's time although the oldest trade is just 10
        // seconds old: a stretch without trades still counts as covered.
        QCOMPARE(feed->buckets().coverageStartMs(), std::optional<qint64>(kTen - 900000));
    }

    void queueKeepsTheNewest50000()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        auto feed = rig.feed();
        // The feed takes live trades before it is started. The last one lies at kTen - 100100, 100
        // ms before the tape's trade 49991, so ids and times rise together.
        for (qint64 id = 1; id <= 49990; ++id)
            feed->applyLiveTrade(AggTrade{id, kTen - 600000 + id * 10, 30000, 0.002, true});
        rig.tape.addRange(49991, 50010, kTen - 100000, 1000);
        feed->startLargeTradesFeed();
        QTRY_VERIFY(feed->seeded());
        // The newest queued trade is recent enough to continue from, so the page starts right
        // after 49990 and not 1000 ids below 50010.
        QCOMPARE(requestedFromIds(rig.exchange), (QStringList{"-", "49991"}));
        // 49990 + 20 makes 50010 trades, so the ten oldest leave the queue and 11 moves to the
        // front. The buckets still count them.
        QCOMPARE(feed->trades().size(), size_t(50000));
        QCOMPARE(feed->trades().front().id, std::optional<qint64>(11));
        QCOMPARE(feed->trades().back().id, std::optional<qint64>(50010));
        QCOMPARE(totalCount(feed->buckets()), 50010);

        feed->applyLiveTrade(AggTrade{20000, kTen, 30000, 0.002, true});  // still queued
        QCOMPARE(totalCount(feed->buckets()), 50010);
        // A duplicate is recognised by the ids still in the queue. Trade 5 now carries the time
        // kTen, goes in behind the others and pushes out 11, which leaves 12 at the front.
        feed->applyLiveTrade(AggTrade{5, kTen, 30000, 0.002, true});  // left the queue: new again
        QCOMPARE(totalCount(feed->buckets()), 50011);
        QCOMPARE(feed->trades().size(), size_t(50000));
        QCOMPARE(feed->trades().front().id, std::optional<qint64>(12));
    }

    void stopAndStartRecordsThenClosesTheGap()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        rig.tape.addRange(1, 100, kTen - 100000, 1000);  // the last one at 09:59:59
        auto feed = rig.feed();
        feed->startLargeTradesFeed();
        QTRY_VERIFY(feed->seeded());
        feed->stopLargeTradesFeed();
        QCOMPARE(feed->stoppedAtMs(), std::optional<qint64>(kTen));
        QTRY_VERIFY(rig.exchange.clients().isEmpty());

        rig.nowMs = kTen + 5 * kMinute;
        rig.tape.addRange(101, 150, kTen + 1000, 1000);
        QSignalSpy changed(feed.get(), &LargeTradesFeed::changed);
        feed->startLargeTradesFeed();
        // Checked before the event loop runs again: start itself records the gap between stop and
        // restart, and the poll removes it once the missing trades are in.
        QCOMPARE(feed->buckets().gaps(), (QList<LargeTradeGap>{{kTen, kTen + 5 * kMinute}}));
        QTRY_VERIFY(changed.count() == 2);
        // mid(2) skips the two requests of the first run.
        QCOMPARE(requestedFromIds(rig.exchange).mid(2), (QStringList{"-", "101"}));  // on from the last known trade
        QVERIFY(feed->buckets().gaps().isEmpty());
        QCOMPARE(queuedIds(*feed), idRange(1, 150));
        QCOMPARE(totalCount(feed->buckets()), 150);
        QVERIFY(rig.exchange.waitForClients(1));
    }

    void staleQueueFetchesTheFullWindow()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        rig.tape.addRange(4400, 4500, kTen - 100000, 1000);
        auto feed = rig.feed();
        feed->startLargeTradesFeed();
        QTRY_VERIFY(feed->seeded());
        feed->stopLargeTradesFeed();

        // Twenty minutes later the newest queued trade is too old to continue from.
        rig.nowMs = kTen + 20 * kMinute;
        rig.tape.addRange(4501, 5000, kTen + 5 * kMinute + 1000, 1000);
        const qsizetype before = requestedFromIds(rig.exchange).size();
        QSignalSpy changed(feed.get(), &LargeTradesFeed::changed);
        feed->startLargeTradesFeed();
        QTRY_VERIFY(changed.count() == 2);
        // The newest id is now 5000, so the page starts at 4000 and brings the already queued 4400
        // to 4500 once more.
        QCOMPARE(requestedFromIds(rig.exchange).mid(before), (QStringList{"-", "4000"}));
        QCOMPARE(queuedIds(*feed), idRange(4400, 5000));
        // 101 trades of the first run plus 500 new ones; the 101 that are fetched twice still
        // count once.
        QCOMPARE(totalCount(feed->buckets()), 601);
        // Only the stretch before the new window stays uncovered.
        QCOMPARE(feed->buckets().gaps(), (QList<LargeTradeGap>{{kTen, kTen + 5 * kMinute}}));
    }

    // The page from 1500 arrives and the one from 500 fails. The poll keeps what it has and seeds
    // the feed, but claims coverage just from trade 1500, at 09:52:30, instead of from the
    // window's start.
    void walkStoppedEarlyCoversFromItsOldestTrade()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        // Trade i at 09:50 + i × 100 ms; the window starts at 09:45, so the walk needs the page from 500.
        const qint64 first = kTen - 10 * kMinute;
        rig.tape.addRange(1, 2500, first + 100, 100);
        rig.tape.failingFromIds << 500;
        rig.tape.delayMs = 200;
        auto feed = rig.feed();
        feed->startLargeTradesFeed();
        QVERIFY(rig.exchange.waitForClients(1));
        rig.exchange.sendToAll(liveTrade(3, first + 300));  // queued before the walk ends
        QTRY_VERIFY(feed->seeded());
        // The newest id is 2500, and the walk steps back 1000 ids at a time.
        QCOMPARE(requestedFromIds(rig.exchange), (QStringList{"-", "1500", "500"}));
        const qint64 oldestFetched = first + 1500 * 100;
        QCOMPARE(feed->client().incompleteFrom(), std::optional<qint64>(oldestFetched));
        QCOMPARE(feed->buckets().coverageStartMs(), std::optional<qint64>(oldestFetched));
        QCOMPARE(queuedIds(*feed), idRange(1500, 2500));
        // Trade 3 is older than the oldest fetched trade and is gone from the queue, but its
        // bucket keeps it: 1001 fetched trades plus 1.
        QCOMPARE(totalCount(feed->buckets()), 1002);  // the live trade stays counted
        QVERIFY(!feed->retrying());
    }

    void failedPollRetriesUntilItSucceeds_data()
    {
        QTest::addColumn<bool>("socketDown");
        QTest::newRow("the history answers 503") << false;
        QTest::newRow("the socket cannot open") << true;
    }
    void failedPollRetriesUntilItSucceeds()
    {
        QFETCH(bool, socketDown);
        LargeTradesRig rig;
        QVERIFY(rig.start());
        rig.tape.addRange(1, 10, kTen - 10000, 1000);
        if (socketDown)
            endpoints::setTestOverride(endpoints::Service::FuturesStream, QStringLiteral("ws://127.0.0.1:1"));
        else
            rig.exchange.onJson("GET", "/fapi/v1/aggTrades", 503, "{}");
        auto feed = rig.feed();
        QSignalSpy changed(feed.get(), &LargeTradesFeed::changed);
        feed->startLargeTradesFeed();
        QTRY_VERIFY(feed->retrying());
        QVERIFY(feed->retryPending());
        QVERIFY(changed.count() >= 2);  // the poll's start and the scheduled retry
        // The history is requested after the socket has opened, so a dead socket means no request
        // at all. With the 503 answer there has been one, as the retry is still waiting.
        QCOMPARE(rig.exchange.countOf("/fapi/v1/aggTrades"), socketDown ? 0 : 1);

        // Just the fault is lifted and start is not called again: the scheduled retry has to find
        // the restored service by itself.
        if (socketDown)
            endpoints::setTestOverride(endpoints::Service::FuturesStream, rig.exchange.streamUrl());
        else
            rig.tape.serve(rig.exchange);
        QTRY_VERIFY(feed->seeded());
        QVERIFY(!feed->retrying());
        QCOMPARE(totalCount(feed->buckets()), 10);
        QCOMPARE(feed->retryBackoff().attempts(), 0);  // a success starts the retries afresh
    }

    void stopEndsTheRetries()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", "/fapi/v1/aggTrades", 503, "{}");
        auto feed = rig.feed();
        feed->startLargeTradesFeed();
        QTRY_VERIFY(feed->retryPending());
        feed->stopLargeTradesFeed();
        QVERIFY(!feed->retryPending());
        const int requests = rig.exchange.countOf("/fapi/v1/aggTrades");
        // The retry back-off is capped at 400 ms, so a retry that survived the stop would fire
        // within this wait.
        pump(500);  // longer than the retry delay
        QCOMPARE(rig.exchange.countOf("/fapi/v1/aggTrades"), requests);
    }

    void socketErrorsReachTheReaders()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        rig.tape.addRange(1, 3, kTen - 3000, 1000);
        auto feed = rig.feed();
        feed->startLargeTradesFeed();
        QTRY_VERIFY(feed->seeded());
        QSignalSpy changed(feed.get(), &LargeTradesFeed::changed);
        rig.exchange.abortAll();
        QTRY_VERIFY(feed->streamError());
        QCOMPARE(changed.count(), 1);
        QVERIFY(rig.exchange.waitForClients(1));  // the client reconnects by itself
        rig.exchange.sendToAll(liveTrade(4, kTen));
        // The error is cleared without a restart of the feed, and trade 4 adds to the three seeded
        // ones, so a reconnect keeps the buckets.
        QTRY_VERIFY(!feed->streamError());
        QCOMPARE(totalCount(feed->buckets()), 4);
    }

    void pruneDropsOldTradesAndBuckets()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        // A gap far back in the past: stopped for an hour more than a day ago.
        rig.nowMs = kTen - 27 * 60 * kMinute;
        auto feed = rig.feed();
        // The tape is empty in this test; an empty history still seeds the feed.
        feed->startLargeTradesFeed();
        QTRY_VERIFY(feed->seeded());
        feed->stopLargeTradesFeed();
        rig.nowMs = kTen - 26 * 60 * kMinute;
        QSignalSpy changed(feed.get(), &LargeTradesFeed::changed);
        feed->startLargeTradesFeed();
        QTRY_VERIFY(changed.count() == 2);
        feed->stopLargeTradesFeed();
        rig.nowMs = kTen - 10 * kMinute;
        feed->startLargeTradesFeed();
        feed->stopLargeTradesFeed();
        // The first gap is what the second run's window left of the hour. The second reaches from
        // 26 hours to 10 minutes before kTen and stays whole, because the feed is stopped before
        // its poll can fetch.
        QCOMPARE(feed->buckets().gaps().size(), 2);

        feed->applyLiveTrade(AggTrade{1, kTen - 25 * 60 * kMinute, 100, 1, true});
        feed->applyLiveTrade(AggTrade{2, kTen - 16 * kMinute, 100, 1, true});
        feed->applyLiveTrade(AggTrade{3, kTen - 14 * kMinute, 100, 1, false});
        feed->applyLiveTrade(AggTrade{std::nullopt, kTen - 14 * kMinute, 100, 1, false});
        const qint64 version = feed->buckets().version();
        // The limits count back from the argument, not from the rig's clock, which stands 10
        // minutes earlier. Trade 2 is 16 minutes old at kTen and leaves the queue; by the clock it
        // would be 6 minutes old and stay.
        feed->pruneLargeTrades(kTen);
        QCOMPARE(queuedIds(*feed), (QList<qint64>{3, -1}));
        QCOMPARE(feed->buckets().version(), version + 1);  // one minute bucket dropped
        // Trade 1, 25 hours old, is gone from the buckets as well. Trade 2 has left the queue but
        // is still counted, together with 3 and the one without an id.
        QCOMPARE(totalCount(feed->buckets()), 3);
        // A gap is dropped by its end, not its start: this one began over a day ago but ended
        // recently, so it is kept uncut.
        QCOMPARE(feed->buckets().gaps(), (QList<LargeTradeGap>{{kTen - 26 * 60 * kMinute + 0, kTen - 10 * kMinute}}));

        feed->applyLiveTrade(AggTrade{2, kTen, 100, 1, true});  // its id left with it: a new trade again
        QCOMPARE(totalCount(feed->buckets()), 4);
    }

    // One feed has a subscriber and is running, the other has neither. The lifecycle gets plain
    // pointers, and the unique_ptrs here keep ownership, so the feeds must outlive its calls.
    void backgroundStopsEveryFeedInUse()
    {
        LargeTradesRig rig;
        QVERIFY(rig.start());
        rig.tape.addRange(1, 5, kTen - 5000, 1000);
        auto used = rig.feed("BTC");
        auto idle = rig.feed("ETH");
        used->setSubscriberCount(1);
        used->startLargeTradesFeed();
        QTRY_VERIFY(used->seeded());
        const QList<LargeTradesFeed *> feeds{used.get(), idle.get()};
        LargeTradesLifecycle lifecycle;

        lifecycle.onLargeTradesLifecycle(true, feeds);
        QVERIFY(lifecycle.paused());
        QVERIFY(!used->isRunning());
        QTRY_VERIFY(rig.exchange.clients().isEmpty());
        lifecycle.onLargeTradesLifecycle(true, feeds);  // already paused: nothing more
        QCOMPARE(used->stoppedAtMs(), std::optional<qint64>(kTen));

        const int requests = rig.exchange.countOf("/fapi/v1/aggTrades");
        rig.nowMs += kMinute;
        // Coming back to the foreground restarts the used feed with a new socket and a new poll,
        // hence the wait for one request more than before. The idle feed must stay off.
        lifecycle.onLargeTradesLifecycle(false, feeds);
        QVERIFY(!lifecycle.paused());
        QVERIFY(used->isRunning());
        QVERIFY(!idle->isRunning());
        QVERIFY(rig.exchange.waitForClients(1));
        QVERIFY(rig.exchange.waitForRequest("/fapi/v1/aggTrades", requests + 1));
        QCOMPARE(rig.exchange.connectionUrls().constLast().path(), QStringLiteral("/market/ws/btcusdt@aggTrade"));
        // One connection before the pause and one after it; the idle feed opened none.
        QCOMPARE(rig.exchange.connectionCount(), 2);
    }
};

QV_TEST_CLASS(LargeTradesFeedTest)
#include "large_trades_feed_test.moc"
