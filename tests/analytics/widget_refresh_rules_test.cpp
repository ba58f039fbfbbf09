// The refresh rules of the analytics widgets on a manual clock, one row per rule: the wait the
// refresh timer is armed with after a load and what a refresh is followed by. The confirmation,
// forecast and leverage flush views stand in the tables of periodic refreshes: the period's bounds
// as the draw goes to 0 and to 1, a tick while the dashboard is hidden, a start while paused, a
// new host tick and disposal.
#include "confirmation_rig.h"
#include "forecast_rig.h"
#include "leverage_flush_rig.h"
#include "price_oi_rig.h"
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "widget_kit/refresh_ticker.h"

#include <QTest>

using namespace testsupport;
using namespace priceoitest;


// One analytics view with a periodic refresh, driven the same way whichever it is.
struct PeriodicView {
    std::function<int()> requests;
    std::function<qint64()> period;  // of the armed ticker; -1: none armed
    std::function<void(qint64)> advance;
    std::function<void(bool)> setDashboardShown;
    std::function<void()> pause;
    std::function<void()> resume;
    std::function<void()> newTick;
    std::function<void()> dispose;
    std::function<bool()> idle;  // no load running
};

struct PeriodicRigs {
    std::unique_ptr<confirmationtest::ConfirmationRig> confirmation;
    std::unique_ptr<forecasttest::ForecastRig> forecast;
    std::unique_ptr<flushtest::FlushRig> flush;
    QPointer<QWidget> view;
    int tick = 0;
};

// Builds the view of `kind` with `draw` as every jitter draw, signed in, optionally paused before
// it starts; waits for its first load.
inline PeriodicView startPeriodic(PeriodicRigs &rigs, const QString &kind, double draw, bool pausedFirst)
{
    PeriodicView v;
    if (kind == u"confirmation") {
        rigs.confirmation = std::make_unique<confirmationtest::ConfirmationRig>();
        auto *rig = rigs.confirmation.get();
        rig->draw = draw;
        rig->signIn();
        rig->serve(confirmationtest::replyOf(R"([{"symbol":"BTCUSDT"}])"));
        if (pausedFirst)
            rig->pause();
        analytics::MarketConfirmationWidget *w = rig->showLoaded(rig->params());
        rigs.view = w;
        v.requests = [rig] { return rig->backend.countOf(confirmationtest::kPath); };
        v.period = [w] { return w->state().ticker() && w->state().ticker()->isActive() ? qint64(w->state().ticker()->period().count()) : -1; };
        v.advance = [rig](qint64 ms) { rig->clock.advance(ms); };
        v.setDashboardShown = [rig](bool shown) { rig->dashboardShown = shown; };
        v.pause = [rig] { rig->pause(); };
        v.resume = [rig] { rig->resume(); };
        v.newTick = [rig, w, &rigs] {
            widget_kit::HostedWidgetParams p = rig->params();
            p.refreshTick = ++rigs.tick;
            w->setHostParams(p);
        };
        v.dispose = [w] { delete w; };
        v.idle = [w] { return !w->state().loading() && !w->state().refreshing(); };
    } else if (kind == u"forecast") {
        rigs.forecast = std::make_unique<forecasttest::ForecastRig>();
        auto *rig = rigs.forecast.get();
        rig->signIn(false);
        rig->serve(forecasttest::kSummaryPath, forecasttest::ForecastRig::fixture("forecast_device_23.json"));
        if (pausedFirst)
            rig->pause();
        analytics::MarketForecastView *w = rig->show(rig->params());
        rigs.view = w;
        v.requests = [rig] { return rig->backend.countOf(forecasttest::kSummaryPath); };
        v.period = [w] { return w->state().refreshTicker() && w->state().refreshTicker()->isActive() ? qint64(w->state().refreshTicker()->period().count()) : -1; };
        v.advance = [rig](qint64 ms) { rig->clock.advance(ms); };
        v.setDashboardShown = [rig](bool shown) { rig->dashboardShown = shown; };
        v.pause = [rig] { rig->pause(); };
        v.resume = [rig] { rig->activity->setAppForeground(true); };
        v.newTick = [rig, w, &rigs] {
            widget_kit::HostedWidgetParams p = rig->params();
            p.refreshTick = ++rigs.tick;
            w->setHostParams(p);
        };
        v.dispose = [w] { delete w; };
        v.idle = [w] { return !w->state().loading(); };
    } else {
        rigs.flush = std::make_unique<flushtest::FlushRig>();
        auto *rig = rigs.flush.get();
        rig->draws = {draw};
        rig->signIn();
        rig->backend.onJson("GET", flushtest::kFlushPath, 200, flushtest::replyWith("{}"));
        if (pausedFirst)
            rig->pause();
        analytics::LeverageFlushPanel &panel = rig->show();
        if (!rig->settled(1))
            qWarning("The first leverage flush load did not end");
        rigs.view = &panel;
        analytics::LeverageFlushPanel *w = &panel;
        v.requests = [rig] { return rig->requests(); };
        v.period = [w] { return w->state().refreshTicker() && w->state().refreshTicker()->isActive() ? qint64(w->state().refreshTicker()->period().count()) : -1; };
        v.advance = [rig](qint64 ms) { rig->clock.advance(ms); };
        v.setDashboardShown = [rig](bool shown) { rig->dashboardShown = shown; };
        v.pause = [rig] { rig->pause(); };
        v.resume = [rig] { rig->activity.setAppForeground(true); };
        v.newTick = [w, &rigs] { w->setRefreshTick(++rigs.tick); };
        v.dispose = [w] { delete w; };
        v.idle = [w] { return !w->state().loading(); };
    }
    return v;
}

class WidgetRefreshRulesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;
    std::unique_ptr<analytics::PriceOiWidgetState> state;
    std::unique_ptr<trendtest::TrendRig> trendRig;
    std::unique_ptr<analytics::TrendTrackerState> trendState;

    void startTrend(double draw, bool dashboardShown)
    {
        state.reset();
        rig.reset();
        trendRig = std::make_unique<trendtest::TrendRig>();
        trendRig->signIn();
        trendRig->serve(trendtest::replyFixture());
        trendRig->draw = draw;
        trendState = std::make_unique<analytics::TrendTrackerState>(trendRig->services());
        analytics::TrendTrackerState::Host host;
        host.dashboardVisible = [dashboardShown] { return dashboardShown; };
        trendState->start(host);
        settleTrend(1);
    }
    void settleTrend(int requests)
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(trendRig->requests().size()), requests, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!trendState->loading(), 10000);
    }

    void settle(int requests)
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), requests, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->inFlight(), 10000);
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<PriceOiRig>();
        rig->signIn();
    }
    void cleanup()
    {
        trendState.reset();
        trendRig.reset();
        state.reset();
        rig.reset();
    }

    void priceOiCandleDelay_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("loadEnds");
        QTest::addColumn<qint64>("delayMs");
        QTest::newRow("price_oi 5m, 3 s after a close: 11 s") << "5m" << "2025-12-17T10:00:03.000Z" << qint64(11000);
        QTest::newRow("price_oi 5m, 20 s after: 4 min 54 s") << "5m" << "2025-12-17T10:00:20.000Z" << qint64(294000);
        QTest::newRow("price_oi 1h, 10 min after: 50 min 14 s") << "1h" << "2025-12-17T10:10:00.000Z" << qint64(50 * 60000 + 14000);
    }
    void priceOiCandleDelay()
    {
        QFETCH(QString, timeframe);
        QFETCH(QString, loadEnds);
        QFETCH(qint64, delayMs);
        rig->serve(analysisWith(QByteArray(R"({"timeframe": ")") + timeframe.toLatin1() + "\"}"));
        rig->clock.now = utc(loadEnds.toLatin1().constData());
        state = std::make_unique<analytics::PriceOiWidgetState>(rig->services());
        state->start({});
        settle(1);
        QVERIFY(state->refreshTicker()->isActive());
        QCOMPARE(state->refreshTicker()->currentDelay().count(), delayMs);
    }

    // A candle refresh whose collection is not current is followed by one refresh 10 s later,
    // and that one by none; a missing status asks for none.
    void priceOiFollowUp_data()
    {
        QTest::addColumn<QByteArray>("health");
        QTest::addColumn<bool>("followUp");
        QTest::newRow("price_oi catching up") << QByteArray(R"({"status": "CATCHING_UP"})") << true;
        QTest::newRow("price_oi stale") << QByteArray(R"({"status": "STALE"})") << true;
        QTest::newRow("price_oi current") << QByteArray(R"({"status": "CURRENT"})") << false;
        QTest::newRow("price_oi no status") << QByteArray(R"({})") << false;
        QTest::newRow("price_oi health as text") << QByteArray(R"("CATCHING_UP")") << false;
    }
    void priceOiFollowUp()
    {
        QFETCH(QByteArray, health);
        QFETCH(bool, followUp);
        rig->serve(analysisWith(QByteArray(R"({"timeframe": "5m", "collection_health": )") + health + "}"));
        rig->clock.now = utc("2025-12-17T10:00:03.000Z");
        state = std::make_unique<analytics::PriceOiWidgetState>(rig->services());
        state->start({});
        settle(1);
        // The first load arms the candle, not a follow-up.
        QVERIFY(!state->followUpArmed());
        rig->clock.advance(11000);
        settle(2);
        QCOMPARE(state->followUpArmed(), followUp);
        if (!followUp) {
            QCOMPARE(state->refreshTicker()->currentDelay().count(), qint64(300000));
            return;
        }
        QCOMPARE(state->refreshTicker()->currentDelay().count(), qint64(10000));
        rig->clock.advance(10000);
        settle(3);
        // No second follow-up: the next candle, 10:05:14 from 10:00:24.
        QVERIFY(!state->followUpArmed());
        QCOMPARE(state->refreshTicker()->currentDelay().count(), qint64(290000));
        rig->clock.advance(290000);
        settle(4);
        QVERIFY(state->followUpArmed());
    }

    // The return from a pause reloads once after 0.6 s, silently and without a follow-up; the
    // candle refresh after it has its follow-up again. Also when the load running at the pause
    // ended while paused (before or after the ticker's first arming).
    void priceOiResume_data()
    {
        QTest::addColumn<bool>("loadEndsWhilePaused");
        QTest::addColumn<bool>("firstLoad");
        QTest::newRow("price_oi resume") << false << false;
        QTest::newRow("price_oi first load ends while paused") << true << true;
        QTest::newRow("price_oi later load ends while paused") << true << false;
    }
    void priceOiResume()
    {
        QFETCH(bool, loadEndsWhilePaused);
        QFETCH(bool, firstLoad);
        auto gate = std::make_shared<ResponseGate>();
        const QByteArray body = analysisWith(R"({"timeframe": "5m", "collection_health": {"status": "CATCHING_UP"}})");
        rig->backend.onHandler("GET", kAnalysisPath, [gate, body, firstLoad, this](const RecordedRequest &) {
            FakeResponse response = FakeResponse::json(200, body);
            if (firstLoad || rig->requests().size() > 1)
                response.gate = gate;
            return response;
        });
        if (!loadEndsWhilePaused)
            gate->open();
        // Far from a close, so no candle comes while the pause sets in.
        rig->clock.now = utc("2025-12-17T10:00:20.000Z");
        state = std::make_unique<analytics::PriceOiWidgetState>(rig->services());
        state->start({});
        int sent = 1;
        if (!firstLoad) {
            settle(1);
            if (loadEndsWhilePaused) {
                state->requestLoad();
                sent = 2;
            }
        }
        QTRY_COMPARE(int(rig->requests().size()), sent);
        rig->pause();
        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(!state->inFlight(), 10000);
        QVERIFY(!state->refreshTicker() || !state->refreshTicker()->isActive());
        rig->clock.advance(3600000);
        QCOMPARE(int(rig->requests().size()), sent);
        rig->resume();
        QVERIFY(state->refreshTicker());
        QCOMPARE(state->refreshTicker()->currentDelay().count(), qint64(600));
        rig->clock.advance(600);
        settle(sent + 1);
        QVERIFY(!state->followUpArmed());
        QVERIFY(state->refreshTicker()->isActive());
        rig->clock.advance(state->refreshTicker()->currentDelay().count());
        settle(sent + 2);
        QVERIFY(state->followUpArmed());
        QCOMPARE(state->refreshTicker()->currentDelay().count(), qint64(10000));
    }

    // A follow-up skipped while the card is hidden does not turn the next candle refresh into a
    // follow-up: that one is followed up again.
    void priceOiSkippedFollowUp()
    {
        rig->serve(analysisWith(R"({"timeframe": "5m", "collection_health": {"status": "CATCHING_UP"}})"));
        rig->clock.now = utc("2025-12-17T10:00:03.000Z");
        QWidget view;
        view.show();
        analytics::PriceOiWidgetState::Host host;
        host.widget = &view;
        state = std::make_unique<analytics::PriceOiWidgetState>(rig->services());
        state->start(host);
        settle(1);
        rig->clock.advance(11000);
        settle(2);
        QVERIFY(state->followUpArmed());
        view.hide();
        rig->clock.advance(10000);
        QCoreApplication::processEvents();
        QCOMPARE(int(rig->requests().size()), 2);
        view.show();
        rig->clock.advance(state->refreshTicker()->currentDelay().count());
        settle(3);
        QVERIFY(state->followUpArmed());
    }

    void trendTrackerPeriod_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<bool>("dashboardShown");
        QTest::addColumn<qint64>("period");
        QTest::newRow("trend_tracker r -> 0: 48 s") << 0.0 << true << qint64(48000);
        QTest::newRow("trend_tracker r -> 1: 72 s") << 0.9999999 << true << qint64(71999);
        QTest::newRow("trend_tracker, dashboard hidden: no tick") << 0.5 << false << qint64(60000);
    }
    void trendTrackerPeriod()
    {
        QFETCH(double, draw);
        QFETCH(bool, dashboardShown);
        QFETCH(qint64, period);
        startTrend(draw, dashboardShown);
        QCOMPARE(trendState->refreshTicker()->currentDelay().count(), period);
        trendRig->clock.advance(period - 1);
        QCoreApplication::processEvents();
        QCOMPARE(int(trendRig->requests().size()), 1);
        trendRig->clock.advance(1);
        if (!dashboardShown) {
            QTest::qWait(50);
            QCOMPARE(int(trendRig->requests().size()), 1);
            return;
        }
        settleTrend(2);
        // The period was drawn once for this timer: the next tick one period later.
        trendRig->draw = 0.5;
        trendRig->clock.advance(period);
        settleTrend(3);
    }


    // The periodic views: the period drawn once per ticker within its bounds (a fixed minute for
    // the forecast), nothing before it, one load at it, and none while the dashboard is hidden.
    void periodic_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("draw");
        QTest::addColumn<qint64>("period");
        QTest::addColumn<bool>("dashboardShown");
        QTest::newRow("confirmation r -> 0: 53.6 s") << "confirmation" << 0.0 << qint64(53600) << true;
        QTest::newRow("confirmation r -> 1: 80.4 s") << "confirmation" << 0.9999999 << qint64(80399) << true;
        QTest::newRow("confirmation, dashboard hidden: no tick") << "confirmation" << 0.5 << qint64(67000) << false;
        QTest::newRow("forecast: a fixed minute") << "forecast" << 0.0 << qint64(60000) << true;
        QTest::newRow("forecast, dashboard hidden: no tick") << "forecast" << 0.5 << qint64(60000) << false;
        QTest::newRow("leverage_flush r -> 0: 48 s") << "flush" << 0.0 << qint64(48000) << true;
        QTest::newRow("leverage_flush r -> 1: 72 s") << "flush" << 0.9999999 << qint64(71999) << true;
        QTest::newRow("leverage_flush, dashboard hidden: no tick") << "flush" << 0.5 << qint64(60000) << false;
    }
    void periodic()
    {
        QFETCH(QString, kind);
        QFETCH(double, draw);
        QFETCH(qint64, period);
        QFETCH(bool, dashboardShown);
        PeriodicRigs rigs;
        PeriodicView v = startPeriodic(rigs, kind, draw, false);
        QCOMPARE(v.requests(), 1);
        QCOMPARE(v.period(), period);
        v.setDashboardShown(dashboardShown);
        v.advance(period - 1);
        QTest::qWait(30);
        QCOMPARE(v.requests(), 1);
        v.advance(1);
        if (!dashboardShown) {
            QTest::qWait(50);
            QCOMPARE(v.requests(), 1);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(v.requests(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(v.idle(), 10000);
        v.advance(period);
        QTRY_COMPARE_WITH_TIMEOUT(v.requests(), 3, 10000);
    }

    // Started while paused: one load and no ticker; after the return the confirmation loads once
    // 0.3 s later, the forecast and the leverage flush wait for the first tick. A new host tick
    // loads at once; after disposal the clock brings nothing.
    void startedPausedTickAndDispose_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("resumeLoadMs");  // -1: none on resume
        QTest::newRow("confirmation") << "confirmation" << qint64(300);
        QTest::newRow("forecast") << "forecast" << qint64(-1);
        QTest::newRow("leverage_flush") << "flush" << qint64(-1);
    }
    void startedPausedTickAndDispose()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, resumeLoadMs);
        PeriodicRigs rigs;
        PeriodicView v = startPeriodic(rigs, kind, 0.5, true);
        QCOMPARE(v.requests(), 1);
        if (kind != u"forecast")  // the forecast's ticker runs and skips its ticks while paused
            QCOMPARE(v.period(), qint64(-1));
        v.advance(300000);
        QTest::qWait(30);
        QCOMPARE(v.requests(), 1);
        v.resume();
        int expected = 1;
        if (resumeLoadMs >= 0) {
            v.advance(resumeLoadMs - 1);
            QTest::qWait(30);
            QCOMPARE(v.requests(), 1);
            v.advance(1);
            QTRY_COMPARE_WITH_TIMEOUT(v.requests(), 2, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(v.idle(), 10000);
            expected = 2;
        }
        QTRY_VERIFY_WITH_TIMEOUT(v.period() > 0, 10000);
        v.advance(v.period());
        QTRY_COMPARE_WITH_TIMEOUT(v.requests(), expected + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(v.idle(), 10000);
        v.newTick();
        QTRY_COMPARE_WITH_TIMEOUT(v.requests(), expected + 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(v.idle(), 10000);
        v.dispose();
        v.advance(600000);
        QTest::qWait(50);
        QCOMPARE(v.requests(), expected + 2);
    }

    // A pause within 0.3 s of the confirmation's return cancels the pending load.
    void confirmationPauseCancelsResumeLoad()
    {
        PeriodicRigs rigs;
        PeriodicView v = startPeriodic(rigs, QStringLiteral("confirmation"), 0.5, false);
        v.pause();
        v.resume();
        v.advance(299);
        v.pause();
        v.advance(10000);
        QTest::qWait(50);
        QCOMPARE(v.requests(), 1);
    }

    // Paused: no tick; 0.3 s after the return one silent load, then a timer with a new draw.
    void trendTrackerResume()
    {
        startTrend(0.0, true);
        // The minute before the application counts as paused holds one 48 s tick.
        trendRig->pause();
        settleTrend(2);
        trendRig->clock.advance(120000);
        QTest::qWait(50);
        QCOMPARE(int(trendRig->requests().size()), 2);
        trendRig->draw = 0.9999999;
        trendRig->resume();
        trendRig->clock.advance(299);
        QCoreApplication::processEvents();
        QCOMPARE(int(trendRig->requests().size()), 2);
        trendRig->clock.advance(1);
        settleTrend(3);
        QTRY_COMPARE_WITH_TIMEOUT(trendState->refreshTicker()->currentDelay().count(), qint64(71999), 10000);
    }
};

QV_TEST_CLASS(WidgetRefreshRulesTest)
#include "widget_refresh_rules_test.moc"
