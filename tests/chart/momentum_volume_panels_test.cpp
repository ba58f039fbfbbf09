// The inputs the RSI, KDJ, OBV, BRAR, WVF and volume panels hand to the generic indicator panel:
// state texts, titles, value axes and the volume legend.
#include "support/test_registry.h"

#include "chart/panels/momentum_panels.h"
#include "chart/panels/volume_panels.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace chart;

namespace {

// Hands small hand-made series to the functions that build a panel's spec and checks the struct
// they return; no widget is made. Values an indicator cannot have yet are filled with the absent
// marker, so each test decides which candle is the first with a reading. The texts come from a
// catalogue per language and the colours from one fixed set, which lets a test tell by colour
// which role was picked.
constexpr double kMissingValue = plot::kAbsent;

// Looks a catalogue up once per language and keeps it in a static map. The returned reference
// stays valid for later calls because the map holds the pointer and std::map does not move its
// entries when it grows.
const l10n::AppLocalizations &texts(const char *locale)
{
    static std::map<QString, l10n::CataloguePtr> catalogues;
    l10n::CataloguePtr &c = catalogues[QString::fromLatin1(locale)];
    if (!c)
        c = l10n::lookupAppLocalizations(QString::fromLatin1(locale));
    return *c;
}

// The colours all differ, so a comparison fails when a function takes the wrong field.
OscillatorColors colors()
{
    OscillatorColors c;
    c.rising = Qt::green;
    c.falling = Qt::red;
    c.macdLine = QColor(0xFF, 0xA7, 0x26);
    c.macdSignal = QColor(0x42, 0xA5, 0xF5);
    c.text = Qt::white;
    c.mutedText = Qt::gray;
    return c;
}

} // namespace

class MomentumVolumePanelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rsiState_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("rsi12");
        QTest::addColumn<QString>("suffix");
        // Both limits belong to their state: 70.0 is already overbought and 30.0 already oversold,
        // while 69.99 is neutral.
        QTest::newRow("exactly 70") << "en" << 70.0 << " · RSI Overbought";
        QTest::newRow("just under 70") << "en" << 69.99 << " · RSI Neutral";
        QTest::newRow("exactly 30") << "en" << 30.0 << " · RSI Oversold";
        // Twelve price changes take 13 closes, hence the number in the text.
        QTest::newRow("absent") << "en" << kMissingValue << " · Needs 13 consecutive closes";
        // The Malay text for this state equals the English one; the overbought row below is the
        // one that shows the language is used.
        QTest::newRow("Malay neutral") << "ms" << 50.0 << " · RSI Neutral";
        QTest::newRow("Malay overbought") << "ms" << 80.0 << " · RSI Terlebih Beli";
        QTest::newRow("Traditional Chinese oversold") << "zh_Hant" << 10.0 << " · RSI 超賣";
    }
    void rsiState()
    {
        QFETCH(QString, locale);
        QFETCH(double, rsi12);
        QFETCH(QString, suffix);
        // The tested value sits in the middle series at candle 1. The first series has 2 there,
        // which would read as oversold, so a suffix taken from the wrong line fails wherever
        // another state is expected.
        indicators::RsiSeries series{plot::Series{1, 2}, plot::Series{kMissingValue, rsi12}, plot::Series{kMissingValue, kMissingValue}};
        const IndicatorPanelSpec spec =
            rsiPanelSpec(series, 2, 1, colors(), Qt::magenta, texts(locale.toLatin1().constData()));
        QCOMPARE(spec.options.readingSuffix, suffix);
        QCOMPARE(spec.title, QStringLiteral("RSI(6,12,24)"));
        QCOMPARE(spec.minValue, 0.0);
        QCOMPARE(spec.maxValue, 100.0);
        QCOMPARE(spec.options.referenceLines, (std::vector<double>{30, 70}));
        QCOMPARE(spec.options.valueInterval, std::optional<double>(50));
    }

    void kdjAxisAndTitle()
    {
        // Nine candles with the first eight absent: the last is the first that can have a value
        // for a period of 9.
        indicators::KdjSeries inside{plot::Series(9, kMissingValue), plot::Series(9, kMissingValue), plot::Series(9, kMissingValue)};
        inside.k[8] = 40;
        inside.d[8] = 45;
        inside.j[8] = 30;
        IndicatorPanelSpec spec = kdjPanelSpec(inside, 9, {0, 8}, colors(), Qt::magenta, texts("en"));
        // Values from 30 to 45 still give the full span 0 to 100; 8 % of it is added at each end,
        // so the axis runs from -8 to 108.
        QCOMPARE(spec.minValue, -8.0);
        QCOMPARE(spec.maxValue, 108.0);
        QCOMPARE(spec.title, QStringLiteral("KDJ(9,3,3)"));
        inside.j[8] = 125;  // span -0 .. 125: 10 on both sides
        spec = kdjPanelSpec(inside, 9, {0, 8}, colors(), Qt::magenta, texts("en"));
        QCOMPARE(spec.minValue, -10.0);
        QCOMPARE(spec.maxValue, 135.0);

        // Eight candles are one short of the period, so the title carries the requirement in place
        // of the bare name.
        const indicators::KdjSeries none{plot::Series(8, kMissingValue), plot::Series(8, kMissingValue), plot::Series(8, kMissingValue)};
        spec = kdjPanelSpec(none, 8, {0, 7}, colors(), Qt::magenta, texts("en"));
        QCOMPARE(spec.title, QStringLiteral("KDJ(9,3,3): Needs 9 candles"));
    }

    void wvfTitle_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("readout");
        QTest::addColumn<QString>("title");
        QTest::newRow("fewer than 22 candles") << 21 << 20 << "WVF(22): Needs 22 candles";
        // With a period of 22 the first value is at index 21, so a readout at 10 finds nothing
        // although the list is long enough.
        QTest::newRow("readout before candle 21") << 30 << 10 << "WVF(22): No data";
        QTest::newRow("normal value") << 30 << 25 << "WVF(22): 3.00 · Normal";
        QTest::newRow("high fear") << 30 << 29 << "WVF(22): 9.00 · High fear";
        // An index past the end of 30 candles must give the same text as an absent value, not read
        // outside the series.
        QTest::newRow("readout beyond the list") << 30 << 40 << "WVF(22): No data";
    }
    void wvfTitle()
    {
        QFETCH(int, count);
        QFETCH(int, readout);
        QFETCH(QString, title);
        indicators::WvfSeries s{plot::Series(size_t(count), kMissingValue), std::vector<bool>(size_t(count), false)};
        for (int i = 21; i < count; ++i)
            s.values[size_t(i)] = 3;
        // The row with 21 candles has no index 29, so the high-fear value is written for the
        // longer lists alone.
        if (count > 29) {
            s.values[29] = 9;
            s.highFear[29] = true;
        }
        const IndicatorPanelSpec spec = wvfPanelSpec(s, count, {0, count - 1}, readout, colors(), Qt::gray, texts("en"));
        QCOMPARE(spec.title, title);
        // Normal and high-fear candles are two bar series so that each can have its own colour. A
        // candle has its value in one and is absent in the other: candle 29 is in series 1, candle
        // 25 in series 0.
        QCOMPARE(spec.options.barSeriesCount, 2);
        QVERIFY(spec.minValue < 0);  // 0 is inside, with a margin below
        if (count > 29) {
            QCOMPARE(spec.seriesValues[1][29], 9.0);
            QVERIFY(std::isnan(spec.seriesValues[0][29]));
            QCOMPARE(spec.seriesValues[0][25], 3.0);
        }
    }

    void brarAndObvInputs()
    {
        indicators::BrarSeries brar{plot::Series(27, kMissingValue), plot::Series(27, kMissingValue)};
        brar.ar[26] = 150;
        brar.br[26] = 120;
        const IndicatorPanelSpec b = brarPanelSpec(brar, 27, {0, 26}, colors());
        // The values are 120 and 150, but the axis also takes in the reference 100. The span is 50
        // and 8 % of it is 4, which gives 96 to 154.
        QCOMPARE(b.minValue, 100 - 0.08 * 50);
        QCOMPARE(b.maxValue, 150 + 0.08 * 50);
        QVERIFY(b.options.showGrid);
        QCOMPARE(b.options.referenceLabelFormatter(100), std::optional<QString>(QStringLiteral("100")));
        QCOMPARE(b.seriesValues[0][26], 120.0);  // BR first

        const IndicatorPanelSpec o = obvPanelSpec(plot::Series{0, 1234.5}, plot::Series{kMissingValue, kMissingValue}, 2, {0, 1},
                                                  ChartScreen{}, colors());
        QCOMPARE(indicatorReadingValue(o.seriesValues[0], 1, o.options.readingFormatter), QStringLiteral("1235"));  // amounts, not two decimals
        // An absent value reads as a dash and does not reach the reader as a formatted number.
        QCOMPARE(indicatorReadingValue(o.seriesValues[1], 1, o.options.readingFormatter), QStringLiteral("—"));
    }

    // The top is 1.1 times the largest bar or average: an average of 20 over bars up to 7 gives
    // 22, and a bar of 40 gives 44. With no volume at all it is 1, so the axis keeps a height
    // above zero.
    void volumeAxis_data()
    {
        QTest::addColumn<std::vector<double>>("volume");
        QTest::addColumn<std::vector<double>>("ma5");
        QTest::addColumn<double>("top");
        QTest::newRow("nothing") << std::vector<double>{} << std::vector<double>{} << 1.0;
        QTest::newRow("all zero") << std::vector<double>{0, 0, 0} << std::vector<double>{kMissingValue, kMissingValue, kMissingValue} << 1.0;
        QTest::newRow("average above every bar")
            << std::vector<double>{5, 6, 7} << std::vector<double>{kMissingValue, kMissingValue, 20} << 22.0;
        QTest::newRow("largest bar") << std::vector<double>{5, 40, 7} << std::vector<double>{kMissingValue, kMissingValue, 20} << 44.0;
    }
    void volumeAxis()
    {
        QFETCH(std::vector<double>, volume);
        QFETCH(std::vector<double>, ma5);
        QFETCH(double, top);
        const std::vector<double> open(volume.size(), 1), close(volume.size(), 1);
        const plot::Series ma10(volume.size(), kMissingValue);
        const VolumeInputs inputs{volume, open, close, &ma5, &ma10};
        const int n = int(volume.size());
        // In the empty row n is 0, so the builder gets the range 0 to -1 and the readout index -1
        // and must still return a usable axis.
        const IndicatorPanelSpec spec = volumePanelSpec(inputs, n, {0, n - 1}, n - 1, ChartScreen{}, colors());
        QCOMPARE(spec.minValue, 0.0);
        // The factor 1.1 has no exact binary form, so the top is compared within a small
        // tolerance.
        QVERIFY(std::abs(spec.maxValue - top) < 1e-9);
        QVERIFY(!spec.options.crosshairFromPointer);
        QCOMPARE(spec.options.pointerTagFormatter(1.5e6), QStringLiteral("1.50M"));
    }

    void volumeLegendAndColours()
    {
        // Fewer than 5 candles: both averages read "-".
        const std::vector<double> volume{12.5, 3, 4}, open{1, 2, 3}, close{1, 1, 4};
        const plot::Series none(3, kMissingValue);
        const VolumeInputs inputs{volume, open, close, &none, &none};
        const ReadoutRow legend = volumeLegend(inputs, 0, colors());
        // Each span is followed by two blanks, the last one included.
        QCOMPARE(readoutRowText(legend), QStringLiteral("VOLUME  Vol: 12.50  MA(5): -  MA(10): -  "));
        QCOMPARE(legend[0].color, colors().mutedText);
        QCOMPARE(legend[2].color, colors().macdLine);
        // Without candles there is no index to read, and the legend is empty instead of showing
        // dashes.
        QVERIFY(volumeLegend(VolumeInputs{}, -1, colors()).empty());
        QCOMPARE(volumeBarColor(inputs, 0, colors()), colors().rising);  // close = open
        // Candle 1 opens at 2 and closes at 1, so it falls; a close equal to the open, as in
        // candle 0, counts as rising.
        QCOMPARE(volumeBarColor(inputs, 1, colors()), colors().falling);
        const IndicatorPanelSpec spec = volumePanelSpec(inputs, 3, {0, 2}, 2, ChartScreen{}, colors());
        // Rising bars are in series 0 and falling ones in series 1, with the other series absent
        // at that candle.
        QCOMPARE(spec.seriesValues[0][0], 12.5);
        QVERIFY(std::isnan(spec.seriesValues[0][1]));
        QCOMPARE(spec.seriesValues[1][1], 3.0);
        QCOMPARE(spec.options.barSeriesCount, 2);
    }
};

QV_TEST_CLASS(MomentumVolumePanelsTest)
#include "momentum_volume_panels_test.moc"
