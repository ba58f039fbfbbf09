// The generic indicator sub-panel: its pure rules (readings, reference labels, isolated dots,
// skipped values), its plot model and its pointer handling over the real plot widget.
#include "chart_state_rig.h"
#include "plot_model_compare.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/panels/indicator_panel.h"
#include "chart/state/price_chart_state.h"
#include "plot/bar_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"

#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace chart;
using namespace charttest;

namespace {

// A NaN in a series stands for an absent value at that candle. The tests below expect an infinite
// value to be treated the same way wherever a reading, a dot or a gap is decided.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a one-series spec whose values swing between 10 and 90 around 50. The value range is
// fixed at 0 to 100, so a test can predict the value under a given height without knowing the
// data.
IndicatorPanelSpec lineSpec(const QString &id, int n)
{
    IndicatorPanelSpec spec;
    spec.panelId = id;
    spec.candleCount = n;
    plot::Series values(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = 50 + 40 * std::sin(i / 7.0);
    spec.seriesValues = {values};
    spec.seriesColors = {QColor(Qt::cyan)};
    spec.title = QStringLiteral("Test");
    spec.minValue = 0;
    spec.maxValue = 100;
    spec.options.seriesLabels = {QStringLiteral("K")};
    return spec;
}

// Gives null when the layer has another type, so a test can tell which kind of layer was built
// under a name; barsSkipUndefinedValues relies on that to separate bars from lines.
template <typename L>
std::shared_ptr<const L> layerAs(const plot::PlotModel &model, const QString &name)
{
    return std::dynamic_pointer_cast<const L>(model.layer(name));
}

} // namespace

// QTest runs each private slot as a test, and a slot with a twin ending in _data runs once for
// every row the twin adds.
class IndicatorPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readingsAndReferenceLabels()
    {
        const plot::Series values{12.3, kNaN, kInf};
        QCOMPARE(indicatorReadingValue(values, 0, {}), QStringLiteral("12.30"));
        QCOMPARE(indicatorReadingValue(values, 1, {}), QStringLiteral("\u2014"));
        QCOMPARE(indicatorReadingValue(values, 2, {}), QStringLiteral("\u2014"));
        // Index 3 is one past the end of the three values. It reads as a dash like an absent
        // value, so callers may ask for a candle the series does not reach.
        QCOMPARE(indicatorReadingValue(values, 3, {}), QStringLiteral("\u2014"));
        // A given formatter replaces the default two decimals entirely: 12.3 doubled is shown as
        // 24.6, not 24.60.
        QCOMPARE(indicatorReadingValue(values, 0, [](double v) { return QString::number(v * 2); }), QStringLiteral("24.6"));

        // On 0..100 only a line within the top 20 % carries its label below.
        QVERIFY(referenceLabelBelow(90, 0, 100));
        // The limit itself is excluded: 80 lies exactly 20 % below the top of 0..100 and still
        // keeps its label above.
        QVERIFY(!referenceLabelBelow(80, 0, 100));
        QVERIFY(!referenceLabelBelow(20, 0, 100));
        // The default label cuts the fraction toward zero. Rounding would give 81 here, and
        // rounding down would give -21 for the next value.
        QCOMPARE(referenceLineLabel(80.7, {}), QStringLiteral("80"));
        QCOMPARE(referenceLineLabel(-20.5, {}), QStringLiteral("-20"));
        QCOMPARE(referenceLineLabel(0.5, [](double) { return std::optional<QString>(QStringLiteral("half")); }),
                 QStringLiteral("half"));
        // A formatter may decline a value by returning an empty optional, and the default label is
        // then used.
        QCOMPARE(referenceLineLabel(30, [](double) { return std::optional<QString>(); }), QStringLiteral("30"));
    }

    void isolatedPointsAreDots()
    {
        const plot::Series values{5, kNaN, 7, 8, kNaN, 9, kInf};
        QVERIFY(isIsolatedPoint(values, 0));  // index 0 with index 1 undefined
        // The 7 has the defined 8 beside it, so the line between them already makes it visible.
        QVERIFY(!isIsolatedPoint(values, 2));
        // An absent value is not a point at all, so it needs no dot whatever its neighbours are.
        QVERIFY(!isIsolatedPoint(values, 1));
        QVERIFY(isIsolatedPoint(values, 5));  // an infinite neighbour counts as undefined
        // A wider line gets a larger dot, but not in proportion: 2.5 is about twice 1.2, while 3.2
        // is 1.6 times 2.0.
        QCOMPARE(isolatedPointRadius(1.2), 2.5);
        QCOMPARE(isolatedPointRadius(2.0), 3.2);

        IndicatorPanelSpec spec;
        spec.panelId = QStringLiteral("rsi");
        spec.candleCount = int(values.size());
        spec.seriesValues = {values};
        spec.seriesColors = {QColor(Qt::red)};
        const auto model = buildIndicatorPanelModel(spec, ChartScreen{}, 4, {});
        const auto line = layerAs<plot::LineLayer>(*model, QStringLiteral("indicator-series-0"));
        const auto dots = layerAs<plot::LineLayer>(*model, QStringLiteral("indicator-dots-0"));
        QVERIFY(line && dots);
        QVERIFY(std::isnan(line->values[6]));  // infinite values leave a gap
        // The spec sets no line width, so this also fixes the default width at 1.2.
        QCOMPARE(dots->dotRadius, isolatedPointRadius(1.2));
        // Without a stroke the layer draws only its circles, and the line layer remains the one
        // that connects points.
        QVERIFY(!dots->stroke);
        // The dots layer keeps one slot per candle, so an isolated value stays at its own index
        // and the connected 7 and 8 are NaN there.
        QCOMPARE(dots->values[0], 5.0);
        QCOMPARE(dots->values[5], 9.0);
        QVERIFY(std::isnan(dots->values[2]) && std::isnan(dots->values[3]));
    }

    void lastValueUpdatesInPlaceAsAFreshBuild_data()
    {
        // Series: bars, a line with a zero fill, and a line whose only points are dots.
        QTest::addColumn<int>("series");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("index");  // -1: the last
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("the last bar") << 0 << 3.5 << -1 << true;
        QTest::newRow("the last line value") << 1 << -2.0 << -1 << true;
        QTest::newRow("the last line value turns absent") << 1 << kNaN << -1 << true;
        QTest::newRow("an infinite last value leaves a gap") << 1 << kInf << -1 << true;
        QTest::newRow("the last dot moves") << 2 << 1.5 << -1 << true;
        // Removing the dot changes which points are isolated, which the in-place path refuses, so
        // the caller has to build a new model.
        QTest::newRow("the last dot goes") << 2 << kNaN << -1 << false;
        // Index 10 becomes defined beside the dot at 11, so the two join into a line and 11 is no
        // longer isolated.
        QTest::newRow("a point next to the last dot") << 2 << 1.0 << -2 << false;
        QTest::newRow("an earlier value") << 1 << 0.5 << 3 << false;
    }
    // Checks both outcomes of the in-place update: when accepted, the changed model must equal one
    // built from the new spec; when refused, it must still equal one built from the old spec.
    void lastValueUpdatesInPlaceAsAFreshBuild()
    {
        QFETCH(int, series);
        QFETCH(double, value);
        QFETCH(int, index);
        QFETCH(bool, inPlace);
        IndicatorPanelSpec before;
        before.panelId = QStringLiteral("macd");
        before.candleCount = 12;
        before.seriesValues = {{1, 2, -1, 3, 2, 1, -2, 0.5, 1, 2, 1, 2},
                               {0.5, 1, 1.5, 1, 0, -1, -0.5, 0, 0.5, 1, 0.8, 1.2},
                               {kNaN, 2, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, -1}};
        before.seriesColors = {QColor(Qt::green), QColor(Qt::red), QColor(Qt::yellow)};
        // A fixed range keeps the value axis still. The finite test values lie within -4 to 4, so
        // only the last point differs between the two pictures.
        before.minValue = -4;
        before.maxValue = 4;
        before.options.barSeriesCount = 1;
        before.options.zeroFill = ZeroFill{};
        // The old spec must keep its values, because it is passed to the update and rebuilt for
        // comparison after a refusal.
        IndicatorPanelSpec after = before;
        plot::Series &values = after.seriesValues.mutableAt(size_t(series));
        // A negative index counts from the end. The cast wraps and the unsigned sum wraps back, so
        // with 12 values -1 gives 11 and -2 gives 10.
        values[index < 0 ? values.size() + size_t(index) : size_t(index)] = value;

        std::vector<IndicatorSeriesLayers> layers;
        // The last argument receives handles to the layers of each series. The update writes
        // through them, so they must belong to this very model and not to a later build.
        const plot::PlotModelPtr model = buildIndicatorPanelModel(before, ChartScreen{}, 4, {}, &layers);
        QCOMPARE(layers.size(), size_t(3));
        QVERIFY(layers[0].bars && layers[1].fill && layers[1].line && layers[2].dots);
        plot::PlotView view;
        view.resize(300, 120);
        view.setModel(model);
        // Has to be taken before the update, which changes the model that this view is showing.
        const QImage first = shownPicture(view);
        QCOMPARE(updateIndicatorPanelLastPoint(layers, before, after), inPlace);
        if (!inPlace) {
            // A refused update must not leave a half-written model behind, so every layer is
            // compared with a fresh build from the old spec.
            QCOMPARE(modelDifference(*model, *buildIndicatorPanelModel(before, ChartScreen{}, 4, {})), QString());
            return;
        }
        const plot::PlotModelPtr fresh = buildIndicatorPanelModel(after, ChartScreen{}, 4, {});
        QCOMPARE(modelDifference(*model, *fresh), QString());
        QVERIFY(freshPicture(model, view.size()) == freshPicture(fresh, view.size()));
        // The view has to be told which candles changed. The picture must then differ while the
        // count of whole base renders stays the same, so only the area of candle 11 may be
        // redrawn.
        const int wholeBefore = view.baseRenderCount();
        view.pointsChangedInPlace(11, 11);
        QVERIFY(shownPicture(view) != first);
        QCOMPARE(view.baseRenderCount(), wholeBefore);
    }

    void barsSkipUndefinedValues_data()
    {
        QTest::addColumn<int>("barCount");
        QTest::newRow("all lines") << 0;
        QTest::newRow("one bar series") << 1;
        QTest::newRow("only bars") << 2;
    }
    void barsSkipUndefinedValues()
    {
        QFETCH(int, barCount);
        IndicatorPanelSpec spec;
        spec.panelId = QStringLiteral("ao");
        spec.candleCount = 4;
        spec.seriesValues = {{1, kNaN, kInf, -kInf}, {2, 3, 4, 5}};
        spec.seriesColors = {QColor(Qt::green), QColor(Qt::red)};
        spec.options.barSeriesCount = barCount;
        spec.options.barBase = 0.5;
        spec.options.referenceLines = {90, 20};
        const auto model = buildIndicatorPanelModel(spec, ChartScreen{}, 6, {});
        for (int m = 0; m < 2; ++m) {
            const QString name = QStringLiteral("indicator-series-%1").arg(m);
            const auto bar = layerAs<plot::BarLayer>(*model, name);
            const auto line = layerAs<plot::LineLayer>(*model, name);
            // The first barCount series become bars and the rest lines, under the same naming
            // scheme. With a count of 1, series 0 is a bar layer and series 1 a line layer.
            QCOMPARE(bool(bar), m < barCount);
            QCOMPARE(bool(line), m >= barCount);
            if (bar) {
                // The bar width is the 6 passed to the build call, not something held in the spec.
                QCOMPARE(bar->barWidth, 6.0);
                QCOMPARE(bar->base, 0.5);
                QCOMPARE(bar->color, spec.seriesColors[size_t(m)]);
                // The check rejects infinities only: NaN is how a bar is skipped, so the two
                // infinite inputs must have been turned into NaN.
                for (double v : bar->values)
                    QVERIFY(std::isnan(v) || std::isfinite(v));
            }
        }
        const auto ref = layerAs<plot::HLine>(*model, QStringLiteral("indicator-reference-0"));
        QVERIFY(ref);
        QCOMPARE(ref->label.text, QStringLiteral("90"));
        QVERIFY(ref->labelAlignment & Qt::AlignLeft);
        // Reference lines paint over the series.
        const QStringList names = model->layerNames();
        QVERIFY(names.indexOf(QStringLiteral("indicator-reference-1")) > names.indexOf(QStringLiteral("indicator-series-1")));
    }

    void pointerMovesTheCrosshairAndTheOwnTag()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &state = rig.makeChart();
        // Both panels share this state. The tag in it names its owner by panelId, which is how one
        // panel knows to show its tag and the other to stay hidden.
        chart::PanelPointerState pointer;
        // Declared after the rig and the pointer state so that it is destroyed first, taking its
        // child panels with it while the state they were built on still exists.
        QWidget host;
        host.resize(1000, 320);
        auto *column = new QVBoxLayout(&host);
        auto *a = buildIndicatorPanel(state, pointer, lineSpec(QStringLiteral("stochrsi"), 200));
        auto *b = buildIndicatorPanel(state, pointer, lineSpec(QStringLiteral("dmi"), 200));
        a->setFixedHeight(148);
        b->setFixedHeight(148);
        column->addWidget(a);
        column->addWidget(b);
        host.show();
        // Plot rectangles and mouse positions mean nothing until the window is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        auto *chartA = testsupport::require<plot::PlotView>(&host, indicatorChartKey(QStringLiteral("stochrsi")));
        auto *tagA = testsupport::require<QWidget>(&host, indicatorPointerTagKey(QStringLiteral("stochrsi")));
        auto *tagB = testsupport::require<QWidget>(&host, indicatorPointerTagKey(QStringLiteral("dmi")));
        const int builds = a->modelBuilds();
        const int renders = chartA->baseRenderCount();

        const QRectF plotRect = chartA->plotRect();
        const QPoint at(int(plotRect.left() + plotRect.width() / 2), int(plotRect.top() + plotRect.height() / 4));
        QTest::mouseMove(chartA, at);
        QTRY_VERIFY(state.crosshairIndex().has_value());
        const plot::CoordinateMap map = chartA->coordinateMap();
        // The crosshair snaps to the nearest candle, and the clamp keeps it within the 200 candles
        // at the plot edges.
        const int expected = std::clamp(int(std::lround(map.chartX(at.x()))), 0, 199);
        QVERIFY(std::abs(*state.crosshairIndex() - expected) <= 0);
        QVERIFY(pointer.tag().has_value());
        QCOMPARE(pointer.tag()->panelId, QStringLiteral("stochrsi"));
        QVERIFY(std::abs(pointer.tag()->value - map.chartY(at.y())) < 1e-6);
        // The tolerance covers the cut to whole pixels: in a panel 148 pixels high, one pixel is
        // at least 0.67 of a value unit.
        QVERIFY(std::abs(pointer.tag()->value - 75) < 2);  // a quarter down a 0..100 axis
        QVERIFY(tagA->isVisible());
        QVERIFY(!tagB->isVisible());
        // The move repainted no base picture and rebuilt no model.
        QCOMPARE(a->modelBuilds(), builds);
        QCOMPARE(chartA->baseRenderCount(), renders);

        // Leaving another panel keeps this panel's tag; leaving this one clears it.
        QEvent leave(QEvent::Leave);
        // sendEvent delivers before it returns, so the result can be checked on the next line
        // without waiting.
        QCoreApplication::sendEvent(b->plotView(), &leave);
        QVERIFY(pointer.tag().has_value());
        QCoreApplication::sendEvent(chartA, &leave);
        QVERIFY(!pointer.tag().has_value());
        QVERIFY(!state.crosshairIndex().has_value());
        QVERIFY(!tagA->isVisible());

        // Nothing changes during a pan.
        state.setInteracting(true);
        QTest::mouseMove(chartA, at + QPoint(10, 10));
        // The checks below expect nothing to happen, so pending events must be handled first or
        // they would pass too early.
        QCoreApplication::processEvents();
        QVERIFY(!pointer.tag().has_value());
        QVERIFY(!state.crosshairIndex().has_value());
        state.setInteracting(false);
    }
};

QV_TEST_CLASS(IndicatorPanelTest)
#include "indicator_panel_test.moc"
