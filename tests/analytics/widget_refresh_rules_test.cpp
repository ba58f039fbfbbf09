// The refresh rules of the analytics widgets on a manual clock, one row per rule: the wait the
// refresh timer is armed with after a load and what a refresh is followed by.
#include "price_oi_rig.h"
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "widget_kit/refresh_ticker.h"

#include <QTest>

using namespace testsupport;
using namespace priceoitest;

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
