// The chart's view transform: visible ranges, zoom matrices, the zoom carried to more candles, the
// drag and pointer tests, and the transform listener's left-edge trigger with its throttle.
#include "chart_state_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/price_panel/ohlc_readout.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "ui/theme.h"

#include <QTest>

#include <cmath>

using namespace chart;
using namespace charttest;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;

namespace {

// Only requests for older candles carry before_time_ms, so the first page is not counted. The
// number is a running total since the backend started, which is why the tests below expect 1, then
// 2, then 3.
int olderPageRequests(const testsupport::FakeBackend &backend)
{
    int n = 0;
    for (const RecordedRequest &r : backend.requestsTo(kCandlesPath))
        n += r.query.hasQueryItem(QStringLiteral("before_time_ms")) ? 1 : 0;
    return n;
}

} // namespace

// Qt Test runs a function once for each row of its matching _data function, and QFETCH finds a
// column by name and type, so both must agree with addColumn. The table-driven cases check plain
// functions of the plot code; the others make a whole chart on the rig.
class ChartTransformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void visibleRange_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("tx");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("whole axis") << 500 << 1.0 << 0.0 << 800.0 << 0 << 499;
        // At scale 10 the plot shows a tenth of the axis from -0.6 to 509.6. The left edge lies
        // 7200 / 8000 = 0.9 along it, at 458.58, and the expected first index is 456: the range
        // reaches a little past what is on screen. The end stops at the last candle.
        QTest::newRow("right end at scale 10") << 500 << 10.0 << -7200.0 << 800.0 << 456 << 499;
        // The right edge lies at -0.6 + 51.02 = 50.42 and the expected last index is 53, the same
        // margin as on the other side.
        QTest::newRow("left end at scale 10") << 500 << 10.0 << 0.0 << 800.0 << 0 << 53;
        // A width of 0 gives no usable view, so the range falls back to all candles instead of
        // dividing by zero.
        QTest::newRow("not laid out") << 500 << 1.0 << 0.0 << 0.0 << 0 << 499;
        // An empty range has its last index below its first, so a loop from first to last does not
        // run.
        QTest::newRow("no candles") << 0 << 1.0 << 0.0 << 800.0 << 0 << -1;
        QTest::newRow("scale not a number") << 500 << qQNaN() << 0.0 << 800.0 << 0 << 499;
        // Far outside the data the range shrinks to the nearest end candle; it never leaves the
        // valid indices.
        QTest::newRow("far beyond the right end") << 500 << 1.0 << -1e300 << 800.0 << 499 << 499;
        QTest::newRow("far beyond the left end") << 500 << 1.0 << 1e300 << 800.0 << 0 << 0;
        // 1e300 / 1e-300 exceeds what a double can hold and becomes infinite. The limit must apply
        // before the value becomes an integer, because that conversion is undefined for infinity.
        QTest::newRow("quotient overflows") << 500 << 1e-300 << -1e300 << 800.0 << 499 << 499;
    }
    void visibleRange()
    {
        QFETCH(int, count);
        QFETCH(double, scale);
        QFETCH(double, tx);
        QFETCH(double, width);
        QFETCH(int, first);
        QFETCH(int, last);
        QCOMPARE(plot::visibleRangeFromTransform(count, 509.6, -0.6, scale, tx, width), (plot::IndexRange{first, last}));
    }

    void zoomMatrix_data()
    {
        QTest::addColumn<double>("anchor");  // < 0: none
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("resultScale");
        QTest::addColumn<double>("tx");
        // A scale of 1 or less, or a missing anchor, gives the identity: the whole axis with no
        // shift.
        QTest::newRow("scale 1") << 700.0 << 1.0 << 0.98 << 1.0 << 0.0;
        QTest::newRow("scale 0.5") << 700.0 << 0.5 << 0.98 << 1.0 << 0.0;
        QTest::newRow("no anchor") << -1.0 << 3.0 << 0.98 << 1.0 << 0.0;
        // The point at 0.98 of the anchor keeps its place while the rest grows: 700 * 0.98 * (1 -
        // 3) = -1372.
        QTest::newRow("anchor 700, scale 3, 0.98") << 700.0 << 3.0 << 0.98 << 3.0 << -1372.0;
        // With the fraction held at 1 the shift is 700 * (1 - 3) = -1400, which puts the right end
        // of the content on the right end of the plot.
        QTest::newRow("fraction clamped to 1") << 700.0 << 3.0 << 1.7 << 3.0 << -1400.0;
    }
    void zoomMatrix()
    {
        QFETCH(double, anchor);
        QFETCH(double, scale);
        QFETCH(double, fraction);
        QFETCH(double, resultScale);
        QFETCH(double, tx);
        // The table holds plain numbers, so a negative anchor stands for none and is turned into
        // an empty optional here.
        const plot::Matrix4 m = plot::zoomMatrixAround(anchor < 0 ? std::nullopt : std::optional<double>(anchor), scale, fraction);
        QCOMPARE(m.scaleOf(), resultScale);
        // Compared with a tolerance because 0.98 has no exact binary form.
        QVERIFY(std::fabs(m.translateX() - tx) < 1e-9);
        QCOMPARE(m.translateY(), 0.0);
        QCOMPARE(m[10], resultScale);
    }

    void carriedZoom_data()
    {
        QTest::addColumn<int>("oldCount");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("extra");
        QTest::addColumn<double>("result");
        // The axis spans count - 1 + extra, here 300.2 before and 420.2 after. Scaling by their
        // ratio gives about 2.8, so a candle keeps its width on screen when more are added.
        QTest::newRow("300 to 420 at 2") << 300 << 420 << 2.0 << 1.2 << 2 * 420.2 / 300.2;
        QTest::newRow("100 to 220 at 4") << 100 << 220 << 4.0 << 1.2 << 4 * 220.2 / 100.2;
        // 250 * 420.2 / 300.2 is about 350, which is above the limit of 256.
        QTest::newRow("stops at 256") << 300 << 420 << 250.0 << 1.2 << 256.0;
        // No ratio is applied when the count shrinks; it would give about 200. The scale of 300 is
        // only held to the limit.
        QTest::newRow("count that does not grow") << 300 << 200 << 300.0 << 1.2 << 256.0;
        QTest::newRow("not finite starts from 1") << 300 << 420 << qInf() << 1.2 << 420.2 / 300.2;
        QTest::newRow("below 1") << 300 << 300 << 0.4 << 1.2 << 1.0;
        // The old span is 1 - 1 + 0 = 0, so there is no ratio to form and the scale is kept.
        QTest::newRow("one candle, no extra") << 1 << 50 << 3.0 << 0.0 << 3.0;
    }
    void carriedZoom()
    {
        QFETCH(int, oldCount);
        QFETCH(int, newCount);
        QFETCH(double, scale);
        QFETCH(double, extra);
        QFETCH(double, result);
        QCOMPARE(plot::clampedZoomScale(oldCount, newCount, scale, extra), result);
    }

    void dragTrigger_data()
    {
        QTest::addColumn<double>("drag");
        QTest::addColumn<double>("tx");
        QTest::addColumn<double>("edge");
        QTest::addColumn<bool>("triggers");
        QTest::newRow("7 px at the edge") << 7.0 << 0.0 << 1.0 << false;
        // Eight pixels is the first distance that counts, and the translation may lie up to the
        // edge distance left of 0, as the next two rows show with -1.5 and -1.0.
        QTest::newRow("8 px at the edge") << 8.0 << 0.0 << 1.0 << true;
        QTest::newRow("translation -1.5") << 20.0 << -1.5 << 1.0 << false;
        QTest::newRow("translation -1.0") << 20.0 << -1.0 << 1.0 << true;
        QTest::newRow("dragged the other way") << -20.0 << 0.0 << 1.0 << false;
        // A translation that is not a number must not start a load.
        QTest::newRow("translation not a number") << 20.0 << qQNaN() << 1.0 << false;
        QTest::newRow("negative edge distance") << 20.0 << 0.0 << -1.0 << false;
    }
    void dragTrigger()
    {
        QFETCH(double, drag);
        QFETCH(double, tx);
        QFETCH(double, edge);
        QFETCH(bool, triggers);
        QCOMPARE(plot::shouldTriggerOlderLoad(drag, tx, edge), triggers);
    }

    void dragPointers_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("drags");
        using D = plot::PointerEvent::Device;
        QTest::newRow("mouse, primary") << int(D::Mouse) << int(Qt::LeftButton) << true;
        QTest::newRow("mouse, primary and secondary") << int(D::Mouse) << int(Qt::LeftButton | Qt::RightButton) << true;
        QTest::newRow("mouse, secondary only") << int(D::Mouse) << int(Qt::RightButton) << false;
        // Touch and stylus drag with no button reported, while a mouse needs the primary one,
        // alone or with others. A trackpad does not drag even with that button.
        QTest::newRow("touch") << int(D::Touch) << 0 << true;
        QTest::newRow("stylus") << int(D::Stylus) << 0 << true;
        QTest::newRow("inverted stylus") << int(D::InvertedStylus) << 0 << true;
        QTest::newRow("trackpad") << int(D::Trackpad) << int(Qt::LeftButton) << false;
    }
    void dragPointers()
    {
        QFETCH(int, device);
        QFETCH(int, buttons);
        QFETCH(bool, drags);
        QCOMPARE(plot::isDragPointerKind(plot::PointerEvent::Device(device), Qt::MouseButtons(buttons)), drags);
    }

    // The listener arms when the view leaves the left edge and loads once on its return; a
    // transform the chart installs itself, and a zoom, never load.
    void leftEdgeLoadsOlderCandles()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &chart = rig.makeChart();
        // The fitted view shows the oldest candle, so one older page is loaded unasked: 300 + 120
        // = 420. Waiting for it keeps that request out of the steps that follow.
        QTRY_VERIFY(chart.payload() && chart.payload()->candleCount() == 420 && !chart.loadingOlder());
        QCOMPARE(olderPageRequests(rig.backend), 1);
        QVERIFY(!chart.olderLoadArmed());  // the refit installed a transform
        const double s = chart.transform().matrix().scaleOf();

        // Panning to the left end (translation 0) after being away loads one page.
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(s, -200));
        QVERIFY(chart.olderLoadArmed());
        // 858 is the default panel width of makeChart; another width there would make this
        // expectation wrong.
        QCOMPARE(chart.visibleFirstIndex(), plot::visibleRangeFromTransform(420, chartMaxX(chart.screen(), 420),
                                                                      chartMinX(chart.screen(), 420), s, -200,
                                                                      plotWidthOf(chart.screen(), 858.0))
                                                .first);
        // Moves past the throttle, so the coming arrival at the edge is free to load.
        rig.now += 2000;
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(s, -0.5));
        // The arrival disarms at once, before the reply comes, so further moves at the edge cannot
        // ask again.
        QVERIFY(!chart.olderLoadArmed());
        QTRY_COMPARE(olderPageRequests(rig.backend), 2);
        QTRY_VERIFY(chart.payload()->candleCount() == 540 && !chart.loadingOlder());
        QCOMPARE(chart.transform().matrix().translateX(), 0.0);  // the view stays at the left edge

        // Staying at the edge loads nothing more.
        rig.now += 2000;
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(chart.transform().matrix().scaleOf(), -0.8));
        // Gives a request started by mistake time to show up in the count below. The clock was
        // moved first, so the throttle cannot be what holds it back.
        testsupport::pump(50);
        QCOMPARE(olderPageRequests(rig.backend), 2);

        // A zoom at the edge disarms instead of loading.
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(chart.transform().matrix().scaleOf(), -300));
        QVERIFY(chart.olderLoadArmed());
        // Reaches translation 0 like the pan before, but with another scale, and that change marks
        // it as a zoom.
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(chart.transform().matrix().scaleOf() * 1.5, 0));
        QVERIFY(!chart.olderLoadArmed());
        testsupport::pump(50);
        QCOMPARE(olderPageRequests(rig.backend), 2);

        // Two arrivals 0.6 s apart load once.
        const double s2 = chart.transform().matrix().scaleOf();
        rig.now += 2000;
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(s2, -300));
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(s2, 0));
        QTRY_COMPARE(olderPageRequests(rig.backend), 3);
        // The load must be over before the second arrival; otherwise the running load, and not the
        // throttle, could be what stops it.
        QTRY_VERIFY(!chart.loadingOlder());
        rig.now += 600;
        // Read again because the added page may have changed the scale. With the old value the
        // next step would count as a zoom and prove nothing about the throttle.
        const double s3 = chart.transform().matrix().scaleOf();
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(s3, -300));
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(s3, 0));
        testsupport::pump(50);
        QCOMPARE(olderPageRequests(rig.backend), 3);
    }

    // While a gesture runs the listener records the view but leaves the edge alone.
    void interactionNeverLoads()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        CandleReplyShape shape;
        shape.hasMore = true;
        rig.serveCandles({{QStringLiteral("BTC/USDT"), shape}});
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.payload() && chart.payload()->candleCount() == 420 && !chart.loadingOlder());
        const double s = chart.transform().matrix().scaleOf();
        chart.setInteracting(true);
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(s, -300));
        // The same move to -300 arms the listener when no gesture runs.
        QVERIFY(!chart.olderLoadArmed());
        QCOMPARE(chart.renderedScale(), s);
        rig.now += 2000;
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(s, 0));
        testsupport::pump(50);
        // The one request is the page loaded when the chart first fitted its view.
        QCOMPARE(olderPageRequests(rig.backend), 1);
    }

    void readoutBackdrop()
    {
        const ui::ColorScheme scheme = ui::basicScheme(ui::Brightness::Light);
        const QColor c = readoutBackgroundColor(&scheme);
        // rgb() leaves out the alpha, so the opacity has its own check: 0.55 * 255 = 140.25,
        // rounded to 140.
        QCOMPARE(c.rgb(), scheme.surface.rgb());
        QCOMPARE(c.alpha(), qRound(0.55 * 255));
    }

    void settleReleasesTheFrozenRange()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        // The freeze takes over the last range set, so that range has to be there first. No
        // candles are needed, as the test supplies the prices itself.
        chart.setLastPriceRange(90.0, 110.0);
        chart.freezePriceRange();
        QCOMPARE(chart.frozenPriceMin(), std::optional<double>(90.0));
        chart.resetChartDragState();
        QVERIFY(chart.timerActive(ChartTimer::Settle));
        // Fires the settle by hand at 180 ms, without real waiting. Using at() makes the test fail
        // with an exception, not a null pointer, if the chart never made this timer.
        rig.timers.at(ChartTimer::Settle)->advanceTo(rig.now + 180);
        QCOMPARE(chart.frozenPriceMin(), std::nullopt);
        QCOMPARE(chart.frozenPriceMax(), std::nullopt);
    }
};

QV_TEST_CLASS(ChartTransformTest)
#include "chart_transform_test.moc"
