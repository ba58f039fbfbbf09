// The order book against bad input: levels it refuses, ids that go back, crossed books, a book
// that would grow without end, snapshots too large to read, snapshots older than the stream, and
// samples of prices far from the feed's buckets. Parsers and the book directly; the feed against
// the fake exchange and a raw server.
#include "depth_test_rig.h"
#include "support/raw_http_server.h"
#include "support/test_registry.h"

#include "market_data/liquidity_snapshots.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace market;
using namespace testsupport;
using namespace depthtest;
using namespace std::chrono_literals;

namespace {

QByteArray streamMessageWithLevel(const char *side, const QByteArray &level)
{
    const QByteArray first = QByteArray(side) == "b" ? "[\"99\",\"1\"]" : "[\"102\",\"1\"]";
    return "{\"e\":\"depthUpdate\",\"U\":100,\"u\":101,\"pu\":99,\"" + QByteArray(side) + "\":[" + first + "," + level
           + "]}";
}

QByteArray snapshotWithLevel(const char *side, const QByteArray &level)
{
    const QByteArray bids = QByteArray(side) == "bids" ? ",[\"99\",\"1\"]," + level : QByteArray(",[\"99\",\"1\"]");
    const QByteArray asks = QByteArray(side) == "asks" ? ",[\"102\",\"1\"]," + level : QByteArray(",[\"102\",\"1\"]");
    return "{\"lastUpdateId\":100,\"bids\":[[\"98\",\"2\"]" + bids + "],\"asks\":[[\"103\",\"2\"]" + asks + "]}";
}

// A book at snapshot 100: bids 99, 98; asks 101, 102.
OrderBookLevels bookAt100()
{
    OrderBookLevels book;
    book.applyDepthSnapshot(json::decode(snapshotBody(100, {{99, 1}, {98, 2}}, {{101, 1}, {102, 2}})).as_object());
    return book;
}

} // namespace

class OrderBookHardeningTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { endpoints::clearTestOverrides(); }

    void badLevelsAreRefusedByStreamAndSnapshot_data()
    {
        QTest::addColumn<QByteArray>("level");
        QTest::addColumn<bool>("refused");
        QTest::newRow("negative quantity") << QByteArray("[\"100\",\"-5\"]") << true;
        QTest::newRow("quantity nan") << QByteArray("[\"100\",\"nan\"]") << true;
        QTest::newRow("quantity inf") << QByteArray("[\"100\",\"inf\"]") << true;
        QTest::newRow("quantity 1e400") << QByteArray("[\"100\",\"1e400\"]") << false;  // unreadable: counts as 0
        QTest::newRow("price abc") << QByteArray("[\"abc\",\"1\"]") << true;
        QTest::newRow("empty price") << QByteArray("[\"\",\"1\"]") << true;
        QTest::newRow("price 1e400") << QByteArray("[\"1e400\",\"1\"]") << true;
        QTest::newRow("price nan") << QByteArray("[\"nan\",\"1\"]") << true;
        QTest::newRow("price 0") << QByteArray("[\"0\",\"1\"]") << true;
        QTest::newRow("negative price") << QByteArray("[\"-3\",\"1\"]") << true;
        QTest::newRow("price null") << QByteArray("[null,\"1\"]") << true;
        QTest::newRow("sound level") << QByteArray("[\"97.5\",\"4\"]") << false;
        QTest::newRow("zero quantity") << QByteArray("[\"98\",\"0\"]") << false;
    }
    void badLevelsAreRefusedByStreamAndSnapshot()
    {
        QFETCH(QByteArray, level);
        QFETCH(bool, refused);
        // The sound rows' prices are bid prices (as asks they would cross the book).
        for (const char *side : {"b", "a"}) {
            if (!refused && QByteArray(side) == "a")
                continue;
            const std::optional<DepthUpdate> update = parseDepthMessage(streamMessageWithLevel(side, level));
            QVERIFY(update);
            QCOMPARE(update->malformed, refused);
            OrderBookLevels book = bookAt100();
            const auto bidsBefore = book.bids();
            const auto asksBefore = book.asks();
            const DepthApplyResult result = book.applyDepthUpdate(*update);
            QCOMPARE(result, refused ? DepthApplyResult::malformed : DepthApplyResult::applied);
            // The id chain goes on either way; a refused message leaves every level as it was.
            QCOMPARE(book.lastUpdateId(), std::optional<qint64>(101));
            if (refused) {
                QVERIFY(book.bids() == bidsBefore);
                QVERIFY(book.asks() == asksBefore);
            }
            QVERIFY(book.bestAsk() > std::optional<double>(0.0));
        }
        for (const char *side : {"bids", "asks"}) {
            if (!refused && QByteArray(side) == "asks")
                continue;
            OrderBookLevels book = bookAt100();
            const DepthSnapshotResult result = book.applyDepthSnapshot(json::decode(snapshotWithLevel(side, level)).as_object());
            QCOMPARE(result, refused ? DepthSnapshotResult::malformed : DepthSnapshotResult::applied);
            QCOMPARE(book.lastUpdateId().has_value(), !refused);
            QCOMPARE(book.bids().empty(), refused);
            QCOMPARE(book.snapshotCount(), refused ? 1 : 2);
        }
    }

    void idsGoingBackAndCrossedBooks_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("final");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<double>("bid");
        QTest::addColumn<DepthApplyResult>("result");
        using R = DepthApplyResult;
        // The book is synced at 106 with bids 99, 98 and asks from 101.
        QTest::newRow("final id goes back") << qint64(50) << qint64(40) << qint64(106) << 97.0 << R::gap;
        QTest::newRow("final id before the first") << qint64(110) << qint64(108) << qint64(106) << 97.0 << R::gap;
        QTest::newRow("in sequence") << qint64(107) << qint64(109) << qint64(106) << 97.0 << R::applied;
        QTest::newRow("bid over the asks") << qint64(107) << qint64(109) << qint64(106) << 150.0 << R::crossed;
        QTest::newRow("bid at the best ask") << qint64(107) << qint64(109) << qint64(106) << 101.0 << R::crossed;
    }
    void idsGoingBackAndCrossedBooks()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, final);
        QFETCH(qint64, previous);
        QFETCH(double, bid);
        OrderBookLevels book = bookAt100();
        QCOMPARE(book.applyDepthUpdate(depthUpdate(100, 106, 99)), DepthApplyResult::applied);
        const DepthApplyResult result = book.applyDepthUpdate(depthUpdate(first, final, previous, {{bid, 1}}));
        QTEST(result, "result");
        if (result == DepthApplyResult::gap)
            QCOMPARE(book.lastUpdateId(), std::optional<qint64>(106));  // never moved back
    }

    void crossedSnapshotIsRefused()
    {
        OrderBookLevels book;
        const DepthSnapshotResult result =
            book.applyDepthSnapshot(json::decode(snapshotBody(100, {{150, 1}, {99, 1}}, {{101, 1}, {102, 1}})).as_object());
        QCOMPARE(result, DepthSnapshotResult::crossed);
        QVERIFY(!book.lastUpdateId());
        QVERIFY(book.bids().empty() && book.asks().empty());
    }

    void eachSideKeepsTheLevelsNearestTheMid()
    {
        // 5,000 levels a side in the snapshot, then 20,000 in-sequence updates with new prices
        // below the bids and above the asks: each side keeps its bound, nearest the mid first.
        Levels bids;
        Levels asks;
        for (int i = 0; i < 5000; ++i) {
            bids.append({10000.0 - i, 1});
            asks.append({10001.0 + i, 1});
        }
        OrderBookLevels book;
        QCOMPARE(book.applyDepthSnapshot(json::decode(snapshotBody(1, bids, asks)).as_object()), DepthSnapshotResult::applied);
        QCOMPARE(qsizetype(book.bids().size()), kMaxBookLevelsPerSide);
        QCOMPARE(qsizetype(book.asks().size()), kMaxBookLevelsPerSide);
        QCOMPARE(book.bids().rbegin()->first, 10000.0 - double(kMaxBookLevelsPerSide - 1));
        qint64 last = 1;
        for (int k = 0; k < 20000; ++k, ++last) {
            const DepthApplyResult r = book.applyDepthUpdate(
                depthUpdate(last, last + 1, k == 0 ? 0 : last, {{5000.0 - k * 0.25, 2}}, {{20000.0 + k * 0.25, 2}}));
            QCOMPARE(r, DepthApplyResult::applied);
        }
        QCOMPARE(qsizetype(book.bids().size()), kMaxBookLevelsPerSide);
        QCOMPARE(qsizetype(book.asks().size()), kMaxBookLevelsPerSide);
        QCOMPARE(book.bestBid(), std::optional<double>(10000));
        QCOMPARE(book.bestAsk(), std::optional<double>(10001));
        // A level nearer the mid than the farthest kept one still goes in.
        QCOMPARE(book.applyDepthUpdate(depthUpdate(last, last + 1, last, {{9999.5, 3}})), DepthApplyResult::applied);
        QCOMPARE(book.bids().at(9999.5), 3.0);
        QCOMPARE(qsizetype(book.bids().size()), kMaxBookLevelsPerSide);
    }

    void samplesStayBoundedWhateverThePrices_data()
    {
        QTest::addColumn<double>("mid");
        QTest::addColumn<double>("fixedBucket");
        QTest::addColumn<bool>("sampled");  // at the fixed bucket size
        QTest::newRow("mid 60000, bucket 20") << 60000.0 << 20.0 << true;
        QTest::newRow("mid 1e10, bucket 20") << 1e10 << 20.0 << false;
        QTest::newRow("mid 1e12, bucket 20") << 1e12 << 20.0 << false;
        QTest::newRow("mid 1e30, bucket 20") << 1e30 << 20.0 << false;
        QTest::newRow("mid 1e300, bucket 1e-300") << 1e300 << 1e-300 << false;
        QTest::newRow("mid 0.001, bucket 20") << 0.001 << 20.0 << true;  // a single bucket
    }
    void samplesStayBoundedWhateverThePrices()
    {
        QFETCH(double, mid);
        QFETCH(double, fixedBucket);
        QFETCH(bool, sampled);
        OrderBookLevels book;
        const Levels bids = {{mid * 0.999, 1}, {mid * 0.97, 2}, {mid * 0.5, 3}};
        const Levels asks = {{mid * 1.001, 1}, {mid * 1.04, 2}, {mid * 2, 3}};
        json::Object snapshot = json::decode(snapshotBody(1, {}, {})).as_object();
        json::Array b, a;
        for (const auto &[p, q] : bids)
            b.push_back(json::Array{p, q});
        for (const auto &[p, q] : asks)
            a.push_back(json::Array{p, q});
        snapshot["bids"] = b;
        snapshot["asks"] = a;
        QCOMPARE(book.applyDepthSnapshot(snapshot), DepthSnapshotResult::applied);
        const std::optional<LiquiditySnapshot> atFixed = book.buildLiquiditySnapshot(0, fixedBucket);
        QCOMPARE(atFixed.has_value(), sampled);
        if (atFixed)
            QVERIFY(atFixed->bucketCount() <= kMaxLiquidityBuckets);

        // The feed's size follows the mid once the fixed one no longer fits it.
        const double size = liquidityBucketSizeFor(fixedBucket, *book.midPrice());
        const std::optional<LiquiditySnapshot> s = book.buildLiquiditySnapshot(0, size);
        QVERIFY(s);
        QVERIFY(s->bucketCount() >= 100 && s->bucketCount() <= 400);
        // Only the levels inside ±5 % are bucketed: 0.999, 0.97 and 1.001, 1.04 of the mid.
        double bidTotal = 0, askTotal = 0;
        for (qsizetype j = 0; j < s->bucketCount(); ++j) {
            bidTotal += s->bids[j];
            askTotal += s->asks[j];
        }
        QCOMPARE(bidTotal, 3.0);
        QCOMPARE(askTotal, 3.0);
        // The same sample from a copied window (the background path).
        const std::optional<LiquidityWindow> window = book.liquidityWindow();
        QVERIFY(window);
        QCOMPARE(window->levelCount(), qsizetype(4));
        const std::optional<LiquiditySnapshot> copy = buildLiquiditySnapshot(*window, 0, size);
        QVERIFY(copy);
        QCOMPARE(copy->firstBucket, s->firstBucket);
        QCOMPARE(copy->bids, s->bids);
        QCOMPARE(copy->asks, s->asks);
    }

    void feedBucketSizeFollowsAFarMid()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        rig.serveSnapshot(100, {{59990, 1}}, {{60010, 1}});
        QVERIFY(rig.goLive());
        rig.sample();
        QCOMPARE(rig.feed->bucketSize(), std::optional<double>(20));
        // The whole book moves to 1e10: the next sample is in buckets that fit it.
        rig.apply({{59990, 0}, {1e10 - 1000, 5}}, {{60010, 0}, {1e10 + 1000, 5}});
        QCOMPARE(rig.feed->book().crossed(), false);
        rig.sample();
        QCOMPARE(rig.feed->samples().size(), qsizetype(2));
        QCOMPARE(rig.feed->bucketSize(), std::optional<double>(liquidityBucketSize(1e10)));
        QVERIFY(rig.feed->samples().constLast().bucketCount() <= kMaxLiquidityBuckets);
    }

    void deepBandIsSampledOffTheUiThread()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        Levels bids;
        Levels asks;
        for (int i = 0; i < 1500; ++i) {
            bids.append({59999.5 - i * 0.5, 1});
            asks.append({60000.5 + i * 0.5, 1});
        }
        rig.serveSnapshot(100, bids, asks);
        QVERIFY(rig.goLive());
        QSignalSpy changed(rig.feed.get(), &OrderBookLiquidityFeed::changed);
        rig.sample();
        QVERIFY(rig.feed->sampleBuildRunning());
        QVERIFY(rig.feed->samples().isEmpty());
        rig.sample();  // one build at a time: this tick is skipped
        QTRY_COMPARE(rig.feed->samples().size(), qsizetype(1));
        QVERIFY(!rig.feed->sampleBuildRunning());
        QCOMPARE(changed.count(), 1);
        const LiquiditySnapshot &s = rig.feed->samples().constLast();
        double total = 0;
        for (qsizetype j = 0; j < s.bucketCount(); ++j)
            total += s.bids[j] + s.asks[j];
        QCOMPARE(total, 3000.0);
        QVERIFY(rig.feed->summary().has_value());
    }

    void malformedMessagesAreDroppedAndARunResynchronises()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        rig.serveSnapshot(100, {{99, 1}}, {{101, 1}});
        QVERIFY(rig.goLive());
        QCOMPARE(rig.exchange.snapshotRequests(), 1);
        const auto send = [&](const QByteArray &quantity) {
            const qint64 last = *rig.feed->book().lastUpdateId();
            json::Object e = updateEvent(last + 1, last + 1, last, {}, {});
            e["b"] = json::decode("[[\"98\",\"" + quantity + "\"]]");
            rig.exchange.sendToAll(json::encode(e));
            QTest::qWaitFor([&] { return rig.feed->book().lastUpdateId() != last; });
        };
        // Two bad messages, then a good one: both dropped and counted, no resync.
        send("-5");
        send("nan");
        QCOMPARE(rig.feed->malformedMessageCount(), 2);
        send("4");
        QCOMPARE(rig.feed->book().bids().at(98), 4.0);
        pump(100);
        QCOMPARE(rig.exchange.snapshotRequests(), 1);
        QVERIFY(!rig.feed->book().bids().count(-5));

        // Three in a row: the book is loaded again.
        rig.serveSnapshot(500, {{99, 1}}, {{101, 1}});
        send("inf");
        send("-1");
        const qint64 beforeThird = *rig.feed->book().lastUpdateId();
        json::Object third = updateEvent(beforeThird + 1, beforeThird + 1, beforeThird, {}, {});
        third["a"] = json::decode("[[\"abc\",\"1\"]]");
        rig.exchange.sendToAll(json::encode(third));
        QTRY_COMPARE(rig.exchange.snapshotRequests(), 2);
        QTRY_COMPARE(rig.feed->book().lastUpdateId(), std::optional<qint64>(500));
        QCOMPARE(rig.feed->malformedMessageCount(), 5);
    }

    void crossedUpdateResynchronises()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        rig.serveSnapshot(100, {{99, 1}}, {{101, 1}, {102, 1}});
        QVERIFY(rig.goLive());
        rig.serveSnapshot(300, {{99, 1}}, {{101, 1}});
        const qint64 last = *rig.feed->book().lastUpdateId();
        rig.exchange.sendToAll(updateMessage(last + 1, last + 1, last, {{150, 1}}));
        QTRY_COMPARE(rig.exchange.snapshotRequests(), 2);
        QTRY_COMPARE(rig.feed->book().lastUpdateId(), std::optional<qint64>(300));
        QVERIFY(!rig.feed->book().crossed());
        QVERIFY(!rig.feed->book().bids().count(150));
    }

    void snapshotOlderThanTheStreamBacksOff()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        // Every snapshot is older than the stream's first buffered update.
        rig.serveSnapshot(100, {{99, 1}}, {{101, 1}});
        QList<bool> catchingUp;
        connect(&feed, &OrderBookLiquidityFeed::changed, this, [&] { catchingUp << feed.catchingUp(); });
        // The delay each retry was armed with, once per snapshot request that came back behind,
        // as the feed arms it (a retry may fire before a polling reader would see it pending).
        QList<std::chrono::milliseconds> delays;
        connect(&feed, &OrderBookLiquidityFeed::snapshotRetryArmed, this,
                [&](std::chrono::milliseconds delay) { delays << delay; });
        feed.startLiquidityFeed(false);
        QVERIFY(rig.exchange.waitForClients(1));
        rig.exchange.sendToAll(updateMessage(200, 210, 199));
        QTRY_VERIFY(feed.catchingUp());
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(delays.size() >= 3, 20000);
        // Watched for at least 600 ms in all.
        if (const qint64 left = 600 - clock.elapsed(); left > 0)
            QTest::qWait(int(left));
        // The back-off of the stream (50 ms first, 200 ms at most, jitter at its low end): not
        // hundreds of requests, but a handful with growing waits.
        QVERIFY2(rig.exchange.snapshotRequests() <= 7, qPrintable(QString::number(rig.exchange.snapshotRequests())));
        QString seen;
        for (const auto d : delays)
            seen += QString::number(d.count()) + QLatin1Char(' ');
        QVERIFY2(delays.mid(0, 3) == (QList<std::chrono::milliseconds>{40ms, 80ms, 160ms}), qPrintable(seen));
        // One retry for each request answered behind: the last may still be on its way.
        QVERIFY2(delays.size() <= rig.exchange.snapshotRequests() && delays.size() >= rig.exchange.snapshotRequests() - 1,
                 qPrintable(seen + QString::number(rig.exchange.snapshotRequests())));
        QCOMPARE(feed.state(), LiquidityFeedState::connecting);
        QVERIFY(feed.pendingUpdateCount() >= 1);

        // A snapshot that has caught up ends it.
        rig.serveSnapshot(205, {{99, 1}}, {{101, 1}});
        QTRY_VERIFY_WITH_TIMEOUT(feed.state() == LiquidityFeedState::live, 2000);
        QVERIFY(!feed.catchingUp());
        QCOMPARE(feed.book().lastUpdateId(), std::optional<qint64>(210));
        QCOMPARE(catchingUp.first(), false);  // connecting
        QVERIFY(catchingUp.contains(true));
        QCOMPARE(catchingUp.constLast(), false);
    }

    void oversizedSnapshotIsRefusedBeforeItIsRead()
    {
        // The depth reply announces 1 GiB: the request fails at the size bound, the feed reports
        // the error and reconnects after its back-off.
        RawHttpServer raw;
        int depthRequests = 0;
        raw.setHandler([&](const RawRequest &request, QTcpSocket *socket) {
            if (request.target.startsWith(kDepthPath.toLatin1())) {
                ++depthRequests;
                RawHttpServer::stream(socket, qint64(1) << 30, 1 << 20, qint64(1) << 30);
            }
        });
        QVERIFY(raw.start());
        DepthExchange exchange;
        QVERIFY(exchange.start());
        endpoints::setTestOverride(endpoints::Service::FuturesRest, raw.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        LiquidityFeedOptions options;
        options.backoff = ReconnectBackoff(50ms, 200ms, [] { return 0.0; });
        OrderBookLiquidityFeed feed(QStringLiteral("BTC"), OrderBookDepthClient(), options);
        feed.startLiquidityFeed(false);
        QTRY_VERIFY_WITH_TIMEOUT(feed.state() == LiquidityFeedState::error, 10000);
        QVERIFY(!feed.book().lastUpdateId());
        QTRY_VERIFY_WITH_TIMEOUT(depthRequests >= 2, 10000);
        feed.stopLiquidityFeed();
    }
};

QV_TEST_CLASS(OrderBookHardeningTest)
#include "order_book_hardening_test.moc"
