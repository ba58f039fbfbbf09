// Tested zones and swing levels. The zone cases stand on a steadily moving market of candles
// 10 wide whose close moves 0.5 a candle: it has no pivots of its own and every true range is
// 10, so the ATR is exactly 10. Pivots are added by shifting single candles up or down, which
// keeps their ranges, so the ATR stays 10 (tolerance 5, a zone edge 1 beyond its levels).
#include "chart/indicators/tested_zones.h"

#include "chart/indicators/indicator_test_support.h"
#include "support/test_registry.h"

#include <QTest>

#include <cmath>

using namespace indicators;

namespace {

struct Ramp {
    std::vector<double> highs;
    std::vector<double> lows;
    std::vector<double> closes;

    Ramp(int n, double firstClose, double step)
    {
        for (int i = 0; i < n; ++i) {
            closes.push_back(firstClose + step * i);
            highs.push_back(closes.back() + 5);
            lows.push_back(closes.back() - 5);
        }
    }
    // A pivot high (low) at `level`: the candle moves by 2.5 to 4.5, which clears the
    // neighbours of a market moving 0.5 a candle and keeps its true range at 10.
    void pivotHigh(int i, double level) { shift(i, level - highs[size_t(i)]); }
    void pivotLow(int i, double level) { shift(i, level - lows[size_t(i)]); }
    std::vector<TestedZone> zones() const { return TestedZoneFinder::find(highs, lows, closes); }
    double atr() const { return wilderAtr14(highs, lows, closes, int(closes.size()) - 1); }

private:
    void shift(int i, double by)
    {
        if (!(std::abs(by) > 2.5 && std::abs(by) <= 4.5))
            qFatal("A pivot at candle %d needs a shift of 2.5 to 4.5, not %g", i, by);
        highs[size_t(i)] += by;
        lows[size_t(i)] += by;
    }
};

QString describe(const std::vector<TestedZone> &zones)
{
    QStringList parts;
    for (const TestedZone &z : zones)
        parts << QStringLiteral("[%1, %2] x%3 %4 #%5")
                     .arg(z.low, 0, 'g', 17)
                     .arg(z.high, 0, 'g', 17)
                     .arg(z.touches)
                     .arg(z.isAbove ? "above" : "below")
                     .arg(z.rank);
    return parts.join(QStringLiteral("; "));
}

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

// Two equal pivot lows at 166.5 (candles 49 and 51) below the last close of a falling market.
Ramp supportPair()
{
    Ramp r(60, 200, -0.5);
    r.pivotLow(49, 166.5);
    r.pivotLow(51, 166.5);
    return r;
}

// Puts close[at] `atrs` ATRs below 166.5 (the ATR found by iterating, since the moved close
// changes the true ranges); a moved candle n - 2 takes the last candle along.
Ramp supportPairClosedBelow(double atrs, int at)
{
    Ramp r = supportPair();
    double atr = 10;
    for (int round = 0; round < 40; ++round) {
        r = supportPair();
        const double target = 166.5 - atrs * atr;
        const size_t u = size_t(at);
        r.closes[u] = target;
        r.lows[u] = std::min(r.lows[u], target);
        if (at == 58) {
            r.closes[59] = target;
            r.highs[59] = target + 5;
            r.lows[59] = target - 5;
        }
        atr = r.atr();
    }
    return r;
}

} // namespace

class TestedZoneFinderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void averageTrueRange()
    {
        const std::vector<double> highs{10, 12, 11};
        const std::vector<double> lows{8, 9, 9};
        const std::vector<double> closes{9, 11, 10};
        QCOMPARE(wilderAtr14(highs, lows, closes, 0), 2.0);  // seeded with the first range
        const double a1 = 2 + (3 - 2) / 14.0;                // gap: |12 - 9| = 3
        QCOMPARE(wilderAtr14(highs, lows, closes, 1), a1);
        QCOMPARE(wilderAtr14(highs, lows, closes, 2), a1 + (2 - a1) / 14);
        QVERIFY(std::isnan(wilderAtr14(highs, lows, closes, 3)));
        QCOMPARE(Ramp(50, 200, -0.5).atr(), 10.0);
    }

    void noZones_data()
    {
        QTest::addColumn<int>("candles");
        QTest::addColumn<bool>("found");
        // Equal pivot highs at candles 22 and 24: with 30 candles the search stops at 23.
        QTest::newRow("29 candles") << 29 << false;
        QTest::newRow("30 candles: candle 24 not searched") << 30 << false;
        QTest::newRow("31 candles") << 31 << true;
    }
    void noZones()
    {
        QFETCH(int, candles);
        QFETCH(bool, found);
        Ramp r(candles, 200, -0.5);
        r.pivotHigh(22, 197);
        r.pivotHigh(24, 197);
        QCOMPARE(!r.zones().empty(), found);
    }

    void unusableInput()
    {
        const std::vector<double> flat(40, 5.0);
        QVERIFY(TestedZoneFinder::find(flat, flat, flat).empty());  // ATR 0
        QVERIFY(Ramp(60, 200, -0.5).zones().empty());                // no pivots
        Ramp r(60, 200, -0.5);
        r.pivotHigh(10, 203);
        r.pivotHigh(12, 203);
        std::vector<double> shortLows = r.lows;
        shortLows.pop_back();
        QVERIFY(TestedZoneFinder::find(r.highs, shortLows, r.closes).empty());
    }

    void clusters_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two pivot highs at one price") << "equal" << "[202, 204] x2 above #1";
        QTest::newRow("three levels 0.4 ATR apart") << "three" << "[194.5, 204.5] x3 above #1";
        QTest::newRow("five levels 0.4 ATR apart: the fifth starts a group")
            << "five" << "[186.5, 200.5] x4 above #1";
        QTest::newRow("four zones above: the farthest dropped, ranked by distance")
            << "four" << "[178, 180] x2 above #1; [186, 188] x2 above #2; [194, 196] x2 above #3";
        QTest::newRow("two pivot lows below the last close") << "support" << "[165.5, 167.5] x2 below #1";
    }
    void clusters()
    {
        QFETCH(QString, layout);
        QFETCH(QString, expected);
        Ramp r(layout == "five" || layout == "four" ? 80 : 60, 200, -0.5);
        if (layout == "equal") {
            r.pivotHigh(10, 203);
            r.pivotHigh(12, 203);
        } else if (layout == "three" || layout == "five") {
            // Every eighth candle 3.5 above its own high: levels 4 (0.4 ATR) apart.
            for (int k = 0; k < (layout == "three" ? 3 : 5); ++k)
                r.pivotHigh(10 + 8 * k, r.highs[size_t(10 + 8 * k)] + 3.5);
        } else if (layout == "four") {
            // Four pairs 8 apart; the farthest has three touches and is still the one dropped.
            for (int k = 0; k < 4; ++k) {
                const int i = 10 + 16 * k;
                const double level = r.highs[size_t(i)] + 3;
                for (int j : k == 0 ? std::vector<int>{i, i + 1, i + 2} : std::vector<int>{i, i + 2})
                    r.pivotHigh(j, level);
            }
        } else {
            r = supportPair();
        }
        QCOMPARE(r.atr(), 10.0);
        QCOMPARE(describe(r.zones()), expected);
    }

    // A zone whose middle equals the last close is below it.
    void middleAtTheLastClose()
    {
        Ramp r = supportPair();
        r.closes.back() = 166.5;
        const auto zones = r.zones();
        QCOMPARE(zones.size(), size_t(1));
        QVERIFY(!zones[0].isAbove);
        r.closes.back() = 166.25;
        QVERIFY(r.zones().at(0).isAbove);
    }

    void breaks_data()
    {
        QTest::addColumn<double>("atrs");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a close 0.4 ATR beyond: kept") << 0.4 << 58 << true;
        QTest::newRow("a close 0.6 ATR beyond: broken") << 0.6 << 58 << false;
        QTest::newRow("0.6 ATR beyond in the last candle only: kept") << 0.6 << 59 << true;
    }
    void breaks()
    {
        QFETCH(double, atrs);
        QFETCH(int, at);
        QFETCH(bool, kept);
        const Ramp r = supportPairClosedBelow(atrs, at);
        const double atr = r.atr();
        QVERIFY(std::abs((166.5 - r.closes[size_t(at)]) / atr - atrs) < 1e-9);
        const auto zones = r.zones();
        QCOMPARE(zones.size(), size_t(kept ? 1 : 0));
        if (kept) {
            QVERIFY(near(zones[0].low, 166.5 - 0.1 * atr));
            QVERIFY(near(zones[0].high, 166.5 + 0.1 * atr));
            QCOMPARE(zones[0].touches, 2);
        }
    }

    // Only the last 301 candles are searched, but the ATR reads the whole series.
    void longSeries()
    {
        // With 700 candles the search starts at candle 399.
        Ramp r(700, 400, -0.5);
        const double old = r.highs[397] + 3;
        r.pivotHigh(397, old);
        r.pivotHigh(399, old);
        QVERIFY(r.zones().empty());
        Ramp s(700, 400, -0.5);
        const double recent = s.highs[399] + 3;
        s.pivotHigh(399, recent);
        s.pivotHigh(401, recent);
        QCOMPARE(s.zones().size(), size_t(1));
        s.highs[0] += 100;  // a wider first candle changes the ATR seed
        QVERIFY(s.atr() != 10.0);
    }
};

class SwingLevelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void levels_data()
    {
        QTest::addColumn<std::vector<double>>("highs");
        QTest::addColumn<std::vector<double>>("lows");
        QTest::addColumn<int>("highIndex");  // -1 = none
        QTest::addColumn<int>("lowIndex");
        QTest::newRow("7 candles: nothing") << std::vector<double>{1, 2, 3, 9, 3, 2, 1}
                                            << std::vector<double>{0, 0, 0, 0, 0, 0, 0} << -1 << -1;
        QTest::newRow("8 candles: only candle 3")
            << std::vector<double>{1, 2, 3, 9, 3, 2, 1, 0} << std::vector<double>{5, 4, 3, 0, 3, 4, 5, 6} << 3 << 3;
        QTest::newRow("8 candles, candle 3 exceeded within 3")
            << std::vector<double>{1, 2, 3, 9, 3, 2, 10, 0} << std::vector<double>{5, 4, 3, 0, 3, -1, 5, 6} << -1
            << -1;
        QTest::newRow("plateau: the newest examined candle of it")
            << std::vector<double>{1, 2, 5, 5, 5, 5, 5, 5, 2, 1, 0, 0}
            << std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << 7 << 7;
        // The four newest candles are never swing points, nor inside a window.
        QTest::newRow("the newest candle is in no window")
            << std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 30}
            << std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, -10} << 8 << 8;
        QTest::newRow("the latest swing wins over a higher older one")
            << std::vector<double>{1, 7, 1, 2, 3, 6, 3, 2, 1, 0, -1, -2, -3, -4}
            << std::vector<double>{9, 9, 9, 2, 9, 9, 9, 9, 3, 9, 9, 9, 9, 9} << 5 << 8;
    }
    void levels()
    {
        QFETCH(std::vector<double>, highs);
        QFETCH(std::vector<double>, lows);
        QFETCH(int, highIndex);
        QFETCH(int, lowIndex);
        const SwingLevels s = SwingLevels::find(highs, lows);
        QCOMPARE(s.swingHigh ? s.swingHigh->index : -1, highIndex);
        QCOMPARE(s.swingLow ? s.swingLow->index : -1, lowIndex);
        if (s.swingHigh)
            QCOMPARE(s.swingHigh->price, highs[size_t(highIndex)]);
        if (s.swingLow)
            QCOMPARE(s.swingLow->price, lows[size_t(lowIndex)]);
    }

    void differentLengths()
    {
        const SwingLevels s = SwingLevels::find(std::vector<double>(10, 1.0), std::vector<double>(9, 1.0));
        QVERIFY(!s.swingHigh && !s.swingLow);
    }
};

QV_TEST_CLASS(TestedZoneFinderTest)
QV_TEST_CLASS(SwingLevelsTest)
#include "tested_zones_test.moc"
