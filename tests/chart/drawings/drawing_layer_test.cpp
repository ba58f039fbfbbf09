// The drawing layer inside the chart page's real price panel, driven by mouse and touch events
// with time stamps: placing drawings click by click, measuring by clicks and by a drag, pen
// strokes and their trim, position plans from one click, moving drawings and handles, the
// invalid move that snaps back, the double tap on a Fibonacci drawing, a second finger, panning
// in cross mode, and the selection bar; the screen-to-chart mapping and the plan's geometry.
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/chart_state_rig.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_layer.h"
#include "chart/drawings/drawing_toolbar.h"
#include "chart/drawings/fib_settings_dialog.h"
#include "chart/page/price_chart_page.h"
#include "chart/price_panel/price_panel.h"
#include "l10n/catalogue.h"
#include "plot/plot_view.h"
#include "settings/app_theme.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace charttest;
using namespace drawings;

namespace layer_test {

// The device is created on the first call and kept in the static, so every touch sequence in the
// run comes from the same screen and a finger pressed in one event can be held or released in a
// later one.
QPointingDevice *touchScreen()
{
    static QPointingDevice *device = QTest::createTouchDevice();
    return device;
}

// A workspace chart page on 1600 x 900 with its drawings loaded and the cursor tool.
struct Page {
    // Members are destroyed in reverse order, so the window and the chart page inside it go before
    // the rig, whose services the page was built with. Keep the rig declared first.
    ChartRig rig;
    QWidget window;
    // These pointers are borrowed: the window owns the page through its layout, and the plot and
    // layer are asked from the page's price panel once the chart has been built.
    chart::PriceChartScreen *page = nullptr;
    plot::PlotView *plot = nullptr;
    DrawingLayer *layer = nullptr;
    ui::Messenger *messenger = nullptr;
    // Counts calls of the replacement opener installed below; it stays 0 when the page is made
    // with the real Fibonacci settings.
    int fibonacciOpened = 0;

    explicit Page(QSize size = QSize(1600, 900), bool realFibonacciSettings = false)
    {
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        settings::applyAppThemes();
        window.resize(size);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        chart::PriceChartScreenParams params;
        params.workspace = true;
        page = new chart::PriceChartScreen(rig.services(), params);
        column->addWidget(page);
        messenger = new ui::Messenger(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The three waits matter to every test: the mapper needs a built chart, a drawing stored
        // while loading is still running could mix with the loaded ones, and the layer has to be
        // attached to the plot before it can receive events.
        QTRY_VERIFY(page->pricePanel()->lastBuild().has_value());
        QTRY_VERIFY(!controller().isLoading() && !controller().storageKey().isEmpty());
        plot = page->pricePanel()->plot();
        layer = page->pricePanel()->drawingLayer();
        QTRY_VERIFY(plot->layerNames().contains(QString::fromLatin1(DrawingLayer::kLayerName)));
        // Without the real dialog, opening the settings only raises the counter, so a test can
        // check whether a double tap was recognised without a modal in the way. The lambda keeps
        // this pointer, so the Page must stay where it was built.
        if (!realFibonacciSettings)
            layer->setFibonacciOpener([this](ChartDrawing) -> QCoro::Task<void> {
                ++fibonacciOpened;
                co_return;
            });
        testsupport::pump(50);
    }

    DrawingController &controller() const { return page->state().drawingController(); }
    // The mapper counts pixels from the top left of the plot rectangle, while mouse events count
    // from the top left of the plot widget. This offset is added on the way to the widget and
    // subtracted on the way back.
    QPointF origin() const { return plot->plotRect().topLeft(); }
    // A point of the plot rectangle by fractions of its size, in the plot widget.
    QPoint at(double fx, double fy) const
    {
        const QRectF r = plot->plotRect();
        return QPoint(int(std::lround(r.left() + fx * r.width())), int(std::lround(r.top() + fy * r.height())));
    }
    // Rounds to a whole pixel, as the mouse events here are sent at QPoint positions; the result
    // can be up to half a pixel off on each axis, which is why the tests compare positions with a
    // tolerance.
    QPoint screenOf(const DrawingPoint &p) const
    {
        const QPointF s = layer->currentMapper().toScreen(p) + origin();
        return QPoint(int(std::lround(s.x())), int(std::lround(s.y())));
    }
    // Reads the layer's mapper at the moment of the call, so the same pixel gives another time or
    // price once the chart has panned or zoomed. Take the point before the gesture that should
    // produce it.
    DrawingPoint pointAt(QPoint widget) const { return toChartPoint(layer->currentMapper(), QPointF(widget) - origin()); }

    // Mouse events with time stamps of their own (QTest spaces its presses out so that they
    // never make a double click).
    quint64 clock = 100000;
    // The buttons down once the event has happened, as Qt reports them: a press already includes
    // its button and a release no longer does.
    Qt::MouseButtons held;
    // The delay is the gap since the previous event on the simulated clock, and no real time
    // passes. sendEvent delivers synchronously, so a test can look at the layer's state right
    // after the call.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, int delay)
    {
        clock += quint64(delay);
        QMouseEvent event(type, QPointF(p), QPointF(plot->mapToGlobal(p)), button, held, Qt::NoModifier);
        event.setTimestamp(clock);
        QApplication::sendEvent(plot, &event);
    }
    void press(QPoint p, int delay = 20)
    {
        held = Qt::LeftButton;
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, delay);
    }
    void release(QPoint p, int delay = 20)
    {
        held = Qt::NoButton;
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, delay);
    }
    // A move names no button of its own; whether it is a drag or a hover follows from the held
    // buttons, left between press and release and none otherwise.
    void move(QPoint p, int delay = 5) { send(QEvent::MouseMove, p, Qt::NoButton, delay); }
    // The delay runs from the previous event to the press, and the release follows 20 ms later.
    // After an earlier click it is therefore the pause between that release and this press.
    void click(QPoint p, int delay = 20)
    {
        press(p, delay);
        release(p, 20);
    }
    // Sends the moves in equal steps, the last one landing exactly on the end point, so the
    // release adds no movement. Tests that check the state in mid-drag write out the same loop
    // themselves.
    void drag(QPoint from, QPoint to, int steps = 8)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps);
        release(to);
    }
    // A drawing stored straight into the document, unselected.
    ChartDrawing store(DrawingTool tool, std::vector<DrawingPoint> points, bool locked = false)
    {
        ChartDrawing d;
        d.id = controller().newDrawingId();
        d.tool = tool;
        d.points = std::move(points);
        d.locked = locked;
        // QVERIFY returns without a value when it fails, which would not compile in a function
        // returning a drawing, so it runs inside a lambda that returns nothing.
        [&] { QVERIFY(controller().addDrawing(d)); }();
        // The selection is cleared so that the drawing starts without a selection bar or active
        // handles; a test that needs it selected must select it afterwards.
        controller().selectDrawing(std::nullopt);
        // Returns a copy of the drawing as the controller holds it, not the local one, so it
        // serves as the "before" state when the stored drawing is changed later.
        return *std::find_if(controller().drawings().begin(), controller().drawings().end(),
                             [&](const ChartDrawing &x) { return x.id == d.id; });
    }
    // Needs at least one stored drawing. It returns a reference into the controller's list, which
    // shows later changes; copy it when the old state has to be compared.
    const ChartDrawing &only() const { return controller().drawings().front(); }
    void shot(const QString &name)
    {
        testsupport::pump(30);
        testsupport::saveScreenshot(&window, QStringLiteral("drawing_gesture_") + name);
    }
};

bool near(const DrawingPoint &a, const DrawingPoint &b, const ChartPointMapper &m)
{
    const QPointF d = m.toScreen(a) - m.toScreen(b);
    return std::hypot(d.x(), d.y()) < 1.5;
}

} // namespace layer_test

using namespace layer_test;

// Tests that drive the chart build a Page of their own, so drawings placed, tool and simulated
// clock belong to one test or data row. The mapping and plan geometry tests need no window and
// fill a ChartPointMapper by hand.
class DrawingLayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The theme is shared by the whole process, and two tests leave it on Light. Qt Test calls
    // this after each test and each data row, so the next one starts in Dark.
    void cleanup() { ui::theme().setMode(ui::ThemeMode::Dark); }

    // Puts the tools side by side in one chart for a look by eye: the result is a screenshot per
    // theme, and the only behaviour checked is that the selection bar appears. The fractions
    // spread the drawings over the plot.
    void galleryOfEveryTool()
    {
        Page p;
        p.controller().setTool(DrawingTool::Cursor);
        const auto pt = [&](double fx, double fy) { return p.pointAt(p.at(fx, fy)); };
        p.store(DrawingTool::TrendLine, {pt(0.05, 0.15), pt(0.2, 0.05)});
        p.store(DrawingTool::Horizontal, {pt(0.5, 0.25)});
        p.store(DrawingTool::Channel, {pt(0.25, 0.3), pt(0.4, 0.2), pt(0.3, 0.4)});
        p.store(DrawingTool::Triangle, {pt(0.45, 0.4), pt(0.55, 0.3), pt(0.6, 0.45)});
        p.store(DrawingTool::Fibonacci, {pt(0.65, 0.05), pt(0.8, 0.4)});
        std::vector<DrawingPoint> stroke;
        // 31 points from 5 % to 20 % of the width, on a sine wave that swings 5 % of the height
        // around the middle. The angle runs from 0 to 10 radians, a little over one and a half
        // waves.
        for (int i = 0; i <= 30; ++i)
            stroke.push_back(pt(0.05 + i * 0.005, 0.5 + 0.05 * std::sin(i / 3.0)));
        p.store(DrawingTool::Pen, stroke);
        // store() takes no text, so this drawing is put together by hand.
        ChartDrawing text;
        text.id = p.controller().newDrawingId();
        text.tool = DrawingTool::Text;
        text.points = {pt(0.22, 0.55)};
        text.text = QStringLiteral("Breakout watch");
        QVERIFY(p.controller().addDrawing(text));
        const ChartPointMapper m = p.layer->currentMapper();
        // buildPositionPlan wants the click twice: as a chart point, which becomes the entry, and
        // as pixels from the plot's corner, from which it works out where the plan's far edge
        // fits.
        const auto plan = [&](double fx, double fy, bool isShort) {
            const QPoint at = p.at(fx, fy);
            return buildPositionPlan(m, p.pointAt(at), QPointF(at) - p.origin(), isShort);
        };
        p.store(DrawingTool::LongPosition, plan(0.3, 0.7, false));
        p.store(DrawingTool::ShortPosition, plan(0.5, 0.65, true));
        p.store(DrawingTool::DatePriceRange, {pt(0.7, 0.55), pt(0.78, 0.7)});
        p.store(DrawingTool::PriceRange, {pt(0.82, 0.55), pt(0.86, 0.7)});
        p.store(DrawingTool::DateRange, {pt(0.88, 0.5), pt(0.96, 0.6)});
        p.store(DrawingTool::AngleRuler, {pt(0.05, 0.8), pt(0.15, 0.7)});
        p.store(DrawingTool::Measure, {pt(0.6, 0.78), pt(0.7, 0.97)});  // its box meets the bottom edge
        // store() clears the selection, so this line is selected in a separate step; it brings up
        // the selection bar and the handles for the screenshots.
        const ChartDrawing selected = p.store(DrawingTool::TrendLine, {pt(0.4, 0.85), pt(0.55, 0.75)});
        p.controller().selectDrawing(selected.id);
        QTRY_VERIFY(p.layer->selectionBar()->isVisible());
        for (ui::ThemeMode mode : {ui::ThemeMode::Dark, ui::ThemeMode::Light}) {
            ui::theme().setMode(mode);
            testsupport::pump(50);
            testsupport::saveScreenshot(&p.window, QStringLiteral("drawings_gallery_") +
                                                       (mode == ui::ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }

    void toolbarBesideThePanelOrInASheet_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("strip") << 1280;
        QTest::newRow("sheet") << 480;
    }
    void toolbarBesideThePanelOrInASheet()
    {
        QFETCH(int, width);
        for (ui::ThemeMode mode : {ui::ThemeMode::Dark, ui::ThemeMode::Light}) {
            ui::theme().setMode(mode);
            // A new page for each theme, made after the theme is set, so neither the chosen tool
            // nor an open sheet from the dark pass reaches the light one.
            Page p(QSize(width, 860));
            chart::PricePanel *panel = p.page->pricePanel();
            // 600 only tells the two rows apart here: 1280 expects the strip, 480 the button that
            // opens the sheet. The two are never visible together.
            const bool strip = width >= 600;
            QTRY_COMPARE(panel->drawingStrip()->isVisible(), strip);
            QCOMPARE(panel->drawingToolsButton()->isVisible(), !strip);
            // The room kept free on the left belongs to the strip; in the narrow layout it must be
            // 0 so the plot gets the full width.
            QCOMPARE(panel->leftToolRoom(), strip ? chart::PricePanel::kDrawingStripWidth : 0);
            // The hint of the active tool shows between the header and the plot.
            auto *hint = testsupport::require<QLabel>(panel, QString::fromLatin1(chart::PricePanel::kDrawingHint));
            QVERIFY(!hint->isVisible());
            p.controller().setTool(DrawingTool::Channel);
            QTRY_VERIFY(hint->isVisible());
            QCOMPARE(hint->text(), QStringLiteral("Tap the two ends of the first boundary, then a point on the parallel boundary."));
            if (!strip) {
                auto *open = testsupport::require<QToolButton>(panel, QString::fromLatin1(DrawingToolbar::kOpenSheet));
                open->click();
                QTRY_VERIFY(testsupport::findOrNull<QWidget>(&p.window, QString::fromLatin1(DrawingToolbar::kSheet)));
            }
            testsupport::pump(100);
            testsupport::saveScreenshot(&p.window, QStringLiteral("drawing_toolbar_%1_%2")
                                                       .arg(mode == ui::ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                       .arg(width));
            // Escape goes to the widget that has the focus, with the window as the fallback when
            // nothing has it.
            if (!strip)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &p.window, Qt::Key_Escape);
        }
    }

    // A chart point sent to the screen and back must come out unchanged, also outside the candles.
    // With candles 1000 apart, the time 1500 lies at index 0.5, -500 at index -1.5 and 4200 at
    // index 3.2. The scale and offset are set so that zoom and pan take part in both directions.
    void mappingRoundTripsAndExtrapolates()
    {
        ChartPointMapper m;
        m.candleTimes = {1000.0, 2000.0, 3000.0};
        m.width = 640;
        m.height = 400;
        m.bottomPrice = 10;
        m.topPrice = 20;
        m.scale = 1.5;
        m.offset = -30;
        for (const DrawingPoint p : {DrawingPoint{1500.0, 12.5}, DrawingPoint{-500.0, 19.0}, DrawingPoint{4200.0, 10.0}}) {
            const DrawingPoint back = toChartPoint(m, m.toScreen(p));
            QVERIFY(std::fabs(back.time - p.time) < 1e-6);
            QVERIFY(std::fabs(back.price - p.price) < 1e-9);
        }
        // Index -1 is one spacing before the first candle, 1000 - 1000 = 0. Index 3.5 is 1.5
        // spacings after the last one at index 2, 3000 + 1500 = 4500.
        QCOMPARE(indexToTime(m, -1.0), 0.0);     // the first pair's spacing
        QCOMPARE(indexToTime(m, 3.5), 4500.0);   // the last pair's spacing
        // With one candle there is no pair to take a spacing from, so a fixed one applies: 1000 +
        // 2 × 60,000 = 121,000, in milliseconds.
        m.candleTimes = {1000.0};
        QCOMPARE(indexToTime(m, 2.0), 121000.0);  // one candle: a minute per index
    }

    void positionPlanGeometry_data()
    {
        QTest::addColumn<double>("clickX");
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("isShort");
        QTest::addColumn<double>("rightEdge");
        QTest::addColumn<double>("offset");
        // Width 1000, span 1000 (prices 0 to 1000): o = 220, g = min(max(120, e/1000), 0.9 e).
        QTest::newRow("long to the right") << 100.0 << 500.0 << false << 320.0 << 120.0;
        QTest::newRow("short, right edge within reach") << 900.0 << 500.0 << true << 996.0 << 120.0;
        QTest::newRow("30 px from the edge: to the left") << 970.0 << 500.0 << false << 750.0 << 120.0;
        QTest::newRow("price 10: 0.9 of the price") << 100.0 << 10.0 << false << 320.0 << 9.0;
    }
    void positionPlanGeometry()
    {
        QFETCH(double, clickX);
        QFETCH(double, price);
        QFETCH(bool, isShort);
        QFETCH(double, rightEdge);
        QFETCH(double, offset);
        ChartPointMapper m;
        for (int i = 0; i < 100; ++i)
            m.candleTimes.push_back(1000.0 * i);
        m.width = 1000;
        m.height = 500;
        m.bottomPrice = 0;
        m.topPrice = 1000;
        const QPointF click(clickX, 250);
        const DrawingPoint entry = toChartPoint(m, click);
        // The time comes from the click and the price from the row, so a price can be tried
        // without moving the click, whose height is 250 in every row.
        const DrawingPoint clicked{entry.time, price};
        const std::vector<DrawingPoint> plan = buildPositionPlan(m, clicked, click, isShort);
        QCOMPARE(int(plan.size()), 3);
        QCOMPARE(plan[0], clicked);
        // The second point carries two things: its time is the far edge of the plan and its price
        // is the target. The third sits at the entry time and carries the stop.
        QVERIFY(std::fabs(m.toScreen(plan[1]).x() - rightEdge) < 1e-6);
        // A long plan has its target above the entry and its stop below, a short one the reverse.
        // For an entry at 500 and an offset of 120, long gives 620 and 380, short gives 380 and
        // 620.
        QVERIFY(std::fabs(plan[1].price - (isShort ? price - offset : price + offset)) < 1e-9);
        QCOMPARE(plan[2].time, clicked.time);
        QVERIFY(std::fabs(plan[2].price - (isShort ? price + offset : price - offset)) < 1e-9);
    }

    void twoClicksMakeATrendLineAndSwitchToTheCursor()
    {
        Page p;
        p.controller().setTool(DrawingTool::TrendLine);
        const QPoint a = p.at(0.3, 0.3), b = p.at(0.6, 0.7);
        // The expected points are taken before the first click, while the mapping is the one the
        // clicks will meet.
        const DrawingPoint pa = p.pointAt(a), pb = p.pointAt(b);
        const ChartPointMapper placing = p.layer->currentMapper();
        p.click(a);
        // The first click is only remembered in the layer; nothing reaches the controller until
        // the second one completes the line.
        QCOMPARE(int(p.layer->state().placedPoints.size()), 1);
        p.move(p.at(0.5, 0.5));
        QVERIFY(p.layer->state().hoverPoint.has_value());  // the rubber band follows the pointer
        p.click(b, 200);
        QTRY_COMPARE(int(p.controller().drawings().size()), 1);
        const ChartDrawing &line = p.only();
        QCOMPARE(line.tool, DrawingTool::TrendLine);
        QVERIFY(near(line.points[0], pa, placing));
        QVERIFY(near(line.points[1], pb, placing));
        // A finished drawing is selected and the tool falls back to the cursor, so the next click
        // acts on drawings instead of starting another line.
        QCOMPARE(p.controller().selectedId(), std::optional<QString>(line.id));
        QCOMPARE(p.controller().tool(), DrawingTool::Cursor);
        QVERIFY(p.layer->state().placedPoints.empty());
        QTRY_VERIFY(p.layer->selectionBar()->isVisible());
        p.shot(QStringLiteral("trend_line"));
    }

    void threeClicksMakeAChannel()
    {
        Page p;
        p.controller().setTool(DrawingTool::Channel);
        p.click(p.at(0.2, 0.4));
        p.click(p.at(0.5, 0.3), 100);
        // Two points fix only the first boundary. The channel must not be stored before the third
        // click sets the parallel one.
        QVERIFY(p.controller().drawings().empty());
        p.click(p.at(0.35, 0.6), 100);
        QTRY_COMPARE(int(p.controller().drawings().size()), 1);
        QCOMPARE(p.only().tool, DrawingTool::Channel);
        QCOMPARE(int(p.only().points.size()), 3);
        p.shot(QStringLiteral("channel"));
    }

    void measureByTwoClicksOrByADrag_data()
    {
        QTest::addColumn<bool>("byDrag");
        QTest::newRow("two clicks") << false;
        QTest::newRow("drag") << true;
    }
    void measureByTwoClicksOrByADrag()
    {
        QFETCH(bool, byDrag);
        Page p;
        p.controller().setTool(DrawingTool::Measure);
        const QPoint a = p.at(0.3, 0.6), b = p.at(0.55, 0.3);
        const DrawingPoint pa = p.pointAt(a), pb = p.pointAt(b);
        const ChartPointMapper placing = p.layer->currentMapper();
        if (byDrag) {
            p.press(a);
            // The press takes the pointer for the layer at once, so the chart does not pan along
            // with the drag.
            QVERIFY(p.controller().pointerCaptured());
            for (int i = 1; i <= 6; ++i)
                p.move(a + (b - a) * i / 6);
            // During a drag the list holds the start and the current end, the end being replaced
            // by each move and not appended; six moves still leave two points.
            QCOMPARE(int(p.layer->state().placedPoints.size()), 2);
            p.release(b);
        } else {
            p.click(a);
            QVERIFY(p.controller().drawings().empty());
            QCOMPARE(int(p.layer->state().placedPoints.size()), 1);  // the start waits for the end
            p.click(b, 150);
        }
        // Both ways end in the same stored drawing, with the pointer given back.
        QTRY_COMPARE(int(p.controller().drawings().size()), 1);
        QVERIFY(!p.controller().pointerCaptured());
        QCOMPARE(p.only().tool, DrawingTool::Measure);
        QVERIFY(near(p.only().points[0], pa, placing));
        QVERIFY(near(p.only().points[1], pb, placing));
        p.shot(byDrag ? QStringLiteral("measure_drag") : QStringLiteral("measure_clicks"));
    }

    void penStrokesKeepTheirStartAndTrimAt999Points()
    {
        Page p;
        p.controller().setTool(DrawingTool::Pen);
        // A click leaves a one-point stroke that is not stored.
        p.click(p.at(0.5, 0.5));
        testsupport::pump(10);
        QVERIFY(p.controller().drawings().empty());
        // Sets the pen again, so the long stroke does not depend on the tool the single click left
        // active.
        p.controller().setTool(DrawingTool::Pen);
        const QPoint start = p.at(0.1, 0.2);
        const ChartPointMapper placing = p.layer->currentMapper();
        const DrawingPoint startPoint = p.pointAt(start);
        p.press(start);
        // Rows of 4 px steps; 1 px steps in between are too close to count.
        int expected = 1;
        QPoint last = start;
        for (int i = 1; i <= 1100; ++i) {
            // Runs 249 steps to the right, then jumps back to the left edge 30 px lower, so 1100
            // moves stay inside the plot and each one is at least 4 px from the one before.
            const QPoint next = p.at(0.1, 0.2) + QPoint((i % 250) * 4, (i / 250) * 30);
            p.move(next, 1);
            // The trim comes before the new point is added, so the count may reach the limit and
            // is cut by the next point. With a limit of 999, as in the test's name, move 999 gives
            // 999 - 499 + 1 = 501, and the 101 moves after it end at 602.
            if (expected >= DrawingLayer::kPenTrimAt)
                expected -= 499;
            ++expected;
            last = next;
            // One small move in between must leave the count alone. The following step is still 3
            // px or more from the last point that was kept, so the count goes on as usual.
            if (i == 5) {
                p.move(next + QPoint(1, 0), 1);  // under 3 px: not added
                QCOMPARE(int(p.layer->state().placedPoints.size()), expected);
            }
        }
        QCOMPARE(int(p.layer->state().placedPoints.size()), expected);
        p.release(last);
        QTRY_COMPARE(int(p.controller().drawings().size()), 1);
        const ChartDrawing &stroke = p.only();
        QCOMPARE(int(stroke.points.size()), expected);
        // The start is still there after the trim, so the points dropped are ones that came after
        // it and the stroke does not lose its beginning.
        QVERIFY(near(stroke.points.front(), startPoint, placing));
        QVERIFY(near(stroke.points.back(), toChartPoint(placing, QPointF(last) - p.origin()), placing));
        p.shot(QStringLiteral("pen"));
    }

    void aLongPlanNearTheRightEdgeIsBuiltToTheLeft()
    {
        Page p;
        p.controller().setTool(DrawingTool::LongPosition);
        const QRectF r = p.plot->plotRect();
        const QPoint click(int(r.right()) - 30, int(r.center().y()));
        p.click(click);
        QTRY_COMPARE(int(p.controller().drawings().size()), 1);
        const ChartDrawing &plan = p.only();
        QCOMPARE(plan.tool, DrawingTool::LongPosition);
        const ChartPointMapper m = p.layer->currentMapper();
        // The far edge must lie clearly to the left of the entry, by more than 70 px. Only the
        // width is mirrored: a long plan keeps its target above and its stop below.
        QVERIFY(m.toScreen(plan.points[1]).x() < m.toScreen(plan.points[0]).x() - 70);
        QVERIFY(plan.points[1].price > plan.points[0].price);
        QVERIFY(plan.points[2].price < plan.points[0].price);
        p.shot(QStringLiteral("long_plan_right_edge"));
    }

    void cursorDragsMoveHandlesOrWholeDrawings_data()
    {
        QTest::addColumn<bool>("onHandle");
        QTest::addColumn<bool>("locked");
        QTest::newRow("handle") << true << false;
        QTest::newRow("whole drawing") << false << false;
        QTest::newRow("locked: selected, not moved") << false << true;
    }
    void cursorDragsMoveHandlesOrWholeDrawings()
    {
        QFETCH(bool, onHandle);
        QFETCH(bool, locked);
        Page p;
        p.controller().setTool(DrawingTool::Cursor);
        // The line is level at half height, so its middle at 0.45 of the width is on the line but
        // far from both handles, and pressing there takes hold of the whole drawing.
        const ChartDrawing line = p.store(DrawingTool::TrendLine, {p.pointAt(p.at(0.3, 0.5)), p.pointAt(p.at(0.6, 0.5))}, locked);
        const QPoint from = onHandle ? p.screenOf(line.points[0]) : p.at(0.45, 0.5);
        const QPoint delta(0, 60);
        p.press(from);
        // A press on a locked drawing selects it but does not capture the pointer, so the moves
        // that follow cannot change it.
        QCOMPARE(p.controller().pointerCaptured(), !locked);
        for (int i = 1; i <= 6; ++i)
            p.move(from + delta * i / 6);
        p.release(from + delta);
        QCOMPARE(p.controller().selectedId(), std::optional<QString>(line.id));
        const ChartDrawing &now = p.only();
        const ChartPointMapper m = p.layer->currentMapper();
        if (locked) {
            QCOMPARE(now.points, line.points);
        } else {
            // The six moves count as one undo step; otherwise undoing a drag would take the
            // drawing back pixel by pixel.
            QCOMPARE(p.controller().undoDepth(), 2);  // the add and the move
            QVERIFY(std::fabs(m.toScreen(now.points[0]).y() - m.toScreen(line.points[0]).y() - 60) < 1.5);
            const double secondMoved = m.toScreen(now.points[1]).y() - m.toScreen(line.points[1]).y();
            // Dragging a handle leaves the other end where it was, while dragging the body shifts
            // both ends by the same 60 px.
            QVERIFY(std::fabs(secondMoved - (onHandle ? 0.0 : 60.0)) < 1.5);
        }
        QVERIFY(!p.controller().pointerCaptured());
        p.shot(onHandle ? QStringLiteral("handle_drag") : locked ? QStringLiteral("locked") : QStringLiteral("move"));
    }

    void anInvalidPlanMoveSnapsBackWithItsMessage()
    {
        Page p;
        p.controller().setTool(DrawingTool::LongPosition);
        p.click(p.at(0.4, 0.5));
        QTRY_COMPARE(int(p.controller().drawings().size()), 1);
        // A copy on purpose: the stored drawing is compared with it after the drag.
        const ChartDrawing plan = p.only();
        const ChartPointMapper m = p.layer->currentMapper();
        // The target handle (entry x, target y) dragged below the stop.
        const QPointF target = handlePosition(plan, 1, m) + p.origin();
        const QPoint from(int(std::lround(target.x())), int(std::lround(target.y())));
        // The two horizontal terms cancel out, which leaves the x of the handle and a y 40 px
        // below the stop. The drag is straight down, so only the target price changes, to a value
        // a long plan cannot have.
        const QPoint to = p.screenOf(plan.points[2]) + QPoint(0, 40) - QPoint(p.screenOf(plan.points[2]).x() - from.x(), 0);
        p.press(from);
        for (int i = 1; i <= 8; ++i)
            p.move(from + (to - from) * i / 8);
        // While the button is down the invalid shape lives in the pending drawing only. It is
        // judged on release, where it is dropped and the stored plan stays as it was.
        QVERIFY(p.layer->state().pendingDrawing.has_value());
        p.release(to);
        QCOMPARE(p.only().points, plan.points);
        QVERIFY(!p.layer->state().pendingDrawing.has_value());
        QTRY_VERIFY(p.messenger->isShowing());
        QCOMPARE(p.messenger->currentText(), l10n::catalogueOf(p.plot).drawingInvalidAnchors());
        p.shot(QStringLiteral("invalid_plan_move"));
    }

    void aDoubleTapOnAFibonacciLineOpensItsSettings_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("wander");
        QTest::addColumn<int>("opened");
        // The gap runs from the first release to the second press: 150 ms counts as a double tap,
        // 450 ms does not. In the last row the time is right, but the finger moves away during the
        // second tap.
        QTest::newRow("double tap") << 150 << 0 << 1;
        QTest::newRow("too slow") << 450 << 0 << 0;
        QTest::newRow("moved 12 px between the taps") << 150 << 12 << 0;
    }
    void aDoubleTapOnAFibonacciLineOpensItsSettings()
    {
        QFETCH(int, gapMs);
        QFETCH(int, wander);
        QFETCH(int, opened);
        Page p;
        p.controller().setTool(DrawingTool::Cross);
        // The drawing is locked, which must not stop it from being selected or from opening its
        // settings.
        const ChartDrawing fib = p.store(DrawingTool::Fibonacci, {p.pointAt(p.at(0.3, 0.2)), p.pointAt(p.at(0.6, 0.8))}, true);
        // The 0.5 level, away from the anchors and the trend line.
        const QPoint level(p.at(0.8, 0.5).x(), p.screenOf({fib.points[0].time, fibLevelPrice(fib, 0.5)}).y());
        p.click(level);
        QCOMPARE(p.controller().selectedId(), std::optional<QString>(fib.id));
        p.press(level, gapMs);
        // Goes 12 px out and back, so the second tap ends exactly where it began. It can only be
        // refused if the movement in between is remembered.
        if (wander) {
            p.move(level + QPoint(wander, 0));
            p.move(level);
        }
        p.release(level, 20);
        // Gives a late opening time to happen. Two rows expect none, so there is nothing to wait
        // for and a fixed pause has to do.
        testsupport::pump(10);
        QCOMPARE(p.fibonacciOpened, opened);
    }

    void aDoubleClickOpensTheChartsFibonacciSettingsAndCancelKeepsTheDrawing()
    {
        Page p(QSize(1600, 900), true);
        p.controller().setTool(DrawingTool::Cross);
        const ChartDrawing fib = p.store(DrawingTool::Fibonacci, {p.pointAt(p.at(0.3, 0.2)), p.pointAt(p.at(0.6, 0.8))}, true);
        const QPoint level(p.at(0.8, 0.5).x(), p.screenOf({fib.points[0].time, fibLevelPrice(fib, 0.5)}).y());
        p.click(level);
        p.press(level, 150);
        p.release(level, 20);
        const QString key = QString::fromLatin1(FibonacciSettingsDialog::kDialog);
        QTRY_VERIFY(testsupport::findOrNull<FibonacciSettingsDialog>(&p.window, key));
        auto *dialog = testsupport::require<FibonacciSettingsDialog>(&p.window, key);
        // The chart's candles (snapping works) and the chart's time zone.
        QVERIFY(testsupport::require<QPushButton>(dialog, QStringLiteral("fib-snap-high-0"))->isEnabled());
        QCOMPARE(dialog->location().id(), QByteArray("Asia/Kuala_Lumpur"));
        auto *width = testsupport::require<QSlider>(dialog, QString::fromLatin1(FibonacciSettingsDialog::kWidth));
        // The arrow key goes to the slider itself and moves it one step, the smallest edit that
        // makes the preview differ from the stored drawing.
        width->setFocus();
        QTest::keyClick(width, Qt::Key_Right);
        // The chart previews the edit; the stored drawing stays as it was.
        QVERIFY(p.controller().previewDrawing().has_value());
        QVERIFY(!(*p.controller().previewDrawing() == fib));
        QCOMPARE(p.only(), fib);
        testsupport::click(testsupport::require<QPushButton>(dialog, QString::fromLatin1(FibonacciSettingsDialog::kCancel)));
        // Cancelling closes the dialog and clears the preview, which may take a few turns of the
        // event loop; after that the chart shows the untouched drawing again.
        QTRY_VERIFY(!ui::currentModal(&p.window));
        QTRY_VERIFY(!p.controller().previewDrawing().has_value());
        QCOMPARE(p.only(), fib);
        QCOMPARE(p.fibonacciOpened, 0);
    }

    void aSecondTouchCancelsPlacement()
    {
        Page p;
        p.controller().setTool(DrawingTool::TrendLine);
        p.click(p.at(0.3, 0.3));
        QCOMPARE(int(p.layer->state().placedPoints.size()), 1);
        // Each touchEvent sequence is sent when its temporary object is destroyed at the end of
        // the statement, so every line here is one event. A finger that stays down must be listed
        // as stationary.
        QTest::touchEvent(p.plot, touchScreen()).press(1, p.at(0.5, 0.5));
        QTest::touchEvent(p.plot, touchScreen()).stationary(1).press(2, p.at(0.6, 0.6));
        QVERIFY(p.layer->state().multiPointer);
        // The point placed by the earlier mouse click is thrown away too, so a pinch in the middle
        // of placing starts the drawing over.
        QVERIFY(p.layer->state().placedPoints.empty());
        // The fingers lift one at a time. The one left on the screen must not be taken for a new
        // tap that places a point.
        QTest::touchEvent(p.plot, touchScreen()).release(1, p.at(0.5, 0.5)).stationary(2);
        QTest::touchEvent(p.plot, touchScreen()).release(2, p.at(0.6, 0.6));
        testsupport::pump(10);
        QVERIFY(!p.layer->state().multiPointer);
        QVERIFY(p.controller().drawings().empty());
        QVERIFY(p.layer->state().placedPoints.empty());
    }

    void crossModePansUnlessOnTheSelectedFibonacciHandles()
    {
        Page p;
        p.controller().setTool(DrawingTool::Cross);
        const double before = p.page->state().transform().matrix().translateX();
        // In cross mode a drag that starts on no handle belongs to the chart: a fifth of the width
        // to the left has to show up as more than 50 in the horizontal translation.
        p.drag(p.at(0.5, 0.5), p.at(0.3, 0.5));
        QTRY_VERIFY(std::fabs(p.page->state().transform().matrix().translateX() - before) > 50);
        QVERIFY(p.controller().drawings().empty());
        // On the selected unlocked Fibonacci drawing's handle the layer takes the drag.
        const ChartDrawing fib = p.store(DrawingTool::Fibonacci, {p.pointAt(p.at(0.3, 0.2)), p.pointAt(p.at(0.6, 0.8))});
        p.controller().selectDrawing(fib.id);
        // Read again after the pan, because the second drag is checked for leaving the translation
        // exactly as it was.
        const double panned = p.page->state().transform().matrix().translateX();
        const QPoint handle = p.screenOf(fib.points[0]);
        p.press(handle);
        QVERIFY(p.controller().pointerCaptured());
        for (int i = 1; i <= 6; ++i)
            p.move(handle + QPoint(-10 * i, 0));
        p.release(handle + QPoint(-60, 0));
        QCOMPARE(p.page->state().transform().matrix().translateX(), panned);
        // Only the anchor under the pointer moves; the other one must stay equal to the last
        // digit.
        QVERIFY(p.only().points[0] != fib.points[0]);
        QCOMPARE(p.only().points[1], fib.points[1]);
        p.shot(QStringLiteral("cross_pan"));
    }

    void theSelectionBarActsOnTheSelectedDrawing()
    {
        Page p;
        p.controller().setTool(DrawingTool::Cursor);
        const ChartDrawing line = p.store(DrawingTool::TrendLine, {p.pointAt(p.at(0.3, 0.5)), p.pointAt(p.at(0.6, 0.5))});
        QFrame *bar = p.layer->selectionBar();
        QVERIFY(!bar->isVisible());
        p.click(p.at(0.45, 0.5));
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->objectName(), QString::fromLatin1(DrawingLayer::kSelectionPanel));
        const auto button = [&](const char *key) { return testsupport::require<QToolButton>(bar, QString::fromLatin1(key)); };
        // A trend line has neither settings nor text of its own, so these buttons stay hidden
        // while the common ones show.
        QVERIFY(!button(DrawingLayer::kSettings)->isVisible());
        QVERIFY(!button(DrawingLayer::kEditText)->isVisible());
        QCOMPARE(button(DrawingLayer::kLock)->toolTip(), QStringLiteral("Lock position"));
        // Top right of the panel, 2 px in.
        const QRectF r = p.plot->plotRect();
        QCOMPARE(bar->geometry().top(), int(std::lround(r.top())) + 2);
        // QRect::right() is one less than left plus width, so 1 is added before comparing it with
        // the plot's real right edge.
        QCOMPARE(bar->geometry().right() + 1, int(std::lround(r.right())) - 2);
        p.shot(QStringLiteral("selection_bar"));

        button(DrawingLayer::kLock)->click();
        QVERIFY(p.only().locked);
        // A colour that comes back after the selection moved on is dropped.
        ui::Completer<std::optional<quint32>> answer;
        p.layer->setColourPicker([&](QWidget *, quint32) -> QCoro::Task<std::optional<quint32>> {
            co_return co_await answer.future();
        });
        button(DrawingLayer::kPalette)->click();
        p.controller().selectDrawing(std::nullopt);
        answer.complete(0xFFFF0000u);
        testsupport::pump(10);
        // The colour was asked for a drawing that is no longer selected, so it must not be applied
        // to it.
        QCOMPARE(p.only().color, line.color);
        // Duplicate: an unlocked copy with a new id, selected; refused silently at 250 on screen.
        p.controller().selectDrawing(line.id);
        QTRY_VERIFY(bar->isVisible());
        // The line was locked a few steps earlier, so the check below that the copy is unlocked
        // shows that duplicating clears the lock and does not just carry it over.
        button(DrawingLayer::kDuplicate)->click();
        QCOMPARE(int(p.controller().drawings().size()), 2);
        const ChartDrawing copy = p.controller().drawings().back();
        QVERIFY(copy.id != line.id);
        QVERIFY(!copy.locked);
        QCOMPARE(copy.points, line.points);
        QCOMPARE(p.controller().selectedId(), std::optional<QString>(copy.id));
        // Two drawings are there already, so this adds 248. Each store() also clears the
        // selection, which is why the copy is selected again before the button is pressed.
        while (p.controller().visibleDrawings().size() < 250)
            p.store(DrawingTool::Horizontal, {p.pointAt(p.at(0.1, 0.1))});
        p.controller().selectDrawing(copy.id);
        button(DrawingLayer::kDuplicate)->click();
        QCOMPARE(int(p.controller().visibleDrawings().size()), 250);
        QVERIFY(!p.messenger->isShowing());
        // Deletion still works at the limit, and since the deleted drawing was the selected one,
        // the bar goes with it.
        button(DrawingLayer::kDelete)->click();
        QCOMPARE(int(p.controller().visibleDrawings().size()), 249);
        QTRY_VERIFY(!bar->isVisible());
    }

    // A merge that left drawings out above the 10,000 limit is told in a snack bar.
    void aTrimmedMergeIsTold()
    {
        Page p;
        QVERIFY(!p.messenger->isShowing());
        // Reports the trim directly instead of merging thousands of drawings, so what is tested is
        // the path from the controller's report to the message.
        p.controller().reportTrimmed();
        QTRY_VERIFY(p.messenger->isShowing());
        QCOMPARE(p.messenger->currentText(), l10n::catalogueOf(p.plot).drawingsTrimmed());
        // The line above compares with the catalogue of the page's own language; this one pins the
        // English wording itself.
        QCOMPARE(l10n::lookupAppLocalizations(u"en")->drawingsTrimmed(),
                 QStringLiteral("Too many drawings on this coin; the newest were not kept."));
    }
};

QV_TEST_CLASS(DrawingLayerTest)
#include "drawing_layer_test.moc"
