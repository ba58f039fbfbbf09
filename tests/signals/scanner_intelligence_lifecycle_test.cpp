// Scanner Intelligence's life on the dashboard: the stored record restored after the shared coin's
// own restore, the jittered 73 s refresh on a manual clock, pausing and coming back, a hidden
// dashboard, the shared coin in a market-wide section and in Signal Replay, and disposal while the
// first load runs.
#include "scanner_intelligence_rig.h"

#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "settings/app_activity_state.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "widget_kit/refresh_ticker.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

// Two kinds of time run here: the state's timers obey the manual clock and move only on advance(),
// while requests and replies need the real event loop, hence the waits beside the advances.
class ScannerIntelligenceLifecycleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;
    // Supplies both the current time and the timers, so one advance() moves them together.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<settings::AppActivityState> activity;
    // The jitter reads this at the moment it draws, so a change takes effect from the next arming
    // and leaves a running delay alone.
    double draw = 0.5;
    std::unique_ptr<widget_kit::RefreshJitter> jitter;
    bool dashboardShown = true;

    // Call it before started(), as the record is read during the restore. It takes raw text, so
    // broken JSON can be stored too.
    void storeRecord(const QByteArray &record)
    {
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                          QString::fromUtf8(record));
    }
    // Returns before the restore and the first load are done, so callers wait with settle() or a
    // check of their own. The state is given raw pointers and callbacks into this fixture; held as
    // a local of the test, it is gone before cleanup() frees them.
    std::unique_ptr<sig::ScannerIntelligenceState> started(bool admin = true)
    {
        auto s = std::make_unique<sig::ScannerIntelligenceState>(rig->api, rig->session);
        sig::ScannerIntelligenceState::Host host;
        host.sharedSymbol = &rig->shared;
        s->setHost(host);
        sig::ScannerIntelligenceState::Lifecycle life;
        life.activity = activity.get();
        life.jitter = jitter.get();
        life.timers = [this] { return clock->makeTimer(); };
        life.clock = [this] { return clock->now; };
        life.dashboardVisible = [this] { return dashboardShown; };
        life.canSeeShadowBookSections = [admin] { return admin; };
        s->start(std::move(life));
        return s;
    }
    // Both conditions are needed: before the restore is over, loading() alone could be false
    // simply because no load has begun. A failed check here only leaves this helper; the calling
    // test runs on, already marked as failed.
    void settle(sig::ScannerIntelligenceState &s)
    {
        QVERIFY(QTest::qWaitFor([&s] { return s.preferencesRestored() && !s.loading(); }, 10000));
    }

private Q_SLOTS:
    // The clock comes before the activity state, which takes a timer from it, and the draw goes
    // back to the middle so the default delay is 73 s.
    void init()
    {
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
        clock = std::make_unique<ManualClock>();
        clock->now = 1'700'000'000'000;
        activity = std::make_unique<settings::AppActivityState>(clock->makeTimer());
        draw = 0.5;
        jitter = std::make_unique<widget_kit::RefreshJitter>([this] { return draw; });
        dashboardShown = true;
        rig->serve(replyWith(QStringLiteral("leaders"), QStringLiteral("ALL")));
    }
    // The clock goes last, since the activity state holds a timer it made.
    void cleanup()
    {
        jitter.reset();
        activity.reset();
        rig.reset();
        clock.reset();
    }

    // The fallbacks are leaders, 24 hours, 12 leaders, legend on and no timeframe, shown as an
    // empty text. One bad field doesn't spoil the rest: the funnel view survives an unusable
    // window and limit.
    void restore_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("legend");
        QTest::addColumn<QString>("timeframe");
        QTest::newRow("nothing stored") << QByteArray() << "leaders" << 24 << 12 << true << "";
        QTest::newRow("not JSON") << QByteArray("{oops") << "leaders" << 24 << 12 << true << "";
        QTest::newRow("window 12 and limit 50 fall back")
            << QByteArray(R"({"view":"funnel","window_hours":12,"leader_limit":50})") << "funnel" << 24 << 12 << true << "";
        // A number written as text is accepted if it is an allowed value, so "168" gives 168.
        QTest::newRow("the text 168 and limit 25")
            << QByteArray(R"({"view":"rotation","window_hours":"168","leader_limit":25})") << "rotation" << 168 << 25 << true << "";
        QTest::newRow("legend 0 and false as text stay on")
            << QByteArray(R"({"show_legend":0,"view":"nope"})") << "leaders" << 24 << 12 << true << "";
        QTest::newRow("legend false hides") << QByteArray(R"({"show_legend":false})") << "leaders" << 24 << 12 << false << "";
        QTest::newRow("1h needs more than 6 h: dropped")
            << QByteArray(R"({"timeframe":"1h","window_hours":6})") << "leaders" << 6 << 12 << true << "";
        QTest::newRow("15m fits 6 h") << QByteArray(R"({"timeframe":"15m","window_hours":6})") << "leaders" << 6 << 12 << true << "15m";
    }
    void restore()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, view);
        QFETCH(int, window);
        QFETCH(int, limit);
        QFETCH(bool, legend);
        QFETCH(QString, timeframe);
        // An empty record writes nothing at all, which tests a missing preference rather than an
        // empty one.
        if (!record.isEmpty())
            storeRecord(record);
        // The reply keeps the timeframe the request asked for.
        rig->backend.onHandler("GET", kPath, [](const RecordedRequest &request) {
            json::Object reply;
            reply["symbol"] = "ALL";
            const QString tf = request.query.queryItemValue(QStringLiteral("timeframe"));
            reply["timeframe"] = tf.isEmpty() ? json::Value(nullptr) : json::Value(json::str(tf));
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
        auto s = started();
        settle(*s);
        QCOMPARE(sig::intelligenceViewName(s->view()), view);
        QCOMPARE(s->windowHours(), window);
        QCOMPARE(s->preferences().leaderLimit, limit);
        QCOMPARE(s->showLegend(), legend);
        QCOMPARE(s->timeframe().value_or(QString()), timeframe);
        // The very first request must carry the restored window, which proves that the restore
        // comes before the load and no request goes out with the defaults.
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("window_hours")), QString::number(window));
    }

    // The breakouts view depends on canSeeShadowBookSections: with false the stored view turns
    // into rotation, with true it is kept and its feed is opened.
    void breakoutsForOthersBecomeRotation()
    {
        storeRecord(R"({"view":"recentBreakouts"})");
        auto s = started(false);
        settle(*s);
        QCOMPARE(s->view(), sig::IntelligenceView::rotation);
        // Stored again so the second state starts from the same record, whatever the first one
        // left there.
        storeRecord(R"({"view":"recentBreakouts"})");
        auto admin = started(true);
        QTRY_VERIFY(admin->preferencesRestored());
        QCOMPARE(admin->view(), sig::IntelligenceView::recentBreakouts);
        QVERIFY(admin->breakoutFeedOpened());
    }

    // The delay is 73 s give or take a fifth: a draw of 0 gives 73000 * 0.8 = 58400, 0.5 gives
    // 73000, and a draw close to 1 stays just under 87600. The check allows 1 ms for rounding.
    void timerBounds_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<qint64>("delayMs");
        QTest::newRow("lowest draw") << 0.0 << qint64(58400);
        QTest::newRow("middle draw") << 0.5 << qint64(73000);
        QTest::newRow("near the top") << 0.99999 << qint64(87598);
    }
    void timerBounds()
    {
        QFETCH(double, random);
        QFETCH(qint64, delayMs);
        draw = random;
        auto s = started();
        settle(*s);
        QTRY_VERIFY(s->refreshTicker());
        QVERIFY(std::abs(s->refreshTicker()->currentDelay().count() - delayMs) <= 1);
        // A tick is a quiet load: the shown data stays, no loading flag.
        const int before = rig->requests().size();
        // One past the delay, so the tick is due even when the real delay is the 1 ms longer that
        // the check above allows.
        clock->advance(delayMs + 1);
        QVERIFY(rig->backend.waitForRequest(kPath, before + 1));
        QVERIFY(!s->loading());
        // Each arming draws anew.
        draw = 0.0;
        // The quiet load has to finish before the ticker is checked; it must then be armed again,
        // not spent after one tick.
        QTRY_VERIFY(!s->refreshing());
        clock->advance(1);
        QVERIFY(s->refreshTicker()->isActive());
    }

    // The token is cleared before the start. Preferences are still restored, but no request is
    // sent, and no ticker is created at all, not merely a stopped one.
    void signedOutNoTimer()
    {
        rig->session.setToken(QString());
        auto s = started();
        QTRY_VERIFY(s->preferencesRestored());
        QTRY_VERIFY(!s->loading());
        QVERIFY(!s->refreshTicker());
        QCOMPARE(rig->requests().size(), 0);
    }

    void pauseAndResume()
    {
        auto s = started();
        settle(*s);
        QTRY_VERIFY(s->refreshTicker());
        const int before = rig->requests().size();
        activity->setAppForeground(false);
        // These 60 s bring on the pause and stay below the 73 s delay, so no tick falls due on the
        // way.
        clock->advance(60'000);
        QVERIFY(activity->paused());
        QVERIFY(!s->refreshTicker()->isActive());
        // Long enough for two ordinary ticks, so an unchanged request count shows that the
        // schedule really stopped.
        clock->advance(200'000);
        QCOMPARE(rig->requests().size(), before);
        // Changed before coming back, so the new delay can be told from the old: 58400 instead of
        // 73000.
        draw = 0.0;
        activity->setAppForeground(true);
        // The refresh on return waits 900 ms: nothing after 899, a request after one more.
        clock->advance(899);
        QCOMPARE(rig->requests().size(), before);
        clock->advance(1);
        QVERIFY(rig->backend.waitForRequest(kPath, before + 1));
        QTRY_VERIFY(!s->refreshing());
        // Then the schedule again, newly drawn.
        QVERIFY(s->refreshTicker()->isActive());
        QVERIFY(std::abs(s->refreshTicker()->currentDelay().count() - 58400) <= 1);
    }

    void hiddenDashboardSkipsTicks()
    {
        auto s = started();
        settle(*s);
        QTRY_VERIFY(s->refreshTicker());
        const int before = rig->requests().size();
        dashboardShown = false;
        // Longer than the longest possible delay, so a tick certainly falls due while the
        // dashboard is hidden.
        clock->advance(88'000);
        // Real time, to let a request sent by mistake reach the fake backend before the count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(rig->requests().size(), before);
        dashboardShown = true;
        // Works only if the ticker kept running while hidden: with 73 s delays the skipped tick
        // came at 73 s and the next comes at 146 s, within the 176 s advanced in all.
        clock->advance(88'000);
        QVERIFY(rig->backend.waitForRequest(kPath, before + 1));
    }

    // In a market-wide section the shared coin only becomes a filter on the rows: it is stored
    // with the preferences, but the data isn't fetched again.
    void sharedCoinInLeaders()
    {
        auto s = started();
        settle(*s);
        const int before = rig->requests().size();
        rig->shared.selectSharedSymbol(QStringLiteral("ETHUSDT"));
        QCOMPARE(s->rotationSymbolFilter(), QStringLiteral("ETHUSDT"));
        QCOMPARE(s->symbol(), std::optional<QString>(QStringLiteral("ETHUSDT")));
        QTest::qWait(50);
        QCOMPARE(rig->requests().size(), before);
        QVERIFY(ScannerIntelligenceRig::storedRecord().contains(QStringLiteral("\"rotation_symbol_filter\":\"ETHUSDT\"")));
    }

    void sharedCoinInReplay()
    {
        storeRecord(R"({"view":"replay","symbol":"BTCUSDT"})");
        // The first reply fills both lists with one entry, so that their emptying can be seen
        // below.
        rig->serve(replyWith(QStringLiteral("replay"), QStringLiteral("BTCUSDT"), R"({"replay":[{"t":1}],"trade_outcomes":[{"x":1}]})"));
        auto s = started();
        settle(*s);
        QCOMPARE(rig->requests().last().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
        // The 300 ms delay holds back the SOLUSDT reply, so the checks right after the selection
        // see the emptied data and not the new coin's.
        rig->serve(replyWith(QStringLiteral("replay"), QStringLiteral("SOLUSDT")), 300);
        rig->shared.selectSharedSymbol(QStringLiteral("SOLUSDT"));
        // Emptied at once, then reloaded for the new coin.
        QVERIFY(s->data());
        QVERIFY(s->data()->members.at("replay").as_array().empty());
        QVERIFY(s->data()->members.at("trade_outcomes").as_array().empty());
        QVERIFY(rig->backend.waitForRequest(kPath, 2));
        QCOMPARE(rig->requests().last().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("SOLUSDT"));
    }

    void disposedDuringFirstLoad()
    {
        rig->serve(replyWith(QStringLiteral("leaders"), QStringLiteral("ALL")), 300);
        auto s = started();
        // Makes sure the request is under way, so that dispose() falls between it and its reply.
        QVERIFY(rig->backend.waitForRequest(kPath, 1));
        s->dispose();
        // Outlasts the 300 ms reply, which must then be dropped: no data is set and no ticker is
        // created.
        QTest::qWait(450);
        QVERIFY(!s->data());
        QVERIFY(!s->refreshTicker());
        QSignalSpy changes(s.get(), &ui::Notifier::changed);
        // After disposal neither the shared coin nor 100 s of clock time may notify listeners or
        // send a second request.
        rig->shared.selectSharedSymbol(QStringLiteral("ETHUSDT"));
        clock->advance(100'000);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(rig->requests().size(), 1);
    }
};

QV_TEST_CLASS(ScannerIntelligenceLifecycleTest)
#include "scanner_intelligence_lifecycle_test.moc"
