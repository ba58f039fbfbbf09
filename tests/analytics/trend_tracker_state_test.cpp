// The state of Trend Tracker against the loopback backend on a manual clock: the stored choices
// and their read rules (and the Market Brief's jump into the coins view), the request, the
// silent and non-silent failures, the newest load winning over a slow earlier one, host ticks.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "ui/async.h"

#include <QTest>

using namespace testsupport;
using namespace trendtest;

namespace {

// Answers with the fixture, its `last_updated` naming the sort asked for.
FakeResponse sortEcho(const RecordedRequest &request, int delayMs = 0)
{
    json::Object reply = trendObject(replyFixture());
    reply["last_updated"] = json::str(request.query.queryItemValue(QStringLiteral("sort"), QUrl::FullyDecoded));
    FakeResponse response = FakeResponse::json(200, json::encode(json::Value(reply)));
    response.delayMs = delayMs;
    return response;
}

} // namespace

// Drives the state directly, without a widget. A test stores its preferences and changes the
// served reply if needed, then calls start() and settle().
class TrendTrackerStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TrendRig> rig;
    std::unique_ptr<analytics::TrendTrackerState> state;
    // Loading reports in the order they came: a non-silent load adds true, then false, while a
    // silent one adds nothing.
    QList<bool> reports;

    analytics::TrendTrackerState::Host host(int tick = 0)
    {
        analytics::TrendTrackerState::Host h;
        h.refreshTick = tick;
        h.onLoadingChanged = [this](bool loading) { reports << loading; };
        return h;
    }
    // Preferences must be stored before this call, as the first load already uses the choices read
    // from them.
    void start(int tick = 0)
    {
        state = std::make_unique<analytics::TrendTrackerState>(rig->services());
        state->start(host(tick));
    }
    // The number is the total since the rig was made, not an increase: settle(2) after settle(1)
    // waits for one more. The request is awaited first, because loading may still be false before
    // the load has begun.
    void settle(int requests)
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), requests, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 10000);
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<TrendRig>();
        rig->signIn();
        reports.clear();
        rig->serve(replyFixture());
    }
    void cleanup()
    {
        // The state holds pointers into the rig through its services, so it has to go first.
        state.reset();
        rig.reset();
    }

    // The map's short keys are w for the window, c for changed within, v for the view and s for
    // the sort. The other columns are the values the state must end up with.
    void storedChoices_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("changedWithin");
        QTest::addColumn<QString>("view");
        QTest::newRow("nothing stored") << QVariantMap{} << 6 << "time_to_market" << 0 << "summary";
        QTest::newRow("a window of 12 reads 24") << QVariantMap{{"w", 12}} << 24 << "time_to_market" << 0 << "summary";
        QTest::newRow("a window of 3 reads 6") << QVariantMap{{"w", 3}} << 6 << "time_to_market" << 0 << "summary";
        QTest::newRow("a window of 1") << QVariantMap{{"w", 1}} << 1 << "time_to_market" << 0 << "summary";
        QTest::newRow("changed within 30 reads 0") << QVariantMap{{"c", 30}} << 6 << "time_to_market" << 0 << "summary";
        QTest::newRow("changed within 15") << QVariantMap{{"c", 15}} << 6 << "time_to_market" << 15 << "summary";
        // An old view name is mapped to coins, while the next row shows that matching is by exact
        // case: Coins is unknown and falls back to summary.
        QTest::newRow("radar reads coins") << QVariantMap{{"v", "radar"}} << 6 << "time_to_market" << 0 << "coins";
        QTest::newRow("Coins in capitals reads summary") << QVariantMap{{"v", "Coins"}} << 6 << "time_to_market" << 0 << "summary";
        // Unlike the window and the view, the sort is not checked against known values and goes to
        // the backend as stored.
        QTest::newRow("any sort text is taken") << QVariantMap{{"s", "attention"}} << 6 << "attention" << 0 << "summary";
    }
    void storedChoices()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, window);
        QFETCH(QString, sort);
        QFETCH(int, changedWithin);
        QFETCH(QString, view);
        namespace p = widget_kit::pref;
        // Only the keys a row names are written, so the first row tests the defaults with nothing
        // stored.
        if (stored.contains("w"))
            rig->prefs().setInt(rig->scoped(p::kTrendTrackerWindow), stored["w"].toInt());
        if (stored.contains("c"))
            rig->prefs().setInt(rig->scoped(p::kTrendTrackerChangedWithin), stored["c"].toInt());
        if (stored.contains("v"))
            rig->prefs().setString(rig->scoped(p::kTrendTrackerView), stored["v"].toString());
        if (stored.contains("s"))
            rig->prefs().setString(rig->scoped(p::kTrendTrackerSort), stored["s"].toString());
        start();
        settle(1);
        QCOMPARE(state->windowHours(), window);
        QCOMPARE(state->sort(), sort);
        QCOMPARE(state->filters().changedWithinMinutes, changedWithin);
        QCOMPARE(state->view(), view);
        // The first load follows the choices read.
        QCOMPARE(rig->lastQuery("window_hours"), QString::number(window));
        QCOMPARE(rig->lastQuery("sort"), sort);
        QCOMPARE(rig->lastQuery("timezone"), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(rig->requests().last().header("authorization"), QByteArray("Bearer tok-trend"));
    }

    // The Brief's jump leaves six keys; the widget then opens on that coin's coins view, and a
    // save writes all nine with their types, summarySide never.
    void briefPresetOpensTheCoin()
    {
        namespace p = widget_kit::pref;
        // Earlier choices that the six writes below must replace; left in place, they could still
        // narrow the coins view.
        rig->prefs().setString(rig->scoped(p::kTrendTrackerStatus), QStringLiteral("strong"));
        rig->prefs().setInt(rig->scoped(p::kTrendTrackerChangedWithin), 60);
        auto scoped = [this](const char *key) { return rig->scoped(key); };
        {
            platform::PreferenceStore &prefs = rig->prefs();
            // The six keys OverviewActions::presetTrendTrackerView writes.
            prefs.setString(scoped(p::kTrendTrackerView), QStringLiteral("coins"));
            prefs.setString(scoped(p::kTrendTrackerSymbol), QStringLiteral("ETH"));
            prefs.setString(scoped(p::kTrendTrackerDirection), QStringLiteral("ALL"));
            prefs.setString(scoped(p::kTrendTrackerStatus), QStringLiteral("ALL"));
            prefs.setString(scoped(p::kTrendTrackerLifecycle), QStringLiteral("ALL"));
            prefs.setInt(scoped(p::kTrendTrackerChangedWithin), 0);
        }
        start();
        settle(1);
        QCOMPARE(state->view(), QStringLiteral("coins"));
        // The rows are taken from the reply that the state holds, so they are used before anything
        // can replace it.
        const std::vector<analytics::TrendRow> rows =
            analytics::visibleTrendRows(analytics::trendRows(state->reply().get()), state->filters());
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(analytics::trendRowSymbol(*rows.front()), QStringLiteral("ETH"));

        // The side is changed just before the legend's save, so if it were stored at all, its key
        // would be found below.
        state->selectSummarySide(QStringLiteral("BEARISH"));
        state->toggleLegend();
        QCOMPARE(rig->prefs().getBool(scoped(p::kTrendTrackerShowLegend)), std::optional<bool>(false));
        // No window was stored before, so finding 6 shows that a save also writes choices still at
        // their default.
        QCOMPARE(rig->prefs().getInt(scoped(p::kTrendTrackerWindow)), std::optional<qint64>(6));
        QCOMPARE(rig->prefs().getInt(scoped(p::kTrendTrackerChangedWithin)), std::optional<qint64>(0));
        QCOMPARE(rig->prefs().getString(scoped(p::kTrendTrackerSort)), std::optional<QString>("time_to_market"));
        QCOMPARE(rig->prefs().getString(scoped(p::kTrendTrackerSymbol)), std::optional<QString>("ETH"));
        QVERIFY(!rig->prefs().getString(scoped("dashboard_trend_tracker_summary_side")));
        // Filters and the view act on the held reply; window and sort reload.
        state->selectView(QStringLiteral("summary"));
        // The filters are copied, changed and set as a whole, so the fields not touched here keep
        // their values.
        analytics::TrendFilters f = state->filters();
        f.symbol = QStringLiteral("ALL");
        state->setFilters(f);
        QTest::qWait(50);
        // The short wait gives an unwanted reload time to reach the backend; the count must still
        // be that of the first load.
        QCOMPARE(int(rig->requests().size()), 1);
        state->selectWindow(24);
        settle(2);
        QCOMPARE(rig->lastQuery("window_hours"), QStringLiteral("24"));
        state->selectSort(QStringLiteral("symbol"));
        settle(3);
        QCOMPARE(rig->lastQuery("sort"), QStringLiteral("symbol"));
    }

    void failures_data()
    {
        QTest::addColumn<bool>("replyFirst");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("errorKept");
        QTest::newRow("non-silent, nothing held") << false << false << true;
        QTest::newRow("silent, nothing held") << false << true << true;
        QTest::newRow("non-silent over a reply") << true << false << true;
        // The one case without an error: when a reply is held, a failed silent load keeps quiet
        // and leaves the old rows in place.
        QTest::newRow("silent over a reply") << true << true << false;
    }
    void failures()
    {
        QFETCH(bool, replyFirst);
        QFETCH(bool, silent);
        QFETCH(bool, errorKept);
        // Makes the first load fail, so that the state holds no reply. settle() still returns, as
        // a failed load also ends.
        if (!replyFirst)
            rig->serve("{}", 0, 503);
        start();
        settle(1);
        QCOMPARE(bool(state->reply()), replyFirst);
        // The second load fails in every case. Over a held reply the status is 200, but the body
        // is an array instead of an object; otherwise the status is 500.
        rig->serve("[1, 2]", 0, replyFirst ? 200 : 500);
        // Both reports of the first load must be in before the list is cleared, or a late one
        // would be counted for the second.
        QTRY_COMPARE_WITH_TIMEOUT(reports, QList<bool>({true, false}), 10000);
        reports.clear();
        bool done = false;
        // A silent load sends no reports, so this callback is how the test learns that it ended.
        ui::startDetached(state.get(), state->loadTrendTracker(silent), "", [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(int(rig->requests().size()), 2);
        QCOMPARE(state->error().has_value(), errorKept || !replyFirst);
        // A failed load never drops the reply already held, and none appears where there was none.
        QCOMPARE(bool(state->reply()), replyFirst);
        QCOMPARE(state->loading(), false);
        // A silent load reports nothing; a non-silent one its start and end.
        if (silent) {
            // A wrongly sent report could come late, so the list is given time before it is
            // checked for being empty.
            pump(50);
            QCOMPARE(reports, QList<bool>{});
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(reports, QList<bool>({true, false}), 10000);
        }
    }

    // A timer tick while a non-silent load runs does nothing; signed out, a load ends quietly.
    void silentSkippedAndSignedOut()
    {
        start();
        settle(1);
        // The 400 ms delay keeps the next load running while the silent one is asked for.
        rig->serve(replyFixture(), 400);
        state->requestLoad();
        QVERIFY(state->loading());
        state->requestLoad(true);
        settle(2);
        QTest::qWait(50);
        // Two requests are the first load and the slow one; the silent load must not have sent a
        // third.
        QCOMPARE(int(rig->requests().size()), 2);
        rig->session.setToken(QString());
        // Waits for the reports of both loads, so that the signed-out load is measured alone.
        QTRY_COMPARE_WITH_TIMEOUT(reports, QList<bool>({true, false, true, false}), 10000);
        reports.clear();
        state->requestLoad();
        QTRY_COMPARE_WITH_TIMEOUT(reports, QList<bool>({true, false}), 10000);
        // The signed-out load still reports its start and end, but sends no request and leaves no
        // error.
        QCOMPARE(int(rig->requests().size()), 2);
        QVERIFY(!state->error());
    }

    void emptyTimezoneIsLeftOut()
    {
        rig->signIn(QString());
        start();
        settle(1);
        // Asks whether the item exists, because lastQuery() gives an empty text both for an absent
        // item and for an empty one.
        QVERIFY(!rig->requests().last().query.hasQueryItem(QStringLiteral("timezone")));
    }

    // The old sort's reply comes late: the new sort's rows stay, and only the newest load's end
    // clears the busy state.
    void newestLoadWins()
    {
        start();
        settle(1);
        // Only the attention sort is held back, by 800 ms, so the answer to the later request
        // arrives first.
        rig->backend.onHandler("GET", kTrendPath, [](const RecordedRequest &r) {
            const bool old = r.query.queryItemValue(QStringLiteral("sort")) == QStringLiteral("attention");
            return sortEcho(r, old ? 800 : 0);
        });
        state->selectSort(QStringLiteral("attention"));
        // The slow request must have reached the backend before the next sort is chosen, or the
        // two loads would not overlap.
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 2, 10000);
        state->selectSort(QStringLiteral("symbol"));
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(analytics::trendLastUpdated(state->reply().get()), std::optional<QString>("symbol"), 10000);
        // The newest load has ended, so the state is not busy, even though the slow answer may
        // still be on its way.
        QVERIFY(!state->loading());
        // The slow reply arrives and changes nothing.
        QTest::qWait(1200);
        // The 1200 ms wait is longer than the 800 ms delay, so the old answer has had time to come
        // in and must not have replaced the newer one.
        QCOMPARE(analytics::trendLastUpdated(state->reply().get()), std::optional<QString>("symbol"));
        QVERIFY(!state->loading());
    }

    void hostTicks()
    {
        start(3);
        settle(1);
        // The tick equals the one given at the start, so a new host alone must not load; only the
        // change from 3 to 4 below does.
        state->updateHost(host(3));
        QTest::qWait(50);
        QCOMPARE(int(rig->requests().size()), 1);
        state->updateHost(host(4));
        settle(2);
    }
};

QV_TEST_CLASS(TrendTrackerStateTest)
#include "trend_tracker_state_test.moc"
