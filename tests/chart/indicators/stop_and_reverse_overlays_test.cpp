// Parabolic SAR, Supertrend and TD Sequential: small hand-built series per rule, the real
// fixture candles, and the placement of the count labels.
#include "chart/indicators/stop_and_reverse_overlays.h"

#include "chart/indicators/indicator_test_support.h"
#include "support/test_registry.h"

#include <QTest>

using namespace indicators;
using namespace indicatortest;

namespace {

QList<int> toList(const std::vector<int> &v) { return QList<int>(v.begin(), v.end()); }

QString flags(const TrendFlags &f)
{
    QString out;
    for (const std::optional<bool> &b : f)
        out += !b ? QLatin1Char('-') : (*b ? QLatin1Char('u') : QLatin1Char('d'));
    return out;
}

// Constant candles around 100 (high 101, low 99): every true range is 2.
struct Flat {
    plot::Series highs, lows, closes;
    explicit Flat(int n) : highs(size_t(n), 101.0), lows(size_t(n), 99.0), closes(size_t(n), 100.0) {}
    Flat &then(double high, double low, double close)
    {
        highs.push_back(high);
        lows.push_back(low);
        closes.push_back(close);
        return *this;
    }
};

} // namespace

class StopAndReverseOverlaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sarStart_data()
    {
        QTest::addColumn<plot::Series>("highs");
        QTest::addColumn<plot::Series>("lows");
        QTest::addColumn<plot::Series>("closes");
        QTest::addColumn<plot::Series>("values");
        QTest::addColumn<QString>("trend");
        QTest::newRow("rising start: the lower low") << series({11, 12}) << series({9, 10}) << series({10, 11})
                                                     << series({na, 9}) << "-u";
        QTest::newRow("equal closes start rising") << series({11, 12}) << series({9.5, 9}) << series({10, 10})
                                                   << series({na, 9}) << "-u";
        QTest::newRow("falling start: the higher high") << series({11, 10.5}) << series({9, 8}) << series({10, 9})
                                                        << series({na, 11}) << "-d";
        QTest::newRow("one candle: nothing") << series({11}) << series({9}) << series({10}) << series({na}) << "-";
        QTest::newRow("the shortest list counts") << series({11, 12, 13}) << series({9, 10}) << series({10, 11, 12})
                                                  << series({na, 9}) << "-u";
    }
    void sarStart()
    {
        QFETCH(plot::Series, highs);
        QFETCH(plot::Series, lows);
        QFETCH(plot::Series, closes);
        QFETCH(plot::Series, values);
        QFETCH(QString, trend);
        const ParabolicSarSeries sar = computeParabolicSarOverlay(highs, lows, closes);
        QV_EXPECT_SERIES(sar.values, values, 0.0);
        QCOMPARE(flags(sar.isUp), trend);
    }

    // The candidate clamped by the lows of the two previous candles, a reversal candle taking the
    // old extreme point and the factor starting again at 0.02 after it.
    void sarClampAndReversal()
    {
        const plot::Series highs{10, 20, 30, 31, 32, 31.2, 31, 20};
        const plot::Series lows{9, 9.5, 29, 29.5, 30, 30.5, 5, 6};
        const plot::Series closes{9.5, 19, 29.5, 30.5, 31, 31, 6, 10};
        const ParabolicSarSeries sar = computeParabolicSarOverlay(highs, lows, closes);
        // 2: 9 + 11 x 0.02 = 9.22 clamped to low[0]; 3: 9 + 21 x 0.04 = 9.84 clamped to low[1];
        // 4: 9.5 + 21.5 x 0.06; 5: the factor 0.08 (high 32 at candle 4); 6: low 5 below the
        // candidate: the old extreme 32; 7: 32 + (5 - 32) x 0.02.
        QV_EXPECT_SERIES(sar.values, series({na, 9, 9, 9.5, 10.79, 12.4868, 32, 31.46}), 1e-12);
        QCOMPARE(flags(sar.isUp), QStringLiteral("-uuuuudd"));
    }

    void sarOnFixture()
    {
        const CandleSeries c = fixtureCandles();
        const ParabolicSarSeries sar = computeParabolicSarOverlay(c.high, c.low, c.close);
        QV_EXPECT_SERIES(sar.values,
                         series({na, 60670.9, 60670.9, 60676.0292, 60683.918648, 60691.334729, 60698.305845,
                                 60704.858695, 60711.018373, 60716.808471}),
                         5e-6);
        QCOMPARE(flags(sar.isUp), QStringLiteral("-uuuuuuuuu"));
    }

    // A rally with a new high every candle: the factor, read back from the values, grows by
    // 0.02 up to 0.2 and stays there; a rising SAR never lies above the two previous lows.
    void sarFactorCap()
    {
        plot::Series highs, lows, closes;
        for (int i = 0; i < 30; ++i) {
            highs.push_back(100 + 10 * i);
            lows.push_back(99 + 10 * i);
            closes.push_back(99.5 + 10 * i);
        }
        const ParabolicSarSeries sar = computeParabolicSarOverlay(highs, lows, closes);
        double last = 0;
        for (int i = 2; i < 30; ++i) {
            QVERIFY(sar.values[size_t(i)] <= std::min(lows[size_t(i - 1)], lows[size_t(i - 2)]));
            const double factor = (sar.values[size_t(i)] - sar.values[size_t(i - 1)])
                                  / (highs[size_t(i - 1)] - sar.values[size_t(i - 1)]);
            QVERIFY2(factor <= 0.2 + 1e-9, qPrintable(QString::number(factor)));
            last = factor;
        }
        QVERIFY(std::abs(last - 0.2) < 1e-9);
        const testsupport::CandleColumns walk = testsupport::randomWalkCandles(31, 300);
        const ParabolicSarSeries w = computeParabolicSarOverlay(walk.high, walk.low, walk.close);
        for (int i = 3; i < walk.size(); ++i)
            if (*w.isUp[size_t(i)] && *w.isUp[size_t(i - 1)])
                QVERIFY(w.values[size_t(i)] <= std::min(walk.low[size_t(i - 1)], walk.low[size_t(i - 2)]));
    }

    void supertrend_data()
    {
        QTest::addColumn<plot::Series>("highs");
        QTest::addColumn<plot::Series>("lows");
        QTest::addColumn<plot::Series>("closes");
        QTest::addColumn<plot::Series>("line");
        QTest::addColumn<QString>("trend");
        QTest::addColumn<int>("flip");  // -1 = none
        const Flat ten(10);
        const Flat eleven(11);
        const plot::Series none10(10, na);
        auto withTail = [](plot::Series head, std::initializer_list<double> tail) {
            head.insert(head.end(), tail);
            return head;
        };
        QTest::newRow("10 candles: nothing") << ten.highs << ten.lows << ten.closes << none10 << "----------" << -1;
        // ATR 2 (the mean of TR[1..10]): the lower band 100 - 3 x 2.
        QTest::newRow("11 candles: one value at candle 10")
            << eleven.highs << eleven.lows << eleven.closes << withTail(none10, {94}) << "----------u" << -1;
        // The first candle's range is left out of the average.
        plot::Series wideFirst = eleven.highs;
        wideFirst[0] = 180;
        QTest::newRow("candle 0's range left out")
            << wideFirst << eleven.lows << eleven.closes << withTail(none10, {94}) << "----------u" << -1;
        // Candle 10 closing far below its lower band is falling from the start: not a flip.
        const Flat down10 = Flat(10).then(100, 49, 50);
        QTest::newRow("falling at candle 10, not flipped")
            << down10.highs << down10.lows << down10.closes << withTail(none10, {95.2}) << "----------d" << -1;
        // Candle 11 closes below the kept lower band 94: the first possible flip. ATR
        // (9 x 2 + 11) / 10 = 2.9, the upper band 94.5 + 8.7.
        const Flat drop11 = Flat(11).then(100, 89, 90);
        QTest::newRow("the first flip at candle 11")
            << drop11.highs << drop11.lows << drop11.closes << withTail(none10, {94, 103.2}) << "----------ud" << 11;
    }
    void supertrend()
    {
        QFETCH(plot::Series, highs);
        QFETCH(plot::Series, lows);
        QFETCH(plot::Series, closes);
        QFETCH(plot::Series, line);
        QFETCH(QString, trend);
        QFETCH(int, flip);
        const SupertrendSeries st = computeSupertrendOverlay(highs, lows, closes);
        QV_EXPECT_SERIES(st.line, line, 1e-12);
        QCOMPARE(flags(st.isUp), trend);
        QCOMPARE(st.flipped.size(), closes.size());
        for (int i = 0; i < int(st.flipped.size()); ++i)
            QCOMPARE(bool(st.flipped[size_t(i)]), i == flip);
    }

    // The bands hold while the price stays on their side: a rising trend keeps its lower band
    // when a new lower band would be lower.
    void supertrendBandsHold()
    {
        const Flat f = Flat(11).then(100, 96, 99).then(101, 99, 100);
        const SupertrendSeries st = computeSupertrendOverlay(f.highs, f.lows, f.closes);
        QCOMPARE(st.line[10], 94.0);
        QCOMPARE(st.line[11], 94.0);  // (98 - 3 x 2.2) is lower: the band holds
        QCOMPARE(st.line[12], 94.0);
        QCOMPARE(flags(st.isUp), QStringLiteral("----------uuu"));
    }

    void tdCounts_data()
    {
        QTest::addColumn<plot::Series>("closes");
        QTest::addColumn<QList<int>>("rawBuy");
        QTest::addColumn<QList<int>>("rawSell");
        QTest::addColumn<QList<int>>("shownBuy");
        QTest::addColumn<QList<int>>("shownSell");
        const QList<int> zeros18(18, 0);
        QTest::newRow("a run of 14 falling comparisons")
            << ramp(18, 100, -1) << QList<int>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14} << zeros18
            << QList<int>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 13, 0} << zeros18;
        // Candle 8 equals candle 4: the run ends; it starts again only after a price flip
        // (candle 11 against candle 7, with candle 10 below candle 6).
        QTest::newRow("an equal close ends a run")
            << series({10, 11, 12, 13, 9, 8, 7, 6, 9, 7, 6, 10})
            << QList<int>{0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}
            << QList<int>{0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        QTest::newRow("a sell run from candle 4") << ramp(7, 1) << QList<int>{0, 0, 0, 0, 0, 0, 0}
                                                  << QList<int>{0, 0, 0, 0, 1, 2, 3} << QList<int>{0, 0, 0, 0, 0, 0, 0}
                                                  << QList<int>{0, 0, 0, 0, 1, 2, 3};
        // Candle 6 equals candle 2 and ends the sell run; the falling comparisons at 7 to 9 have
        // no price flip (close[i - 1] above close[i - 5]) and start nothing.
        QTest::newRow("no price flip, no run") << series({5, 6, 7, 8, 9, 8, 7, 6, 5, 4})
                                               << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                                               << QList<int>{0, 0, 0, 0, 1, 2, 0, 0, 0, 0}
                                               << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                                               << QList<int>{0, 0, 0, 0, 1, 2, 0, 0, 0, 0};
        QTest::newRow("four closes: nothing") << series({4, 3, 2, 1}) << QList<int>{0, 0, 0, 0}
                                              << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 0, 0}
                                              << QList<int>{0, 0, 0, 0};
    }
    void tdCounts()
    {
        QFETCH(plot::Series, closes);
        QFETCH(QList<int>, rawBuy);
        QFETCH(QList<int>, rawSell);
        QFETCH(QList<int>, shownBuy);
        QFETCH(QList<int>, shownSell);
        const TdSetupCounts raw = computeTdSetupCounts(closes);
        QCOMPARE(toList(raw.buy), rawBuy);
        QCOMPARE(toList(raw.sell), rawSell);
        const TdSequentialCounts shown = computeTdSequentialOverlay(closes);
        QCOMPARE(toList(shown.buyCounts), shownBuy);
        QCOMPARE(toList(shown.sellCounts), shownSell);
    }

    void tdOnFixture()
    {
        const TdSequentialCounts td = computeTdSequentialOverlay(fixtureCandles().close);
        QCOMPARE(toList(td.buyCounts), (QList<int>{0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
        QCOMPARE(toList(td.sellCounts), (QList<int>{0, 0, 0, 0, 1, 2, 3, 0, 0, 0}));
    }

    void labelLayout_data()
    {
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("expected");  // candle:count side width
        QTest::newRow("9s and 13s only") << false << 0 << 5 << "2:b13.5 3:b20.925 4:s13.5";
        QTest::newRow("show all") << true << 0 << 5 << "1:b13.5 2:b13.5 3:b20.925 4:s13.5 5:b13.5 5:s13.5";
        QTest::newRow("visible range") << true << 2 << 3 << "2:b13.5 3:b20.925";
        QTest::newRow("range beyond the candles") << false << -5 << 50 << "2:b13.5 3:b20.925 4:s13.5";
    }
    void labelLayout()
    {
        QFETCH(bool, showAll);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, expected);
        // Candle 5 holds both counts, as only a hand-made list can: the buy label comes first.
        const TdSequentialCounts counts{{0, 8, 9, 13, 0, 2}, {0, 0, 0, 0, 9, 1}};
        const plot::Series highs{110, 111, 112, 113, 114, 115};
        const plot::Series lows{100, 101, 102, 103, 104, 105};
        const std::vector<PriceLabelPlacement> labels =
            layoutTdSequentialLabels(counts, highs, lows, showAll, first, last, 10, 200, 100);
        QStringList got;
        for (const PriceLabelPlacement &p : labels) {
            const bool buy = p.offsetY > 0;
            got << QStringLiteral("%1:%2%3").arg(p.candleIndex).arg(buy ? "b" : "s").arg(p.width);
            // Height 1.35 x the font size; 3.5 % of the axis span below the low or above the high;
            // 0.6 x the height down (buy) or up (sell).
            QCOMPARE(p.height, 13.5);
            QCOMPARE(p.offsetX, 0.0);
            QCOMPARE(p.price, buy ? lows[size_t(p.candleIndex)] - 3.5 : highs[size_t(p.candleIndex)] + 3.5);
            QCOMPARE(p.offsetY, buy ? 8.1 : -8.1);
        }
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
    }
};

QV_TEST_CLASS(StopAndReverseOverlaysTest)
#include "stop_and_reverse_overlays_test.moc"
