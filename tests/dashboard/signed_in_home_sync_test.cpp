/*
 * Runs the signed-in home against a fake backend and checks how preference synchronisation drives
 * the page shown. Each test signs in first and then calls showHome, which hands the home its
 * clocks, timers and reload callbacks. The backend's values are merged into the local store under
 * a key that ends in the user's scope, and a changing pull raises a revision that is part of the
 * page's name. The tests read that name, the recorded reload scopes and the backend's request
 * counts. Two separate clocks, one for synchronisation and one for the app's activity, let time
 * away and the age of a pull be set independently.
 */
#include "support/fake_ui_preference.h"
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/preference_sync_service.h"
#include "auth/session_state.h"
#include "dashboard/home_preference_sync.h"
#include "dashboard/signed_in_home.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "shell/app_context.h"

#include <QLayout>
#include <QPointer>
#include <QTest>

using namespace testsupport;
using dashboard::SignedInHome;

namespace {

// 2026-01-01 10:00:00 UTC.
constexpr qint64 kHomeTen = 1767261600000;
// The scope of a personal workspace is the email, trimmed and in lower case; the first test signs
// in with blanks and capitals to prove it.
const QString kPersonal = QStringLiteral("ann@example.com");
// A company workspace adds its tenant id to the same email, here the 7 from the workspace reply
// below, so that its values stay apart from the personal ones.
const QString kCompany = QStringLiteral("ann@example.com.workspace.7");
// The backend knows a preference by this bare key; the local store uses it with the scope
// appended.
const QString kViewKey = QStringLiteral("dashboard_trend_tracker_view");

// Single quotes stand for double quotes to keep the JSON readable in C++, so the text itself
// cannot contain an apostrophe.
json::Value homeJs(const char *text) { return json::decode(QByteArray(text).replace('\'', '"')); }

QString scopedKey(const QString &key, const QString &scope) { return key + QLatin1Char('_') + scope; }

} // namespace

class SignedInHomeSyncTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Built on the backend of the fixture, so it has to go before f does.
    std::unique_ptr<FakeUiPreference> setting;
    std::unique_ptr<settings::AppActivityState> activity;
    // Read by the service's clock and by the first-display timer, while the timer that detects a
    // pause has activityNow.
    qint64 now = kHomeTen;
    qint64 activityNow = 0;
    // Both timer pointers only observe. The timers belong to the activity state and to the home,
    // so the pointers are valid only as long as those live.
    ManualTimer *pauseTimer = nullptr;
    ManualTimer *firstDisplay = nullptr;
    // One entry for each reload, holding the scope it was called with; nullopt stands for no
    // scope.
    QList<std::optional<QString>> colourReloads;
    QList<std::optional<QString>> layoutReloads;
    SignedInHome *home = nullptr;

    auth::SessionState &session() { return f->context->session; }
    api::PreferenceSyncService &service() { return home->preferenceSync().service(); }

    void signIn(std::optional<QString> email)
    {
        auth::SessionProfile profile;
        profile.email = std::move(email);
        profile.displayName = QStringLiteral("Ann");
        // The profile goes in before the token, so that whatever reacts to the token already finds
        // the email that gives the scope.
        session().setProfile(profile);
        session().setToken(QStringLiteral("tok-1"));
    }

    // The home as the root builds it, with the test's clock and timers.
    void showHome()
    {
        auto waitTimer = std::make_unique<ManualTimer>(&now);
        // The raw pointer has to be taken before the timer is moved into the setup.
        firstDisplay = waitTimer.get();
        dashboard::SyncedPreferenceReloads reloads;
        reloads.loadUserChartColors = [this](const std::optional<QString> &scope) { colourReloads << scope; };
        reloads.reloadCardViewModes = [this](const std::optional<QString> &scope) { layoutReloads << scope; };
        api::ApiClient &backend = f->context->backend;
        home = new SignedInHome(session(), f->context->router,
                                dashboard::HomeSyncSetup{backend, *activity, std::move(reloads),
                                                         [this, &backend] {
                                                             // Runs when the home asks for its service, possibly
                                                             // after showHome has returned. The captured backend
                                                             // is a reference to the context's client, not to a
                                                             // local object, so it is still valid then. No
                                                             // pointer to the two timers is kept; the tests steer
                                                             // the service through the clock.
                                                             return std::make_unique<api::PreferenceSyncService>(
                                                                 backend, platform::preferences(), [this] { return now; },
                                                                 std::make_unique<ManualTimer>(&now),
                                                                 std::make_unique<ManualTimer>(&now));
                                                         },
                                                         std::move(waitTimer)});
        f->window->layout()->addWidget(home);
        home->show();
    }

    // The page name carries the workspace revision and then the preference revision, as in
    // dashboard-1-settings-1. It is empty until a page is built.
    QString pageKey() const { return home->page() ? home->page()->objectName() : QString(); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        setting = std::make_unique<FakeUiPreference>(f->backend);
        auto timer = std::make_unique<ManualTimer>(&activityNow);
        pauseTimer = timer.get();
        activity = std::make_unique<settings::AppActivityState>(std::move(timer));
        now = kHomeTen;
        activityNow = 0;
        colourReloads.clear();
        layoutReloads.clear();
    }

    void cleanup()
    {
        // The home goes first because it was given references to the session, the router, the
        // backend and the activity state, which are released after it. The null pointer lets the
        // next cleanup run even if no home was built.
        delete home;
        home = nullptr;
        activity.reset();
        setting.reset();
        f.reset();
    }

    // The start applies the backend's values; each pull that changes something raises the
    // revision once and builds a fresh page; after each, colours and layouts are read again.
    void startAndChangingPullsRebuildThePage()
    {
        // The device has no value for this key yet, so the first pull changes something and the
        // first page already carries revision 1.
        setting->value[kViewKey.toStdString()] = homeJs("{'t':2000,'type':'s','v':'grid'}");
        signIn(QStringLiteral(" Ann@Example.com "));
        showHome();
        QTRY_COMPARE(pageKey(), QStringLiteral("dashboard-0-settings-1"));
        QVERIFY(!firstDisplay->isActive());  // the start came first
        QCOMPARE(service().scope(), kPersonal);
        QCOMPARE(platform::preferences().getString(scopedKey(kViewKey, kPersonal)), QStringLiteral("grid"));
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/users/me/ui-preferences/dashboard.widget_settings")).first().header("Authorization"),
                 QByteArray("Bearer tok-1"));
        // Once for the changing first pull, once for the end of the start.
        QCOMPARE(colourReloads, (QList<std::optional<QString>>{kPersonal, kPersonal}));
        QCOMPARE(layoutReloads, colourReloads);

        // Two values changed elsewhere: one new revision, one new page.
        QPointer<QWidget> firstPage = home->page();
        // The time stamps are later than the 2000 of the first value, so these values replace what
        // the device holds.
        setting->value[kViewKey.toStdString()] = homeJs("{'t':5000,'type':'s','v':'cards'}");
        setting->value["dashboard_price_oi_symbol"] = homeJs("{'t':5000,'type':'s','v':'ETH/USDT'}");
        // The result of a pull tells whether it changed anything: true here, false for the repeat
        // further down.
        QVERIFY(run(service().pullPreferenceSync()));
        QCOMPARE(service().revision(), 2);
        QCOMPARE(pageKey(), QStringLiteral("dashboard-0-settings-2"));
        // The replaced page may be deleted a little later than the new one appears, so the test
        // waits for the QPointer to become null.
        QTRY_VERIFY(!firstPage);
        // Two reloads from the start and one from this pull.
        QCOMPARE(colourReloads.size(), 3);
        QCOMPARE(layoutReloads.size(), 3);

        // A pull that changes nothing keeps the page.
        QPointer<QWidget> secondPage = home->page();
        QVERIFY(!run(service().pullPreferenceSync()));
        QCOMPARE(home->page(), secondPage.data());
        QCOMPARE(colourReloads.size(), 3);
    }

    // The first display waits for the start, but at most 2 s.
    void firstDisplayWaitsAtMostTwoSeconds()
    {
        // A reply that never comes keeps the start open, so that only the timer can bring up the
        // page.
        f->backend.on("GET", QStringLiteral("/users/me/ui-preferences/dashboard.widget_settings"), FakeResponse::never());
        signIn(kPersonal);
        showHome();
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/users/me/ui-preferences/dashboard.widget_settings")));
        // Gives a page that is built too early the chance to appear before its absence is checked.
        pump(20);
        QVERIFY(!home->page());
        QCOMPARE(firstDisplay->deadline(), kHomeTen + 2000);
        firstDisplay->advanceTo(kHomeTen + 1999);
        QVERIFY(!home->page());
        firstDisplay->advanceTo(kHomeTen + 2000);
        // Revision 0, because no pull has been applied by then.
        QCOMPARE(pageKey(), QStringLiteral("dashboard-0-settings-0"));
        QVERIFY(colourReloads.isEmpty());  // the start has not ended
    }

    // A return to the foreground (after 60 s away) pulls, unless the last pull is under 30 s old.
    void foregroundReturnsPullWhenStale()
    {
        signIn(kPersonal);
        showHome();
        QTRY_VERIFY(home->page());
        // The pull of the start, made at kHomeTen; the ages below count from it.
        QCOMPARE(setting->getCount(), 1);
        // Goes to the background, moves the activity clock on until the app counts as paused, and
        // returns at the given time of the synchronisation clock.
        const auto awayAndBack = [this](qint64 backAt) {
            activity->setAppForeground(false);
            pauseTimer->advanceTo(activityNow + settings::AppActivityState::kPauseAfter.count());
            QVERIFY(activity->paused());
            // Must be set before the return, since the age of the last pull is judged at that
            // moment.
            now = backAt;
            activity->setAppForeground(true);
        };
        // The last pull is 40 s old, which is more than 30 s, so a new one starts.
        awayAndBack(kHomeTen + 40000);
        QTRY_COMPARE(setting->getCount(), 2);
        // A return while that pull is still under way starts none (the pull brings the news anyway).
        QTRY_VERIFY(!service().pulling());
        awayAndBack(kHomeTen + 50000);  // 10 s after that pull
        pump(20);
        QCOMPARE(setting->getCount(), 2);
        // The skipped return did not count as a pull: the age is 80 - 40 = 40 s, and this return
        // pulls again.
        awayAndBack(kHomeTen + 80000);
        QTRY_COMPARE(setting->getCount(), 3);

        // Back after less than 60 s away: not paused, no pull.
        now = kHomeTen + 200000;
        // The last pull is 120 s old, so its age would allow another. The pause timer is not
        // advanced, and without a pause the return does nothing.
        activity->setAppForeground(false);
        activity->setAppForeground(true);
        pump(20);
        QCOMPARE(setting->getCount(), 3);
    }

    // A workspace switch restarts for the company scope, with its own values, meta and pending
    // list, and builds the page under the new workspace revision.
    void workspaceSwitchRestartsForItsScope()
    {
        platform::PreferenceStore &store = platform::preferences();
        // Only the device has this value. The first pull therefore changes nothing and the page
        // stays at revision 0, while the value is sent to the backend.
        store.setString(scopedKey(kViewKey, kPersonal), QStringLiteral("list"));
        signIn(kPersonal);
        showHome();
        QTRY_COMPARE(pageKey(), QStringLiteral("dashboard-0-settings-0"));
        QTRY_COMPARE(setting->puts.size(), size_t(1));  // the personal value only this device had

        setting->value[kViewKey.toStdString()] = homeJs("{'t':1000,'type':'s','v':'company-view'}");
        // Stored under the company scope before the switch, so the restart finds a value there
        // that the backend lacks and has to send it.
        store.setString(scopedKey(QStringLiteral("dashboard_price_oi_symbol"), kCompany), QStringLiteral("BTC/USDT"));
        // The reply brings the tenant id that forms the new scope and a new token, which the next
        // requests must carry.
        run(session().applyWorkspaceReply(auth::readWorkspaceReply(json::Object{
            {"tenant", json::Object{{"id", 7}, {"name", "Acme"}, {"tenant_type", "COMPANY"}, {"role", "ADMIN"}}},
            {"access_token", "tok-2"}})));
        QCOMPARE(session().workspaceRevision(), 1);
        QCOMPARE(service().scope(), kCompany);
        QTRY_COMPARE(pageKey(), QStringLiteral("dashboard-1-settings-1"));
        QTRY_COMPARE(colourReloads.last(), std::optional<QString>(kCompany));
        QCOMPARE(layoutReloads.last(), std::optional<QString>(kCompany));
        const auto gets = f->backend.requestsTo(QStringLiteral("/users/me/ui-preferences/dashboard.widget_settings"));
        QCOMPARE(gets.last().header("Authorization"), QByteArray("Bearer tok-2"));

        // The pulled view is written under the company scope only; the personal value beside it
        // keeps "list".
        QCOMPARE(store.getString(scopedKey(kViewKey, kCompany)), QStringLiteral("company-view"));
        QCOMPARE(store.getString(scopedKey(kViewKey, kPersonal)), QStringLiteral("list"));
        // Each scope has its own synchronisation record, and the switch does not remove the
        // personal one.
        QVERIFY(store.contains(scopedKey(QString::fromLatin1(api::kSyncMetaKey), kPersonal)));
        QVERIFY(store.contains(scopedKey(QString::fromLatin1(api::kSyncMetaKey), kCompany)));
        QTRY_COMPARE(setting->puts.size(), size_t(2));  // the company's own value went up
        QVERIFY(json::find(setting->puts.back(), QStringLiteral("dashboard_price_oi_symbol")));
        // The view came from the backend, so it is not sent back.
        QVERIFY(!json::find(setting->puts.back(), kViewKey));

        // Signed out: the synchronisation stops at once.
        session().setToken(std::nullopt);
        QVERIFY(!service().isStarted());
    }

    void noEmailKeepsItStopped()
    {
        // Without an email there is no scope to synchronise for. The page must still appear, and
        // colours and layouts are read once without a scope.
        signIn(std::nullopt);
        showHome();
        QTRY_COMPARE(pageKey(), QStringLiteral("dashboard-0-settings-0"));
        QVERIFY(!service().isStarted());
        QCOMPARE(colourReloads, (QList<std::optional<QString>>{std::nullopt}));
        QCOMPARE(layoutReloads, colourReloads);
        pump(20);
        // The short wait before this would let a stray request arrive; none may have been made.
        QCOMPARE(setting->getCount(), 0);
    }
};

QV_TEST_CLASS(SignedInHomeSyncTest)
#include "signed_in_home_sync_test.moc"
