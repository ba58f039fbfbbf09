// The market forecast view's life: the 60 s refresh on a hand-moved clock (skipped while paused,
// while the dashboard is hidden and while a load runs), the host's tick, a session switch in the
// middle of a load, and the full-screen copy keeping its choices across a Refresh.
#include "forecast_rig.h"

#include "support/test_registry.h"

#include "ui/widgets/compact_controls.h"

#include <QTest>

using namespace forecasttest;
using namespace testsupport;
using analytics::ForecastViewState;

class ForecastLifecycleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ForecastRig> rig;

private Q_SLOTS:
    void init() { rig = std::make_unique<ForecastRig>(); }
    void cleanup() { rig.reset(); }

    void refreshTicks_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("loadsAfterTick");
        QTest::newRow("shown and active") << "none" << 2;
        QTest::newRow("paused") << "paused" << 1;
        QTest::newRow("dashboard hidden") << "hidden" << 1;
        QTest::newRow("view hidden") << "view hidden" << 1;
    }
    // A fixed 60 s period: nothing at 59.999 s, one load at 60 s unless something holds it back.
    void refreshTicks()
    {
        QFETCH(QString, condition);
        QFETCH(int, loadsAfterTick);
        rig->signIn(false);
        rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
        analytics::MarketForecastView *view = rig->show(rig->params());
        QCOMPARE(rig->backend.countOf(kSummaryPath), 1);
        if (condition == u"paused")
            rig->pause();
        else if (condition == u"hidden")
            rig->dashboardShown = false;
        else if (condition == u"view hidden")
            view->hide();
        rig->clock.advance(59999);
        QTest::qWait(50);
        QCOMPARE(rig->backend.countOf(kSummaryPath), 1);
        rig->clock.advance(1);
        if (loadsAfterTick > 1)
            QVERIFY(rig->backend.waitForRequest(kSummaryPath, loadsAfterTick));
        QTRY_VERIFY(!view->state().loading());
        QCOMPARE(rig->backend.countOf(kSummaryPath), loadsAfterTick);
        // The ticker keeps running while held back: the next minute loads once all is clear.
        rig->dashboardShown = true;
        view->show();
        if (condition == u"paused")
            rig->activity->setAppForeground(true);
        rig->clock.advance(60000);
        QVERIFY(rig->backend.waitForRequest(kSummaryPath, loadsAfterTick + 1));
    }

    // A tick while a load runs starts nothing; a new host tick after it does.
    void tickDuringLoadAndHostTick()
    {
        rig->signIn(false);
        rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"));
        widget_kit::HostedWidgetParams p = rig->params();
        analytics::MarketForecastView *view = rig->show(p);
        rig->serve(kSummaryPath, ForecastRig::fixture("forecast_device_23.json"), 400);
        p.refreshTick = 1;
        view->setHostParams(p);
        QVERIFY(view->state().loading());
        rig->clock.advance(60000);
        view->setHostParams(p); // the same tick again: nothing
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), 10000);
        QCOMPARE(rig->backend.countOf(kSummaryPath), 2);
        p.refreshTick = 2;
        view->setHostParams(p);
        QVERIFY(rig->backend.waitForRequest(kSummaryPath, 3));
    }

    // A new token in the middle of a load: the running reply is dropped, the choices reset but
    // for horizon, direction, minimum probability and page size, and a forced load follows.
    void sessionSwitchMidLoad()
    {
        rig->signIn(true);
        rig->serve(kViewPath, ForecastRig::fixture("forecast_server_paged.json"));
        ForecastViewState stored;
        stored.viewIndex = 1;
        stored.symbol = QStringLiteral("P001USDT");
        stored.horizon = QStringLiteral("60");
        stored.direction = QStringLiteral("UP");
        stored.minimumProbability = QStringLiteral(".6");
        stored.book = QStringLiteral("macd:1h&long");
        stored.tradeTimeframe = QStringLiteral("1h");
        stored.qualityByView = {QStringLiteral("PROMISING"), QStringLiteral("NO_EDGE"), QString()};
        stored.pageSize = 50;
        stored.pageByView = {2, 3, 1};
        widget_kit::HostedWidgetParams p = rig->params();
        p.viewState = analytics::forecastViewStateToVariant(stored);
        analytics::MarketForecastView *view = rig->show(p);
        QCOMPARE(view->state().choices().viewIndex, 1);
        QCOMPARE(rig->lastQuery(kViewPath).queryItemValue(QStringLiteral("view")), QStringLiteral("trade-risk"));

        rig->serve(kViewPath, ForecastRig::fixture("forecast_server_paged.json"), 500);
        view->state().loadMarketForecast(true);
        QVERIFY(rig->backend.waitForRequest(kViewPath, 2));
        rig->signIn(true, QStringLiteral("tok-other"));
        const ForecastViewState &c = view->state().choices();
        QVERIFY(!view->state().loading());
        QVERIFY(!view->state().reply());
        QCOMPARE(c.viewIndex, 0);
        QCOMPARE(c.symbol, QString());
        QCOMPARE(c.book, QString());
        QCOMPARE(c.tradeTimeframe, QString());
        QCOMPARE(c.qualityByView, (std::array<QString, 3>{}));
        QCOMPARE(c.pageByView, (std::array<int, 3>{1, 1, 1}));
        QCOMPARE(c.horizon, QStringLiteral("60"));
        QCOMPARE(c.direction, QStringLiteral("UP"));
        QCOMPARE(c.minimumProbability, QStringLiteral(".6"));
        QCOMPARE(c.pageSize, 50);
        // After the frame: a forced load with the new token, from page 1 of the forecast sub-view.
        QVERIFY(rig->backend.waitForRequest(kViewPath, 3));
        const RecordedRequest last = rig->backend.requestsTo(kViewPath).last();
        QCOMPARE(last.header("Authorization"), QByteArray("Bearer tok-other"));
        QCOMPARE(last.query.queryItemValue(QStringLiteral("view")), QStringLiteral("forecast"));
        QCOMPARE(last.query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(view->state().reply() && !view->state().loading(), 10000);
        // The reply of the first token's load never arrived in the state: the one held is the
        // third request's.
        QCOMPARE(view->state().loadCount() >= 3, true);
    }

    // The full-screen copy: no header row, the choices it was handed, and a later tick (its
    // Refresh) reloads the same choices; nothing goes back to the host but the reports.
    void fullScreenRefreshKeepsChoices()
    {
        rig->signIn(true);
        rig->serve(kViewPath, ForecastRig::fixture("forecast_device_23.json"));
        ForecastViewState handed;
        handed.viewIndex = 2;
        handed.validationMetric = QStringLiteral("brier");
        widget_kit::HostedWidgetParams p = rig->params();
        p.fullScreen = true;
        p.viewState = analytics::forecastViewStateToVariant(handed);
        QVariant reported;
        p.onViewStateChanged = [&reported](const QVariant &v) { reported = v; };
        analytics::MarketForecastView *view = rig->show(p);
        QVERIFY(!view->findChild<QWidget *>(QString::fromLatin1(analytics::kForecastRefreshKey)));
        view->state().applyFilterChange([](ForecastViewState &s) { s.validationMetric = QStringLiteral("mae"); });
        QCOMPARE(analytics::forecastViewStateFromVariant(reported, true).validationMetric, QStringLiteral("mae"));
        p.refreshTick = 1; // the page's counter, with the view state it was opened with
        view->setHostParams(p);
        QVERIFY(rig->backend.waitForRequest(kViewPath, 2));
        const QUrlQuery q = rig->lastQuery(kViewPath);
        QCOMPARE(q.queryItemValue(QStringLiteral("view")), QStringLiteral("validation"));
        QCOMPARE(q.queryItemValue(QStringLiteral("validation_metric")), QStringLiteral("mae"));
        QCOMPARE(view->state().choices().viewIndex, 2);
    }
};

QV_TEST_CLASS(ForecastLifecycleTest)
#include "forecast_lifecycle_test.moc"
