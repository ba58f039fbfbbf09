// The overlay lines over the candles: which lines and fills the enabled overlays give and in
// which order, Supertrend runs split at flips and gaps, dot radii, widths and dashes, the TD
// count labels, the overlay producer table, and the page with every overlay in both themes.
#include "chart_page_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/overlay_producers.h"
#include "chart/panels/indicator_panel.h"
#include "chart/price_panel/overlay_line_layer.h"
#include "chart/price_panel/price_overlay_painters.h"
#include "chart/price_panel/price_panel.h"
#include "chart/price_panel/swing_chip_layer.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "ui/theme.h"

#include <QTest>

#include <cmath>

using namespace chart;
using namespace charttest;

namespace {

// These two stand in for the theme's trend colours and go into each build, so a line that follows
// the trend can be told from one with a fixed colour of its own.
const QColor kOverlayUp(0x4C, 0xAF, 0x50), kOverlayDown(0xEF, 0x53, 0x50);

// Each value is the base plus its index, so overlaySeries(80, 100) runs from 100 to 179 and has no
// absent entry. A test that needs gaps writes them in afterwards. The count must not be negative,
// since it is cast to size_t for the allocation.
plot::Series overlaySeries(int n, double base)
{
    plot::Series s(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = base + i;
    return s;
}

// Fixture results for `n` candles: every overlay has values everywhere.
struct OverlayFixture {
    // The series below spell out 80 themselves, while the constructor sizes SAR and Supertrend
    // from n. Changing the candle count means changing both, or the overlays would differ in
    // length.
    int n = 80;
    indicators::SeriesList ma{overlaySeries(80, 100), overlaySeries(80, 101), overlaySeries(80, 102)};
    indicators::SeriesList ema{overlaySeries(80, 103), overlaySeries(80, 104), overlaySeries(80, 105)};
    plot::Series bbi = overlaySeries(80, 106);
    indicators::BollingerSeries boll{overlaySeries(80, 110), overlaySeries(80, 105), overlaySeries(80, 100)};
    indicators::DonchianChannelSeries dc{overlaySeries(80, 111), overlaySeries(80, 106), overlaySeries(80, 101)};
    indicators::KeltnerChannelSeries kc{overlaySeries(80, 112), overlaySeries(80, 107), overlaySeries(80, 102)};
    indicators::IchimokuSeries ichimoku{overlaySeries(80, 100), overlaySeries(80, 101), overlaySeries(80, 102),
                                        overlaySeries(80, 103), overlaySeries(80, 104)};
    indicators::ParabolicSarSeries sar;
    indicators::SupertrendSeries supertrend;

    OverlayFixture()
    {
        // Even candles are up and odd ones down, so two neighbouring dots are enough to check both
        // SAR colours.
        sar.values = overlaySeries(n, 90);
        for (int i = 0; i < n; ++i)
            sar.isUp.push_back(i % 2 == 0);
        // By default Supertrend is one unbroken rising run without a flip. The split test
        // overwrites these three vectors with its own runs.
        supertrend.line = overlaySeries(n, 95);
        supertrend.isUp.assign(size_t(n), true);
        supertrend.flipped.assign(size_t(n), false);
    }

    // Sets a pointer for each known id in the list and leaves the other fields as they are by
    // default. The order of the ids has no effect here, and ids without a branch, such as "td" or
    // "swing", are ignored. The results point into this fixture, so it has to outlive them.
    indicators::PriceOverlayResults with(const QStringList &ids) const
    {
        indicators::PriceOverlayResults r;
        if (ids.contains(QStringLiteral("ma"))) r.ma = &ma;
        if (ids.contains(QStringLiteral("ema"))) r.ema = &ema;
        if (ids.contains(QStringLiteral("bbi"))) r.bbi = &bbi;
        if (ids.contains(QStringLiteral("boll"))) r.boll = &boll;
        if (ids.contains(QStringLiteral("dc"))) r.dc = &dc;
        if (ids.contains(QStringLiteral("kc"))) r.kc = &kc;
        if (ids.contains(QStringLiteral("ichimoku"))) r.ichimoku = &ichimoku;
        if (ids.contains(QStringLiteral("sar"))) r.sar = &sar;
        if (ids.contains(QStringLiteral("supertrend"))) r.supertrend = &supertrend;
        return r;
    }
};

QStringList lineIds(const OverlayLineChart &chart)
{
    QStringList ids;
    for (const OverlayLine &line : chart.lines)
        ids << line.id;
    return ids;
}

// Packs each fill into a point, x for the first line's index and y for the second's, so that whole
// lists can be compared at once. The numbers index chart.lines, not the plot layers: {0, 2} for
// Bollinger alone joins the upper and the lower line.
QList<QPoint> fillIndices(const OverlayLineChart &chart)
{
    QList<QPoint> out;
    for (const OverlayFill &f : chart.fills)
        out << QPoint(f.from, f.to);
    return out;
}

// Gives -1 when the series is empty or absent throughout, so a missing run cannot be mistaken for
// one that starts at candle 0.
int firstPresentIndex(const plot::Series &s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (!plot::isAbsent(s[i]))
            return int(i);
    return -1;
}

// The condition tests i before lowering it, so the unsigned index never wraps inside the body: a
// size of 3 visits 2, 1, 0, and an empty series goes straight to -1.
int lastPresentIndex(const plot::Series &s)
{
    for (size_t i = s.size(); i-- > 0;)
        if (!plot::isAbsent(s[i]))
            return int(i);
    return -1;
}

// Nine of these have a branch in OverlayFixture::with. The other four, td, sr, swing and rsidiv,
// matter only to the page test, which turns on the full list.
QStringList allOverlayIds()
{
    return {QStringLiteral("ma"),  QStringLiteral("ema"), QStringLiteral("bbi"),        QStringLiteral("boll"),
            QStringLiteral("sar"), QStringLiteral("supertrend"), QStringLiteral("dc"), QStringLiteral("kc"),
            QStringLiteral("ichimoku"), QStringLiteral("td"), QStringLiteral("sr"), QStringLiteral("swing"),
            QStringLiteral("rsidiv")};
}

} // namespace

// Most tests here feed fixture series straight into the builders and need no page. One reads
// overlays through the producer table and the cache, and the last draws a real page from served
// candles. A slot ending in _data fills the rows for the slot of the same name, which Qt Test then
// runs once per row.
class OverlayLayersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesAndFillsInOrder_data()
    {
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QPoint>>("fills");
        QTest::newRow("Bollinger alone") << QStringList{QStringLiteral("boll")}
                                         << QStringList{QStringLiteral("boll:upper"), QStringLiteral("boll:middle"),
                                                        QStringLiteral("boll:lower")}
                                         << QList<QPoint>{{0, 2}};
        // The three MA lines come first and push Bollinger's upper and lower lines to 3 and 5, so
        // the fill's indices must move with them.
        QTest::newRow("MA and Bollinger")
            << QStringList{QStringLiteral("ma"), QStringLiteral("boll")}
            << QStringList{QStringLiteral("ma:0"), QStringLiteral("ma:1"), QStringLiteral("ma:2"), QStringLiteral("boll:upper"),
                           QStringLiteral("boll:middle"), QStringLiteral("boll:lower")}
            << QList<QPoint>{{3, 5}};
        QTest::newRow("the Part's order")
            << QStringList{QStringLiteral("kc"), QStringLiteral("sar"), QStringLiteral("ichimoku"), QStringLiteral("dc"),
                           QStringLiteral("bbi"), QStringLiteral("ema")}
            << QStringList{QStringLiteral("ema:0"), QStringLiteral("ema:1"), QStringLiteral("ema:2"), QStringLiteral("bbi"),
                           QStringLiteral("dc:upper"), QStringLiteral("dc:middle"), QStringLiteral("dc:lower"),
                           QStringLiteral("kc:upper"), QStringLiteral("kc:middle"), QStringLiteral("kc:lower"),
                           QStringLiteral("ichimoku:spanA"), QStringLiteral("ichimoku:spanB"),
                           QStringLiteral("ichimoku:conversion"), QStringLiteral("ichimoku:base"),
                           QStringLiteral("ichimoku:lagging"), QStringLiteral("sar")}
            << QList<QPoint>{{10, 11}};
        // The flips line is expected even though the fixture has no flip at all, so one unbroken
        // run still gives two lines.
        QTest::newRow("Supertrend alone") << QStringList{QStringLiteral("supertrend")}
                                          << QStringList{QStringLiteral("supertrend:run"), QStringLiteral("supertrend:flips")}
                                          << QList<QPoint>{};
    }
    void linesAndFillsInOrder()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<QPoint>, fills);
        QFETCH(QStringList, enabled);
        // Must stay alive until the chart is built, because with() hands out pointers into it.
        const OverlayFixture fx;
        const OverlayLineChart chart = buildOverlayLineChart(fx.with(enabled), 1.2, fx.n, {kOverlayUp, kOverlayDown});
        QCOMPARE(lineIds(chart), lines);
        QCOMPARE(fillIndices(chart), fills);
        // The plot gets the fills first (under the lines), then the lines in the same order.
        const std::vector<plot::LayerPtr> layers = overlayLineLayers(chart);
        // Bollinger alone has one fill and three lines, so four layers, with the upper line at
        // layer 1. Line i is therefore found at fills.size() + i.
        QCOMPARE(layers.size(), chart.fills.size() + chart.lines.size());
        for (size_t i = 0; i < chart.lines.size(); ++i)
            QVERIFY(layers[chart.fills.size() + i]->name().endsWith(chart.lines[i].id));
    }

    void colorsWidthsAndDashes()
    {
        const OverlayFixture fx;
        const double scale = 1.2;
        const OverlayLineChart chart = buildOverlayLineChart(fx.with(allOverlayIds()), scale, fx.n, {kOverlayUp, kOverlayDown});
        // Looks a line up by its id so the checks do not depend on positions. The return type is
        // written out because a plain lambda would return a copy. qFatal ends the program, so an
        // unknown id needs no return value after it.
        auto line = [&](const char *id) -> const OverlayLine & {
            for (const OverlayLine &l : chart.lines)
                if (l.id == QLatin1String(id))
                    return l;
            qFatal("no line %s", id);
        };
        QCOMPARE(line("ma:0").color, QColor(0xFF, 0xA7, 0x26));
        QCOMPARE(line("ma:1").color, QColor(0x42, 0xA5, 0xF5));
        // The first EMA follows the up colour passed in, while the second has a fixed colour. The
        // Ichimoku base line and span A below likewise take the passed down and up colours.
        QCOMPARE(line("ema:0").color, kOverlayUp);
        QCOMPARE(line("ema:1").color, QColor(0xF0, 0x62, 0x92));
        QCOMPARE(line("bbi").color, QColor(0xFF, 0xCA, 0x28));
        QCOMPARE(line("ma:0").width, scale);
        // Bollinger lines are 0.3 wider than the scale, so 1.5 here against 1.2 for an MA line.
        // The extra is added, not multiplied.
        QCOMPARE(line("boll:upper").width, 0.3 + scale);
        QCOMPARE(line("ichimoku:conversion").color, QColor(0x44, 0x8A, 0xFF));
        QCOMPARE(line("ichimoku:base").color, kOverlayDown);
        QCOMPARE(line("ichimoku:spanA").color, kOverlayUp);
        // The id doubles as the failure message, so a failed check tells which line was wrong.
        for (const char *id : {"boll:middle", "dc:middle", "kc:middle"})
            QVERIFY2(line(id).dashed, id);
        for (const char *id : {"boll:upper", "dc:upper", "kc:lower", "ma:0"})
            QVERIFY2(!line(id).dashed, id);
        // SAR dots take the candle's trend; the fills are the band and the cloud at 7 % and 16 %.
        const OverlayLine &sar = line("sar");
        // Dot colours are stored as packed RGBA values, one per candle, and are turned back into
        // QColor to compare them. Candle 0 is up and candle 1 down in the fixture.
        QCOMPARE(QColor::fromRgba(sar.dotColors[0]), kOverlayUp);
        QCOMPARE(QColor::fromRgba(sar.dotColors[1]), kOverlayDown);
        // Every overlay the fixture knows is on, yet only Bollinger and Ichimoku give a fill, in
        // the order of their lines.
        QCOMPARE(chart.fills.size(), size_t(2));
        // The tolerance leaves room for an alpha rounded to 8 bits: 7 % becomes 18 of 255, which
        // is about 0.0706.
        QVERIFY(std::fabs(chart.fills[0].color.alphaF() - 0.07) < 0.01);
        QVERIFY(std::fabs(chart.fills[1].color.alphaF() - 0.16) < 0.01);
        // Dashes of 4 and 3 in the plot layer, dotted series without a stroke.
        for (const plot::LayerPtr &layer : overlayLineLayers(chart)) {
            const auto *l = dynamic_cast<const plot::LineLayer *>(layer.get());
            // The list also holds the fills, and the cast gives null for any layer that is not a
            // LineLayer.
            if (!l)
                continue;
            // The expected vector stands in parentheses because the macro would otherwise split
            // its braces at the comma into two arguments.
            if (l->name().endsWith(QLatin1String("dc:middle")))
                QCOMPARE(l->dashes, (std::vector<double>{4, 3}));
            if (l->name().endsWith(QLatin1String(":sar")))
                QVERIFY(!l->stroke && l->dotRadius > 0);
        }
    }

    // The cloud needs both spans at a candle. Span A has values from 26 and span B from 52, so A's
    // values at 26 to 51 have no partner and both lines are cut to start at 52.
    void ichimokuCloudStartsWhereBothSpansDo()
    {
        OverlayFixture fx;
        for (int i = 0; i < 26; ++i)
            fx.ichimoku.leadingSpanA[size_t(i)] = plot::kAbsent;
        for (int i = 0; i < 52; ++i)
            fx.ichimoku.leadingSpanB[size_t(i)] = plot::kAbsent;
        const OverlayLineChart chart = buildOverlayLineChart(fx.with({QStringLiteral("ichimoku")}), 1.2, fx.n, {kOverlayUp, kOverlayDown});
        QCOMPARE(firstPresentIndex(chart.lines[0].values), 52);
        QCOMPARE(firstPresentIndex(chart.lines[1].values), 52);
        // No leading span at all: no cloud and no spans, the other three lines stay.
        std::fill(fx.ichimoku.leadingSpanA.begin(), fx.ichimoku.leadingSpanA.end(), plot::kAbsent);
        std::fill(fx.ichimoku.leadingSpanB.begin(), fx.ichimoku.leadingSpanB.end(), plot::kAbsent);
        // The fixture was changed in place, so a second build is needed to see the emptied spans.
        const OverlayLineChart bare = buildOverlayLineChart(fx.with({QStringLiteral("ichimoku")}), 1.2, fx.n, {kOverlayUp, kOverlayDown});
        QCOMPARE(lineIds(bare), (QStringList{QStringLiteral("ichimoku:conversion"), QStringLiteral("ichimoku:base"),
                                             QStringLiteral("ichimoku:lagging")}));
        QVERIFY(bare.fills.empty());
    }

    // Candles 20 to 60 have a line, rising up to 40 and falling from 41, with a hole at 50. That
    // must give three runs, each a line of its own, followed by the line that holds the flip dots:
    // four in all.
    void supertrendRunsSplitAtFlipsAndGaps()
    {
        OverlayFixture fx;
        fx.supertrend.line.assign(size_t(fx.n), plot::kAbsent);
        for (int i = 20; i <= 60; ++i) {
            fx.supertrend.line[size_t(i)] = 100 + i;
            fx.supertrend.isUp[size_t(i)] = i <= 40;
        }
        // The flip is marked on the first candle of the new direction, which is also where the new
        // run starts.
        fx.supertrend.flipped[41] = true;
        // A gap inside the falling run splits it without a dot.
        fx.supertrend.line[50] = plot::kAbsent;
        const OverlayLineChart chart = buildOverlayLineChart(fx.with({QStringLiteral("supertrend")}), 1.2, fx.n, {kOverlayUp, kOverlayDown});
        QCOMPARE(chart.lines.size(), size_t(4));
        // Both ends are inclusive. The runs share no candle: the rising one stops at 40 and the
        // falling one begins at 41.
        const int expected[][2] = {{20, 40}, {41, 49}, {51, 60}};
        const QColor colors[] = {kOverlayUp, kOverlayDown, kOverlayDown};
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(firstPresentIndex(chart.lines[size_t(k)].values), expected[k][0]);
            QCOMPARE(lastPresentIndex(chart.lines[size_t(k)].values), expected[k][1]);
            QCOMPARE(chart.lines[size_t(k)].color, colors[k]);
        }
        // The flips line comes after all the runs. Its first and last present index are both 41,
        // so it holds a single dot, in a fixed grey instead of a trend colour.
        const OverlayLine &flips = chart.lines[3];
        QCOMPARE(firstPresentIndex(flips.values), 41);
        QCOMPARE(lastPresentIndex(flips.values), 41);
        QCOMPARE(flips.color, QColor(0xE0, 0xE0, 0xE0));
    }

    // The two radii do not shrink by the same factor: the flip dot is about 1.17 times the SAR dot
    // in the wide window and 1.33 times in the narrow one. Neither can be worked out from the
    // other, so each row states both.
    void dotRadii_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("sar");
        QTest::addColumn<double>("flip");
        QTest::newRow("wide") << QSize(1600, 900) << 1.44 << 1.68;
        QTest::newRow("narrow") << QSize(420, 860) << 1.2 << 1.6;
    }
    void dotRadii()
    {
        QFETCH(QSize, window);
        QFETCH(double, sar);
        QFETCH(double, flip);
        const double scale = chartMarkerScale(ChartScreen::of(window));
        QVERIFY(std::fabs(sarDotRadius(scale) - sar) < 1e-9);
        QVERIFY(std::fabs(supertrendFlipDotRadius(scale) - flip) < 1e-9);
    }

    // Counts of 9 and 13 are shown regardless, others only when all counts are on. A count of zero
    // gives no label even then, as the second row shows. With both sides present, the down label
    // comes first.
    void tdCountLabels_data()
    {
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("up");
        QTest::addColumn<bool>("allShown");
        QTest::addColumn<QStringList>("expectedTexts");
        QTest::newRow("7 hidden") << 7 << 0 << false << QStringList{};
        QTest::newRow("7 shown with all counts") << 7 << 0 << true << QStringList{QStringLiteral("7")};
        QTest::newRow("9 always") << 9 << 0 << false << QStringList{QStringLiteral("9")};
        QTest::newRow("13 up always") << 0 << 13 << false << QStringList{QStringLiteral("13")};
        QTest::newRow("both sides") << 9 << 3 << true << QStringList{QStringLiteral("9"), QStringLiteral("3")};
    }
    void tdCountLabels()
    {
        QFETCH(bool, allShown);
        QFETCH(QStringList, expectedTexts);
        QFETCH(int, down);
        QFETCH(int, up);
        // The first list holds the down counts and the second the up counts, one entry per candle.
        // Candle 0 counts zero on both sides, so any label must stand at x = 1.
        indicators::TdSequentialCounts counts{{0, down}, {0, up}};
        const plot::Series highs{105, 104}, lows{101, 100};
        // The inputs hold pointers to the local counts, highs and lows, so those must live until
        // the layer is built.
        TdCountLabelInputs in;
        in.counts = &counts;
        in.highs = &highs;
        in.lows = &lows;
        in.allShown = allShown;
        in.smallFontSize = 11;
        // The range of 20 sets the distance from the candle: 0.035 x 20 = 0.7, so an up label
        // stands at 104 + 0.7 = 104.7.
        in.minY = 90;
        in.maxY = 110;
        in.colors = {kOverlayUp, kOverlayDown};
        const plot::LayerPtr layer = buildTdCountLayer(in);
        // The cast is unchecked, so the builder has to return a ScatterLayer, also for the row
        // without labels, where its list of points is just empty. The reference looks into the
        // layer, which must stay in scope.
        const auto &points = static_cast<const plot::ScatterLayer &>(*layer).points;
        QStringList texts;
        for (const plot::ScatterPoint &p : points) {
            texts << p.text;
            QCOMPARE(p.x, 1.0);
            QCOMPARE(p.size, 1.35 * 11);
            // The colour is what tells the sides apart here, so the two trend colours must differ.
            const bool isDown = p.color == kOverlayDown;
            // A down label stands 0.035 x 20 below the low (99.3 for a low of 100), offset downwards.
            QVERIFY(std::fabs(p.y - (isDown ? 99.3 : 104.7)) < 1e-9);
            // The font size is 1.35 x 11 = 14.85, and 0.6 of that gives an offset of 8.91,
            // positive for a down label and negative for an up label.
            QCOMPARE(p.offset.y(), (isDown ? 1 : -1) * 0.6 * 1.35 * 11);
            // The conditional binds weaker than the two comparisons, so either text, 9 or 13,
            // gives tag 1 and anything else 0.
            QCOMPARE(p.tag, p.text == QLatin1String("9") || p.text == QLatin1String("13") ? 1 : 0);
        }
        QCOMPARE(texts, expectedTexts);
    }

    void producerTableDecidesWhatIsPresent()
    {
        indicators::IndicatorCache cache;
        auto candles = std::make_shared<indicators::CandleSeries>();
        candles->close = overlaySeries(40, 100);
        candles->high = overlaySeries(40, 101);
        candles->low = overlaySeries(40, 99);
        candles->open = candles->close;
        candles->volume = overlaySeries(40, 1);
        // The cache gets its candles before any producer runs, as the standard producers compute
        // from them.
        cache.beginCandleList(candles);
        indicators::OverlayProducerTable table;
        const QStringList enabled{QStringLiteral("bbi"), QStringLiteral("ma")};
        // An empty table: every overlay is absent.
        indicators::PriceOverlayResults r = indicators::readPriceOverlays(cache, enabled, table);
        QVERIFY(!r.bbi && !r.ma);
        // A fixture producer under its id; an id that is not enabled is not read.
        table.set<plot::Series>("bbi", [](indicators::IndicatorCache &c) -> const plot::Series & {
            return c.getOrCompute("fixture-bbi", [] { return plot::Series(40, 7.0); });
        });
        // The MA overlay is a list of series, but this producer gives a single one. Storing it is
        // allowed, and the mismatch shows up only on reading. Producers return references, so
        // their result has to live in the cache and not in the lambda.
        table.set<plot::Series>("ma", [](indicators::IndicatorCache &c) -> const plot::Series & {
            return c.getOrCompute("fixture-ma-wrong-type", [] { return plot::Series(40, 1.0); });
        });
        r = indicators::readPriceOverlays(cache, {QStringLiteral("bbi"), QStringLiteral("ma"), QStringLiteral("ema")}, table);
        QVERIFY(r.bbi);
        QCOMPARE(r.bbi->at(3), 7.0);
        // A producer of another shape than the overlay's counts as absent.
        QVERIFY(!r.ma);
        // EMA is enabled here but has no producer, which also leaves it absent.
        QVERIFY(!r.ema);
        // The standard set computes the real series.
        table.registerStandard();
        r = indicators::readPriceOverlays(cache, enabled, table);
        QVERIFY(r.bbi && r.ma);
        QCOMPARE(r.ma->size(), size_t(3));
    }

    void pageDrawsEveryOverlay_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        // The row names end up in the screenshot names, as in chart_overlays_dark_420, so they
        // should stay unique and fit for a file name.
        QTest::newRow("dark_420") << true << QSize(420, 860);
        QTest::newRow("light_420") << false << QSize(420, 860);
        QTest::newRow("dark_1600") << true << QSize(1600, 900);
        QTest::newRow("light_1600") << false << QSize(1600, 900);
    }
    void pageDrawsEveryOverlay()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        // The theme is set before the page exists, so the page is created under the mode being
        // tested.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, size, true, allOverlayIds());
        // A fixture producer for the swing levels so the chips always show.
        w.page->state().overlayProducers().set<indicators::SwingLevels>(
            "swing", [](indicators::IndicatorCache &c) -> const indicators::SwingLevels & {
                return c.getOrCompute("fixture-swing", [&c] {
                    // Both points are counted back from the newest candle and take their prices
                    // from the served data. At least 30 candles are needed, since n - 30 would
                    // otherwise be negative and index out of range.
                    const int n = int(c.candles().high.size());
                    indicators::SwingLevels s;
                    s.swingHigh = indicators::SwingPoint{n - 30, c.candles().high[size_t(n - 30)]};
                    s.swingLow = indicators::SwingPoint{n - 12, c.candles().low[size_t(n - 12)]};
                    return s;
                });
            });
        QTRY_VERIFY(w.page->pricePanel()->lastBuild().has_value());
        QTRY_VERIFY(w.page->state().payload() && w.page->state().payload()->candleCount() > 0);
        testsupport::pump(100);
        // The swing producer was set after the page was created, so an earlier build may have run
        // without it. Building again makes the layer list reflect it.
        w.page->pricePanel()->rebuild();
        const QStringList names = w.page->pricePanel()->lastBuild()->model->layerNames();
        for (const char *name : {kPriceSwingMarkersLayer, kTdCountLayer, kSwingChipLayer})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        int lines = 0;
        for (const QString &n : names)
            lines += n.startsWith(QLatin1String(kOverlayLineLayerPrefix)) ? 1 : 0;
        // The lines other than Supertrend's add up to 22: 3 MA, 3 EMA, 1 BBI, 3 each for
        // Bollinger, dc and kc, 5 Ichimoku and 1 SAR. Supertrend adds a number that depends on the
        // candles' flips, hence a lower bound and not an exact count.
        QVERIFY(lines > 20);
        // Bottom to top: lines, zones, swing markers, TD counts, then the chips above them.
        const int td = names.indexOf(QLatin1String(kTdCountLayer));
        QVERIFY(names.indexOf(QLatin1String(kPriceSwingMarkersLayer)) < td);
        if (names.contains(QLatin1String(kPriceSrZonesLayer)))
            QVERIFY(names.indexOf(QLatin1String(kPriceSrZonesLayer)) < td);
        QVERIFY(names.indexOf(QLatin1String(kSwingChipLayer)) > td);
        testsupport::saveScreenshot(&w.window, QStringLiteral("chart_overlays_") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(OverlayLayersTest)
#include "overlay_layers_test.moc"
