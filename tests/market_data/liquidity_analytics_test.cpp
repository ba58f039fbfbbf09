// Liquidity samples of the order book: bucket sizes, the sampled band, depth bands, walls and
// pulled liquidity, and the feed's sample cycle against the fake exchange.
#include "depth_test_rig.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace market;
using namespace testsupport;
using namespace depthtest;

namespace {

// Checks the arithmetic that turns an order book into liquidity samples, first on hand-built data
// and then through a running feed. The helpers build one quiet market around mid 60000, so a test
// changes a few buckets and its results can be worked out by hand. Bucket index j covers the 20
// units of price from (2850 + j) × 20, and its centre lies 10 higher. The feed tests need a
// snapshot and then an update that joins on to it before a sample is taken, and their sample times
// come from the rig's nowMs.
constexpr double kMid = 60000;
constexpr double kBucket = 20;
constexpr qint64 kFirstBucket = 2850;  // floor(0.95 × 60000 / 20)
// Both edge buckets count: 63000 / 20 = 3150, and 3150 - 2850 + 1 = 301. The mid is the lower edge
// of index 150, since 60000 / 20 = 3000.
constexpr int kBuckets = 301;

// A sample at mid 60000 in buckets of 20: bids 10 in the buckets below the mid, asks 10 above.
LiquiditySnapshot quietSample(qint64 timeMs)
{
    LiquiditySnapshot s;
    s.timeMs = timeMs;
    s.midPrice = kMid;
    s.bucketSize = kBucket;
    s.firstBucket = kFirstBucket;
    s.bids = QList<float>(kBuckets, 0.0f);
    s.asks = QList<float>(kBuckets, 0.0f);
    for (int j = 0; j < 150; ++j)
        s.bids[j] = 10;
    // Index 150 starts at the mid and stays empty on both sides, so the asks here begin one bucket
    // above those of quietAsks(), whose 60010 falls in index 150.
    for (int j = 151; j < kBuckets; ++j)
        s.asks[j] = 10;
    return s;
}

// One level at each bucket centre: bids from 57010 up to 59990, asks from 60010 up to 62990.
Levels quietBids(double quantity = 10)
{
    Levels out;
    for (int j = 0; j < 150; ++j)
        out.append({57010.0 + 20 * j, quantity});
    return out;
}
// Fills indices 150 to 299. With the best bid of 59990 from quietBids() this gives a mid of 60000
// and a spread of 20.
Levels quietAsks()
{
    Levels out;
    for (int j = 0; j < 150; ++j)
        out.append({60010.0 + 20 * j, 10});
    return out;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data runs first and supplies the rows
// for the slot of the same name.
class LiquidityAnalyticsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and each data row, also after a failed one, so an endpoint override
    // cannot carry over into the next test.
    void cleanup() { endpoints::clearTestOverrides(); }

    // The rows with a positive price fit price / 2000 rounded to 1, 2 or 5 times a power of ten:
    // 60000 gives 30 and ends at 20, 3000 gives 1.5 and ends at 2, and 150 gives 0.075, which goes
    // up to 0.1.
    void bucketSizeFollowsTheOneTwoFiveSeries_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("bucket");
        QTest::newRow("60000") << 60000.0 << 20.0;
        QTest::newRow("100000") << 100000.0 << 50.0;
        QTest::newRow("3000") << 3000.0 << 2.0;
        QTest::newRow("2000") << 2000.0 << 1.0;
        QTest::newRow("600") << 600.0 << 0.2;
        QTest::newRow("150, m exactly 7.5") << 150.0 << 0.1;
        QTest::newRow("1") << 1.0 << 0.0005;
        QTest::newRow("0") << 0.0 << 1.0;
        QTest::newRow("negative") << -5.0 << 1.0;
        // NaN compares false with everything, so a guard written as price <= 0 would let it
        // through; it has to end at the same fallback of 1 as zero and negative prices.
        QTest::newRow("not a number") << std::nan("") << 1.0;
    }
    void bucketSizeFollowsTheOneTwoFiveSeries()
    {
        QFETCH(double, price);
        QTEST(liquidityBucketSize(price), "bucket");
    }

    void snapshotCoversFivePercentAroundTheMid()
    {
        OrderBookLevels book;
        // 57000 is the lower edge itself; 56999.9 lies below it and ends the walk.
        const Levels bids{{59990, 1.5}, {59981, 2.25}, {58000, 16777216}, {58001, 1}, {58002, 1},
                          {57000, 3}, {56999.9, 4}, {50000, 5}};
        // The upper edge is cut by price and not by bucket: 63000 and 63000.5 both divide into
        // bucket 3150, index 300, yet the 9 at 63000.5 must stay out, which leaves 2 there.
        const Levels asks{{60010, 1}, {63000, 2}, {63000.5, 9}};
        book.applyDepthSnapshot(json::decode(snapshotBody(1, bids, asks)).as_object());
        const std::optional<LiquiditySnapshot> s = book.buildLiquiditySnapshot(1234, kBucket);
        QVERIFY(s);
        QCOMPARE(s->timeMs, qint64(1234));
        QCOMPARE(s->midPrice, kMid);
        QCOMPARE(s->bucketSize, kBucket);
        QCOMPARE(s->firstBucket, kFirstBucket);
        QCOMPARE(s->bucketCount(), qsizetype(kBuckets));
        QCOMPARE(s->asks.size(), qsizetype(kBuckets));
        QCOMPARE(s->bids[149], 3.75f);      // 59990 and 59981 share a bucket
        QCOMPARE(s->bids[50], 16777218.0f);  // summed in double: float sums would lose both units
        QCOMPARE(s->bids[0], 3.0f);
        // The totals show that no quantity landed in a bucket the checks above do not look at.
        double bidTotal = 0;
        for (float q : s->bids)
            bidTotal += q;
        QCOMPARE(bidTotal, 3.75 + 16777218 + 3);
        QCOMPARE(s->asks[150], 1.0f);
        QCOMPARE(s->asks[300], 2.0f);
        double askTotal = 0;
        for (float q : s->asks)
            askTotal += q;
        QCOMPARE(askTotal, 3.0);

        QVERIFY(!book.buildLiquiditySnapshot(1, 0));
        QVERIFY(!book.buildLiquiditySnapshot(1, -20));
        book.applyDepthSnapshot(json::decode(snapshotBody(2, bids, {})).as_object());
        QVERIFY(!book.buildLiquiditySnapshot(1, kBucket));  // no mid without asks
    }

    // Bands are measured from the mid to a bucket's centre and each wider band includes the
    // narrower ones. 0.5 % of 60000 is 300, so the centre 290 away counts and the one 310 away
    // first counts in the 1 % band, giving bids of 1 and then 1 + 10 = 11.
    void summaryBandsWallsAndSpread()
    {
        LiquiditySnapshot s = quietSample(0);
        s.bids.fill(0);
        s.asks.fill(0);
        s.bids[135] = 1;   // centre 59710: 290 below the mid, inside 0.5 %
        s.bids[134] = 10;  // centre 59690: 310 below
        s.bids[0] = 0.5;   // centre 57010: inside 5 % only
        s.asks[164] = 2;   // centre 60290
        s.asks[165] = 20;  // centre 60310
        const OrderBookSummary summary = summarizeOrderBook(s, 20.0);
        QCOMPARE(summary.bandTotals.size(), qsizetype(3));
        const double expected[3][3] = {{0.5, 1, 2}, {1.0, 11, 22}, {2.0, 11, 22}};
        for (int b = 0; b < 3; ++b) {
            QCOMPARE(summary.bandTotals[b].bandPercent, expected[b][0]);
            QCOMPARE(summary.bandTotals[b].bidTotal, expected[b][1]);
            QCOMPARE(summary.bandTotals[b].askTotal, expected[b][2]);
        }
        QCOMPARE(summary.bidWalls.size(), qsizetype(3));
        QCOMPARE(summary.bidWalls[0].price, 59690.0);
        QCOMPARE(summary.bidWalls[0].size, 10.0);
        QCOMPARE(summary.bidWalls[0].distancePercent, (59690.0 - kMid) / kMid * 100);
        QCOMPARE(summary.bidWalls[1].price, 59710.0);
        // Walls are looked for in the whole sample: this bucket lies 2990 below the mid, outside
        // the widest band of 2 %, and still takes third place.
        QCOMPARE(summary.bidWalls[2].price, 57010.0);
        QCOMPARE(summary.askWalls.size(), qsizetype(2));  // only two non-empty buckets
        QCOMPARE(summary.askWalls[0].price, 60310.0);
        QVERIFY(summary.askWalls[0].distancePercent > 0);
        QCOMPARE(summary.askWalls[1].size, 2.0);
        QCOMPARE(summary.spread, std::optional<double>(20.0));

        s.asks.fill(0);
        const OrderBookSummary oneSided = summarizeOrderBook(s, std::nullopt);
        QVERIFY(oneSided.askWalls.isEmpty());
        QVERIFY(!oneSided.spread);
    }

    void wallsAreTheThreeLargestBuckets_data()
    {
        QTest::addColumn<QList<float>>("side");
        QTest::addColumn<QList<double>>("sizes");
        QTest::newRow("more than three") << QList<float>{0, 5, 1, 9, 3, 0, 7} << QList<double>{9, 7, 5};
        // By the time 4 is reached three candidates are held, so it has to push out the 1 and go
        // to the front.
        QTest::newRow("largest last") << QList<float>{1, 2, 3, 4} << QList<double>{4, 3, 2};
        QTest::newRow("two") << QList<float>{0, 2, 0, 4} << QList<double>{4, 2};
        QTest::newRow("none") << QList<float>{0, 0, 0} << QList<double>{};
    }
    void wallsAreTheThreeLargestBuckets()
    {
        QFETCH(QList<float>, side);
        QFETCH(QList<double>, sizes);
        LiquiditySnapshot s;
        s.midPrice = 100;
        s.bucketSize = 1;
        s.firstBucket = 95;
        s.bids = side;
        s.asks = QList<float>(side.size(), 0.0f);
        const OrderBookSummary summary = summarizeOrderBook(s, std::nullopt);
        QList<double> got;
        for (const OrderBookWall &w : summary.bidWalls)
            got << w.size;
        QCOMPARE(got, sizes);
    }

    // Both sides are pooled and zeros left out before the middle is taken. In the even row the
    // sorted values are 1, 2, 3, 4 and the element at index 4 / 2 = 2 is 3; nothing is averaged.
    void medianOfTheNonEmptyBuckets_data()
    {
        QTest::addColumn<QList<float>>("bids");
        QTest::addColumn<QList<float>>("asks");
        QTest::addColumn<double>("median");
        QTest::newRow("empty") << QList<float>{0, 0} << QList<float>{0, 0} << 0.0;
        QTest::newRow("odd count") << QList<float>{3, 0, 1} << QList<float>{2, 0, 0} << 2.0;
        QTest::newRow("even count takes the upper") << QList<float>{4, 1, 0} << QList<float>{3, 2, 0} << 3.0;
    }
    void medianOfTheNonEmptyBuckets()
    {
        QFETCH(QList<float>, bids);
        QFETCH(QList<float>, asks);
        LiquiditySnapshot s;
        s.bids = bids;
        s.asks = asks;
        QTEST(medianDepth(s), "median");
    }

    void pulledLiquidity_data()
    {
        QTest::addColumn<int>("wallBucket");
        QTest::addColumn<float>("current");
        QTest::addColumn<float>("lowestEarlier");
        QTest::addColumn<double>("currentMid");
        QTest::addColumn<double>("currentBucket");
        QTest::addColumn<double>("multiple");
        QTest::addColumn<int>("events");
        // Median 10, multiple 5: a wall of 100, at least 25 in every earlier sample, at most 20 now.
        QTest::newRow("pulled") << 50 << 20.0f << 25.0f << kMid << kBucket << 5.0 << 1;
        // The limits follow from the inputs: a fifth of the wall of 100 is 20, so 21 is too much,
        // and half of multiple × median, 5 × 10 / 2, is the 25 that the next row misses by one.
        QTest::newRow("more than a fifth stays") << 50 << 21.0f << 25.0f << kMid << kBucket << 5.0 << 0;
        QTest::newRow("one earlier sample below half") << 50 << 20.0f << 24.0f << kMid << kBucket << 5.0 << 0;
        // Index 148 has its centre at 59970, 30 from the mid and so inside 2 × 20 = 40. Index 147
        // in the next row is at 59950, which is 50 away.
        QTest::newRow("within two buckets of the previous mid") << 148 << 0.0f << 25.0f << kMid << kBucket << 5.0 << 0;
        QTest::newRow("just outside two buckets") << 147 << 0.0f << 25.0f << kMid << kBucket << 5.0 << 1;
        // The limit itself still counts as near: index 50 has its centre at 58010, exactly 40 from
        // 58050, and 50 from the 58060 of the next row.
        QTest::newRow("within two buckets of the current mid") << 50 << 0.0f << 25.0f << 58050.0 << kBucket << 5.0 << 0;
        QTest::newRow("outside two buckets of the current mid") << 50 << 0.0f << 25.0f << 58060.0 << kBucket << 5.0 << 1;
        // With another bucket size the same index means another price, so the two samples cannot
        // be compared.
        QTest::newRow("other bucket size now") << 50 << 0.0f << 25.0f << kMid << 10.0 << 5.0 << 0;
        // A multiple of 10 raises half the threshold to 50, above the 25 that the earlier samples
        // hold.
        QTest::newRow("higher multiple") << 50 << 0.0f << 25.0f << kMid << kBucket << 10.0 << 0;
    }
    void pulledLiquidity()
    {
        QFETCH(int, wallBucket);
        QFETCH(float, current);
        QFETCH(float, lowestEarlier);
        QFETCH(double, currentMid);
        QFETCH(double, currentBucket);
        QFETCH(double, multiple);
        QList<LiquiditySnapshot> earlier;
        for (int k = 0; k < kPulledEarlierSamples; ++k) {
            earlier << quietSample(1000 * k);
            // A single sample in the middle gets the low value, so looking at just the oldest or
            // newest earlier sample would miss it.
            earlier.last().bids[wallBucket] = k == 2 ? lowestEarlier : 25;
        }
        LiquiditySnapshot previous = quietSample(5000);
        previous.bids[wallBucket] = 100;
        LiquiditySnapshot now = quietSample(6000);
        now.bids[wallBucket] = current;
        now.midPrice = currentMid;
        now.bucketSize = currentBucket;
        const QList<LiquidityEventPoint> events = detectPulledLiquidity(previous, now, earlier, multiple);
        QTEST(int(events.size()), "events");
        if (!events.isEmpty()) {
            QCOMPARE(events[0].timeMs, qint64(6000));
            QCOMPARE(events[0].price, (double(kFirstBucket + wallBucket) + 0.5) * kBucket);
        }
    }

    // The walls are set at index 40 before 10 to show that the order of the result comes from the
    // bucket index and the side, bids before asks.
    void pulledLiquidityComesBidsFirstLowestPriceFirst()
    {
        QList<LiquiditySnapshot> earlier;
        LiquiditySnapshot previous = quietSample(5000);
        for (int j : {40, 10})
            previous.bids[j] = 100;
        previous.asks[250] = 100;
        for (int k = 0; k < kPulledEarlierSamples; ++k)
            earlier << previous;
        const LiquiditySnapshot now = quietSample(6000);
        const QList<LiquidityEventPoint> events = detectPulledLiquidity(previous, now, earlier, 5.0);
        QList<double> prices;
        for (const LiquidityEventPoint &e : events)
            prices << e.price;
        QCOMPARE(prices, (QList<double>{previous.centrePrice(10), previous.centrePrice(40), previous.centrePrice(250)}));

        earlier[4].bucketSize = 10;  // an earlier sample of another bucket size holds nothing
        QVERIFY(detectPulledLiquidity(previous, now, earlier, 5.0).isEmpty());
    }

    void sampleCycleOfTheFeed()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        rig.serveSnapshot(100, quietBids(), quietAsks());
        feed.startLiquidityFeed(false);
        QTRY_VERIFY(feed.book().lastUpdateId() == 100);

        // A snapshot without a following update is not sampled.
        QSignalSpy changed(&feed, &OrderBookLiquidityFeed::changed);
        feed.takeLiquiditySample();
        QCOMPARE(feed.revision(), 0);
        QVERIFY(!feed.bucketSize());
        QCOMPARE(changed.count(), 0);

        // The update covers ids 100 to 101 and so includes the snapshot's id, which brings the
        // book into sync and makes sampling possible.
        feed.onDepthUpdate(depthUpdate(100, 101, 99));
        QCOMPARE(feed.state(), LiquidityFeedState::live);
        changed.clear();
        rig.sample();
        QCOMPARE(feed.revision(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(feed.samples().size(), qsizetype(1));
        const LiquiditySnapshot &first = feed.samples().constFirst();
        QCOMPARE(first.timeMs, rig.nowMs);
        QCOMPARE(first.midPrice, kMid);
        QCOMPARE(first.bucketSize, kBucket);
        QCOMPARE(first.firstBucket, kFirstBucket);
        QVERIFY(feed.summary());
        QCOMPARE(feed.summary()->spread, std::optional<double>(20.0));
        QCOMPARE(feed.summary()->bandTotals[0].bidTotal, 150.0);  // 15 buckets of 10 within 300 below

        // The bucket size is fixed by the first sample while the band around the mid holds a sound
        // number of its buckets (here 425 at a mid of 84995).
        Levels asksGone;
        // A quantity of zero removes a level. Without the quiet asks the best one is 110000, and
        // the mid moves to (59990 + 110000) / 2 = 84995.
        for (const auto &[price, quantity] : quietAsks())
            asksGone.append({price, 0});
        asksGone.append({110000, 1});
        rig.apply({}, asksGone);
        QVERIFY(feed.book().midPrice() > 80000);
        rig.sample();
        QCOMPARE(feed.samples().constLast().bucketSize, kBucket);
        QCOMPARE(*feed.bucketSize(), kBucket);

        // Stopping keeps everything sampled; a stopped feed samples nothing.
        const OrderBookSummary summary = *feed.summary();
        feed.stopLiquidityFeed();
        feed.takeLiquiditySample();
        QCOMPARE(feed.revision(), 2);
        QCOMPARE(feed.samples().size(), qsizetype(2));
        QCOMPARE(feed.summary()->bidWalls.size(), summary.bidWalls.size());
        QCOMPARE(feed.bucketSize(), std::optional<double>(kBucket));
    }

    // A real 20 ms timer drives the feed here, while the time written into a sample still comes
    // from the injected clock.
    void theSampleTimerDrivesSamples()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        LiquidityFeedOptions options;
        options.sampleInterval = std::chrono::milliseconds(20);
        options.clock = [&rig] { return rig.nowMs; };
        rig.feed = std::make_unique<OrderBookLiquidityFeed>(QStringLiteral("BTC"), OrderBookDepthClient(), options);
        rig.serveSnapshot(100, quietBids(), quietAsks());
        QVERIFY(rig.goLive());
        QTRY_VERIFY(rig.feed->revision() >= 2);
        QCOMPARE(rig.feed->samples().constFirst().timeMs, rig.nowMs);
    }

    void pulledLiquidityInTheFeed()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        rig.serveSnapshot(100, quietBids(), quietAsks());
        QVERIFY(rig.goLive({{58010, 100}}));

        // Five queued samples are not enough to compare the sixth.
        for (int k = 0; k < 5; ++k)
            rig.sample();
        rig.apply({{58010, 0}});
        rig.sample();
        QVERIFY(feed.liquidityEventPoints().isEmpty());

        // Six queued samples with the wall, then it goes: one event at the bucket's centre.
        rig.apply({{58010, 100}});
        // Six are needed again because the sample just stored has nothing at 58010; with fewer, it
        // would be among the earlier samples compared and rule the wall out.
        for (int k = 0; k < 6; ++k)
            rig.sample();
        rig.apply({{58010, 0}});
        rig.sample();
        QCOMPARE(feed.liquidityEventPoints().size(), qsizetype(1));
        QCOMPARE(feed.liquidityEventPoints()[0].timeMs, rig.nowMs);
        QCOMPARE(feed.liquidityEventPoints()[0].price, 58010.0);

        // The first sample after a resynchronisation is stored but not compared.
        rig.apply({{58010, 100}});
        for (int k = 0; k < 6; ++k)
            rig.sample();
        // The new snapshot has 10 at 58010 where the wall of 100 stood. Compared with the queue
        // this would look like a pulled wall, so the event count staying at 1 shows that the
        // comparison was skipped.
        rig.serveSnapshot(5000, quietBids(), quietAsks());
        const qint64 last = *feed.book().lastUpdateId();
        feed.onDepthUpdate(depthUpdate(last + 5, last + 6, last + 4));  // a gap
        QTRY_VERIFY(feed.book().lastUpdateId() == 5000);
        feed.onDepthUpdate(depthUpdate(5000, 5001, 4999));
        QVERIFY(feed.book().synced());
        const int samplesBefore = int(feed.samples().size());
        rig.sample();
        QCOMPARE(int(feed.samples().size()), samplesBefore + 1);
        QCOMPARE(feed.liquidityEventPoints().size(), qsizetype(1));
    }

    // Each cycle samples the walls six times and then once at 10, a tenth of their size, which
    // gives 50 events. Five cycles give 250, and the oldest 50 have to make room.
    void queuesKeepTheNewest()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        // 50 walls far below the mid among 250 quiet buckets: the median stays 10.
        Levels walls;
        Levels pulled;
        for (int j = 0; j < 50; ++j) {
            walls.append({57010.0 + 20 * j, 100});
            pulled.append({57010.0 + 20 * j, 10});
        }
        rig.serveSnapshot(100, quietBids(), quietAsks());
        QVERIFY(rig.goLive(walls));
        const qint64 startMs = rig.nowMs;

        QList<qint64> pullTimes;
        for (int cycle = 0; cycle < 5; ++cycle) {
            for (int k = 0; k < 6; ++k)
                rig.sample();
            rig.apply(pulled);
            rig.sample();
            pullTimes << rig.nowMs;
            rig.apply(walls);
        }
        const QList<LiquidityEventPoint> events = feed.liquidityEventPoints();
        QCOMPARE(events.size(), qsizetype(kMaxLiquidityEvents));
        QCOMPARE(events.constFirst().timeMs, pullTimes[1]);  // the first cycle's 50 were dropped
        QCOMPARE(events.constFirst().price, 57010.0);
        QCOMPARE(events.constLast().timeMs, pullTimes[4]);

        // Sample n is taken at startMs + 5000 × n. With the 41st as the oldest of 2200, the queue
        // holds 2200 - 41 + 1 = 2160 samples, three hours at 5 s each.
        while (feed.revision() < 2200)
            rig.sample();
        QCOMPARE(feed.samples().size(), qsizetype(kMaxLiquiditySamples));
        QCOMPARE(feed.samples().constFirst().timeMs, startMs + 5000 * 41);
        QCOMPARE(feed.samples().constLast().timeMs, rig.nowMs);
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc output included in that same file, after the
// class definition.
QV_TEST_CLASS(LiquidityAnalyticsTest)
#include "liquidity_analytics_test.moc"
