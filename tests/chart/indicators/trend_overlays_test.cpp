// Moving averages, bands, channels and the Ichimoku cloud: hand-computed values on the real
// fixture candles with small periods, and the chart's own periods where the warm-ups matter.
#include "chart/indicators/trend_overlays.h"

#include "chart/indicators/indicator_test_support.h"
#include "chart/indicators/series_primitives.h"
#include "support/test_registry.h"

#include <QTest>

#include <algorithm>
#include <numeric>

using namespace indicators;
using namespace indicatortest;

// Checks the chart's overlay lines on ten fixture candles with small periods against hand-computed
// numbers, and on ramps with the default periods, where the position of the first value is what
// counts. Each data-driven test computes its lines, collects them in a map and lets the row pick
// one by name, so a row for a new line needs an entry in that map too. The other tests compare
// lines with the shared average routines or a plain window scan, and try flat, empty and
// unequal-length input. Each test builds its own candles, and na marks an index where a line has
// no value.
class TrendOverlaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each expected list has one entry per fixture candle, so its leading na entries state the
    // warm-up as well: a window of 3 is first full at index 2.
    void fixtureValues_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<plot::Series>("expected");
        // Bollinger 3 x 2: the sma 3 ± 2 population deviations of the same window.
        QTest::newRow("boll 3 upper") << "boll.upper"
                                      << series({na, na, 60801.403754, 60791.268171, 60793.999231, 60795.732228,
                                                 60785.646483, 60798.449750, 60786.989862, 60740.624034});
        // The first window by hand: closes 60719.27, 60771.81 and 60768.71 have the mean
        // 60753.263333 and squared deviations summing to about 1738.13. Divided by 3, not by 2,
        // that gives a deviation of 24.0702; twice that is 48.1404, hence the upper value
        // 60801.4038 and the lower 60705.1229.
        QTest::newRow("boll 3 middle") << "boll.middle"
                                       << series({na, na, 60753.263333, 60775.693333, 60771.640000, 60773.696667,
                                                  60770.390000, 60763.366667, 60751.690000, 60739.426667});
        QTest::newRow("boll 3 lower") << "boll.lower"
                                      << series({na, na, 60705.122913, 60760.118496, 60749.280769, 60751.661106,
                                                 60755.133517, 60728.283583, 60716.390138, 60738.229299});
        // Donchian 3: the window holds the current candle.
        QTest::newRow("dc 3 upper") << "dc.upper"
                                    << series({na, na, 60799.13, 60807.52, 60807.52, 60807.52, 60787.69, 60787.69,
                                               60787.69, 60776.63});
        // The middle is halfway between the two extremes, not an average of closes: (60799.13 +
        // 60670.9) / 2 = 60735.015 at index 2.
        QTest::newRow("dc 3 middle") << "dc.middle"
                                     << series({na, na, 60735.015, 60757.26, 60776.38, 60771.05, 60761.135,
                                                60755.735, 60755.735, 60750.205});
        QTest::newRow("dc 3 lower") << "dc.lower"
                                    << series({na, na, 60670.9, 60707.0, 60745.24, 60734.58, 60734.58, 60723.78,
                                               60723.78, 60723.78});
        // The same numbers as the Donchian middle, because both take the midpoint of the highest
        // high and lowest low over 3 candles.
        QTest::newRow("midline 3") << "midline3"
                                   << series({na, na, 60735.015, 60757.26, 60776.38, 60771.05, 60761.135, 60755.735,
                                              60755.735, 60750.205});
        // Keltner with ema 3, atr 3 and multiplier 2.
        QTest::newRow("kc upper") << "kc.upper"
                                  << series({na, na, 60877.423333, 60886.691667, 60863.354167, 60865.032639,
                                             60855.883356, 60846.246370, 60835.091312, 60802.006075});
        // Both lines lie two ATRs from the EMA: at index 2 they are 124.16 away from 60753.263333,
        // so the ATR is 62.08. At index 3 the EMA moves by 2 / (3 + 1), half the way, towards the
        // close 60786.56 and becomes 60769.911667.
        QTest::newRow("kc lower") << "kc.lower"
                                  << series({na, na, 60629.103333, 60653.131667, 60666.207500, 60674.628194,
                                             60690.587060, 60665.568839, 60660.666292, 60685.722728});
        // BBI over the sma 2, 3, 4 and 5.
        QTest::newRow("bbi") << "bbi"
                             << series({na, na, na, na, 60769.406875, 60771.433417, 60773.467625, 60762.669042,
                                        60751.578125, 60745.491667});
        // Ichimoku with midlines 2, 3 and 4 and displacement 2.
        QTest::newRow("ichimoku conversion")
            << "ich.conversion"
            << series({na, 60725.655, 60753.065, 60776.38, 60781.795, 60760.865, 60761.135, 60755.735, 60750.205,
                       60745.24});
        QTest::newRow("ichimoku base") << "ich.base"
                                       << series({na, na, 60735.015, 60757.26, 60776.38, 60771.05, 60761.135,
                                                  60755.735, 60755.735, 60750.205});
        // Span A is the mean of conversion and base, moved 2 candles to the right: index 4 holds
        // (60753.065 + 60735.015) / 2 = 60744.04, taken from index 2.
        QTest::newRow("ichimoku span a") << "ich.spanA"
                                         << series({na, na, na, na, 60744.04, 60766.82, 60779.0875, 60765.9575,
                                                    60761.135, 60755.735});
        // The midline over 4 candles starts at index 3, and the shift by 2 puts its first value at
        // index 5. The last two midlines would land beyond the final candle and are not in the
        // list.
        QTest::newRow("ichimoku span b") << "ich.spanB"
                                         << series({na, na, na, na, na, 60739.21, 60757.26, 60771.05, 60771.05,
                                                    60755.735});
        // The lagging line moves the other way: index 0 holds the close of candle 2, and the last
        // two entries are na because no later closes exist for them.
        QTest::newRow("ichimoku lagging") << "ich.lagging"
                                          << series({60768.71, 60786.56, 60759.65, 60774.88, 60776.64, 60738.58,
                                                     60739.85, 60739.85, na, na});
    }
    void fixtureValues()
    {
        QFETCH(QString, line);
        QFETCH(plot::Series, expected);
        const CandleSeries c = fixtureCandles();
        const BollingerSeries boll = computeBollingerOverlay(c.close, {3, 2});
        const DonchianChannelSeries dc = computeDonchianOverlay(c.high, c.low, 3);
        const KeltnerChannelSeries kc = computeKeltnerOverlay(c.high, c.low, c.close, {3, 3, 2});
        // At index 4 the averages over 2, 3, 4 and 5 closes are 60773.105, 60771.64, 60771.6825
        // and 60761.2, with the mean 60769.406875. The longest period decides where the line
        // starts.
        const std::array<int, 4> bbiPeriods{2, 3, 4, 5};
        // In order: conversion, base and span B periods, then the displacement in candles.
        const IchimokuSeries ich = computeIchimokuOverlay(c.high, c.low, c.close, {2, 3, 4, 2});
        const std::map<QString, plot::Series> lines{
            {"boll.upper", boll.upper},
            {"boll.middle", boll.middle},
            {"boll.lower", boll.lower},
            {"dc.upper", dc.upper},
            {"dc.middle", dc.middle},
            {"dc.lower", dc.lower},
            {"midline3", windowMidline(c.high, c.low, 10, 3)},
            {"kc.upper", kc.upper},
            {"kc.lower", kc.lower},
            {"bbi", computeBbiOverlay(c.close, bbiPeriods)},
            {"ich.conversion", ich.conversion},
            {"ich.base", ich.base},
            {"ich.spanA", ich.leadingSpanA},
            {"ich.spanB", ich.leadingSpanB},
            {"ich.lagging", ich.lagging},
        };
        // A row naming a line that is not in the map fails here; without the check, at() would
        // throw.
        QVERIFY(lines.count(line));
        // The expected numbers are rounded to six decimals, so an exact comparison could not hold.
        QV_EXPECT_SERIES(lines.at(line), expected, 5e-6);
    }

    // The moving-average overlays are the shared routines, one per period, in order.
    void movingAverageLists()
    {
        const CandleSeries c = fixtureCandles();
        const std::array<int, 2> periods{3, 5};
        const SeriesList ma = computeMaOverlay(c.close, periods);
        const SeriesList ema = computeEmaOverlay(c.close, periods);
        QCOMPARE(ma.size(), size_t(2));
        // Compared bit for bit, because the warm-up entries are NaN and == would call them
        // unequal, and because the overlay should give exactly the shared routine's result, not
        // one merely close to it.
        QVERIFY(sameBits(ma[0], simpleMovingAverage(c.close, 3)));
        QVERIFY(sameBits(ma[1], simpleMovingAverage(c.close, 5)));
        QVERIFY(sameBits(ema[1], exponentialMovingAverage(c.close, 5)));
        // Keltner's middle line is its EMA.
        const KeltnerChannelSeries kc = computeKeltnerOverlay(c.high, c.low, c.close, {3, 3, 2});
        QVERIFY(sameBits(kc.middle, exponentialMovingAverage(c.close, 3)));
    }

    // The chart's periods: where the first value of each line lies.
    void warmUps_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("candles");
        QTest::addColumn<QList<int>>("present");
        // A window of p candles has its first value at index p - 1, so period 7 starts at 6. The
        // pairs of rows below put the candle count just short of a period and then on it: 98
        // candles give no 99-period value, 99 give one.
        QTest::newRow("ma 7 over 99") << "ma0" << 99 << indexRange(6, 98);
        QTest::newRow("ma 25 over 99") << "ma1" << 99 << indexRange(24, 98);
        QTest::newRow("ma 99 over 99") << "ma2" << 99 << QList<int>{98};
        QTest::newRow("ma 99 over 98") << "ma2" << 98 << QList<int>{};
        QTest::newRow("ema 99 over 99") << "ema2" << 99 << QList<int>{98};
        QTest::newRow("ema 99 over 98") << "ema2" << 98 << QList<int>{};
        QTest::newRow("boll over 19") << "boll.upper" << 19 << QList<int>{};
        QTest::newRow("boll over 21") << "boll.lower" << 21 << QList<int>{19, 20};
        // The longest of the four averages needs 24 closes, so the line stays empty at 23 candles
        // although the shorter averages already have values.
        QTest::newRow("bbi over 23") << "bbi" << 23 << QList<int>{};
        QTest::newRow("bbi over 24") << "bbi" << 24 << QList<int>{23};
        QTest::newRow("kc over 19") << "kc.upper" << 19 << QList<int>{};
        QTest::newRow("kc upper over 25") << "kc.upper" << 25 << indexRange(19, 24);
        QTest::newRow("kc middle over 25") << "kc.middle" << 25 << indexRange(19, 24);
        QTest::newRow("dc over 25") << "dc.middle" << 25 << indexRange(19, 24);
        QTest::newRow("conversion over 60") << "ich.conversion" << 60 << indexRange(8, 59);
        QTest::newRow("base over 60") << "ich.base" << 60 << indexRange(25, 59);
        // The base line needs 26 candles and starts at 25; the shift by 25 puts the first span A
        // at 50.
        QTest::newRow("span a over 60") << "ich.spanA" << 60 << indexRange(50, 59);
        QTest::newRow("span b over 60") << "ich.spanB" << 60 << QList<int>{};
        // Span B uses 52 candles, so its first midline is at 51 and lands at 51 + 25 = 76. That
        // takes 77 candles, which is why the 60 of the row above show none.
        QTest::newRow("span b over 77") << "ich.spanB" << 77 << QList<int>{76};
        // The last candle with a close 25 places later is 59 - 25 = 34.
        QTest::newRow("lagging over 60") << "ich.lagging" << 60 << indexRange(0, 34);
    }
    void warmUps()
    {
        QFETCH(QString, line);
        QFETCH(int, candles);
        QFETCH(QList<int>, present);
        // Integer closes with highs and lows one above and below.
        const plot::Series close = ramp(candles, 10);
        const plot::Series high = ramp(candles, 11);
        const plot::Series low = ramp(candles, 9);
        // No periods are passed here or below, so the rows pin down the defaults; ma0, ma1 and ma2
        // follow the order of the default list.
        const SeriesList ma = computeMaOverlay(close);
        const SeriesList ema = computeEmaOverlay(close);
        const BollingerSeries boll = computeBollingerOverlay(close);
        const KeltnerChannelSeries kc = computeKeltnerOverlay(high, low, close);
        const DonchianChannelSeries dc = computeDonchianOverlay(high, low);
        const IchimokuSeries ich = computeIchimokuOverlay(high, low, close);
        const std::map<QString, plot::Series> lines{
            {"ma0", ma[0]},
            {"ma1", ma[1]},
            {"ma2", ma[2]},
            {"ema2", ema[2]},
            {"boll.upper", boll.upper},
            {"boll.lower", boll.lower},
            {"bbi", computeBbiOverlay(close)},
            {"kc.upper", kc.upper},
            {"kc.middle", kc.middle},
            {"dc.middle", dc.middle},
            {"ich.conversion", ich.conversion},
            {"ich.base", ich.base},
            {"ich.spanA", ich.leadingSpanA},
            {"ich.spanB", ich.leadingSpanB},
            {"ich.lagging", ich.lagging},
        };
        QVERIFY(lines.count(line));
        // A line keeps one entry per candle even when it has no value at all, so that an index
        // means the same candle in each line.
        QCOMPARE(int(lines.at(line).size()), candles);
        QCOMPARE(presentIndexes(lines.at(line)), present);
    }

    void chartPeriodValues()
    {
        // 99 closes 10..108: the one SMA 99 and EMA 99 value is their mean, 59.
        const plot::Series close99 = ramp(99, 10);
        QCOMPARE(computeMaOverlay(close99)[2][98], 59.0);
        // The EMA agrees with the SMA here because its first value is the plain mean of the first
        // 99 closes; the two would part from the next candle on.
        QCOMPARE(computeEmaOverlay(close99)[2][98], 59.0);

        // Twenty identical closes: the bands collapse onto the middle line.
        const BollingerSeries flat = computeBollingerOverlay(plot::Series(20, 42.5));
        // Index 19 is the only full window. A deviation that came out as NaN through rounding
        // instead of zero would fail here.
        QCOMPARE(flat.upper[19], 42.5);
        QCOMPARE(flat.middle[19], 42.5);
        QCOMPARE(flat.lower[19], 42.5);

        // BBI over 24 closes: the mean of the four averages at candle 23.
        const plot::Series close24 = ramp(24, 1, 3);
        // The closes run 1, 4, ... 70, so the averages over 3, 6, 12 and 24 are 67, 62.5, 53.5 and
        // 35.5, and their mean is 54.625.
        const double expected = (simpleMovingAverage(close24, 3)[23] + simpleMovingAverage(close24, 6)[23]
                                 + simpleMovingAverage(close24, 12)[23] + simpleMovingAverage(close24, 24)[23])
                                / 4;
        QCOMPARE(computeBbiOverlay(close24)[23], expected);

        // Ichimoku over 60 candles: the lagging line is the close 25 candles later, span A the
        // conversion and base lines 25 candles earlier.
        const plot::Series close60 = ramp(60, 10);
        const IchimokuSeries ich = computeIchimokuOverlay(ramp(60, 11), ramp(60, 9), close60);
        QCOMPARE(ich.lagging[0], close60[25]);
        QCOMPARE(ich.lagging[34], close60[59]);
        // With these ramps conversion[25] is (36 + 26) / 2 = 31 and base[25] is (36 + 9) / 2 =
        // 22.5, so the span at 50 is 26.75.
        QCOMPARE(ich.leadingSpanA[50], (ich.conversion[25] + ich.base[25]) / 2);
    }

    void channelShapes()
    {
        // A new high at candle 21 is the upper line at candle 21 itself.
        plot::Series high = ramp(25, 11, 0);
        // Highs are otherwise flat at 11, so 50 can only reach the upper line through candle 21. A
        // window ending one candle earlier would still show 11 there.
        high[21] = 50;
        const plot::Series low(25, 9);
        const DonchianChannelSeries dc = computeDonchianOverlay(high, low);
        QCOMPARE(dc.upper[20], 11.0);
        QCOMPARE(dc.upper[21], 50.0);
        QCOMPARE(dc.middle[21], (50.0 + 9.0) / 2);

        // A Keltner channel whose highs list is shorter than the closes: every line has its length.
        const plot::Series close = ramp(30, 10);
        const KeltnerChannelSeries kc = computeKeltnerOverlay(ramp(25, 11), ramp(30, 9), close);
        // The lines are cut to the shortest input, here the 25 highs, and the middle line is cut
        // as well although it needs only the closes.
        QCOMPARE(kc.upper.size(), size_t(25));
        QCOMPARE(kc.middle.size(), size_t(25));
        QCOMPARE(kc.lower.size(), size_t(25));
        // Donchian over the shorter of highs and lows; Ichimoku over the shortest of three.
        QCOMPARE(computeDonchianOverlay(ramp(22, 11), ramp(30, 9)).upper.size(), size_t(22));
        QCOMPARE(computeIchimokuOverlay(ramp(40, 11), ramp(30, 9), close).lagging.size(), size_t(30));
    }

    // Window extremes equal the plain comparison of every window; a NaN in a window makes its
    // extreme NaN, and it leaves the window again.
    void windowExtremes()
    {
        testsupport::CandleColumns walk = testsupport::randomWalkCandles(17, 150);
        // The two NaNs sit in different columns and far apart, so the upper and lower lines are
        // disturbed separately and each has clean windows before and after.
        walk.high[40] = na;
        walk.low[90] = na;
        for (int period : {1, 2, 5, 20}) {
            const DonchianChannelSeries dc = computeDonchianOverlay(walk.high, walk.low, period);
            for (int i = 0; i < walk.size(); ++i) {
                double hh = na;
                double ll = na;
                if (i >= period - 1) {
                    // The expected value starts from the oldest candle of the window and scans to
                    // i; before index period - 1 it stays na.
                    hh = walk.high[size_t(i - period + 1)];
                    ll = walk.low[size_t(i - period + 1)];
                    for (int j = i - period + 2; j <= i; ++j) {
                        // The NaN tests are needed because std::max(hh, NaN) returns hh and would
                        // silently drop the NaN. Once hh is NaN it stays so for the rest of the
                        // window.
                        hh = std::isnan(hh) || std::isnan(walk.high[size_t(j)]) ? na : std::max(hh, walk.high[size_t(j)]);
                        ll = std::isnan(ll) || std::isnan(walk.low[size_t(j)]) ? na : std::min(ll, walk.low[size_t(j)]);
                    }
                }
                QVERIFY2(sameBits({dc.upper[size_t(i)]}, {hh}), qPrintable(QStringLiteral("upper %1/%2").arg(period).arg(i)));
                QVERIFY2(sameBits({dc.lower[size_t(i)]}, {ll}), qPrintable(QStringLiteral("lower %1/%2").arg(period).arg(i)));
            }
        }
        const DonchianChannelSeries dc = computeDonchianOverlay(walk.high, walk.low);
        // With the default 20 candles, index 59 covers 40 to 59 and still holds the NaN; index 60
        // covers 41 to 60 and is free of it.
        QVERIFY(std::isnan(dc.upper[40]) && std::isnan(dc.upper[59]));
        QVERIFY(!std::isnan(dc.upper[60]));
    }

    void emptyInput()
    {
        const plot::Series none;
        // Indexing [0] relies on the list holding one series per period even without candles; the
        // series is empty, the list is not.
        QVERIFY(computeMaOverlay(none)[0].empty());
        QVERIFY(computeBollingerOverlay(none).upper.empty());
        QVERIFY(computeKeltnerOverlay(none, none, none).middle.empty());
        QVERIFY(computeIchimokuOverlay(none, none, none).lagging.empty());
        QVERIFY(computeBbiOverlay(none).empty());
    }
};

QV_TEST_CLASS(TrendOverlaysTest)
#include "trend_overlays_test.moc"
