// The series of the momentum and volume panels on the real fixture candles and on short integer
// lists whose results can be worked out by hand.
#include "support/test_registry.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/momentum_volume.h"
#include "indicator_test_support.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace indicators;
using indicatortest::na;

namespace {

// With every close at 100 the highest close is 100 and a low of 100 - v gives the WVF value v.
WvfSeries wvfOfValues(const std::vector<double> &values)
{
    // The 21 extra candles in front give the first tested value a full window of 22 closes. Value
    // i therefore sits at candle i + 21.
    std::vector<double> close(values.size() + 21, 100.0), low(values.size() + 21, 100.0);
    for (size_t i = 0; i < values.size(); ++i)
        low[i + 21] = 100.0 - values[i];
    return computeWvf(close, low);
}

} // namespace

// Feeds candle lists to the momentum and volume calculations and checks both the values and the
// index at which a series first has one. Candles without enough history must be NaN, not 0. The
// expected numbers come from small formulas written out in the tests or from constants, and the
// tests keep no state between them.
class MomentumVolumeSeriesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixtureCandlesByHand()
    {
        const CandleSeries c = indicatortest::fixtureCandles();
        const plot::Series obv = computeObv(c.close, c.volume);
        QCOMPARE(indicatortest::seriesMismatch(obv,
                                               {0, 21.91797, 6.53137, 19.20777, 11.07184, 21.97304, 26.69821,
                                                18.75395, 24.0707, 24.0707},
                                               1e-9),
                 QString());
        QVERIFY(std::isnan(computeMaObv(obv)[9]));  // fewer than 30 candles

        const KdjSeries kdj = computeKdj(c.high, c.low, c.close);
        // The high and low window is nine candles long, so candle 8 is the first of the ten with a
        // value.
        QCOMPARE(indicatortest::presentIndexes(kdj.k), (QList<int>{8, 9}));
        // Candle 8: RSV = 100 x (60739.85 - 60670.90) / (60807.52 - 60670.90).
        QCOMPARE(kdj.k[8], (2 * 50 + 100 * (60739.85 - 60670.90) / (60807.52 - 60670.90)) / 3);
        // K and D both start from 50 and move a third of the way to their new input: D is (2 x 50
        // + 50.156151) / 3 = 50.052050. J is 3K - 2D, or 150.468453 - 100.104101 = 50.364352.
        QVERIFY(std::abs(kdj.k[8] - 50.156150880788) < 1e-9);
        QVERIFY(std::abs(kdj.d[8] - 50.052050293596) < 1e-9);
        QVERIFY(std::abs(kdj.j[8] - 50.364352055173) < 1e-9);
        // Candle 9 continues from the values of candle 8, not from 50: D is (2 x 50.052050 +
        // 44.330788) / 3 = 48.144963.
        QVERIFY(std::abs(kdj.k[9] - 44.330788476833) < 1e-9);
        QVERIFY(std::abs(kdj.d[9] - 48.144963021342) < 1e-9);
        QVERIFY(std::abs(kdj.j[9] - 36.702439387815) < 1e-9);

        IndicatorCache cache;
        // The volume averages take nothing but the cache, so the candle list must be handed over
        // before they are asked for.
        cache.beginCandleList(indicatortest::shared(c));
        QCOMPARE(indicatortest::seriesMismatch(volumeMa5Series(cache),
                                               {na, na, na, na, 15.949924, 13.80362, 10.36506, 8.876592, 7.404662,
                                                5.786944},
                                               1e-9),
                 QString());
        QCOMPARE(indicatortest::presentIndexes(volumeMa10Series(cache)), (QList<int>{9}));
    }

    // Covers the inputs where a comparison or a division has nothing to work with. In the OBV list
    // the equal closes add nothing, the rise to 6 adds its volume 2, and the fall to 4 takes away
    // 4, leaving -2.
    void obvAndKdjEdges()
    {
        // Equal closes leave the total; the first candle is always 0.
        QCOMPARE(computeObv(std::vector<double>{5, 5, 6, 6, 4}, std::vector<double>{9, 1, 2, 3, 4}),
                 (plot::Series{0, 0, 2, 2, -2}));
        // Flat highs and lows: RSV 50, so K, D and J stay 50.
        const std::vector<double> flat(9, 10.0);
        // The highest high equals the lowest low, so the RSV formula would divide 0 by 0. With 50
        // in its place K is (2 x 50 + 50) / 3 = 50, and J is 150 - 100 = 50.
        const KdjSeries kdj = computeKdj(flat, flat, flat);
        QCOMPARE(kdj.k[8], 50.0);
        QCOMPARE(kdj.d[8], 50.0);
        QCOMPARE(kdj.j[8], 50.0);
        // Eight candles are one short of the window, so K has no value at all.
        QCOMPARE(indicatortest::presentIndexes(computeKdj(std::vector<double>(8, 1.0), std::vector<double>(8, 1.0),
                                                          std::vector<double>(8, 1.0))
                                                   .k),
                 QList<int>{});
    }

    void brar_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("opensAtLows");
        QTest::addColumn<QList<int>>("present");
        QTest::addColumn<double>("ar");
        QTest::addColumn<double>("br");
        // open 10, high 13, low 9, close alternating 11 / 10: AR = 100 x 26 x 3 / 26 x 1.
        QTest::newRow("26 candles: none yet") << 26 << false << QList<int>{} << 0.0 << 0.0;
        QTest::newRow("27 candles: the last") << 27 << false << QList<int>{26} << 300.0 << -1.0;
        // With the opens at the lows the AR divisor is 0, and the ratio reads as 100 instead of
        // infinity.
        QTest::newRow("opens equal lows: AR 100") << 27 << true << QList<int>{26} << 100.0 << -1.0;
    }
    void brar()
    {
        QFETCH(int, count);
        QFETCH(bool, opensAtLows);
        QFETCH(QList<int>, present);
        QFETCH(double, ar);
        std::vector<double> open(size_t(count), 10), high(size_t(count), 13), low(size_t(count), opensAtLows ? 10 : 9),
            close;
        // Starts with 11 at index 0, so the 26 closes before the last candle split evenly into 13
        // of each price.
        for (int i = 0; i < count; ++i)
            close.push_back(i % 2 ? 10 : 11);
        const BrarSeries s = computeBrar(open, high, low, close);
        QCOMPARE(indicatortest::presentIndexes(s.ar), present);
        QCOMPARE(indicatortest::presentIndexes(s.br), present);
        // With 26 candles index 26 does not exist, so the value checks below must not run.
        if (present.isEmpty())
            return;
        QCOMPARE(s.ar[26], ar);
        // The window k = 1 .. 26 reads close[0 .. 25]: 13 of 11 and 13 of 10.
        const double lowK = opensAtLows ? 10 : 9;
        // Highs above the previous close: 13 x 2 + 13 x 3 = 65.
        const double up = 13 * (13 - 11) + 13 * (13 - 10);
        // Previous closes above the low, never counted below 0. A low of 9 gives 26 + 13 = 39 and
        // a BR of 166.67; a low of 10 gives 13 + 0 = 13 and a BR of 500.
        const double down = 13 * std::max(11 - lowK, 0.0) + 13 * std::max(10 - lowK, 0.0);
        QCOMPARE(s.br[26], down == 0 ? 100.0 : 100.0 * up / down);
    }

    void wvfHighFear_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("highFear");
        // Sixteen 1s and four 2s: mean 1.2, deviation 0.4, so mean + 2 deviations is exactly 2.
        std::vector<double> band(16, 1.0);
        // The squared distances are 16 x 0.04 + 4 x 0.64 = 3.2, and 3.2 / 20 = 0.16, so the
        // deviation divides by 20, not 19. Reaching the band exactly counts as high fear.
        band.insert(band.end(), 4, 2.0);
        QTest::newRow("exactly mean + 2 deviations") << band << 19 << true;
        std::vector<double> below = band;
        // The lower last value also pulls the band down, to about 1.9975, and still stays under
        // it. It is above 0.85 x 2 = 1.7, so the row also shows that the range test does not act
        // on 20 values.
        below.back() = 1.99;
        QTest::newRow("just below the band") << below << 19 << false;
        // Nineteen values leave the 20-value band without a full window, so even a last value of 2
        // raises no flag.
        QTest::newRow("a window still incomplete") << std::vector<double>(band.begin() + 1, band.end()) << 18 << false;
        // 100 once, then 80 / 90 alternating: the band stays above 85, the range test hits at
        // exactly 0.85 x 100.
        std::vector<double> range{100};
        for (int i = 1; i < 49; ++i)
            range.push_back(i % 2 ? 80 : 90);
        // The 100 is the oldest of these 50 values, so the hit depends on where the range window
        // starts. The last 20 values average 85.25 and put the band near 95, which leaves only the
        // range test to decide.
        range.push_back(85);
        QTest::newRow("exactly 0.85 x the largest") << range << 49 << true;
        std::vector<double> rangeBelow = range;
        // If the 100 fell out of the window, the largest value would be 90 and the limit 76.5, and
        // 84.5 would wrongly pass.
        rangeBelow.back() = 84.5;
        QTest::newRow("under 0.85 x the largest") << rangeBelow << 49 << false;
        // With nothing but zeros both limits are 0, and a plain at-or-above comparison would flag
        // a dead calm market.
        QTest::newRow("a value of 0") << std::vector<double>(60, 0.0) << 59 << false;
    }
    void wvfHighFear()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(int, index);
        QFETCH(bool, highFear);
        const WvfSeries s = wvfOfValues(values);
        QCOMPARE(s.values[size_t(index) + 21], values[size_t(index)]);
        QCOMPARE(bool(s.highFear[size_t(index) + 21]), highFear);
        // Index 20 is the last candle before the first full window: it has no value, and a missing
        // value must not raise the flag.
        QVERIFY(std::isnan(s.values[20]));
        QVERIFY(!s.highFear[20]);
    }

    void rsiFirstValues()
    {
        std::vector<double> closes;
        for (int i = 0; i < 30; ++i)
            closes.push_back(100 + (i % 3) - (i % 5));
        const RsiSeries rsi = computeRsiSeries(closes);
        // On an empty list value(0) gives 0, so a series without values fails the comparison
        // instead of reading out of bounds.
        QCOMPARE(indicatortest::presentIndexes(rsi[0]).value(0), 6);
        QCOMPARE(indicatortest::presentIndexes(rsi[1]).value(0), 12);  // the 13th consecutive close
        QCOMPARE(indicatortest::presentIndexes(rsi[2]).value(0), 24);
        // The gap at 14 ends the run begun at index 0. Counting starts again at 15, and the 13th
        // close from there is index 27, so 14 to 26 have no value.
        closes[14] = std::nan("");
        const RsiSeries broken = computeRsiSeries(closes);
        QCOMPARE(indicatortest::presentIndexes(broken[1]), (QList<int>{12, 13, 27, 28, 29}));
    }
};

QV_TEST_CLASS(MomentumVolumeSeriesTest)
#include "momentum_volume_test.moc"
