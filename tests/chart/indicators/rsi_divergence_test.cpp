// The Wilder RSI and the regular RSI divergences found on it: warm-up, resets and limits of the
// RSI; the detector's pivot, distance, level, midline and shape rules on hand-built RSI lines;
// whole candle series from the divergence generator; the early-confirmation helpers.
#include "chart/indicators/rsi_divergence.h"

#include "chart/indicators/indicator_test_support.h"
#include "support/candle_generators.h"
#include "support/test_registry.h"

#include <QList>
#include <QTest>

#include <cmath>
#include <limits>

using namespace indicators;
using indicatortest::na;
using testsupport::DivergenceDirection;

namespace {

QList<int> definedIndexes(const std::vector<double> &v)
{
    QList<int> out;
    for (size_t i = 0; i < v.size(); ++i)
        if (!std::isnan(v[i]))
            out << int(i);
    return out;
}

// An RSI line of `n` values at `base`, prices flat at `price`; pivots are set by the rows.
struct RsiLine {
    std::vector<double> rsi;
    std::vector<double> highs;
    std::vector<double> lows;
    RsiLine(int n, double base, double price) : rsi(size_t(n), base), highs(size_t(n), price), lows(size_t(n), price)
    {
    }
    void pivot(int at, double value, double price)
    {
        rsi[size_t(at)] = value;
        highs[size_t(at)] = price;
        lows[size_t(at)] = price;
    }
};

QString describeFound(const std::vector<RsiDivergence> &found)
{
    QStringList parts;
    for (const RsiDivergence &d : found)
        parts << QStringLiteral("%1 %2->%3").arg(d.kind == RsiDivergenceKind::up ? "up" : "down").arg(d.previousPivotIndex).arg(d.pivotIndex);
    return parts.join(QStringLiteral(", "));
}

} // namespace

class WilderRsiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handComputed()
    {
        // Changes +1, -0.5, +1.5, -1 with period 2: averages (0.5, 0.25), then (1, 0.125), then
        // (0.5, 0.5625).
        const std::vector<double> rsi = wilderRsiSeries(std::vector<double>{1, 2, 1.5, 3, 2}, 2);
        QVERIFY(std::isnan(rsi[0]) && std::isnan(rsi[1]));
        QCOMPARE(rsi[2], 100 - 100 / (0.5 / 0.25 + 1));
        QCOMPARE(rsi[3], 100 - 100 / (1.0 / 0.125 + 1));
        QCOMPARE(rsi[4], 100 - 100 / (0.5 / 0.5625 + 1));
        QVERIFY(std::abs(rsi[4] - 47.0588235294) < 1e-9);
    }

    void warmUpAndLimits_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<int>("period");
        QTest::addColumn<QList<int>>("defined");
        QTest::addColumn<double>("last");
        std::vector<double> rising;
        std::vector<double> falling;
        for (int i = 0; i < 20; ++i) {
            rising.push_back(10 + i);
            falling.push_back(50 - i);
        }
        QList<int> from14;
        for (int i = 14; i < 20; ++i)
            from14 << i;
        QTest::newRow("only gains: 100 from the 15th value") << rising << 14 << from14 << 100.0;
        QTest::newRow("only losses: 0") << falling << 14 << from14 << 0.0;
        QTest::newRow("flat: 50") << std::vector<double>(20, 7.0) << 14 << from14 << 50.0;
        QTest::newRow("14 values: none yet") << std::vector<double>(rising.begin(), rising.begin() + 14) << 14
                                             << QList<int>{} << na;
        QTest::newRow("period 0: none") << rising << 0 << QList<int>{} << na;
        QTest::newRow("negative period: none") << rising << -3 << QList<int>{} << na;
        QTest::newRow("period 1: from the second value") << std::vector<double>{3, 4, 4, 2} << 1
                                                         << QList<int>{1, 2, 3} << 0.0;
    }
    void warmUpAndLimits()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(int, period);
        QFETCH(QList<int>, defined);
        QFETCH(double, last);
        const std::vector<double> rsi = wilderRsiSeries(values, period);
        QCOMPARE(rsi.size(), values.size());
        QCOMPARE(definedIndexes(rsi), defined);
        if (!defined.isEmpty())
            QCOMPARE(rsi.back(), last);
    }

    void periodOneGivesOnlyLimits()
    {
        const std::vector<double> rsi = wilderRsiSeries(std::vector<double>{3, 4, 4, 2, 2.5, 2.5, 1}, 1);
        const std::vector<double> expected{na, 100, 50, 0, 100, 50, 0};
        for (size_t i = 1; i < rsi.size(); ++i)
            QCOMPARE(rsi[i], expected[i]);
    }

    // A non-finite value starts the warm-up again: it and the next 14 have no RSI.
    void nonFiniteResets()
    {
        for (double bad : {na, std::numeric_limits<double>::infinity()}) {
            std::vector<double> values;
            for (int i = 0; i < 45; ++i)
                values.push_back(100 + std::sin(i) * 3);
            values[20] = bad;
            const std::vector<double> rsi = wilderRsiSeries(values);
            QList<int> expected;
            for (int i = 14; i < 20; ++i)
                expected << i;
            for (int i = 35; i < 45; ++i)
                expected << i;
            QCOMPARE(definedIndexes(rsi), expected);
            // After the reset the RSI is that of the values after the bad one alone.
            const std::vector<double> tail = wilderRsiSeries(std::vector<double>(values.begin() + 21, values.end()));
            QCOMPARE(rsi[40], tail[19]);
        }
    }

    // The state advanced value by value gives the series.
    void stepwiseEqualsSeries()
    {
        const testsupport::CandleColumns walk = testsupport::randomWalkCandles(8, 120);
        const std::vector<double> rsi = wilderRsiSeries(walk.close, 6);
        WilderRsiState state;
        for (size_t i = 0; i < walk.close.size(); ++i) {
            const double v = advanceWilderRsi(state, walk.close[i], 6);
            QVERIFY(std::isnan(v) ? std::isnan(rsi[i]) : v == rsi[i]);
        }
    }
};

class RsiDivergenceDetectorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rules on hand-built RSI lines: peaks (down) over a line at 60 with prices at 10, troughs
    // (up) over a line at 40; the earlier pivot at candle 20.
    void rules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("gap");
        QTest::addColumn<double>("earlierRsi");
        QTest::addColumn<double>("laterRsi");
        QTest::addColumn<double>("laterPrice");
        QTest::addColumn<double>("between");  // one RSI value between the pivots; NaN = none
        QTest::addColumn<bool>("found");
        QTest::newRow("down: higher high, lower RSI high") << "down" << 10 << 75.0 << 65.0 << 12.0 << na << true;
        QTest::newRow("down: earlier at 70") << "down" << 10 << 70.0 << 65.0 << 12.0 << na << true;
        QTest::newRow("down: earlier at 69.99") << "down" << 10 << 69.99 << 65.0 << 12.0 << na << false;
        QTest::newRow("down: one value at 50 between") << "down" << 10 << 75.0 << 65.0 << 12.0 << 50.0 << false;
        QTest::newRow("down: one value at 50.01 between") << "down" << 10 << 75.0 << 65.0 << 12.0 << 50.01 << true;
        QTest::newRow("down: equal highs") << "down" << 10 << 75.0 << 65.0 << 11.0 << na << false;
        QTest::newRow("down: higher RSI high") << "down" << 10 << 75.0 << 76.0 << 12.0 << na << false;
        QTest::newRow("down: 6 apart") << "down" << 6 << 75.0 << 65.0 << 12.0 << na << true;
        QTest::newRow("down: 22 apart") << "down" << 22 << 75.0 << 65.0 << 12.0 << na << true;
        QTest::newRow("down: 23 apart") << "down" << 23 << 75.0 << 65.0 << 12.0 << na << false;
        // Within five candles the two windows overlap: the later value cannot be a pivot.
        QTest::newRow("down: 5 apart") << "down" << 5 << 75.0 << 65.0 << 12.0 << na << false;
        QTest::newRow("down: 4 apart") << "down" << 4 << 75.0 << 65.0 << 12.0 << na << false;
        QTest::newRow("up: lower low, higher RSI low") << "up" << 10 << 25.0 << 35.0 << 8.0 << na << true;
        QTest::newRow("up: earlier at 30") << "up" << 10 << 30.0 << 35.0 << 8.0 << na << true;
        QTest::newRow("up: earlier at 30.01") << "up" << 10 << 30.01 << 35.0 << 8.0 << na << false;
        QTest::newRow("up: one value at 50 between") << "up" << 10 << 25.0 << 35.0 << 8.0 << 50.0 << false;
        QTest::newRow("up: equal lows") << "up" << 10 << 25.0 << 35.0 << 9.0 << na << false;
        QTest::newRow("up: 22 apart") << "up" << 22 << 25.0 << 35.0 << 8.0 << na << true;
        QTest::newRow("up: 23 apart") << "up" << 23 << 25.0 << 35.0 << 8.0 << na << false;
    }
    void rules()
    {
        QFETCH(QString, kind);
        QFETCH(int, gap);
        QFETCH(double, earlierRsi);
        QFETCH(double, laterRsi);
        QFETCH(double, laterPrice);
        QFETCH(double, between);
        QFETCH(bool, found);
        const bool down = kind == "down";
        RsiLine line(60, down ? 60 : 40, 10);
        line.pivot(20, earlierRsi, down ? 11 : 9);
        line.pivot(20 + gap, laterRsi, laterPrice);
        if (!std::isnan(between))
            line.rsi[size_t(20 + gap / 2 + 1)] = between;
        const std::vector<RsiDivergence> result = detectRsiDivergencesInRsi(line.rsi, line.highs, line.lows);
        QVERIFY2(int(result.size()) == (found ? 1 : 0), qPrintable(describeFound(result)));
        if (found) {
            const RsiDivergence expected{false, down ? RsiDivergenceKind::down : RsiDivergenceKind::up, 20, 20 + gap,
                                         down ? 11.0 : 9.0, laterPrice};
            QVERIFY(result[0] == expected);
        }
    }

    // A pivot that does not pair still becomes the earlier pivot of the next one.
    void everyPivotReplacesTheEarlier()
    {
        RsiLine line(60, 60, 10);
        line.pivot(20, 75, 11);
        line.pivot(34, 65, 12);
        QCOMPARE(detectRsiDivergencesInRsi(line.rsi, line.highs, line.lows).size(), size_t(1));
        line.pivot(27, 62, 10);  // a lower high in price: no pair with 20, but it replaces it
        QCOMPARE(detectRsiDivergencesInRsi(line.rsi, line.highs, line.lows).size(), size_t(0));
        // A pivot 23 candles on does not pair either, and the next one pairs with it.
        RsiLine far(90, 60, 10);
        far.pivot(10, 75, 11);
        far.pivot(33, 72, 12);
        far.pivot(43, 65, 13);
        const std::vector<RsiDivergence> result = detectRsiDivergencesInRsi(far.rsi, far.highs, far.lows);
        QCOMPARE(result.size(), size_t(1));
        QCOMPARE(result[0].previousPivotIndex, 33);
        QCOMPARE(result[0].pivotIndex, 43);
    }

    // Peaks are searched first, the list is ordered by the later pivot.
    void resultsOrderedByLaterPivot()
    {
        RsiLine line(70, 40, 10);
        for (int i = 26; i < 70; ++i)
            line.rsi[size_t(i)] = 60;
        line.pivot(8, 25, 9);    // trough pair 8 -> 18
        line.pivot(18, 35, 8);
        line.pivot(36, 75, 11);  // peak pair 36 -> 46
        line.pivot(46, 65, 12);
        const std::vector<RsiDivergence> result = detectRsiDivergencesInRsi(line.rsi, line.highs, line.lows);
        QCOMPARE(result.size(), size_t(2));
        QCOMPARE(result[0].kind, RsiDivergenceKind::up);
        QCOMPARE(result[0].pivotIndex, 18);
        QCOMPARE(result[1].kind, RsiDivergenceKind::down);
        QCOMPARE(result[1].pivotIndex, 46);
        QVERIFY(!result[0].forming && !result[1].forming);
    }

    // Whole candle series: the generator's divergence is found, and only it.
    void generatedCandles_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("pivot");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("found");
        QTest::newRow("bearish 24 + 6") << int(DivergenceDirection::bearish) << 24 << 6 << 5 << true;
        QTest::newRow("bearish 40 + 22") << int(DivergenceDirection::bearish) << 40 << 22 << 12 << true;
        QTest::newRow("bearish 40 + 23") << int(DivergenceDirection::bearish) << 40 << 23 << 12 << false;
        QTest::newRow("bullish 150 + 9") << int(DivergenceDirection::bullish) << 150 << 9 << 30 << true;
        QTest::newRow("bullish 30 + 15") << int(DivergenceDirection::bullish) << 30 << 15 << 6 << true;
        QTest::newRow("four candles after the later pivot: not yet")
            << int(DivergenceDirection::bearish) << 40 << 10 << 4 << false;
    }
    void generatedCandles()
    {
        QFETCH(int, direction);
        QFETCH(int, pivot);
        QFETCH(int, gap);
        QFETCH(int, after);
        QFETCH(bool, found);
        const auto c = testsupport::divergenceCandles(DivergenceDirection(direction), pivot, gap, after);
        QCOMPARE(c.size(), pivot + gap + after + 1);
        const std::vector<RsiDivergence> result = detectRsiDivergences(c.close, c.high, c.low);
        QVERIFY2(int(result.size()) == (found ? 1 : 0), qPrintable(describeFound(result)));
        if (!found)
            return;
        const bool bearish = DivergenceDirection(direction) == DivergenceDirection::bearish;
        const RsiDivergence &d = result[0];
        QCOMPARE(d.kind, bearish ? RsiDivergenceKind::down : RsiDivergenceKind::up);
        QCOMPARE(d.previousPivotIndex, pivot);
        QCOMPARE(d.pivotIndex, pivot + gap);
        QCOMPARE(d.previousPrice, bearish ? c.high[size_t(pivot)] : c.low[size_t(pivot)]);
        QCOMPARE(d.pivotPrice, bearish ? c.high[size_t(pivot + gap)] : c.low[size_t(pivot + gap)]);
        // Five candles after the later pivot: completed by the newest candle.
        if (after == 5)
            QCOMPARE(d.pivotIndex + 6, c.size());
    }

    void unusableInput()
    {
        const auto c = testsupport::divergenceCandles(DivergenceDirection::bearish, 24, 6, 5);
        std::vector<double> shortHighs = c.high;
        shortHighs.pop_back();
        QVERIFY(detectRsiDivergences(c.close, shortHighs, c.low).empty());
        // Below 30 candles no divergence can exist.
        const auto flat = std::vector<double>(80, 5.0);
        QVERIFY(detectRsiDivergences(flat, flat, flat).empty());
        const testsupport::CandleColumns first29 = c.slice(0, 29);
        QVERIFY(detectRsiDivergences(first29.close, first29.high, first29.low).empty());
    }

    void pivotInTheMaking()
    {
        // Four candles after the later pivot: the fifth value from the end is a pivot candidate.
        const auto four = testsupport::divergenceCandles(DivergenceDirection::bearish, 40, 10, 4);
        QVERIFY(hasRsiPivotCandidate(four.close));
        const auto bullish = testsupport::divergenceCandles(DivergenceDirection::bullish, 40, 10, 4);
        QVERIFY(hasRsiPivotCandidate(bullish.close));
        const auto five = testsupport::divergenceCandles(DivergenceDirection::bearish, 40, 10, 5);
        QVERIFY(!hasRsiPivotCandidate(five.close));
        QVERIFY(!hasRsiPivotCandidate(std::vector<double>{1, 2, 3, 4, 5, 4, 3, 2, 1}));
        // An RSI peak at the fifth value from the end of 24 values; without the first value the
        // window's first RSI does not exist.
        std::vector<double> peak{10,   11,   10.5, 11.5, 11,   12, 11.6, 12.4, 12,   12.8, 12.5, 13.2,
                                 13,   13.6, 13.4, 14,   14.3, 14.9, 15.8, 17,   16,   15.5, 15.2, 15};
        QVERIFY(hasRsiPivotCandidate(peak));
        peak.erase(peak.begin());
        QVERIFY(!hasRsiPivotCandidate(peak));
    }

    void provisionalConfirmation()
    {
        const auto c = testsupport::divergenceCandles(DivergenceDirection::bearish, 40, 10, 4);
        const int n = c.size();
        // Closing lower confirms the divergence whose later pivot is n - 5.
        const auto confirmed = provisionalDivergenceAt(c.close, c.high, c.low, c.close.back() - 2.5);
        QVERIFY(confirmed);
        QCOMPARE(confirmed->pivotIndex, n - 5);
        QCOMPARE(confirmed->previousPivotIndex, 40);
        QVERIFY(!confirmed->forming);
        // A close far above lifts the RSI beyond the pivot: nothing.
        QVERIFY(!provisionalDivergenceAt(c.close, c.high, c.low, c.close.back() + 60));
        // A divergence at another pivot is not the one the open candle would confirm.
        const auto later = testsupport::divergenceCandles(DivergenceDirection::bearish, 40, 10, 6);
        QCOMPARE(detectRsiDivergences(later.close, later.high, later.low).size(), size_t(1));
        QVERIFY(!provisionalDivergenceAt(later.close, later.high, later.low, later.close.back()));
        // The inputs are copied, never changed.
        const std::vector<double> closes = c.close;
        provisionalDivergenceAt(c.close, c.high, c.low, 1.0);
        QCOMPARE(c.close, closes);
    }
};

QV_TEST_CLASS(WilderRsiTest)
QV_TEST_CLASS(RsiDivergenceDetectorTest)
#include "rsi_divergence_test.moc"
