// The shared series routines: hand-computed values on the real fixture candles, warm-ups and
// short inputs, the carried running sum and the resumed runs.
#include "chart/indicators/series_primitives.h"

#include "chart/indicators/indicator_test_support.h"
#include "support/test_registry.h"

#include <QTest>

using namespace indicators;
using namespace indicatortest;


// Checks the shared series routines three ways: against fixed expected values, against small
// inputs at their limits, and against themselves when a run is resumed. The table-driven tests
// pick a routine by a string in the row and compare whole series, so the NaN warm-up entries and
// the length are part of what is expected. The resume test first makes a full run that leaves
// checkpoints, then hands those and the earlier result to a second run over slightly changed data,
// and finally compares that with a fresh full run. The tests share no state; each builds its own
// input.
class SeriesPrimitivesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values worked out by hand (exact decimal arithmetic, rounded to 6 places) on the ten candles.
    void fixtureValues_data()
    {
        // Qt Test runs the function with the _data suffix first, then calls the test once per row.
        // The column names and types here must match the QFETCH lines of the test.
        QTest::addColumn<QString>("routine");
        QTest::addColumn<plot::Series>("expected");
        QTest::newRow("sma 3") << "sma3"
                               << series({na, na, 60753.263333, 60775.693333, 60771.640000, 60773.696667,
                                          60770.390000, 60763.366667, 60751.690000, 60739.426667});
        QTest::newRow("sma 5") << "sma5"
                               << series({na, na, na, na, 60761.200000, 60772.322000, 60773.288000, 60767.262000,
                                          60757.920000, 60753.960000});
        // The seed is the same 60753.263333 as sma 3 at index 2. The weight of a new close is then
        // 2 / (3 + 1) = 0.5, so with a close of 60786.56 the next value is the midpoint,
        // 60769.911667.
        QTest::newRow("ema 3, seeded with the mean of the first three")
            << "ema3"
            << series({na, na, 60753.263333, 60769.911667, 60764.780833, 60769.830417, 60773.235208, 60755.907604,
                       60747.878802, 60743.864401});
        // The first candle has no previous close, yet its range counts, so the first mean already
        // stands at index 2 and not at 3. Later values weigh the old average twice: (2 x 62.08 +
        // 51.01) / 3 = 58.39.
        QTest::newRow("atr 3, the first range counted")
            << "atr3"
            << series({na, na, 62.080000, 58.390000, 49.286667, 47.601111, 41.324074, 45.169383, 43.606255,
                       29.070837});
        QTest::newRow("population deviation of 3 around the sma 3")
            << "sd3"
            << series({na, na, 24.070210, 7.787419, 11.179615, 11.017781, 7.628241, 17.541542, 17.649931,
                       0.598684});
    }
    void fixtureValues()
    {
        QFETCH(QString, routine);
        QFETCH(plot::Series, expected);
        const CandleSeries c = fixtureCandles();
        plot::Series actual;
        if (routine == "sma3") {
            actual = simpleMovingAverage(c.close, 3);
        } else if (routine == "sma5") {
            actual = simpleMovingAverage(c.close, 5);
        } else if (routine == "ema3") {
            actual = exponentialMovingAverage(c.close, 3);
        } else if (routine == "atr3") {
            actual = wilderAverageTrueRange(c.high, c.low, c.close, 3);
        } else if (routine == "sd3") {
            // The deviation takes its mean as an argument, so the average has to be computed
            // first; its first two entries are NaN, which is why the loop starts at 2.
            const plot::Series mean = simpleMovingAverage(c.close, 3);
            actual.assign(c.close.size(), na);
            for (int j = 2; j < int(c.close.size()); ++j)
                actual[size_t(j)] = windowStandardDeviation(c.close, j, 3, mean[size_t(j)]);
        }
        // The expected numbers are rounded to six places and may be off by 5e-7, so an exact
        // comparison could not hold here.
        QV_EXPECT_SERIES(actual, expected, 5e-6);
    }

    void warmUps_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<plot::Series>("values");
        QTest::addColumn<int>("period");
        QTest::addColumn<plot::Series>("expected");
        QTest::newRow("sma 5 over 4 values") << "sma" << series({1, 2, 3, 4}) << 5 << series({na, na, na, na});
        // The last value enters with the same weight as the others: (1 + 2 + 3 + 4 + 10) / 5 = 4.
        QTest::newRow("sma 5 over 5 values") << "sma" << series({1, 2, 3, 4, 10}) << 5
                                             << series({na, na, na, na, 4});
        // A period of 0 gives a list as long as the input and filled with NaN, not an empty one.
        QTest::newRow("sma period 0") << "sma" << series({1, 2, 3}) << 0 << series({na, na, na});
        QTest::newRow("sma period 1") << "sma" << series({1, 2, 3}) << 1 << series({1, 2, 3});
        QTest::newRow("ema 3 over 1..4") << "ema" << series({1, 2, 3, 4}) << 3 << series({na, na, 2, 3});
        QTest::newRow("ema 3 over 2 values") << "ema" << series({1, 2}) << 3 << series({na, na});
        QTest::newRow("ema period 0") << "ema" << series({1, 2}) << 0 << series({na, na});
        // With period 1 the weight is 2 / (1 + 1) = 1, so nothing of the previous average remains.
        QTest::newRow("ema 1 follows the values") << "ema" << series({5, 7, 6}) << 1 << series({5, 7, 6});
        // Taking NaN out of the carried sum leaves NaN, so even the last window, 5 and 6, has no
        // average although both values are finite.
        QTest::newRow("a non-finite value propagates through the sum")
            << "sma" << series({1, 2, na, 4, 5, 6}) << 2 << series({na, 1.5, na, na, na, na});
    }
    void warmUps()
    {
        QFETCH(QString, routine);
        QFETCH(plot::Series, values);
        QFETCH(int, period);
        QFETCH(plot::Series, expected);
        // Any name other than "sma" runs the exponential average, so a row for a third routine
        // needs its own branch.
        const plot::Series actual = routine == "sma" ? simpleMovingAverage(values, period)
                                                     : exponentialMovingAverage(values, period);
        QV_EXPECT_SERIES(actual, expected, 0.0);
    }

    // The sum is carried from window to window: 1e16 + 1 rounds to 1e16, so once 1e16 leaves the
    // window the carried sum is 0, where a fresh sum of the window would give 2.
    void runningSumIsCarried()
    {
        const plot::Series sma = simpleMovingAverage(series({1e16, 1, 1, 1}), 2);
        QCOMPARE(sma[1], 5e15);
        // This also fixes the order of the arithmetic: if 1e16 were taken out before the new 1 is
        // added, the sum would be 1 and the average 0.5.
        QCOMPARE(sma[2], 0.0);
        QCOMPARE(sma[3], 0.0);
    }

    void averageTrueRange_data()
    {
        QTest::addColumn<plot::Series>("high");
        QTest::addColumn<plot::Series>("low");
        QTest::addColumn<plot::Series>("close");
        QTest::addColumn<int>("period");
        QTest::addColumn<plot::Series>("expected");
        // True ranges 2, max(3, |13 - 11|, |10 - 11|) = 3 and max(1, |12 - 12|, |11 - 12|) = 1.
        QTest::newRow("three candles, period 3")
            << series({12, 13, 12}) << series({10, 10, 11}) << series({11, 12, 11.5}) << 3 << series({na, na, 2});
        // A gap above the previous close: |high - close[i - 1]| is the largest.
        QTest::newRow("gap up, period 1")
            << series({12, 20}) << series({10, 19}) << series({11, 19.5}) << 1 << series({2, 9});
        // Wilder smoothing after the first mean: (2 x 2 + 4) / 3.
        QTest::newRow("smoothing")
            << series({12, 12, 12, 14}) << series({10, 10, 10, 10}) << series({11, 11, 11, 11}) << 3
            << series({na, na, 2, 8.0 / 3.0});
        // The lows end after three candles, so the result has three entries and the surplus highs
        // and closes play no part.
        QTest::newRow("lists of different lengths: the shortest counts")
            << series({12, 13, 12, 15}) << series({10, 10, 11}) << series({11, 12, 11.5, 14, 14}) << 3
            << series({na, na, 2});
        QTest::newRow("fewer candles than the period")
            << series({12, 13}) << series({10, 10}) << series({11, 12}) << 3 << series({na, na});
        QTest::newRow("period 0") << series({12, 13}) << series({10, 10}) << series({11, 12}) << 0
                                  << series({na, na});
    }
    void averageTrueRange()
    {
        QFETCH(plot::Series, high);
        QFETCH(plot::Series, low);
        QFETCH(plot::Series, close);
        QFETCH(int, period);
        QFETCH(plot::Series, expected);
        QV_EXPECT_SERIES(wilderAverageTrueRange(high, low, close, period), expected, 1e-12);
    }

    void standardDeviation()
    {
        const plot::Series constant{4, 4, 4, 4};
        QCOMPARE(windowStandardDeviation(constant, 3, 4, 4.0), 0.0);
        // Divisor n: deviations -1, 0, 1 around 2 give sqrt(2 / 3), not 1.
        const plot::Series v{1, 2, 3};
        QCOMPARE(windowStandardDeviation(v, 2, 3, 2.0), std::sqrt(2.0 / 3.0));
        // A window of 3 ending at index 1 would begin at -1, so there is no deviation to give.
        QVERIFY(std::isnan(windowStandardDeviation(v, 1, 3, 2.0)));
    }

    // A resumed run continues from the checkpoint at the first changed index and copies what
    // comes before it from the previous result.
    void resumedRuns()
    {
        const testsupport::CandleColumns walk = testsupport::randomWalkCandles(7, 200);
        testsupport::CandleColumns changed = walk;
        // Only the last close differs, so entries 0 to 198 of the earlier result still hold and
        // the run can resume at 199.
        changed.close.back() += 1.25;
        const int firstChanged = changed.size() - 1;

        plot::Series previous;
        const SeriesCheckpoints<SmaState> saved = simpleMovingAverageInto(walk.close, 20, previous);
        QCOMPARE(saved.states.saved.size(), size_t(kCheckpointSpan + 1));
        plot::Series poisoned = previous;
        poisoned[5] = 12345;  // proves the prefix is copied, not recomputed
        // The run keeps a pointer to the earlier result, so that series must outlive the call that
        // resumes from it.
        const PreviousRun<SmaState> from{&poisoned, saved, firstChanged};
        plot::Series resumed;
        const SeriesCheckpoints<SmaState> again = simpleMovingAverageInto(changed.close, 20, resumed, &from);
        QCOMPARE(again.firstComputed, firstChanged);
        QCOMPARE(resumed[5], 12345.0);
        // The planted number has to go before the comparison below, since a full run never
        // produces it.
        resumed[5] = previous[5];
        // Compared bit for bit: the sum carries its rounding along, so a run that summed the
        // window afresh could differ in the last digits.
        QVERIFY(sameBits(resumed, simpleMovingAverage(changed.close, 20)));

        // Another period cannot continue from these checkpoints.
        plot::Series other;
        const PreviousRun<SmaState> wrongPeriod{&previous, saved, firstChanged};
        // Starting at 0 means the checkpoints were refused and the whole series was computed
        // again.
        QCOMPARE(simpleMovingAverageInto(changed.close, 21, other, &wrongPeriod).firstComputed, 0);

        plot::Series emaPrevious;
        const auto emaSaved = exponentialMovingAverageInto(walk.close, 20, emaPrevious);
        const PreviousRun<EmaState> emaFrom{&emaPrevious, emaSaved, firstChanged};
        plot::Series emaResumed;
        QCOMPARE(exponentialMovingAverageInto(changed.close, 20, emaResumed, &emaFrom).firstComputed, firstChanged);
        QVERIFY(sameBits(emaResumed, exponentialMovingAverage(changed.close, 20)));

        // Appending leaves the 200 old candles as they were, so the first changed index is 200,
        // one past the end of the earlier result. The new candle's true range still depends on the
        // close at 199.
        testsupport::CandleColumns appended = walk;
        appended.append(100, 101, 99, 100.5, 1);
        plot::Series atrPrevious;
        const auto atrSaved = wilderAverageTrueRangeInto(walk.high, walk.low, walk.close, 14, atrPrevious);
        const PreviousRun<AtrState> atrFrom{&atrPrevious, atrSaved, walk.size()};
        plot::Series atrResumed;
        QCOMPARE(wilderAverageTrueRangeInto(appended.high, appended.low, appended.close, 14, atrResumed, &atrFrom)
                     .firstComputed,
                 walk.size());
        QVERIFY(sameBits(atrResumed, wilderAverageTrueRange(appended.high, appended.low, appended.close, 14)));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included after
// it, at the end of the file.
QV_TEST_CLASS(SeriesPrimitivesTest)
#include "series_primitives_test.moc"
