// Drags inside the Trend lanes of Scanner Signal Insights: pointer sequences sent to a lane of the
// real lanes view, against the fake backend; a drag towards the past at the lane's oldest edge
// asks for older history once, other drags and other buttons never.
#include "scanner_insights_rig.h"

#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "signals/insights/scanner_insights_lanes_view.h"
#include "ui/theme.h"

#include <QTest>

using namespace testsupport;
using namespace insightstest;

namespace lanedragstest {

constexpr qint64 kOldestLoaded = 1765958400000;  // the first reading of insightsReadings()

// Two 5m readings before the first loaded one.
json::Array olderPage()
{
    json::Array rows;
    rows.emplace_back(insightsReading("5m", -10, "BEARISH", 50));
    rows.emplace_back(insightsReading("5m", -5, "BEARISH", 50));
    return rows;
}

} // namespace lanedragstest

using namespace lanedragstest;

class ScannerInsightsLanesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerInsightsRig> rig;

    sig::ScannerSignalAnalysisWidget *lanesShown()
    {
        rig->prefs().setString(rig->scoped(sig::scanner_analysis_pref::kView), QStringLiteral("line"));
        rig->serve(insightsReply(QStringLiteral("BTC")));
        sig::ScannerSignalAnalysisWidget *w = rig->show(rig->params(700));
        QTest::qWaitFor([w] { return w->lanes() != nullptr && !w->state().loading(); }, 10000);
        pump(50);
        rig->serve(insightsReply(QStringLiteral("BTC"), olderPage()));
        return w;
    }
    // The 5m lane, the first in the list.
    static plot::PlotView *firstLane(sig::ScannerSignalAnalysisWidget *w) { return w->lanes()->lanePlots().at(0); }
    int olderRequests() const { return int(rig->requests().size()) - 1; }
    bool settled(sig::ScannerSignalAnalysisState &state) const
    {
        return QTest::qWaitFor([&state] { return !state.loadingOlder(); }, 10000);
    }
    // A mouse drag with `button` held: pressed at the lane's centre, moved by `steps` px each.
    static void mouseDrag(QWidget *lane, Qt::MouseButton button, const QList<int> &steps)
    {
        QPoint at = lane->rect().center();
        QTest::mousePress(lane, button, {}, at);
        for (int dx : steps) {
            at += QPoint(dx, 0);
            QTest::mouseMove(lane, at);
        }
        QTest::mouseRelease(lane, button, {}, at);
    }

private Q_SLOTS:
    void init()
    {
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<ScannerInsightsRig>(QSize(1000, 800));
        rig->signIn();
        rig->clock.now = 1765965600000;
    }
    void cleanup() { rig.reset(); }

    // `zoom` and `translateX` place the lane before the drag (zoom 1: at both its ends); the
    // drag's steps are rightward positive (towards the past).
    void dragsInALane_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("translateX");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("requests");
        QTest::newRow("secondary button, 30 px at the edge") << Qt::RightButton << 1.0 << 0.0 << QList<int>{10, 10, 10} << 0;
        QTest::newRow("7 px at the edge") << Qt::LeftButton << 1.0 << 0.0 << QList<int>{4, 3} << 0;
        QTest::newRow("8 px at the edge") << Qt::LeftButton << 1.0 << 0.0 << QList<int>{4, 4} << 1;
        QTest::newRow("8 px at the edge, zoomed in") << Qt::LeftButton << 4.0 << 0.0 << QList<int>{8} << 1;
        QTest::newRow("towards the newest end at the edge") << Qt::LeftButton << 4.0 << 0.0 << QList<int>{-10, -10} << 0;
        QTest::newRow("zoomed in, 40 px from the edge") << Qt::LeftButton << 4.0 << -40.0 << QList<int>{10, 10} << 0;
        // The pan reaches the edge during the drag: the edge listener asks, the drag asks no more.
        QTest::newRow("panned onto the edge, then on") << Qt::LeftButton << 4.0 << -12.0 << QList<int>{6, 6, 6, 6} << 1;
    }
    void dragsInALane()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(double, zoom);
        QFETCH(double, translateX);
        QFETCH(QList<int>, steps);
        QFETCH(int, requests);
        sig::ScannerSignalAnalysisWidget *w = lanesShown();
        sig::ScannerSignalAnalysisState &state = w->state();
        plot::ViewTransform *controller = state.laneZoomController(QStringLiteral("5m"));
        controller->setMatrix(plot::Matrix4::scaleTranslate(zoom, translateX));
        const int rows = int(sig::scannerAnalysisRows(*state.reply()).size());
        mouseDrag(firstLane(w), button, steps);
        pump(100);
        QVERIFY(settled(state));
        QCOMPARE(olderRequests(), requests);
        QVERIFY(!state.historyDragTarget());  // the release ends the drag
        if (requests == 0)
            return;
        QCOMPARE(rig->queryOf(1, "before_time_ms"), QString::number(kOldestLoaded));
        QCOMPARE(int(sig::scannerAnalysisRows(*state.reply()).size()), rows + 2);
    }

    // One request per drag: the pointer moving on after a failed request (the lanes stay as they
    // are) asks no more. A drag within the second after a request is throttled; one after it
    // asks again, from the new oldest reading.
    void dragsAreThrottled()
    {
        sig::ScannerSignalAnalysisWidget *w = lanesShown();
        sig::ScannerSignalAnalysisState &state = w->state();
        rig->serve(R"({"detail": "busy"})", 0, 503);
        QWidget *lane = firstLane(w);
        QPoint at = lane->rect().center();
        QTest::mousePress(lane, Qt::LeftButton, {}, at);
        at += QPoint(8, 0);
        QTest::mouseMove(lane, at);
        QTRY_COMPARE(olderRequests(), 1);
        QVERIFY(state.historyDragTriggered());
        QCOMPARE(state.historyDragTarget(), std::optional<QString>(QStringLiteral("5m")));
        QVERIFY(settled(state));
        QCOMPARE(firstLane(w), lane);  // nothing merged
        rig->clock.now += 5000;
        at += QPoint(20, 0);
        QTest::mouseMove(lane, at);
        pump(50);
        QCOMPARE(olderRequests(), 1);
        QTest::mouseRelease(lane, Qt::LeftButton, {}, at);
        QVERIFY(!state.historyDragTarget());

        rig->serve(insightsReply(QStringLiteral("BTC"), olderPage()));
        mouseDrag(lane, Qt::LeftButton, {8});
        QTRY_COMPARE(olderRequests(), 2);
        QCOMPARE(rig->queryOf(2, "before_time_ms"), QString::number(kOldestLoaded));
        QVERIFY(settled(state));
        rig->clock.now += 500;
        mouseDrag(firstLane(w), Qt::LeftButton, {8});
        pump(100);
        QCOMPARE(olderRequests(), 2);
        rig->clock.now += 600;
        mouseDrag(firstLane(w), Qt::LeftButton, {8});
        QTRY_COMPARE(olderRequests(), 3);
        QCOMPARE(rig->queryOf(3, "before_time_ms"), QString::number(kOldestLoaded - 10 * 60000));
        QVERIFY(settled(state));
    }
};

QV_TEST_CLASS(ScannerInsightsLanesTest)
#include "scanner_insights_lane_drags_test.moc"
