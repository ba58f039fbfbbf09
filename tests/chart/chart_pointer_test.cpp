// The crosshair: the candle a hover or a touch selects, what ends it, the line at the candle,
// the price and time tags over the price plot (placed, clamped, coloured) and a hover that moves
// only the overlay, with the screenshots of both themes.
#include "chart_page_rig.h"
#include "chart_state_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/chart_drawing.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/page/price_chart_page.h"
#include "chart/price_panel/chart_crosshair.h"
#include "chart/price_panel/price_panel.h"
#include "plot/plot_view.h"
#include "settings/app_theme.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace chart;
using namespace charttest;

namespace {

// Builds candles that carry nothing but an open time and one shared timestamp. Prices and volumes
// stay at the CandleRecord defaults, so such a list suits index lookups and the crosshair line,
// not code that reads prices.
CandleList pointerTestCandles(std::vector<qint64> opens)
{
    std::vector<CandleRecord> records;
    for (qint64 open : opens) {
        CandleRecord r;
        r.openTimeMs = open;
        r.timestamp = QStringLiteral("2023-11-14 22:00:00");
        records.push_back(r);
    }
    return CandleList(std::move(records));
}

// Walks the layers in order and returns the first match, or nullptr when there is none. Entries
// may be null, hence the check before name(). The pointer is borrowed from the overlay, so use it
// at once, as the callers here do, and do not keep it past the next overlay.
const plot::Layer *pointerTestLayer(const plot::Overlay &overlay, const QString &name)
{
    for (const plot::LayerPtr &layer : overlay.layers)
        if (layer && layer->name() == name)
            return layer.get();
    return nullptr;
}

// The chart of a rig with 300 one-hour candles loaded.
PriceChartState &pointerTestChart(ChartRig &rig)
{
    // The reply is registered before the chart exists, so that the chart's own request finds it.
    // Loading is asynchronous: a caller still has to wait for payload() before it relies on the
    // candles.
    rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
    PriceChartState &state = rig.makeChart();
    return state;
}

} // namespace

// The early tests call free functions with hand-made candles and styles. The later ones drive a
// live chart state from a rig, and the last one sends real mouse events to a plot in a window. The
// theme is the one thing the tests share, so cleanup() has to restore it.
class ChartPointerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { settings::applyAppThemes(); }
    // Qt runs this after each data row, failed ones included. The light screenshot row changes the
    // global theme, and without the reset the tests after it would start in light mode.
    void cleanup() { ui::theme().setMode(ui::ThemeMode::Dark); }

    void hoverSelectsTheNearestCandle_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("index");
        QTest::newRow("before the first") << -5000.0 << 0;
        QTest::newRow("at the first") << 0.0 << 0;
        QTest::newRow("just before half-way") << 29999.0 << 0;
        // The candles open at 0, 60000 and 120000, so 30000 is equally far from the first two and
        // the tie goes to index 1. At 29999 the first is nearer by 2 ms, so the rows on either
        // side pin the exact switch point.
        QTest::newRow("half-way: the later wins") << 30000.0 << 1;
        QTest::newRow("just after half-way") << 30001.0 << 1;
        QTest::newRow("at the last") << 120000.0 << 2;
        // Distance has no limit: 500000 is 380000 ms past the last open and still selects index 2,
        // just as a time before the first candle selects index 0.
        QTest::newRow("beyond the last") << 500000.0 << 2;
    }
    void hoverSelectsTheNearestCandle()
    {
        QFETCH(double, time);
        QFETCH(int, index);
        QCOMPARE(hoverCandleIndex(pointerTestCandles({0, 60000, 120000}), time), index);
        // An empty list has no nearest candle whatever the time, and the answer is -1. A caller
        // has to test for it before using the result as an index.
        QCOMPARE(hoverCandleIndex(pointerTestCandles({}), time), -1);
    }

    void touchRoundsAndClamps_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("index");
        QTest::newRow("10.4") << 10.4 << 10;
        // The touch x is already in candle units, so it is rounded rather than searched for: 10.4
        // gives 10, and the exact half 10.5 goes up to 11.
        QTest::newRow("10.5") << 10.5 << 11;
        QTest::newRow("-3") << -3.0 << 0;
        // With 20 candles the valid indexes are 0 to 19. 57.2 rounds to 57 and is clamped to 19,
        // and -3 is clamped to 0.
        QTest::newRow("beyond the end") << 57.2 << 19;
        // NaN has no place in an ordering, so clamping cannot bring it into range. It gets -1, the
        // no-candle answer, instead of one of the ends.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -1;
    }
    void touchRoundsAndClamps()
    {
        QFETCH(double, x);
        QFETCH(int, index);
        QCOMPARE(touchCandleIndex(x, 20), index);
    }

    void placesAndClampsThePriceTags_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("top");
        // The tag is centred on its y: 136 less half of the 20 high tag gives a top of 126.
        QTest::newRow("last close 105") << 136.0 << 126.0;
        QTest::newRow("pointer near the top") << 2.0 << 0.0;
        // Centring would give 290 and push the tag 10 below the box. The limit is 300 - 20 = 280,
        // taken from the full box and not from the 272 high plot, so a tag may reach into the time
        // axis strip. At the other end y = 2 would give -8 and becomes 0.
        QTest::newRow("pointer at the bottom") << 300.0 << 280.0;
    }
    void placesAndClampsThePriceTags()
    {
        QFETCH(double, y);
        QFETCH(double, top);
        // A box 300 high, time axis 28, font 12: tag 20 high over a plot 272 high.
        const PriceTagGeometry g = priceTagGeometry(300, 28, 12);
        QCOMPARE(g.tagHeight, 20.0);
        QCOMPARE(g.plotHeight, 272.0);
        // The upper end of the scale is passed before the lower one. The price lies (110.8 - 105)
        // / (110.8 - 99.2) = 5.8 / 11.6 = 0.5 of the way down, and half of 272 is 136. The check
        // below allows a tiny error because these decimals are not exact in binary.
        const std::optional<double> lastY = lastPriceY(105.0, 110.8, 99.2, g.plotHeight);
        QVERIFY(lastY && std::abs(*lastY - 136) < 1e-9);
        QCOMPARE(priceTagTop(y, g.tagHeight, 300), top);
        // A last price outside the scale, not finite, or without room is not placed.
        QVERIFY(!lastPriceY(111.0, 110.8, 99.2, 272));
        QVERIFY(!lastPriceY(std::numeric_limits<double>::infinity(), 110.8, 99.2, 272));
        // Equal ends leave a range of zero to divide by, so there is no position even though the
        // height is fine.
        QVERIFY(!lastPriceY(105.0, 99.2, 99.2, 272));
        QVERIFY(!lastPriceY(105.0, 110.8, 99.2, 0));
    }

    void tagsFollowThePointerElseTheLastPrice()
    {
        CrosshairNotifiers crosshair;
        CandleRecord newest;
        newest.open = 105;
        newest.close = 105;  // close == open: a rising tag
        PriceTagStyle style;
        // Four different colours, so that a tag painted from the wrong style field fails the
        // comparison.
        style.rising = Qt::green;
        style.falling = Qt::red;
        style.primary = Qt::blue;
        style.onPrimary = Qt::yellow;
        style.fontSize = 12;
        style.timeAxisHeight = 28;
        // Here the lower end of the scale comes before the upper one, the reverse of lastPriceY().
        // Swapping them would compile without a warning.
        plot::Overlay overlay = buildPriceTagOverlay(crosshair, &newest, 99.2, 110.8, 300, style);
        QVERIFY(pointerTestLayer(overlay, QStringLiteral("price-current-line")));
        QVERIFY(!pointerTestLayer(overlay, QStringLiteral("price-pointer-line")));
        QCOMPARE(overlay.tags.size(), size_t(1));
        QCOMPARE(overlay.tags[0].background, QColor(Qt::green));
        // The last-price tag has white text, not the style's onPrimary: yellow here would mean
        // that the pointer's colours had been used.
        QCOMPARE(overlay.tags[0].textColor, QColor(Qt::white));
        QCOMPARE(overlay.tags[0].text, QStringLiteral("105.00"));

        // With a pointer set, the first tag changes from the last close to the pointer's price,
        // while the line at the last close stays. The time label adds a second tag on the bottom
        // side, so the order is price first, time second.
        crosshair.set(CrosshairPosition{101.25, 2}, CrosshairTimeLabel{QStringLiteral("14 Nov 2023 22:00"), 40});
        overlay = buildPriceTagOverlay(crosshair, &newest, 99.2, 110.8, 300, style);
        QVERIFY(pointerTestLayer(overlay, QStringLiteral("price-current-line")));
        QVERIFY(pointerTestLayer(overlay, QStringLiteral("price-pointer-line")));
        QCOMPARE(overlay.tags.size(), size_t(2));
        QCOMPARE(overlay.tags[0].background, QColor(Qt::blue));
        QCOMPARE(overlay.tags[0].text, QStringLiteral("101.25"));
        // A tag's position is its centre along the axis, so taking off half the length gives its
        // top edge. Centred on y = 2, a 20 high tag would start at -8.
        QCOMPARE(overlay.tags[0].position - overlay.tags[0].length / 2, 0.0);  // clamped to the top
        QCOMPARE(overlay.tags[1].side, plot::Side::Bottom);
        QCOMPARE(overlay.tags[1].text, QStringLiteral("14 Nov 2023 22:00"));

        // A price wider than a narrow window's axis widens its tag into the plot, whole.
        style.tagWidth = 38;
        // The close moves along with the new scale of 58000 to 60000. Left at 105 it would lie
        // outside the scale, and the pointer-free case below would have no tag to measure.
        newest.close = 59004.42;
        crosshair.set(CrosshairPosition{59004.42, 150}, std::nullopt);
        overlay = buildPriceTagOverlay(crosshair, &newest, 58000, 60000, 300, style);
        QCOMPARE(overlay.tags[0].text, QStringLiteral("59004.42"));
        QVERIFY(overlay.tags[0].thickness >= QFontMetricsF(overlay.tags[0].font).horizontalAdvance(QStringLiteral("59004.42")) + 8);
        // Without a pointer the tag falls back to the last close, which is the same number. The
        // widening is thus checked for both sources of the text.
        crosshair.set(std::nullopt, std::nullopt);
        overlay = buildPriceTagOverlay(crosshair, &newest, 58000, 60000, 300, style);
        QCOMPARE(overlay.tags[0].text, QStringLiteral("59004.42"));
        QVERIFY(overlay.tags[0].thickness >= QFontMetricsF(overlay.tags[0].font).horizontalAdvance(QStringLiteral("59004.42")) + 8);
        // The same price in a larger font (a zoomed interface) is measured in that font.
        style.font.setPointSizeF(style.font.pointSizeF() * 2);
        overlay = buildPriceTagOverlay(crosshair, &newest, 58000, 60000, 300, style);
        QVERIFY(overlay.tags[0].thickness >= QFontMetricsF(overlay.tags[0].font).horizontalAdvance(QStringLiteral("59004.42")) + 8);
        style.font.setPointSizeF(style.font.pointSizeF() / 2);
        // The axis width is a minimum: 38 was too narrow for 59004.42 and the tag grew, while 80
        // has room for 105.00 and is used exactly.
        style.tagWidth = 80;
        newest.close = 105;
        overlay = buildPriceTagOverlay(crosshair, &newest, 99.2, 110.8, 300, style);
        QCOMPARE(overlay.tags[0].thickness, 80.0);  // a price that fits keeps the axis width

        // A last price off the scale: neither line nor tag.
        newest.close = 120;
        crosshair.set(std::nullopt, std::nullopt);
        overlay = buildPriceTagOverlay(crosshair, &newest, 99.2, 110.8, 300, style);
        // 120 is above the upper end of 110.8, so the last price has no y, and with no pointer
        // either there is nothing left to draw.
        QVERIFY(overlay.isEmpty());
    }

    void touchesMoveTheCrosshairOnlyWithTheCrossOrCursor()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        PriceChartState &state = pointerTestChart(rig);
        // At least 300, not exactly 300, because further pages of candles may arrive while the
        // test runs.
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() >= 300);
        QSignalSpy notified(&state.crosshair(), &CrosshairNotifiers::changed);

        state.drawingController().setTool(drawings::DrawingTool::Cross);
        // The first point is in chart units, candle index and price; the second is in widget
        // pixels. The index is rounded to 10 and the price stays 150, while the y of 40 and the
        // label's x of 80 are taken over without snapping to the candle.
        onCandleTouch(state, true, QPointF(10.4, 150.0), QPointF(80, 40));
        QCOMPARE(state.crosshairIndex(), std::optional<int>(10));
        QCOMPARE(state.crosshair().position(), (std::optional<CrosshairPosition>(CrosshairPosition{150.0, 40})));
        QCOMPARE(state.crosshair().timeLabel()->x, 80.0);
        // A chart y that is not a number keeps the candle but drops the price.
        // (Far beyond the newest candle: the index clamps to it, however many pages have loaded.)
        onCandleTouch(state, true, QPointF(1e6, std::numeric_limits<double>::quiet_NaN()), QPointF(90, 40));
        QCOMPARE(state.crosshairIndex(), std::optional<int>(int(state.payload()->candleCount()) - 1));
        QVERIFY(!state.crosshair().position());

        // A pen, or a gesture under way, changes nothing.
        state.drawingController().setTool(drawings::DrawingTool::TrendLine);
        // Counted after the pen is chosen, because choosing it clears the selected candle. The
        // switch back to the cursor and the start of the gesture fall inside the counted span, so
        // neither of them may notify.
        const int before = int(notified.count());
        onCandleTouch(state, true, QPointF(3, 150.0), QPointF(20, 40));
        state.drawingController().setTool(drawings::DrawingTool::Cursor);
        state.setInteracting(true);
        onCandleTouch(state, true, QPointF(3, 150.0), QPointF(20, 40));
        onPriceCrosshairHover(state, double(kFirstOpenMs), 150.0, QPointF(20, 40));
        QCOMPARE(int(notified.count()), before);
        QVERIFY(state.crosshairIndex() != std::optional<int>(3));
        // The gesture has to end first, or the next touch would be ignored like the two calls
        // above.
        state.setInteracting(false);

        // The end of a tap clears both notifiers and the candle.
        onCandleTouch(state, true, QPointF(3, 150.0), QPointF(20, 40));
        QCOMPARE(state.crosshairIndex(), std::optional<int>(3));
        // The points are those of the touch before it. The flag alone turns the call from
        // selecting into clearing.
        onCandleTouch(state, false, QPointF(3, 150.0), QPointF(20, 40));
        QVERIFY(!state.crosshairIndex());
        QVERIFY(!state.crosshair().position());
        QVERIFY(!state.crosshair().timeLabel());
    }

    void crosshairLineOnlyAtACandle()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        PriceChartState &state = pointerTestChart(rig);
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() >= 300);
        const CandleList three = pointerTestCandles({0, 60000, 120000});
        // Index 5 exists among the chart's own candles but not in the list of three passed in. The
        // line is checked against the list it is drawn for, so a stale index gives no line.
        state.setCrosshairIndex(5);
        QVERIFY(!buildCrosshairLine(state, three, false));
        state.setCrosshairIndex(1);
        const std::optional<plot::VLine> plain = buildCrosshairLine(state, three, false);
        QVERIFY(plain);
        // The line's value is the candle's index on the x axis, not its open time, which would be
        // 60000 here.
        QCOMPARE(plain->value, 1.0);
        QCOMPARE(plain->dashes, (std::vector<double>{4, 4}));
        QVERIFY(plain->label.text.isEmpty());
        const std::optional<plot::VLine> labelled = buildCrosshairLine(state, three, true);
        QVERIFY(labelled && !labelled->label.text.isEmpty());
        QCOMPARE(labelled->label.background, ui::theme().colors().primary);
        state.setCrosshairIndex(std::nullopt);
        QVERIFY(!buildCrosshairLine(state, three, true));
    }

    void hoverMovesTheOverlayOnlyAndScreenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        // The row names become part of the screenshot file names through currentDataTag(), so they
        // have to stay valid in a file name and differ from each other.
        QTest::newRow("dark_1600") << QSize(1600, 900) << true;
        QTest::newRow("light_420") << QSize(420, 860) << false;
    }
    void hoverMovesTheOverlayOnlyAndScreenshots()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, size, true);
        PriceChartState &state = w.page->state();
        // Waits until 420 candles are in and a first build is done. A load that finished later
        // could render the base again and spoil the counts compared below.
        QTRY_COMPARE(state.payload() ? state.payload()->candleCount() : 0, 420);
        QTRY_VERIFY(w.page->pricePanel()->lastBuild().has_value());
        testsupport::pump(100);
        plot::PlotView *plotView = w.page->pricePanel()->plot();
        const QRectF box = plotView->plotRect();
        QVERIFY(!state.crosshairIndex());
        QVERIFY(pointerTestLayer(plotView->overlay(), QStringLiteral("price-current-line")));

        // A point well inside the plot at both window sizes, with room below it for the second
        // move of 15 pixels.
        const QPoint at(int(box.left() + box.width() * 0.6), int(box.top() + box.height() * 0.4));
        QTest::mouseMove(plotView, at);
        QTRY_VERIFY(state.crosshairIndex().has_value());
        const int index = *state.crosshairIndex();
        // The expected index comes from the plot's own hit test, since the candle under a given
        // pixel depends on the window size.
        QCOMPARE(index, plotView->hitTest(at).index);
        QCOMPARE(state.crosshair().position()->y, double(at.y()));
        QVERIFY(pointerTestLayer(plotView->overlay(), QStringLiteral("price-pointer-line")));
        QTRY_VERIFY(pointerTestLayer(plotView->overlay(), QStringLiteral("crosshair-line")));
        QCOMPARE(plotView->overlay().tags.size(), size_t(2));
        // Lets the updates caused by the first move finish before the spy and the render count are
        // set up, so that they are not charged to the second move.
        testsupport::pump(50);

        // Within one candle the pointer moves, the candle does not: no state change, no new base.
        QSignalSpy rebuilt(&state, &PriceChartState::changed);
        const int bases = plotView->baseRenderCount();
        // The same x, 15 pixels lower: the candle depends on x, so the index holds while the
        // pointer's y and price change.
        const QPoint near(at.x(), at.y() + 15);
        QTest::mouseMove(plotView, near);
        testsupport::pump(30);
        QCOMPARE(*state.crosshairIndex(), index);
        QCOMPARE(state.crosshair().position()->y, double(near.y()));
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(plotView->baseRenderCount(), bases);
        testsupport::saveScreenshot(&w.window, QStringLiteral("chart_crosshair_") + QString::fromLatin1(QTest::currentDataTag()));

        // The leave event is sent by hand, as no real cursor moves out of the widget. sendEvent()
        // delivers it before returning, so the price and the time label can be checked at once,
        // while the candle index is given time to clear.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(plotView, &leave);
        QVERIFY(!state.crosshair().position());
        QVERIFY(!state.crosshair().timeLabel());
        QTRY_VERIFY(!state.crosshairIndex());
        QVERIFY(!pointerTestLayer(plotView->overlay(), QStringLiteral("price-pointer-line")));
    }
};

QV_TEST_CLASS(ChartPointerTest)
#include "chart_pointer_test.moc"
