// The oscillators of the sub-panels (StochRSI, DMI, MACD, AO), their smoothing rules, and the
// shared range and panel inputs built from them.
#include "support/test_registry.h"

#include "chart/indicators/oscillators.h"
#include "chart/indicators/rsi_divergence.h"
#include "chart/panels/indicator_panel.h"
#include "chart/panels/oscillator_panels.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace indicators;

namespace {

// Checks the oscillator calculations and the panel data built from them. NaN stands for a candle
// without a value, and firstDefined turns a series into the index where its values begin, which is
// how the warm-up rules are tested. The earlier tests feed generated prices to the calculations;
// the later ones pass such series on to the range, legend and panel functions and check what would
// be drawn. Gaps, flat prices and lists that are too short get their own cases, because they
// decide between a number, a substitute and no value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The static pointer keeps the catalogue alive for the whole run, so the returned reference stays
// valid; it is looked up once, on the first call.
const l10n::AppLocalizations &oscEn()
{
    static const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(QStringLiteral("en"));
    return *catalogue;
}

// A sine wave on a slow upward drift, so there are both gains and losses and the averages never
// settle on one value. The same length gives the same closes, and a shorter list is the start of a
// longer one.
std::vector<double> waveCloses(int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(100 + 10 * std::sin(i / 3.0) + 0.5 * i);
    return out;
}

// Returns -1 when no value is present, which includes an empty series; callers must not use that
// result as an index.
int firstDefined(const plot::Series &s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isnan(s[i]))
            return int(i);
    return -1;
}

bool allAbsent(const plot::Series &s) { return firstDefined(s) < 0; }

// The colours differ from one another, so a series or legend entry given the wrong one can be told
// apart.
chart::OscillatorColors oscColors()
{
    chart::OscillatorColors c;
    c.rising = Qt::green;
    c.falling = Qt::red;
    c.macdLine = QColor(0xFF, 0xA7, 0x26);
    c.macdSignal = QColor(0x42, 0xA5, 0xF5);
    c.text = Qt::white;
    c.mutedText = Qt::gray;
    return c;
}

} // namespace

class OscillatorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void smoothingRules()
    {
        const std::vector<double> values{1, 2, kNaN, 4, 5, 6};
        // This average treats the gap as breaking a window: with two values per window the NaN at
        // index 2 blanks indexes 2 and 3, and the next result is (4 + 5) / 2.
        const plot::Series sma = smaOfDefined(values, 2);
        QVERIFY(std::isnan(sma[0]));
        QCOMPARE(sma[1], 1.5);
        QVERIFY(std::isnan(sma[2]) && std::isnan(sma[3]));  // a window holding the gap
        QCOMPARE(sma[4], 4.5);
        // Sparse Wilder: the gap is skipped, the third present value seeds the mean.
        const plot::Series w = wilderSmoothSparse(values, 3);
        QVERIFY(std::isnan(w[0]) && std::isnan(w[1]) && std::isnan(w[2]));
        QCOMPARE(w[3], (1 + 2 + 4) / 3.0);
        // After the seed the previous mean weighs 2 and the new value 1: (2.3333 x 2 + 5) / 3 =
        // 3.2222.
        QCOMPARE(w[4], (w[3] * 2 + 5) / 3.0);
        QCOMPARE(w[5], (w[4] * 2 + 6) / 3.0);
    }

    void stochRsiWarmUpsAndFlatWindow()
    {
        const StochRsiSeries wave = computeStochRsi(waveCloses(80));
        // The 14-period RSI begins at index 14. K needs 16 RSI values, 14 for the window and two
        // more for its smoothing, which makes 14 + 15 = 29; D needs another two.
        QCOMPARE(firstDefined(wave.k), 29);
        QCOMPARE(firstDefined(wave.d), 31);
        for (double v : wave.k)
            QVERIFY(std::isnan(v) || (v >= 0 && v <= 100));

        // Closes that only rise hold the RSI at 100: every window is flat and reads exactly 50.
        std::vector<double> rising;
        for (int i = 0; i < 40; ++i)
            rising.push_back(100 + i);
        const StochRsiSeries flat = computeStochRsi(rising);
        // The highest and lowest RSI of the window are equal, so the position between them would
        // be 0 / 0; the middle of the scale stands in for it.
        QCOMPARE(flat.k[29], 50.0);
        QCOMPARE(flat.d[39], 50.0);

        // The last index is 28, one candle before K could begin.
        const StochRsiSeries few = computeStochRsi(waveCloses(29));
        QVERIFY(allAbsent(few.k) && allAbsent(few.d));

        // A non-finite close restarts the RSI; 14, 16 and 18 defined RSI values must follow.
        std::vector<double> broken = waveCloses(120);
        broken[50] = kNaN;
        const std::vector<double> rsi = indicators::wilderRsiSeries(broken, 14);
        int restart = -1;
        // Finds where the RSI resumes by looking at the RSI itself, so the K and D checks count
        // from the real restart and not from an assumed index.
        for (int i = 51; i < int(rsi.size()); ++i)
            if (!std::isnan(rsi[size_t(i)])) {
                restart = i;
                break;
            }
        // Also fails if no restart was found, since restart would still be -1; the index
        // arithmetic below relies on that.
        QVERIFY(restart > 51);
        const StochRsiSeries after = computeStochRsi(broken);
        for (int i = 50; i < restart + 15; ++i)
            QVERIFY2(std::isnan(after.k[size_t(i)]), qPrintable(QString::number(i)));
        // The restart is the first RSI value, so restart + 15 is the 16th and restart + 17 the
        // 18th.
        QVERIFY(!std::isnan(after.k[size_t(restart + 15)]));
        QVERIFY(std::isnan(after.d[size_t(restart + 16)]));
        QVERIFY(!std::isnan(after.d[size_t(restart + 17)]));
    }

    void dmiStartsAndFlatMarkets()
    {
        const int n = 60;
        std::vector<double> high, low, close;
        for (int i = 0; i < n; ++i) {
            const double c = 100 + 10 * std::sin(i / 4.0);
            close.push_back(c);
            // The high lies 1 to 3 above the close and the low 1 or 2 below it, so the ranges vary
            // but the three prices stay in order.
            high.push_back(c + 1 + (i % 3));
            low.push_back(c - 1 - (i % 2));
        }
        const DmiSeries moving = computeDmi(high, low, close);
        QCOMPARE(firstDefined(moving.plusDi), 14);
        QCOMPARE(firstDefined(moving.minusDi), 14);
        // The first DX is at index 14, and ADX averages 14 of them: 14 + 13 = 27.
        QCOMPARE(firstDefined(moving.adx), 27);

        // Flat from the start: no true range, no values at all.
        const std::vector<double> still(n, 100.0);
        const DmiSeries none = computeDmi(still, still, still);
        QVERIFY(allAbsent(none.plusDi) && allAbsent(none.minusDi) && allAbsent(none.adx));

        // Flat later: the smoothed sums decay together, so +DI and -DI hold their last values.
        std::vector<double> h2 = high, l2 = low, c2 = close;
        for (int i = 40; i < n; ++i) {
            // The assignments run from right to left, so the three lists all take the close of
            // candle 39 from candle 40 on.
            h2[size_t(i)] = l2[size_t(i)] = c2[size_t(i)] = c2[39];
        }
        const DmiSeries later = computeDmi(h2, l2, c2);
        for (int i = 41; i < n; ++i) {
            QVERIFY(!std::isnan(later.plusDi[size_t(i)]));
            // Each DI is a ratio of two sums that shrink by the same factor, so only rounding can
            // move it, hence the tolerance.
            QVERIFY(std::abs(later.plusDi[size_t(i)] - later.plusDi[41]) < 1e-9);
            QVERIFY(!std::isnan(later.adx[size_t(i)]));
        }

        // A range without direction: both DI are 0 and DX takes a divisor of 1.
        const std::vector<double> h3(n, 101.0), l3(n, 99.0), c3(n, 100.0);
        const DmiSeries sideways = computeDmi(h3, l3, c3);
        // Zero here is a real reading, unlike the missing values of the motionless market above:
        // there is a true range to divide by, only no directional movement.
        QCOMPARE(sideways.plusDi[14], 0.0);
        QCOMPARE(sideways.adx[27], 0.0);
    }

    void macdStartsAndHistogram_data()
    {
        QTest::addColumn<int>("closes");
        QTest::addColumn<int>("firstDif");
        QTest::addColumn<int>("firstDea");
        // The -1 entries are what firstDefined returns for a series without values. DIF needs 22
        // closes, and DEA needs 8 DIF values, so it begins at 21 + 7 = 28.
        QTest::newRow("21 closes: nothing") << 21 << -1 << -1;
        QTest::newRow("22 closes: DIF only") << 22 << 21 << -1;
        QTest::newRow("28 closes: DIF only") << 28 << 21 << -1;
        QTest::newRow("29 closes: DEA at 28") << 29 << 21 << 28;
    }
    void macdStartsAndHistogram()
    {
        QFETCH(int, closes);
        QFETCH(int, firstDif);
        QFETCH(int, firstDea);
        const MacdSeries m = computeMacd(waveCloses(closes));
        QCOMPARE(int(m.dif.size()), closes);
        QCOMPARE(firstDefined(m.dif), firstDif);
        QCOMPARE(firstDefined(m.dea), firstDea);
        // The histogram begins with DEA and not with DIF, because it needs both.
        QCOMPARE(firstDefined(m.histogram), firstDea);
        // The guard keeps -1 from being cast to a huge index. The histogram is the plain
        // difference, not doubled.
        if (firstDea >= 0)
            QCOMPARE(m.histogram[size_t(firstDea)], m.dif[size_t(firstDea)] - m.dea[size_t(firstDea)]);
    }

    void aoStartsAtCandle33()
    {
        std::vector<double> high, low;
        for (int i = 0; i < 40; ++i) {
            // The median of candle i is 105 + i. At candle 33 the last five average 136 and the
            // last 34 average 121.5, which gives the 14.5 expected below.
            high.push_back(110 + i);
            low.push_back(100 + i);
        }
        const plot::Series ao = computeAo(high, low);
        QCOMPARE(firstDefined(ao), 33);
        // The last five medians average 14.5 above the last 34.
        QCOMPARE(ao[33], 14.5);
    }

    void visibleRanges_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("includeZero");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        // A flat series would give a range of no height, so it is widened: by 1 around 5, and by
        // 3, or 1 % of the value, around 300. With zero included the span is 0 to 10 and gets 8 %
        // of it, 0.8, on both sides.
        QTest::newRow("all 5") << 5.0 << false << 4.0 << 6.0;
        QTest::newRow("all 300") << 300.0 << false << 297.0 << 303.0;
        QTest::newRow("all 10 with zero") << 10.0 << true << -0.8 << 10.8;
        QTest::newRow("nothing finite") << kNaN << false << 0.0 << 100.0;
    }
    void visibleRanges()
    {
        QFETCH(double, value);
        QFETCH(bool, includeZero);
        QFETCH(double, bottom);
        QFETCH(double, top);
        plot::Series s(20, value);
        s[0] = 1e9;  // outside the visible candles
        chart::VisibleRangeOptions options;
        options.includeZero = includeZero;
        // Only indexes 5 to 19 are in view. In the NaN row the outlier at index 0 is the one
        // finite value, so the fallback of 0 to 100 proves that it was not read.
        const auto [lo, hi] = chart::visibleSeriesRange({&s}, plot::IndexRange{5, 19}, options);
        QVERIFY2(std::abs(lo - bottom) < 1e-9 && std::abs(hi - top) < 1e-9, qPrintable(QStringLiteral("%1 %2").arg(lo).arg(hi)));
    }

    void macdPanelInputs()
    {
        // No candles in view: the range still holds 0, widened to ±1 and a 10 % margin.
        const MacdSeries empty;
        // An end index of -1 makes the view empty. The span from -1 to 1 is 2, and 10 % of it is
        // 0.2, giving -1.2 to 1.2.
        const auto [lo, hi] = chart::macdValueRange(empty, plot::IndexRange{0, -1});
        QVERIFY(std::abs(lo + 1.2) < 1e-12 && std::abs(hi - 1.2) < 1e-12);

        // 25 closes: DIF only; the legend writes 0 for DEA and MACD, the latter in the text colour.
        const chart::OscillatorColors colors = oscColors();
        const MacdSeries short25 = computeMacd(waveCloses(25));
        const chart::ReadoutRow legend = chart::macdLegend(short25, 24, colors);
        QCOMPARE(legend.size(), size_t(4));
        QCOMPARE(legend[2].text, QStringLiteral("DEA: 0"));
        QCOMPARE(legend[3], (chart::ReadoutSpan{QStringLiteral("MACD: 0"), colors.text}));
        // With -1 as the candle index there is no candle to read, so the legend is empty and shows
        // no zeros.
        QVERIFY(chart::macdLegend(short25, -1, colors).empty());

        const chart::IndicatorPanelSpec spec = chart::macdPanelSpec(short25, 25, plot::IndexRange{0, 24}, 24, colors);
        QCOMPARE(spec.options.barSeriesCount, 2);
        QVERIFY(!spec.options.isolatedDots);
        QVERIFY(!spec.options.crosshairFromPointer);
        // The scale reaches both sides of zero although only DIF has values in this view.
        QVERIFY(spec.minValue < 0 && spec.maxValue > 0);
        QVERIFY(allAbsent(spec.seriesValues[3]));  // DEA
    }

    void aoAndDmiAndStochRsiPanelInputs()
    {
        const chart::OscillatorColors colors = oscColors();
        // AO 0 is a rising bar; fewer than 34 candles read "No data".
        const plot::Series ao{kNaN, 0.0, -2.0, 3.0};
        // The candle index 1 picks the value for the title, 0.0. The bars are split over two
        // series, and a candle in one of them is NaN in the other.
        const chart::IndicatorPanelSpec aoSpec = chart::aoPanelSpec(ao, 4, plot::IndexRange{0, 3}, 1, colors, oscEn());
        QCOMPARE(aoSpec.seriesValues[0][1], 0.0);
        QVERIFY(std::isnan(aoSpec.seriesValues[1][1]));
        QCOMPARE(aoSpec.seriesValues[1][2], -2.0);
        QCOMPARE(aoSpec.seriesColors[0], colors.rising);
        QCOMPARE(aoSpec.title, QStringLiteral("AO: 0"));
        QCOMPARE(chart::aoPanelSpec(ao, 4, plot::IndexRange{0, 3}, 0, colors, oscEn()).title, QStringLiteral("AO: No data"));
        // The guide at zero must read as a plain 0 when it goes through the panel's own label
        // formatter.
        QCOMPARE(chart::referenceLineLabel(0, aoSpec.options.referenceLabelFormatter), QStringLiteral("0"));

        // DMI of fewer than 15 candles: no values, the fallback range with its bottom at 0.
        std::vector<double> h(10, 101.0), l(10, 99.0), c(10, 100.0);
        const chart::IndicatorPanelSpec dmi = chart::dmiPanelSpec(computeDmi(h, l, c), 10, plot::IndexRange{0, 9}, colors);
        // Ten candles end before index 14, where the first DI would be, so the range cannot come
        // from the data.
        QCOMPARE(dmi.minValue, 0.0);
        QCOMPARE(dmi.maxValue, 100.0);
        QCOMPARE(dmi.title, QStringLiteral("DMI(14,14)"));

        // StochRSI: fixed 0..100, guides at 20 and 80 with their labels above the lines.
        const chart::IndicatorPanelSpec st = chart::stochRsiPanelSpec(computeStochRsi(waveCloses(10)), 10, colors);
        QCOMPARE(st.minValue, 0.0);
        QCOMPARE(st.maxValue, 100.0);
        QCOMPARE(st.options.referenceLines, (std::vector<double>{20, 80}));
        for (double y : st.options.referenceLines)
            QVERIFY(!chart::referenceLabelBelow(y, st.minValue, st.maxValue));
        // A candle without a K value reads as a dash, not as 0 or as nan.
        QCOMPARE(chart::indicatorReadingValue(st.seriesValues[0], 9, {}), QStringLiteral("\u2014"));
    }

    void needsCandlesText()
    {
        // The limit is inclusive: 21 of 22 candles gives the hint, while exactly 22 gives no text
        // at all.
        QCOMPARE(chart::needsCandlesText(21, 22, oscEn()), std::optional<QString>(QStringLiteral("Needs 22 candles")));
        QCOMPARE(chart::needsCandlesText(22, 22, oscEn()), std::nullopt);
    }
};

QV_TEST_CLASS(OscillatorsTest)
#include "oscillators_test.moc"
