// Zooming and panning the chart: the wheel's decision between zooming and scrolling the page, the
// wheel zoom's factor and bounds, the trackpad pinch, the two-finger touch pinch with its
// recogniser, the drag that pans and pages at the oldest candle, and the settle after a gesture,
// with the screenshot of a chart zoomed in by the wheel.
#include "chart_page_rig.h"
#include "chart_state_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/drawing_controller.h"
#include "chart/model/chart_preferences.h"
#include "chart/page/price_chart_page.h"
#include "plot/price_panel_viewport.h"
#include "chart/price_panel/price_panel.h"
#include "plot/chart_gesture_recognizer.h"
#include "plot/chart_zoom.h"
#include "plot/plot_view.h"
#include "plot/pointer_event.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "plot/zoom_pan_area.h"
#include "settings/app_theme.h"
#include "ui/theme.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace chart;
using namespace charttest;

namespace {

constexpr double kZoomW = 1000;  // plot width of the widget rigs: a 1070 px box minus 70 px inset
constexpr double kZoomF = 0.75;
constexpr double kZoomMax = 8;

// A scroll view holding the pan and zoom area, the viewport and a column whose first child is the
// "price plot" box; the column is `columnHeight` high in a 400 px high view.
struct ZoomRig {
    QScrollArea scroll;
    plot::ViewTransform transform;
    QWidget *box = nullptr;
    plot::PricePanelViewport *viewport = nullptr;
    plot::ZoomPanArea *area = nullptr;
    int starts = 0, ends = 0;
    bool drawing = false;

    explicit ZoomRig(int columnHeight = 1200)
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        box = new QWidget;
        box->setFixedSize(1070, 300);
        layout->addWidget(box);
        layout->addStretch(1);
        column->setFixedSize(1070, columnHeight);
        plot::ChartZoomTarget target;
        target.transform = &transform;
        target.pricePanel = [this] { return box; };
        target.maxScale = [] { return kZoomMax; };
        target.plotInset = [] { return 70.0; };
        target.visibleFraction = [] { return kZoomF; };
        viewport = new plot::PricePanelViewport(target, column);
        plot::ZoomPanAreaParams params;
        params.target = target;
        params.onGestureStart = [this] { ++starts; };
        params.onGestureEnd = [this] { ++ends; };
        params.drawingActive = [this] { return drawing; };
        area = new plot::ZoomPanArea(std::move(params), viewport);
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidget(area);
        scroll.resize(1070, 400);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
    }

    QPointF global(QPointF inBox) const { return box->mapToGlobal(inBox); }
    double scale() const { return transform.matrix().scaleOf(); }
    double tx() const { return transform.matrix().translateX(); }
    double edge() const { return plot::liveEdgeX(transform.matrix(), kZoomW, kZoomF); }
};

QPointingDevice *zoomTouchScreen()
{
    static QPointingDevice *device = QTest::createTouchDevice();
    return device;
}

// One touch event with the given points (ids and positions in the box), sent to the viewport.
quint64 zoomTouchTime = 1000;
void sendTouch(ZoomRig &rig, QEvent::Type type, const QList<std::tuple<int, QEventPoint::State, QPointF>> &points)
{
    QList<QEventPoint> list;
    for (const auto &[id, state, pos] : points) {
        const QPointF g = rig.global(pos);
        list.append(QEventPoint(id, state, g, g));
    }
    QTouchEvent event(type, zoomTouchScreen(), Qt::NoModifier, list);
    event.setTimestamp(++zoomTouchTime);
    QApplication::sendEvent(rig.viewport, &event);
}

void sendWheel(QWidget *target, QPointF local, int angleY, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, angleY), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void sendTrackpad(QWidget *target, Qt::NativeGestureType type, double value)
{
    const QPointF at(500, 100);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, target->mapToGlobal(at), value,
                              QPointF());
    QApplication::sendEvent(target, &event);
}

// The live edge at `edgeX` for scale s: tx = edgeX - w f s.
plot::Matrix4 zoomAt(double s, double edgeX) { return plot::Matrix4::scaleTranslate(s, edgeX - kZoomW * kZoomF * s); }

} // namespace

class ChartZoomTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { settings::applyAppThemes(); }
    void cleanup() { ui::theme().setMode(ui::ThemeMode::Dark); }

    void wheelZoomsOrScrollsThePage_data()
    {
        QTest::addColumn<int>("extent");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("zooms");
        QTest::newRow("page scrolls 49 px: the page scrolls") << 49 << int(Qt::NoModifier) << false;
        QTest::newRow("page scrolls 48 px: the chart zooms") << 48 << int(Qt::NoModifier) << true;
        QTest::newRow("Control over a long page") << 800 << int(Qt::ControlModifier) << true;
        QTest::newRow("Meta over a long page") << 800 << int(Qt::MetaModifier) << true;
    }
    void wheelZoomsOrScrollsThePage()
    {
        QFETCH(int, extent);
        QFETCH(int, modifiers);
        QFETCH(bool, zooms);
        ZoomRig rig(400 + extent);
        QCOMPARE(rig.scroll.verticalScrollBar()->maximum(), extent);
        rig.transform.setMatrix(zoomAt(4, 700));
        rig.scroll.verticalScrollBar()->setValue(10);
        // One notch towards the user (dy 100) over the price plot.
        sendWheel(rig.box, QPointF(300, 100), -120, Qt::KeyboardModifiers(modifiers));
        // Exactly one of the two reacts.
        if (zooms) {
            QCOMPARE(rig.scroll.verticalScrollBar()->value(), 10);
            QVERIFY(std::fabs(rig.scale() - 4 * std::exp(-0.1)) < 1e-9);
            QVERIFY(std::fabs(rig.edge() - 700) < 1e-9);  // about the visible live edge
        } else {
            QCOMPARE(rig.scroll.verticalScrollBar()->value(), std::min(110, extent));
            QCOMPARE(rig.transform.matrix(), zoomAt(4, 700));
        }
        QCOMPARE(plot::wheelDeltaFromAngle(-120), 100.0);
        QCOMPARE(plot::wheelDeltaFromAngle(240), -200.0);
    }

    void wheelZoomFactorAndBounds_data()
    {
        QTest::addColumn<double>("s0");
        QTest::addColumn<double>("edge0");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("pointer");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("edge");
        const double down = 4 * std::exp(-0.1), up = 4 * std::exp(0.1);
        QTest::newRow("down at 4, live edge kept") << 4.0 << 700.0 << 100.0 << 200.0 << down << 700.0;
        QTest::newRow("up at 4, live edge kept") << 4.0 << 700.0 << -100.0 << 200.0 << up << 700.0;
        QTest::newRow("down at 1 stays at 1") << 1.0 << 750.0 << 100.0 << 200.0 << 1.0 << 750.0;
        QTest::newRow("up at the maximum stays there") << kZoomMax << 700.0 << -100.0 << 200.0 << kZoomMax << 700.0;
        // Live edge off screen: about the pointer (content under it stays), here at the plot's right
        // end, which would leave the live edge 39.5 px from the left: it stops at 8 % (80 px).
        QTest::newRow("8 % live-edge bound") << 4.0 << -200.0 << -100.0 << 1000.0 << up << 80.0;
        // About the pointer without reaching a bound: the content under x = 400 stays there.
        QTest::newRow("about the pointer") << 4.0 << 1500.0 << 100.0 << 400.0 << down
                                           << 400 + (1500 - 400) * std::exp(-0.1);
        QTest::newRow("pointer clamped into the plot") << 4.0 << 1500.0 << 100.0 << 5000.0 << down
                                                       << 1000 + (1500 - 1000) * std::exp(-0.1);
    }
    void wheelZoomFactorAndBounds()
    {
        QFETCH(double, s0);
        QFETCH(double, edge0);
        QFETCH(double, dy);
        QFETCH(double, pointer);
        QFETCH(double, scale);
        QFETCH(double, edge);
        const plot::Matrix4 m = plot::wheelZoomMatrix(zoomAt(s0, edge0), dy, kZoomW, kZoomF, kZoomMax, pointer);
        QVERIFY2(std::fabs(m.scaleOf() - scale) < 1e-9, qPrintable(QString::number(m.scaleOf(), 'g', 12)));
        QVERIFY2(std::fabs(plot::liveEdgeX(m, kZoomW, kZoomF) - edge) < 1e-6,
                 qPrintable(QString::number(plot::liveEdgeX(m, kZoomW, kZoomF), 'g', 12)));
        QVERIFY(m.translateX() <= 0);
        QVERIFY(m.translateX() >= kZoomW * (1 - m.scaleOf()) - 1e-9);
        // Without a plot width the matrix stays as it was.
        QCOMPARE(plot::wheelZoomMatrix(zoomAt(s0, edge0), dy, std::nullopt, kZoomF, kZoomMax, pointer), zoomAt(s0, edge0));
        QCOMPARE(plot::wheelZoomFactor(100), std::exp(-0.1));
    }

    void trackpadPinchZoomsOnlyFromTheLiveEdge()
    {
        ZoomRig rig;
        rig.transform.setMatrix(zoomAt(2, 600));
        sendTrackpad(rig.box, Qt::BeginNativeGesture, 0);
        QVERIFY(rig.viewport->trackpadGestureRunning());
        sendTrackpad(rig.box, Qt::ZoomNativeGesture, 0.1);
        sendTrackpad(rig.box, Qt::ZoomNativeGesture, 0.1);
        // Installed on the next turn, from the total of the increments (1.1 x 1.1).
        QCOMPARE(rig.scale(), 2.0);
        QTRY_VERIFY(std::fabs(rig.scale() - 2 * 1.21) < 1e-9);
        QVERIFY(std::fabs(rig.edge() - 600) < 1e-9);
        sendTrackpad(rig.box, Qt::EndNativeGesture, 0);
        QVERIFY(!rig.viewport->trackpadGestureRunning());

        // Begun with the newest candles scrolled out of view: nothing happens.
        rig.transform.setMatrix(zoomAt(2, 1400));
        sendTrackpad(rig.box, Qt::BeginNativeGesture, 0);
        sendTrackpad(rig.box, Qt::ZoomNativeGesture, 0.5);
        QTest::qWait(20);
        QCOMPARE(rig.transform.matrix(), zoomAt(2, 1400));
        sendTrackpad(rig.box, Qt::EndNativeGesture, 0);
    }

    void recogniserClaimsTwoOrMoreTouches()
    {
        plot::ChartGestureRecognizer r;
        int areaTouches = 0, claims = 0;
        bool allowed = false;
        r.touchCount = [&] { return areaTouches; };
        r.canClaim = [&] { return allowed; };
        r.onClaim = [&] { ++claims; };
        // A mouse is ignored.
        QVERIFY(!r.addPointer(9, false));
        QVERIFY(r.pointers().empty());
        // One finger on a scrolling page: no claim; the second claims once, then every new one.
        areaTouches = 1;
        QVERIFY(!r.addPointer(1, true));
        areaTouches = 2;
        QVERIFY(r.addPointer(2, true));
        QCOMPARE(claims, 1);
        areaTouches = 3;
        QVERIFY(r.addPointer(3, true));
        QCOMPARE(claims, 1);
        for (int id : {1, 2, 3})
            r.removePointer(id);
        QVERIFY(!r.claimed());
        // Judged afresh: the area counts two but the recogniser holds one; only canClaim lets it.
        areaTouches = 2;
        QVERIFY(!r.addPointer(4, true));
        r.removePointer(4);
        allowed = true;
        QVERIFY(r.addPointer(5, true));
        QCOMPARE(claims, 2);
    }

    void twoFingerPinchZoomsAboutTheFingersAndPans()
    {
        ZoomRig rig;
        rig.transform.setMatrix(zoomAt(2, 1400));  // the live edge out of view: not anchored
        rig.scroll.verticalScrollBar()->setValue(50);
        using S = QEventPoint::State;
        sendTouch(rig, QEvent::TouchBegin, {{1, S::Pressed, {300, 100}}});
        QVERIFY(rig.area->routeAdded());
        QVERIFY(!rig.area->pinchActive());
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Stationary, {300, 100}}, {2, S::Pressed, {500, 100}}});
        QVERIFY(rig.area->pinchActive());
        QVERIFY(rig.area->recognizer().claimed());
        QVERIFY(!rig.area->anchored());
        QCOMPARE(rig.starts, 1);
        QCOMPARE(rig.area->holdCount(), 1);
        // The page is held still while the pinch runs.
        rig.scroll.verticalScrollBar()->setValue(120);
        QCOMPARE(rig.scroll.verticalScrollBar()->value(), 50);

        // The first update only sets the reference; spreading to twice the span doubles the scale
        // about the midpoint (x 400), whose content stays under it.
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Updated, {300, 100}}, {2, S::Stationary, {500, 100}}});
        const plot::Matrix4 before = rig.transform.matrix();
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Updated, {200, 100}}, {2, S::Updated, {600, 100}}});
        QVERIFY(std::fabs(rig.scale() - 4) < 1e-3);
        const double contentAt400 = (400 - before.translateX()) / before.scaleOf();
        QVERIFY(std::fabs(rig.tx() + contentAt400 * rig.scale() - 400) < 1e-6);
        // Both fingers sideways by 50: the chart pans with them at the same scale.
        const double tx = rig.tx(), s = rig.scale();
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Updated, {250, 100}}, {2, S::Updated, {650, 100}}});
        QVERIFY(std::fabs(rig.scale() - s) < 1e-9);
        QVERIFY(std::fabs(rig.tx() - (tx + 50)) < 1e-6);

        // One finger lifted: the pinch ends; the page stays held for the finger still down, and
        // the route stays for it.
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Released, {250, 100}}, {2, S::Stationary, {650, 100}}});
        QVERIFY(!rig.area->pinchActive());
        QCOMPARE(rig.ends, 1);
        QCOMPARE(rig.area->holdCount(), 1);
        rig.scroll.verticalScrollBar()->setValue(120);
        QCOMPARE(rig.scroll.verticalScrollBar()->value(), 50);
        QVERIFY(rig.area->routeAdded());
        sendTouch(rig, QEvent::TouchEnd, {{2, S::Released, {650, 100}}});
        QCOMPARE(rig.area->holdCount(), 0);
        rig.scroll.verticalScrollBar()->setValue(120);
        QCOMPARE(rig.scroll.verticalScrollBar()->value(), 120);
        QVERIFY(!rig.area->routeAdded());
        QCOMPARE(rig.area->touchCount(), 0);
        QVERIFY(!rig.area->recognizer().claimed());
    }

    void anchoredPinchKeepsTheLiveEdgeAndThreeFingersCarryOn()
    {
        ZoomRig rig;
        rig.transform.setMatrix(zoomAt(2, 600));  // the newest candles on screen
        using S = QEventPoint::State;
        sendTouch(rig, QEvent::TouchBegin,
                  {{1, S::Pressed, {300, 100}}, {2, S::Pressed, {500, 100}}, {3, S::Pressed, {400, 200}}});
        QVERIFY(rig.area->pinchActive());
        QVERIFY(rig.area->anchored());
        QCOMPARE(rig.area->touchCount(), 3);
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Updated, {300, 100}}, {2, S::Updated, {500, 100}}});
        // Spread and moved sideways: the scale follows the two first fingers, the live edge stays.
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Updated, {230, 100}}, {2, S::Updated, {630, 100}}});
        QVERIFY(std::fabs(rig.scale() - 4) < 1e-6);
        QVERIFY(std::fabs(rig.edge() - 600) < 1e-6);

        // Lifting one of three goes on with the first two remaining touches; another ends it.
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Released, {230, 100}}});
        QVERIFY(rig.area->pinchActive());
        QCOMPARE(rig.ends, 0);
        sendTouch(rig, QEvent::TouchUpdate, {{2, S::Updated, {630, 100}}});  // new reference
        sendTouch(rig, QEvent::TouchUpdate, {{2, S::Updated, {630, 100}}, {3, S::Updated, {400, 200}}});
        sendTouch(rig, QEvent::TouchUpdate, {{2, S::Released, {630, 100}}});
        QVERIFY(!rig.area->pinchActive());
        QCOMPARE(rig.ends, 1);
        QCOMPARE(rig.starts, 1);
        sendTouch(rig, QEvent::TouchEnd, {{3, S::Released, {400, 200}}});
        QVERIFY(!rig.area->routeAdded());
    }

    void pinchStartsAtOnceWhileAFingerDraws()
    {
        ZoomRig rig;
        rig.transform.setMatrix(zoomAt(2, 1400));
        rig.drawing = true;  // the first finger lands on a drawing
        using S = QEventPoint::State;
        sendTouch(rig, QEvent::TouchBegin, {{1, S::Pressed, {300, 100}}});
        rig.drawing = false;
        QVERIFY(!rig.area->pinchActive());
        sendTouch(rig, QEvent::TouchUpdate, {{1, S::Stationary, {300, 100}}, {2, S::Pressed, {500, 100}}});
        QVERIFY(rig.area->pinchActive());
        QCOMPARE(rig.starts, 1);
        sendTouch(rig, QEvent::TouchCancel, {});
        QVERIFY(!rig.area->pinchActive());
        QCOMPARE(rig.ends, 1);
        QCOMPARE(rig.area->touchCount(), 0);
        QVERIFY(!rig.area->routeAdded());
    }

    void gestureSettlesAfterTheLastRelease()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &state = rig.makeChart();
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() >= 300);
        state.setLastPriceRange(90.0, 410.0);
        state.setCrosshairIndex(12);
        testsupport::ManualTimer *settle = rig.timers[ChartTimer::Settle];

        // A drag holds the price range; a gesture start drops it, the crosshair and the drag.
        plot::PointerEvent mouse;
        mouse.buttons = Qt::LeftButton;
        state.onPricePanelPointerDown(mouse);
        QCOMPARE(state.dragPointer(), std::optional<int>(0));
        QCOMPARE(state.frozenPriceMin(), std::optional<double>(90.0));
        state.beginChartGesture();
        QVERIFY(state.isInteracting());
        QVERIFY(!state.crosshairIndex());
        QVERIFY(!state.dragPointer());
        QVERIFY(!state.frozenPriceMin() && !state.frozenPriceMax());
        QVERIFY(!settle->isActive());

        // Ended: the settle is armed; a second gesture 100 ms later cancels it, and the range is
        // let go 180 ms after the second one ends.
        state.onChartPointersReleased();
        QVERIFY(!state.isInteracting());
        QVERIFY(settle->isActive());
        settle->advanceTo(rig.now + 100);
        state.beginChartGesture();
        QVERIFY(!settle->isActive());
        state.onPricePanelPointerDown(mouse);  // ignored while the gesture runs
        QVERIFY(!state.dragPointer());
        state.onChartPointersReleased();
        state.freezePriceRange();
        state.scheduleChartSettle();
        const qint64 released = rig.now;
        settle->advanceTo(released + 179);
        QCOMPARE(state.frozenPriceMin(), std::optional<double>(90.0));
        settle->advanceTo(released + 180);
        QVERIFY(!state.frozenPriceMin() && !state.frozenPriceMax());

        // Closed within 180 ms of a release: nothing is updated.
        state.freezePriceRange();
        state.scheduleChartSettle();
        QSignalSpy changed(&state, &ui::Notifier::changed);
        state.dispose();
        QVERIFY(!settle->isActive());
        settle->advanceTo(rig.now + 500);
        QCOMPARE(state.frozenPriceMin(), std::optional<double>(90.0));
        QTest::qWait(10);
        QCOMPARE(changed.count(), 0);
    }

    void dragPansTheSharedTransform()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(1600, 900), true, {QStringLiteral("volume"), QStringLiteral("macd")});
        PriceChartState &state = w.page->state();
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() == 420 && !state.loadingOlder());
        plot::PlotView *plotView = w.page->pricePanel()->plot();
        QTRY_VERIFY(plotView->width() > 0);
        const double width = plotWidthOf(state.screen(), plotView->width());
        state.transform().setMatrix(plot::zoomMatrixAround(width, 3, chartVisibleFraction(state.screen())));
        const double tx0 = state.transform().matrix().translateX();

        // A mouse drag with the primary button pans; the scale stays and the price range holds.
        QTest::mousePress(plotView, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
        QCOMPARE(state.dragPointer(), std::optional<int>(0));
        QVERIFY(state.frozenPriceMin());
        QTest::mouseMove(plotView, QPoint(460, 200));
        QCOMPARE(state.transform().matrix().translateX(), tx0 + 60);
        QCOMPARE(state.transform().matrix().scaleOf(), 3.0);
        // Far to the left: held at the newest end, min(w (1 - s), 0); far right: at 0.
        QTest::mouseMove(plotView, QPoint(-20000, 200));
        QCOMPARE(state.transform().matrix().translateX(), width * (1 - 3));
        QTest::mouseMove(plotView, QPoint(20000, 200));
        QCOMPARE(state.transform().matrix().translateX(), 0.0);
        QTest::mouseRelease(plotView, Qt::LeftButton, Qt::NoModifier, QPoint(20000, 200));
        QVERIFY(!state.dragPointer());
        QVERIFY(rig.timers[ChartTimer::Settle]->isActive());

        // A move without a button, or a drag while a drawing owns the pointer, pans nothing.
        const plot::Matrix4 held = state.transform().matrix();
        QTest::mouseMove(plotView, QPoint(300, 200));
        QTest::mouseMove(plotView, QPoint(200, 200));
        state.drawingController().setPointerCaptured(true);
        QTest::mousePress(plotView, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
        QCOMPARE(state.drawingPointer(), std::optional<int>(0));
        QTest::mouseMove(plotView, QPoint(300, 200));
        QTest::mouseRelease(plotView, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
        QCOMPARE(state.transform().matrix(), held);
        QVERIFY(!state.drawingPointer());
    }

    void dragOfEightPixelsAtTheOldestCandleLoadsOnePage()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &state = rig.makeChart();
        // The first page and the older page that follows it.
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() == 420 && !state.loadingOlder());
        const int requests = rig.backend.countOf(kCandlesPath);
        rig.now += 2000;
        state.transform().setMatrix(plot::Matrix4::scaleTranslate(state.transform().matrix().scaleOf(), 0));
        QVERIFY(!state.olderLoadArmed());

        plot::PointerEvent touch;
        touch.device = plot::PointerEvent::Device::Touch;
        touch.id = 7;
        state.onPricePanelPointerDown(touch);
        QCOMPARE(state.dragPointer(), std::optional<int>(7));
        state.onPricePanelPointerMove(touch, 5);
        state.onPricePanelPointerMove(touch, 2);
        QCOMPARE(state.dragDistance(), 7.0);
        QVERIFY(!state.olderLoadTriggered());
        QCOMPARE(rig.backend.countOf(kCandlesPath), requests);
        state.onPricePanelPointerMove(touch, 1);  // 8 px at the left edge
        QVERIFY(state.olderLoadTriggered());
        QTRY_COMPARE(rig.backend.countOf(kCandlesPath), requests + 1);
        QVERIFY(rig.backend.requestsTo(kCandlesPath).last().query.hasQueryItem(QStringLiteral("before_time_ms")));
        state.onPricePanelPointerMove(touch, 30);  // once per drag
        state.onPricePanelPointerUp(touch);
        QTRY_COMPARE(state.payload()->candleCount(), 540);
        QCOMPARE(rig.backend.countOf(kCandlesPath), requests + 1);
    }

    void wheelZoomScreenshot()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        ui::theme().setMode(ui::ThemeMode::Dark);
        PageWindow w(rig, QSize(1600, 900), true, {QStringLiteral("volume"), QStringLiteral("macd")});
        PriceChartState &state = w.page->state();
        // The fitted view shows the oldest candle, so the page before is asked for at once: wait for
        // it, or the zoom would meet the candles it prepends.
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() == 420 && !state.loadingOlder());
        plot::PlotView *plotView = w.page->pricePanel()->plot();
        QTRY_VERIFY(plotView->width() > 0);
        const double s0 = state.transform().matrix().scaleOf();
        for (int i = 0; i < 8; ++i)
            sendWheel(plotView, QPointF(500, 200), 120, Qt::ControlModifier);
        QVERIFY(std::fabs(state.transform().matrix().scaleOf() - std::min(s0 * std::exp(0.8), state.maxZoomScale())) < 1e-9);
        QTRY_VERIFY(state.visibleLastIndex() - state.visibleFirstIndex() < 200);
        QTest::qWait(50);
        testsupport::saveScreenshot(&w.window, QStringLiteral("chart_zoomed_dark_1600"));
    }
};

QV_TEST_CLASS(ChartZoomTest)

// The recogniser on a chart inside a page that scrolls by touch (a QScroller on the page), driven
// by touch sequences as the platform delivers them, with the picture of a real chart page just
// after a two-finger zoom.
class ChartGestureInScrollingPageTest : public QObject {
    Q_OBJECT
private:
    static void step() { QTest::qWait(3); }  // distinct event times

private slots:
    void initTestCase() { settings::applyAppThemes(); }
    void cleanup() { ui::theme().setMode(ui::ThemeMode::Dark); }

    void oneFingerScrollsTheSecondClaimsAndTheNextSequenceIsJudgedAfresh()
    {
        ZoomRig rig;
        rig.transform.setMatrix(zoomAt(2, 1400));
        QScroller::grabGesture(rig.scroll.viewport(), QScroller::TouchGesture);
        QScrollBar *bar = rig.scroll.verticalScrollBar();
        bar->setValue(100);
        QPointingDevice *screen = zoomTouchScreen();
        // One finger drags the page up: the page scrolls, nothing is claimed.
        QTest::touchEvent(rig.box, screen).press(1, QPoint(300, 250), rig.box);
        step();
        for (int y = 240; y >= 130; y -= 10) {
            QTest::touchEvent(rig.box, screen).move(1, QPoint(300, y), rig.box);
            step();
        }
        QTRY_VERIFY(bar->value() > 100);
        QCOMPARE(rig.area->touchCount(), 1);
        QVERIFY(!rig.area->recognizer().claimed());
        QCOMPARE(rig.starts, 0);
        // A second finger: claimed at once, the pinch starts once and the page is held still.
        const int held = bar->value();
        QTest::touchEvent(rig.box, screen).stationary(1).press(2, QPoint(600, 130), rig.box);
        step();
        QVERIFY(rig.area->recognizer().claimed());
        QVERIFY(rig.area->pinchActive());
        QCOMPARE(rig.starts, 1);
        const double scale = rig.scale();
        for (int d = 10; d <= 60; d += 10) {
            QTest::touchEvent(rig.box, screen).move(1, QPoint(300 - d, 130 + d), rig.box).move(2, QPoint(600 + d, 130 + d), rig.box);
            step();
        }
        QVERIFY(rig.scale() > scale);
        QCOMPARE(bar->value(), held);
        QCOMPARE(rig.starts, 1);
        // One finger up ends the pinch; the other still holds the page until it is lifted.
        QTest::touchEvent(rig.box, screen).release(2, QPoint(660, 190), rig.box).stationary(1);
        step();
        QTest::touchEvent(rig.box, screen).move(1, QPoint(240, 100), rig.box);
        step();
        QCOMPARE(bar->value(), held);
        QTest::touchEvent(rig.box, screen).release(1, QPoint(240, 100), rig.box);
        step();
        QVERIFY(!rig.area->recognizer().claimed());
        QCOMPARE(rig.area->holdCount(), 0);
        QCOMPARE(rig.ends, 1);

        // The next sequence is judged afresh: one finger claims nothing, a second claims again.
        QScroller::scroller(rig.scroll.viewport())->stop();
        bar->setValue(0);
        QCOMPARE(bar->value(), 0);
        QTest::touchEvent(rig.box, screen).press(3, QPoint(300, 200), rig.box);
        step();
        QVERIFY(!rig.area->recognizer().claimed());
        QCOMPARE(rig.area->recognizer().pointers(), std::set<int>{3});
        QTest::touchEvent(rig.box, screen).stationary(3).press(4, QPoint(500, 200), rig.box);
        step();
        QVERIFY(rig.area->recognizer().claimed());
        QCOMPARE(rig.starts, 2);
        QTest::touchEvent(rig.box, screen).release(3, QPoint(300, 200), rig.box).release(4, QPoint(500, 200), rig.box);
        step();
        QVERIFY(rig.area->recognizer().pointers().empty());
        QCOMPARE(rig.area->holdCount(), 0);
    }

    void mouseAndTrackpadTouchesAreLeftAlone()
    {
        ZoomRig rig;
        rig.transform.setMatrix(zoomAt(2, 1400));
        // A mouse drag over the area.
        QTest::mousePress(rig.box, Qt::LeftButton, {}, QPoint(300, 100));
        QTest::mouseMove(rig.box, QPoint(400, 120));
        QTest::mouseRelease(rig.box, Qt::LeftButton, {}, QPoint(400, 120));
        QCOMPARE(rig.area->touchCount(), 0);
        QVERIFY(rig.area->recognizer().pointers().empty());
        // Two fingers on a trackpad that reports touches.
        static QPointingDevice *pad = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
        QTest::touchEvent(rig.box, pad).press(1, QPoint(300, 100), rig.box).press(2, QPoint(500, 100), rig.box);
        step();
        QCOMPARE(rig.area->touchCount(), 0);
        QVERIFY(!rig.area->recognizer().claimed());
        QCOMPARE(rig.starts, 0);
        QTest::touchEvent(rig.box, pad).release(1, QPoint(300, 100), rig.box).release(2, QPoint(500, 100), rig.box);
        step();
        QCOMPARE(rig.area->holdCount(), 0);
    }

    void twoFingerZoomScreenshot()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        rig.doubles.preferences->setBool(QString::fromLatin1(prefkey::kTourSeen), true);
        ui::theme().setMode(ui::ThemeMode::Dark);
        // The dashboard card of the chart inside a page that scrolls, scrolled down a little.
        QScrollArea page;
        page.setWidgetResizable(true);
        QScroller::grabGesture(page.viewport(), QScroller::TouchGesture);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->addSpacing(160);
        PriceChartScreenParams params;
        params.hostHeight = 620.0;
        auto *card = new PriceChartScreen(rig.services(), params);
        card->setFixedHeight(620);
        layout->addWidget(card);
        layout->addSpacing(400);
        page.setWidget(column);
        page.resize(1280, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        PriceChartState &state = card->state();
        // The fitted view asks for the page before at once: the zoom starts once it has arrived.
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() == 420 && !state.loadingOlder());
        page.verticalScrollBar()->setValue(120);
        plot::PlotView *plotView = card->pricePanel()->plot();
        QTRY_VERIFY(plotView->width() > 0);
        const double s0 = state.transform().matrix().scaleOf();
        QPointingDevice *screen = zoomTouchScreen();
        const QPoint a = plotView->rect().center() - QPoint(60, 0), c = plotView->rect().center() + QPoint(60, 0);
        QTest::touchEvent(plotView, screen).press(1, a, plotView).press(2, c, plotView);
        step();
        for (int d = 20; d <= 200; d += 20) {
            QTest::touchEvent(plotView, screen).move(1, a - QPoint(d, 0), plotView).move(2, c + QPoint(d, 0), plotView);
            step();
        }
        QTest::touchEvent(plotView, screen).release(1, a - QPoint(200, 0), plotView).release(2, c + QPoint(200, 0), plotView);
        step();
        QVERIFY(state.transform().matrix().scaleOf() > s0 * 2);
        QCOMPARE(page.verticalScrollBar()->value(), 120);
        QTest::qWait(50);
        testsupport::saveScreenshot(&page, QStringLiteral("chart_two_finger_zoom"));
    }
};

QV_TEST_CLASS(ChartGestureInScrollingPageTest)
#include "chart_zoom_test.moc"
