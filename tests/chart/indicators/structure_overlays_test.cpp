// Structure overlays: the RSI divergence entry (confirmed divergences over the closed candles,
// then the one still forming at the open candle), the forming search's rules on hand-built RSI
// lines, and the zones and swings handed through from the finders.
#include "chart/indicators/structure_overlays.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/indicator_test_support.h"
#include "support/test_registry.h"

#include <QTest>

using namespace indicators;
using namespace indicatortest;
using indicators::RsiDivergence;
using indicators::RsiDivergenceKind;
using testsupport::DivergenceDirection;

namespace {

// Turns a divergence list into one comparable string, such as "forming down 40->50" or "down
// 40->50", with entries joined by commas in list order. An empty list gives an empty string.
// Prices are left out, so tests that care about them compare the fields separately.
QString describe(const RsiDivergenceList &list)
{
    QStringList parts;
    for (const RsiDivergence &d : list)
        parts << QStringLiteral("%1%2 %3->%4")
                     .arg(d.forming ? "forming " : "")
                     .arg(d.kind == RsiDivergenceKind::up ? "up" : "down")
                     .arg(d.previousPivotIndex)
                     .arg(d.pivotIndex);
    return parts.join(QStringLiteral(", "));
}

std::shared_ptr<const CandleSeries> listOf(const testsupport::CandleColumns &c) { return shared(toCandleSeries(c)); }

} // namespace

class StructureOverlaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Candles with a known divergence; `after` candles follow its later pivot, the last of them
    // the open candle.
    void divergenceEntry_data()
    {
        QTest::addColumn<int>("direction");
        // The pivots sit at candles 40 and 50, so the open candle is 50 + after.
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("expected");
        const int bear = int(DivergenceDirection::bearish);
        const int bull = int(DivergenceDirection::bullish);
        // The open candle is 56, which leaves the closed candles 51 to 55 behind pivot 50: five
        // are enough to confirm it.
        QTest::newRow("six after: confirmed") << bear << 6 << "down 40->50";
        // The open candle is 62 and the forming search goes back five candles, to 57, so pivot 50
        // is reported once, as confirmed.
        QTest::newRow("twelve after: confirmed, nothing forming") << bull << 12 << "up 40->50";
        // Five after: the detector over every candle would confirm it, but the open candle
        // takes no part in a confirmed divergence; it is the forming one.
        QTest::newRow("five after: forming") << bear << 5 << "forming down 40->50";
        QTest::newRow("two after: forming") << bull << 2 << "forming up 40->50";
        QTest::newRow("the open candle as the recent pivot") << bear << 0 << "forming down 40->50";
    }
    void divergenceEntry()
    {
        QFETCH(int, direction);
        QFETCH(int, after);
        QFETCH(QString, expected);
        const auto c = testsupport::divergenceCandles(DivergenceDirection(direction), 40, 10, after);
        // The argument order differs between the functions: high, low, close here, but close,
        // high, low for detectRsiDivergences and findFormingRsiDivergence. All are lists of the
        // same type, so the compiler does not notice a swap.
        const RsiDivergenceList entry = computeRsiDivergenceOverlay(c.high, c.low, c.close);
        QCOMPARE(describe(entry), expected);
        if (after == 5)
            QCOMPARE(indicators::detectRsiDivergences(c.close, c.high, c.low).size(), size_t(1));
        // An empty list cannot get here: its description would differ from the expected text, and
        // a failed QCOMPARE returns from the test function.
        const RsiDivergence &d = entry.back();
        const bool bearish = DivergenceDirection(direction) == DivergenceDirection::bearish;
        // Pivot prices come from the highs for a bearish divergence and from the lows for a
        // bullish one, not from the closes.
        QCOMPARE(d.previousPrice, bearish ? c.high[40] : c.low[40]);
        QCOMPARE(d.pivotPrice, bearish ? c.high[50] : c.low[50]);
    }

    void shortInput()
    {
        const plot::Series one{1};
        QVERIFY(computeRsiDivergenceOverlay(one, one, one).empty());
        const auto c = testsupport::divergenceCandles(DivergenceDirection::bearish, 40, 10, 6);
        plot::Series shortLows = c.low;
        // With lows of full length these candles give "down 40->50" (the row with six after), so
        // the empty result below comes from the unequal lengths alone.
        shortLows.pop_back();
        QVERIFY(computeRsiDivergenceOverlay(c.high, shortLows, c.close).empty());
        QVERIFY(!findFormingRsiDivergence(c.close, c.high, shortLows));
    }

    // The forming search on hand-built RSI lines: peaks over a line at 60 (prices 10), troughs
    // under a line at 40.
    void formingRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("earlier");  // -1 = no earlier pivot
        QTest::addColumn<int>("recent");
        QTest::addColumn<double>("earlierRsi");
        // The earlier pivot's price is 11 for peaks and 9 for troughs, so 12 is a higher high and
        // 8 a lower low.
        QTest::addColumn<double>("recentPrice");
        QTest::addColumn<double>("between");  // one RSI value between the pivots; NaN = none
        QTest::addColumn<int>("nearer");      // a nearer earlier pivot that does not match; -1 = none
        QTest::addColumn<bool>("found");
        // The base case that the other rows vary: the open candle is n - 1 = 39, the pivots are 19
        // apart, and the price rises from 11 to 12 while the RSI falls from 75 to 65.
        QTest::newRow("recent pivot at the open candle") << "down" << 40 << 20 << 39 << 75.0 << 12.0 << na << -1 << true;
        QTest::newRow("recent pivot five candles back") << "down" << 40 << 20 << 34 << 75.0 << 12.0 << na << -1 << true;
        QTest::newRow("six candles back: not searched") << "down" << 40 << 20 << 33 << 75.0 << 12.0 << na << -1 << false;
        // 39 - 17 = 22 is the widest distance accepted; the next row, at 23, finds nothing.
        QTest::newRow("22 apart") << "down" << 40 << 17 << 39 << 75.0 << 12.0 << na << -1 << true;
        QTest::newRow("23 apart") << "down" << 40 << 16 << 39 << 75.0 << 12.0 << na << -1 << false;
        // The limit itself counts: 70 is enough for a peak, as 30 is for a trough further down.
        QTest::newRow("earlier RSI 70") << "down" << 40 << 20 << 39 << 70.0 << 12.0 << na << -1 << true;
        QTest::newRow("earlier RSI 69.9") << "down" << 40 << 20 << 39 << 69.9 << 12.0 << na << -1 << false;
        QTest::newRow("RSI touching 50 between") << "down" << 40 << 20 << 39 << 75.0 << 12.0 << 50.0 << -1 << false;
        QTest::newRow("equal highs") << "down" << 40 << 20 << 39 << 75.0 << 11.0 << na << -1 << false;
        QTest::newRow("a recent pivot without an earlier one") << "down" << 40 << -1 << 39 << 75.0 << 12.0 << na << -1
                                                               << false;
        // Candle 28 has RSI 62 and price 10. The recent RSI of 65 is not below 62, so this pair
        // does not diverge, and the search does not go on to candle 20, which would match.
        QTest::newRow("the nearest earlier pivot decides") << "down" << 40 << 20 << 39 << 75.0 << 12.0 << na << 28
                                                           << false;
        // Here and in the next row the pivots are 17 apart and end at the open candle, so only the
        // candle count decides.
        QTest::newRow("30 candles") << "down" << 30 << 12 << 29 << 75.0 << 12.0 << na << -1 << true;
        QTest::newRow("29 candles") << "down" << 29 << 11 << 28 << 75.0 << 12.0 << na << -1 << false;
        QTest::newRow("troughs") << "up" << 40 << 20 << 39 << 25.0 << 8.0 << na << -1 << true;
        QTest::newRow("troughs: earlier RSI 30") << "up" << 40 << 20 << 39 << 30.0 << 8.0 << na << -1 << true;
        QTest::newRow("troughs: earlier RSI 30.1") << "up" << 40 << 20 << 39 << 30.1 << 8.0 << na << -1 << false;
    }
    void formingRules()
    {
        QFETCH(QString, kind);
        QFETCH(int, n);
        QFETCH(int, earlier);
        QFETCH(int, recent);
        QFETCH(double, earlierRsi);
        QFETCH(double, recentPrice);
        QFETCH(double, between);
        QFETCH(int, nearer);
        QFETCH(bool, found);
        const bool peak = kind == "down";
        // The flat line stays on the pivots' side of 50, so the stretch between them does not
        // touch 50 unless a row sets a value there.
        std::vector<double> rsi(size_t(n), peak ? 60 : 40);
        std::vector<double> prices(size_t(n), 10);
        const double earlierPrice = peak ? 11 : 9;
        if (earlier >= 0) {
            rsi[size_t(earlier)] = earlierRsi;
            prices[size_t(earlier)] = earlierPrice;
        }
        // Beyond the flat line, so it is a pivot, yet weaker than every earlier RSI in the rows,
        // including 69.9 and 30.1; those two rows fail on the limit only.
        rsi[size_t(recent)] = peak ? 65 : 35;
        prices[size_t(recent)] = recentPrice;
        if (!std::isnan(between))
            rsi[size_t(earlier + 3)] = between;
        if (nearer >= 0)
            rsi[size_t(nearer)] = peak ? 62 : 38;  // a weaker RSI pivot than the recent one
        // One price list serves as both highs and lows, so peaks and troughs read the same
        // prepared prices.
        const auto result = findFormingRsiDivergenceInRsi(rsi, prices, prices);
        QCOMPARE(bool(result), found);
        if (found) {
            const RsiDivergence expected{true, peak ? RsiDivergenceKind::down : RsiDivergenceKind::up, earlier, recent,
                                         earlierPrice, recentPrice};
            QVERIFY(*result == expected);
        }
    }

    void zonesAndSwings()
    {
        const testsupport::CandleColumns walk = testsupport::randomWalkCandles(12, 400);
        IndicatorCache cache;
        // The overlay functions below take only the cache, so the candle list has to be set first.
        cache.beginCandleList(listOf(walk));
        QVERIFY(testedZonesOverlay(cache) == indicators::TestedZoneFinder::find(walk.high, walk.low, walk.close));
        QVERIFY(swingLevelsOverlay(cache) == indicators::SwingLevels::find(walk.high, walk.low));
        // Below 30 candles no zones; below 8 no swings.
        const CandleSeries fixture = fixtureCandles();
        // The fixture has ten candles, too few for zones but enough for swings.
        QVERIFY(computeTestedZonesOverlay(fixture.high, fixture.low, fixture.close).empty());
        const indicators::SwingLevels swing = computeSwingLevelsOverlay(fixture.high, fixture.low);
        // With three candles needed before a swing point and the four newest excluded, only
        // candles 3 to 5 can qualify.
        QVERIFY(swing.swingHigh && swing.swingHigh->index == 3 && swing.swingHigh->price == 60807.52);
        QVERIFY(!swing.swingLow);
    }

    // A live tick of the open candle keeps the confirmed divergences; a new candle may confirm
    // one. Each state equals a computation from scratch.
    void divergencesAfterLiveTicks()
    {
        // Pivot 50 is followed by five candles, the last of them open, so the divergence starts
        // out as forming.
        testsupport::CandleColumns live = testsupport::divergenceCandles(DivergenceDirection::bearish, 40, 10, 5);
        IndicatorCache cache;
        cache.beginCandleList(listOf(live));
        QCOMPARE(describe(rsiDivergenceOverlay(cache)), QStringLiteral("forming down 40->50"));
        // All three values are worked out from the original close before the loop changes it, so
        // the last tick restores the starting state.
        const double closes[] = {live.close.back() + 0.3, live.close.back() - 0.4, live.close.back()};
        for (double c : closes) {
            live.close.back() = c;
            cache.beginCandleList(listOf(live));
            QCOMPARE(rsiDivergenceOverlay(cache), computeRsiDivergenceOverlay(live.high, live.low, live.close));
        }
        // Candle 56 becomes the open one and candle 55 closes, giving pivot 50 its fifth closed
        // candle: the forming divergence turns into a confirmed one.
        live.append(live.close.back(), live.close.back() + 0.5, live.close.back() - 0.5, live.close.back(), 1);
        cache.beginCandleList(listOf(live));
        QCOMPARE(describe(rsiDivergenceOverlay(cache)), QStringLiteral("down 40->50"));
        live.close.back() += 0.2;
        cache.beginCandleList(listOf(live));
        QCOMPARE(rsiDivergenceOverlay(cache), computeRsiDivergenceOverlay(live.high, live.low, live.close));
        // The result is also stored in the cache, under this key.
        QVERIFY(cache.find<RsiDivergenceList>(keys::kRsiDiv));
    }
};

// The class is defined in a .cpp file, so the moc output included after this line is what supplies
// the code Q_OBJECT declares.
QV_TEST_CLASS(StructureOverlaysTest)
#include "structure_overlays_test.moc"
