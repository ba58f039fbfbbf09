// The order-flow lists of the chart: kline rows and custom-period buckets, the market merge, CVD
// and its divergences, trade counts, the large-trade threshold and recorded candles, liquidations
// and the open interest's classes and server times.
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "chart/model/candle_list.h"
#include "chart/model/liquidation_buffers.h"
#include "chart/model/order_flow_series.h"
#include "core/number_format.h"

#include <QTest>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>

using namespace chart;

namespace {

// Checks the chart's order-flow functions by feeding them small hand-made inputs and comparing
// whole results with numbers worked out by hand. Synthetic candles supply the time axis, and the
// computed series are read by candle index, so a test's buckets, minutes or events must use open
// times that match its candles. Absent values and empty optionals mean no data and are kept apart
// from a real zero throughout. The classes share the constants and helpers below but no mutable
// state, so the tests can run in any order.
constexpr qint64 kFlowMin = 60000;
constexpr qint64 kFlowQuarter = 15 * kFlowMin;
// 2024-05-01 10:00:00 UTC.
constexpr qint64 kFlowTen = 1714557600000;

// Builds `count` candles spaced `step` ms apart, with closes 100, 101, 102 and so on. Only
// openTimeMs tells them apart in time, because the timestamp text is the same on every record.
CandleList flowCandles(int count, qint64 step, qint64 first)
{
    std::vector<CandleRecord> records;
    for (int i = 0; i < count; ++i) {
        CandleRecord r;
        r.openTimeMs = first + i * step;
        r.openTimeIsNumber = true;
        r.timestamp = QStringLiteral("2024-05-01 10:00:00");
        r.close = 100 + i;
        records.push_back(r);
    }
    return CandleList(std::move(records));
}

// Builds one JSON kline row. `quote` (element 7) and `takerBuy` (element 10) are pasted in
// verbatim, so callers pass the JSON quotes too. `elements` cuts the row from the end: with 10,
// the taker-buy volume is lost.
QByteArray flowRow(qint64 open, const QString &quote, const QString &takerBuy, int trades, int elements = 12)
{
    QStringList parts{QString::number(open), QStringLiteral("\"1\""), QStringLiteral("\"2\""), QStringLiteral("\"0.5\""),
                      QStringLiteral("\"1.5\""), QStringLiteral("\"10\""), QString::number(open + 59999), quote,
                      QString::number(trades), QStringLiteral("\"4\""), takerBuy, QStringLiteral("\"0\"")};
    return QByteArray("[") + parts.mid(0, elements).join(QLatin1Char(',')).toUtf8() + QByteArray("]");
}

// Does no bounds check, and a negative `i` would turn into a huge index through the cast.
bool flowAbsent(const plot::Series &s, int i) { return plot::isAbsent(s[size_t(i)]); }

} // namespace

class TakerFlowKlinesTest : public QObject {
    Q_OBJECT
private slots:
    void fixtureRowsGiveVolumesAndCounts()
    {
        const std::optional<TakerFlowKlines> futures =
            parseTakerFlowKlines(testsupport::FakeBackend::fixture(QStringLiteral("exchange/binance_fapi_v1_klines.json")));
        QVERIFY(futures);
        QCOMPARE(futures->size(), size_t(1));
        QCOMPARE(futures->front().openTimeMs, qint64(1499040000000));
        QCOMPARE(futures->front().buyVolume, 28.46694368);
        // The sell side is what the taker buys leave of the quote volume, a difference of doubles,
        // hence the tolerance.
        QVERIFY(std::abs(futures->front().sellVolume - (2434.19055334 - 28.46694368)) < 1e-9);
        QCOMPARE(futures->front().tradeCount, qint64(308));
        const std::optional<TakerFlowKlines> spot =
            parseTakerFlowKlines(testsupport::FakeBackend::fixture(QStringLiteral("exchange/binance_api_v3_klines.json")));
        QVERIFY(spot);
        QCOMPARE(spot->size(), size_t(10));
        QVERIFY(std::is_sorted(spot->begin(), spot->end(),
                               [](const TakerFlowKline &a, const TakerFlowKline &b) { return a.openTimeMs < b.openTimeMs; }));
    }

    // Each row feeds one run of rowRules. The -1 keeps a rejected page apart from a valid page
    // with 0 rows.
    void rowRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");  // -1: the page is nothing
        QTest::addColumn<double>("firstSell");
        const QByteArray good = flowRow(kFlowTen, QStringLiteral("\"300\""), QStringLiteral("\"100\""), 7);
        QTest::newRow("good") << "[" + good + "]" << 1 << 200.0;
        // 50 - 80 would be -30; the sell volume stops at 0 and the row is kept.
        QTest::newRow("taker above quote") << "[" + flowRow(kFlowTen, QStringLiteral("\"50\""), QStringLiteral("\"80\""), 1) + "]" << 1 << 0.0;
        // The good row comes first to show that one short row discards the whole page, not just
        // itself.
        QTest::newRow("ten elements") << "[" + good + "," + flowRow(kFlowTen + kFlowMin, QStringLiteral("\"1\""), QStringLiteral("\"1\""), 1, 10) + "]" << -1 << 0.0;
        QTest::newRow("unparsable volume") << "[" + good + "," + flowRow(kFlowTen + kFlowMin, QStringLiteral("\"abc\""), QStringLiteral("\"1\""), 1) + "]" << -1 << 0.0;
        // Unlike text that is no number, an infinite volume costs only its own row. That row
        // stands first, so reading 200 from the front row also proves it is gone.
        QTest::newRow("infinite volume skipped") << "[" + flowRow(kFlowTen - kFlowMin, QStringLiteral("\"inf\""), QStringLiteral("\"1\""), 1) + "," + good + "]" << 1 << 200.0;
        // The open time must be a JSON number; the same digits in quotes reject the page.
        QTest::newRow("text open time") << QByteArray("[[\"1714557600000\",\"1\",\"2\",\"0.5\",\"1.5\",\"10\",1,\"300\",7,\"4\",\"100\",\"0\"]]") << -1 << 0.0;
        QTest::newRow("not a list") << QByteArray("{\"code\":-1121}") << -1 << 0.0;
        QTest::newRow("row not a list") << QByteArray("[1]") << -1 << 0.0;
        QTest::newRow("empty") << QByteArray("[]") << 0 << 0.0;
    }
    void rowRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        QFETCH(double, firstSell);
        const std::optional<TakerFlowKlines> page = parseTakerFlowKlines(body);
        // Returns here because the checks below dereference the page, which is empty for a
        // rejected body.
        if (rows < 0) {
            QVERIFY(!page);
            return;
        }
        QVERIFY(page);
        QCOMPARE(int(page->size()), rows);
        // front() on an empty list is undefined, so the page with no rows stops at its size.
        if (rows > 0)
            QCOMPARE(page->front().sellVolume, firstSell);
    }

    void customPeriodsBucketByCalendar()
    {
        // 24 monthly klines from January 2023 sum into the calendar years 2023 and 2024.
        TakerFlowKlines months;
        for (int m = 0; m < 24; ++m) {
            // m = 13 gives 2023 + 1 and 13 % 12 + 1, which is February 2024. The starts are built
            // in UTC so that the local time zone cannot move them into another month.
            const QDateTime start(QDate(2023 + m / 12, m % 12 + 1, 1), QTime(0, 0), QTimeZone::utc());
            months.push_back({start.toMSecsSinceEpoch(), 1.0, 2.0, 3});
        }
        // Each year gets 12 months of 1.0, 2.0 and 3, hence 12, 24 and 36. A fixed length in
        // milliseconds could not give these borders, since 2023 has 365 days and 2024 has 366.
        const TakerFlowKlines years = bucketTakerFlowByTime(months, 12, QStringLiteral("1M"));
        QCOMPARE(years.size(), size_t(2));
        QCOMPARE(years[1].openTimeMs, QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
        QCOMPARE(years[0].buyVolume, 12.0);
        QCOMPARE(years[0].sellVolume, 24.0);
        QCOMPARE(years[0].tradeCount, qint64(36));
        QCOMPARE(takerFlowCustomPeriod(QStringLiteral("1y"))->factor, 12);
        QCOMPARE(takerFlowCustomPeriod(QStringLiteral("2d"))->baseInterval, QStringLiteral("1d"));
        // An interval that needs no bucketing has no custom period, so callers must test the
        // result before reading factor or baseInterval.
        QVERIFY(!takerFlowCustomPeriod(QStringLiteral("1d")));
    }

    // Volumes add up where open times match (1 + 10 and 2 + 20), but the count stays at the
    // futures' 7 instead of 57. The open time 200 exists only in spot and gets count 0, which
    // computeTradeCountSeries treats as no count.
    void marketsMergeVolumesAndCountFuturesTrades()
    {
        const TakerFlowKlines spot{{100, 1, 2, 50}, {200, 1, 1, 50}};
        const TakerFlowKlines futures{{100, 10, 20, 7}};
        const TakerFlowKlines merged = mergeTakerFlowMarkets(&spot, &futures);
        QCOMPARE(merged.size(), size_t(2));
        QCOMPARE(merged[0], (TakerFlowKline{100, 11, 22, 7}));
        QCOMPARE(merged[1], (TakerFlowKline{200, 1, 1, 0}));
        // A null market is left out, and the other one passes through unchanged.
        QCOMPARE(mergeTakerFlowMarkets(nullptr, &futures), futures);
    }
};

class CvdDivergenceTest : public QObject {
    Q_OBJECT
private:
    // 60 candles: lows of 20 with swing lows `firstLow` at 20 and `secondLow` at `second`, CVD
    // -400 with -500 at 20, -300 at the second swing and `peak` at 10; ATR `atr` everywhere.
    struct Case {
        // Parallel lists with one entry per candle; they must keep the same length.
        std::vector<double> highs, lows, cvd, atr;
    };
    // Price makes a lower low (10, then 9) while CVD makes a higher one (-500, then -300), which
    // is the bullish pattern. `peak` only sets the CVD range: 500 gives 1000 and 2000 gives 2500.
    // `second` must stay below `n`.
    static Case bullishCase(double atr, double peak, int second = 40, int n = 60)
    {
        Case c;
        c.highs.assign(size_t(n), 30);
        c.lows.assign(size_t(n), 20);
        c.cvd.assign(size_t(n), -400);
        c.atr.assign(size_t(n), atr);
        c.lows[20] = 10;
        c.lows[size_t(second)] = 9;
        c.cvd[20] = -500;
        c.cvd[size_t(second)] = -300;
        c.cvd[10] = peak;
        return c;
    }
private slots:
    // Both moves must be large enough. The price falls by 1, against 1.2 or 0.3 times an ATR of 4;
    // the CVD rises by 200, against 250 or a tenth of its range. In the first row these limits are
    // 0.6 and 100, so the pair is found.
    void workedExamples_data()
    {
        QTest::addColumn<double>("atr");
        QTest::addColumn<double>("peak");
        QTest::addColumn<bool>("found");
        QTest::newRow("atr 2, range 1000") << 2.0 << 500.0 << true;
        QTest::newRow("atr 4: 1 < 1.2") << 4.0 << 500.0 << false;
        QTest::newRow("range 2500: 200 < 250") << 2.0 << 2000.0 << false;
    }
    void workedExamples()
    {
        QFETCH(double, atr);
        QFETCH(double, peak);
        QFETCH(bool, found);
        const Case c = bullishCase(atr, peak);
        const CvdDivergences d = detectCvdDivergences(c.highs, c.lows, c.cvd, c.atr);
        // The expected entry holds the first swing, the second swing and whether the pair is
        // bullish.
        if (found)
            QCOMPARE(d, (CvdDivergences{{20, 40, true}}));
        else
            QVERIFY(d.empty());
    }

    // 20 and 81 are 61 candles apart and form no pair, yet 81 replaces 20 as the previous swing.
    // Otherwise the low at 100 would be measured against 20, 80 candles away, and nothing would be
    // found.
    void pairsFurtherThan60ApartOnlyMoveThePrevious()
    {
        Case c = bullishCase(2, 500, 81, 120);
        // A lower low than the 9 at 81, with CVD at -100 above its -300, so these two swings
        // diverge.
        c.lows[100] = 8;
        c.cvd[100] = -100;
        c.cvd[10] = 500;
        c.cvd[90] = 500;  // keeps the range of the later window at 1,000
        const CvdDivergences d = detectCvdDivergences(c.highs, c.lows, c.cvd, c.atr);
        QCOMPARE(d, (CvdDivergences{{81, 100, true}}));
    }

    // The low at 33 only equals the one at 30, three candles earlier, so it is no swing of its
    // own. The last argument chooses lows (true) or highs (false).
    void equalLowsKeepTheEarliest()
    {
        std::vector<double> lows(50, 20);
        lows[30] = 5;
        lows[33] = 5;
        QVERIFY(isCvdSwing(lows, 30, true));
        QVERIFY(!isCvdSwing(lows, 33, true));
        QVERIFY(!isCvdSwing(lows, 30, false));
    }

    // Adds rising highs (40, then 41) over a falling CVD (300, then 100) to the bullish case. The
    // two pairs overlap in time, and both are reported, the one with the earlier swings first.
    void bearishPairsAndOrder()
    {
        Case c = bullishCase(2, 500);
        c.highs[25] = 40;
        c.highs[45] = 41;
        c.cvd[25] = 300;
        c.cvd[45] = 100;
        const CvdDivergences d = detectCvdDivergences(c.highs, c.lows, c.cvd, c.atr);
        QCOMPARE(d, (CvdDivergences{{20, 40, true}, {25, 45, false}}));
    }

    // Both ends are inclusive: the hover area runs from the first swing at 20 to 40 + 5 = 45.
    void hoverReachesFiveCandlesPastTheSecondSwing()
    {
        const CvdDivergences d{{20, 40, true}};
        QVERIFY(hoveredCvdDivergence(d, 45));
        QVERIFY(hoveredCvdDivergence(d, 20));
        QVERIFY(!hoveredCvdDivergence(d, 46));
        QVERIFY(!hoveredCvdDivergence(d, 19));
    }

    void seriesAndScale()
    {
        const CandleList candles = flowCandles(4, kFlowMin, kFlowTen);
        // The candle at 10:01 has no bucket, while 10:03 has one full of zeros; the first becomes
        // absent, the second counts as data.
        const TakerFlowKlines buckets{{kFlowTen, 10, 4, 1}, {kFlowTen + 2 * kFlowMin, 1, 3, 1}, {kFlowTen + 3 * kFlowMin, 0, 0, 0}};
        const TakerFlowSeries s = computeTakerFlowSeries(candles, &buckets);
        // Sells are stored as negative numbers, so code reading this series must not subtract them
        // again.
        QCOMPARE(s.sellVolume[0], -4.0);
        QVERIFY(flowAbsent(s.buyVolume, 1) && flowAbsent(s.cvd, 1));
        // 10 - 4 = 6 at the first candle, then 6 + 1 - 3 = 4.
        QCOMPARE(s.cvd[2], 4.0);  // the sum continues across the gap
        QCOMPARE(s.cvd[3], 4.0);
        const TakerFlowScale scale = takerFlowScale(s, {0, 3});
        // The largest volume, 10, plus a tenth of headroom.
        QCOMPARE(scale.range, 11.0);
        // The CVD is stretched from its own lowest and highest value onto 90% of the range: 6
        // lands at 9.9 and 4 at -9.9.
        QCOMPARE(scale.normalisedCvd[0], 0.9 * 11.0);
        QCOMPARE(scale.normalisedCvd[2], -0.9 * 11.0);
        // No data at all, or all quiet: range 1.1 and a flat CVD.
        const TakerFlowKlines quiet{{kFlowTen, 0, 0, 0}};
        const TakerFlowScale flat = takerFlowScale(computeTakerFlowSeries(candles, &quiet), {0, 3});
        QCOMPARE(flat.range, 1.1);
        // A single CVD value has no spread to divide by, so it is placed on the zero line.
        QCOMPARE(flat.normalisedCvd[0], 0.0);
        QVERIFY(flowAbsent(computeTakerFlowSeries(candles, nullptr).cvd, 0));
    }
};

class TradeCountSeriesTest : public QObject {
    Q_OBJECT
private slots:
    // The trade count goes into the series of the side with more volume, and the other series
    // stays absent there. The share is buy / (buy + sell), so 30 and 10 give 0.75. With no volume
    // the share is undefined, but the 7 trades still show, on the buy side as in a tie.
    void dominantSideAndShare()
    {
        const CandleList candles = flowCandles(5, kFlowMin, kFlowTen);
        const TakerFlowKlines buckets{{kFlowTen, 30, 10, 5},
                                      {kFlowTen + kFlowMin, 10, 10, 6},
                                      {kFlowTen + 2 * kFlowMin, 0, 0, 7},
                                      {kFlowTen + 3 * kFlowMin, 1, 9, 8},
                                      {kFlowTen + 4 * kFlowMin, 5, 5, 0}};
        const TradeCountSeries s = computeTradeCountSeries(candles, &buckets);
        QCOMPARE(s.takerBuyShare[0], 0.75);
        QCOMPARE(s.buyDominantCount[0], 5.0);
        QCOMPARE(s.buyDominantCount[1], 6.0);  // ties go to the buy side
        QVERIFY(flowAbsent(s.takerBuyShare, 2));
        QCOMPARE(s.buyDominantCount[2], 7.0);
        QCOMPARE(s.sellDominantCount[3], 8.0);
        QVERIFY(flowAbsent(s.buyDominantCount, 3));
        QVERIFY(!s.tradeCount[4]);  // spot only: no count
        QVERIFY(flowAbsent(s.buyDominantCount, 4) && flowAbsent(s.sellDominantCount, 4));
    }
    // 62.5 is an exact tie, which rounding to the nearest even number would turn into 62.
    void shareRoundsHalfAwayFromZero()
    {
        QCOMPARE(takerBuySharePercent(0.625), 63);
        QCOMPARE(takerBuySharePercent(0.5), 50);
        QCOMPARE(takerBuySharePercent(0.005), 1);
    }
};

class LargeTradesSeriesTest : public QObject {
    Q_OBJECT
private:
    // Fills a single minute, keyed by its open time in ms, with the given level and count pairs.
    // Every trade adds 1000 of buys and 10 of sells, so a summed volume reveals how many trades
    // went into it.
    static market::LargeTradeBuckets::Minutes minutesAt(qint64 minute, std::initializer_list<std::pair<int, int>> levels)
    {
        market::LargeTradeBuckets::Minutes minutes;
        for (const auto &[level, count] : levels) {
            market::LargeTradeBucket &b = minutes[minute].bucket(level);
            b.count = count;
            b.buyNotional = 1000.0 * count;
            b.sellNotional = 10.0 * count;
        }
        return minutes;
    }
private slots:
    void thresholdIsTheLevelOf95Percent()
    {
        // Of 100 trades, 94 are at level 60, short of 95%; level 70 brings the running total to 97
        // and becomes the threshold.
        const auto minutes = minutesAt(kFlowTen, {{60, 94}, {70, 3}, {75, 3}});
        QCOMPARE(largeTradeThresholdLevel(minutes), std::optional<int>(70));
        // The threshold level itself is included: 3 + 3 trades, and 6 times 1000 of buys.
        const std::vector<LargeTradeBucketTotals> totals = largeTradeBucketTotals(minutes, 70);
        QCOMPARE(totals.size(), size_t(1));
        QCOMPARE(totals[0].tradeCount, qint64(6));
        QCOMPARE(totals[0].buyVolume, 6000.0);
        // Without trades there is no threshold, rather than level 0.
        QVERIFY(!largeTradeThresholdLevel({}));
    }
    // Levels are logarithmic, 16 to each factor of ten: level 80 is 10^(80/16) = 100000 dollars
    // and 83 is 10^5.1875. In the other direction 250000 gives about 86.4 and becomes 86.
    void levelsAndDollars()
    {
        QCOMPARE(numtext::formatCompactNumber(levelToUsd(80)), numtext::formatCompactNumber(100000.0));
        QVERIFY(std::abs(levelToUsd(83) - 153992.65) < 0.01);
        QCOMPARE(usdToLevel(250000), 86);
        QCOMPARE(usdToLevel(1), 0);
    }
    // A candle counts as recorded if some part of it lies outside the gap. A gap from 10:00:30
    // leaves the 10:00 candle 30 seconds, and one ending at 10:20 leaves the 10:15 candle its last
    // ten minutes; only full cover removes a candle.
    void recordedCandlesAndGaps_data()
    {
        QTest::addColumn<qint64>("gapStart");
        QTest::addColumn<qint64>("gapEnd");
        QTest::addColumn<bool>("tenRecorded");
        QTest::addColumn<bool>("quarterRecorded");
        QTest::newRow("gap 10:00:30 to 10:20") << kFlowTen + 30000 << kFlowTen + 20 * kFlowMin << true << true;
        QTest::newRow("gap 10:00 to 10:30") << kFlowTen << kFlowTen + 30 * kFlowMin << false << false;
        QTest::newRow("gap 10:05 to 10:30") << kFlowTen + 5 * kFlowMin << kFlowTen + 30 * kFlowMin << true << false;
    }
    void recordedCandlesAndGaps()
    {
        QFETCH(qint64, gapStart);
        QFETCH(qint64, gapEnd);
        QFETCH(bool, tenRecorded);
        QFETCH(bool, quarterRecorded);
        const CandleList candles = flowCandles(4, kFlowQuarter, kFlowTen - kFlowQuarter);  // 09:45 .. 10:30
        const auto minutes = minutesAt(kFlowTen + 45 * kFlowMin, {{80, 1}});               // beyond the candles
        // The record points to `minutes` without owning it, so `minutes` must outlive it.
        // Recording starts at 09:30, before the first candle, which leaves the gap as the only
        // reason for a missing count.
        LargeTradeRecord record{&minutes, kFlowTen - 2 * kFlowQuarter, {{gapStart, gapEnd}}};
        const LargeTradesSeries s = computeLargeTradesSeries(candles, &record, MarketHistorySeries{});
        QCOMPARE(s.tradeCount[1].has_value(), tenRecorded);
        QCOMPARE(s.tradeCount[2].has_value(), quarterRecorded);
        // The threshold comes from all recorded minutes, even one at 10:45 that falls into no
        // candle.
        QCOMPARE(s.thresholdLevel, std::optional<int>(80));
    }
    void tradesLandInTheirCandleAndHistoryFillsTheRest()
    {
        const CandleList candles = flowCandles(3, kFlowQuarter, kFlowTen);
        auto minutes = minutesAt(kFlowTen + 16 * kFlowMin, {{60, 94}, {70, 3}, {75, 3}});
        // These trades still count towards the threshold: 5 + 94 = 99 of 105 is under 95%, so it
        // stays at 70. Many more of them would pull it down to 60 and change the sums below.
        minutes[kFlowTen + 17 * kFlowMin].bucket(40).count = 5;  // below the threshold
        LargeTradeRecord record{&minutes, kFlowTen + 15 * kFlowMin, {}};
        MarketHistorySeries history;
        // The history lists are matched to the candles by index, not by time.
        history.largeBuy = {7.0, 8.0, 9.0};
        history.largeSell = {-1.0, -2.0, -3.0};
        history.largeCount = {1, 2, 3};
        const LargeTradesSeries s = computeLargeTradesSeries(candles, &record, history);
        QCOMPARE(s.tradeCount[0], std::optional<qint64>(1));  // before the recording: the backend's
        QCOMPARE(s.tradeCount[1], std::optional<qint64>(6));
        QCOMPARE(s.buyVolume[1], 6000.0);
        QCOMPARE(s.sellVolume[1], -60.0);
        // Recorded but without large trades: the app's own 0 wins over the 3 from the history.
        QCOMPARE(s.tradeCount[2], std::optional<qint64>(0));
        // Without app data the backend threshold gives the level.
        MarketHistorySeries backend;
        backend.largeThreshold = 250000;
        QCOMPARE(computeLargeTradesSeries(candles, nullptr, backend).thresholdLevel, std::optional<int>(86));
        QVERIFY(!computeLargeTradesSeries(candles, nullptr, MarketHistorySeries{}).thresholdLevel);
    }
    // The first two candles open at the same instant, so the time between them is 0. Only the
    // result's length is checked, not which of the two gets the trades.
    void equalOpenTimesNeitherCrashNorLoop()
    {
        std::vector<CandleRecord> records(3);
        for (CandleRecord &r : records)
            r.openTimeMs = kFlowTen;
        records[2].openTimeMs = kFlowTen + kFlowQuarter;
        const CandleList candles(std::move(records));
        const auto minutes = minutesAt(kFlowTen, {{70, 2}});
        LargeTradeRecord record{&minutes, kFlowTen - kFlowQuarter, {}};
        const LargeTradesSeries s = computeLargeTradesSeries(candles, &record, MarketHistorySeries{});
        QCOMPARE(s.tradeCount.size(), size_t(3));
    }
};

class LiquidationsSeriesTest : public QObject {
    Q_OBJECT
private slots:
    void eventsSumIntoTheirCandle()
    {
        const CandleList candles = flowCandles(3, kFlowQuarter, kFlowTen - kFlowQuarter);  // 09:45, 10:00, 10:15
        LiquidationBuffer record;
        record.startedAtMs = kFlowTen + 7 * kFlowMin;  // 10:07
        // Time, price, quantity and whether a long was liquidated. The 10:01 and 10:02 events
        // precede the start at 10:07 but count, since their candle was still open then.
        record.events = {{kFlowTen + kFlowMin, 30000, 2, true},
                         {kFlowTen + 2 * kFlowMin, 30100, 1, false},
                         {kFlowTen - 5 * kFlowMin, 30000, 5, true}};  // 09:55: not recorded
        MarketHistorySeries history;
        history.liquidationCount = {4, 9, 9};
        history.liquidationLong = {-1.0, -2.0, -3.0};
        history.liquidationShort = {1.0, 2.0, 3.0};
        const LiquidationsSeries s = computeLiquidationsSeries(candles, &record, history);
        QCOMPARE(s.eventCount[1], std::optional<qint64>(2));
        // Price times quantity, 30000 * 2, with longs negative and shorts positive.
        QCOMPARE(s.longVolume[1], -60000.0);
        QCOMPARE(s.shortVolume[1], 30100.0);
        // 09:45 ends before 10:07: not recorded, the backend's value stands untouched.
        QCOMPARE(s.eventCount[0], std::optional<qint64>(4));
        QCOMPARE(s.longVolume[0], -1.0);
        // A recorded candle without events is 0, which replaces the backend's 9.
        QCOMPARE(s.eventCount[2], std::optional<qint64>(0));
        // A value from the history counts as recorded here, so the first index is 0; without the
        // history below it moves to 1.
        QCOMPARE(s.firstRecordedIndex, std::optional<int>(0));
        const LiquidationsSeries own = computeLiquidationsSeries(candles, &record, MarketHistorySeries{});
        QVERIFY(!own.eventCount[0]);
        QCOMPARE(own.firstRecordedIndex, std::optional<int>(1));
    }
    void stoppedPeriodsAreNotRecorded()
    {
        const CandleList candles = flowCandles(3, kFlowQuarter, kFlowTen);
        LiquidationBuffer record;
        record.startedAtMs = kFlowTen - kFlowQuarter;
        // Covers the 10:15 candle exactly. The gap's end is exclusive, so the candle opening at
        // 10:30 stays recorded.
        record.gaps = {{kFlowTen + kFlowQuarter, kFlowTen + 2 * kFlowQuarter}};
        const LiquidationsSeries s = computeLiquidationsSeries(candles, &record, MarketHistorySeries{});
        QVERIFY(s.eventCount[0]);
        QVERIFY(!s.eventCount[1]);
        QVERIFY(s.eventCount[2]);
        // With nothing but zeros and absent values the range falls back to 1, so bars are never
        // scaled by 0.
        QCOMPARE(mirroredBarRange(s.shortVolume, s.longVolume, {0, 2}), 1.0);
    }
};

class OpenInterestSeriesTest : public QObject {
    Q_OBJECT
private slots:
    // A class needs a change in both price and open interest against the previous candle, so index
    // 0 and equal closes have none. The layout splits the height: the line takes 0.6 to 1.0 (10 to
    // 14 here), and the changes take 0 to 0.4 around a zero line at 0.2.
    void classesNeedBothChanges()
    {
        std::vector<CandleRecord> records(4);
        const double closes[] = {100, 101, 101, 99};
        for (int i = 0; i < 4; ++i) {
            records[size_t(i)].openTimeMs = kFlowTen + i * kFlowQuarter;
            records[size_t(i)].close = closes[i];
        }
        const CandleList candles(std::move(records));
        const plot::Series oi{10, 12, 14, 13};
        QCOMPARE(priceOiCategoryAt(oi, candles, 1), std::optional(PriceOiCategory::PriceUpOiUp));
        QVERIFY(!priceOiCategoryAt(oi, candles, 2));  // equal closes
        QCOMPARE(priceOiCategoryAt(oi, candles, 3), std::optional(PriceOiCategory::PriceDownOiDown));
        QVERIFY(!priceOiCategoryAt(oi, candles, 0));
        const OpenInterestLayout layout = layoutOpenInterest(oi, candles, {0, 3}, 10, 14);
        QCOMPARE(layout.line[2], 1.0);
        QCOMPARE(layout.line[0], 0.6);
        // The largest change, 2, plus a tenth. A change of 2 is then drawn at about 0.38 and one
        // of -1 at about 0.11.
        QCOMPARE(layout.scale.changeScale, 2.2);
        QCOMPARE(layout.risingChange[1], 2.0 / 2.2 * 0.2 + 0.2);
        QCOMPARE(layout.fallingChange[3], -1.0 / 2.2 * 0.2 + 0.2);
        QVERIFY(flowAbsent(layout.segments[size_t(PriceOiCategory::PriceUpOiUp)], 2));
        // The segment for candle 3 also holds the point of candle 2, since a line needs both ends.
        QCOMPARE(layout.segments[size_t(PriceOiCategory::PriceDownOiDown)][2], 1.0);
        // 0.5 lies between the two bands and gets no label. Near 0.2 the tick reads plain 0
        // despite a small offset, and 0.4 is the top of the change scale.
        QCOMPARE(formatOpenInterestTick(0.5, layout.scale), QString());
        QCOMPARE(formatOpenInterestTick(0.2 + 0.001, layout.scale), QStringLiteral("0"));
        QCOMPARE(formatOpenInterestTick(0.4, layout.scale), QStringLiteral("+") + numtext::formatCompactNumber(2.2));
    }
    // Only the last index falls back to the one before it when its value is absent; an absent
    // value elsewhere gives nothing.
    void shownIndex()
    {
        const plot::Series oi{1250000, plot::kAbsent};
        QCOMPARE(openInterestShownIndex(oi, 1, 2), std::optional<int>(0));  // the latest pending
        QVERIFY(!openInterestShownIndex(plot::Series{plot::kAbsent, 1, plot::kAbsent}, 0, 3));
        QCOMPARE(openInterestShownIndex(oi, 0, 2), std::optional<int>(0));
    }
    // Text without a zone is read as UTC, not local time. Surrounding blanks and the T and Z form
    // are accepted, and the offset is added before formatting, so 23:50 plus 15 minutes moves to
    // the next day.
    void serverTimesAreUtc_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no zone plus 15 min") << QStringLiteral("2024-05-01 08:00:00") << kFlowQuarter << QStringLiteral("2024-05-01 08:15:00");
        QTest::newRow("with Z") << QStringLiteral(" 2024-05-01T23:50:00Z ") << kFlowQuarter << QStringLiteral("2024-05-02 00:05:00");
        QTest::newRow("empty") << QString() << qint64(0) << QString();
        QTest::newRow("not a time") << QStringLiteral("yesterday") << qint64(0) << QString();
    }
    void serverTimesAreUtc()
    {
        QFETCH(QString, value);
        QFETCH(qint64, offset);
        QFETCH(QString, expected);
        // A missing result is compared as an empty text, which is what the last two rows expect.
        QCOMPARE(formatServerDateTime(value, offset).value_or(QString()), expected);
    }
};

// The classes use Q_OBJECT inside a .cpp, so the .moc include must stay after their definitions or
// their meta-object code is missing at link time.
QV_TEST_CLASS(TakerFlowKlinesTest)
QV_TEST_CLASS(CvdDivergenceTest)
QV_TEST_CLASS(TradeCountSeriesTest)
QV_TEST_CLASS(LargeTradesSeriesTest)
QV_TEST_CLASS(LiquidationsSeriesTest)
QV_TEST_CLASS(OpenInterestSeriesTest)
#include "order_flow_series_test.moc"
