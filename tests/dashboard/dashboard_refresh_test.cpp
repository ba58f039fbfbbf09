/*
 * Runs whole dashboard pages against a fake backend and checks what a refresh, an account check, a
 * table failure and the account page do. The first class builds the page directly through PageRig;
 * the second puts SignedInHome in front and checks when it creates or replaces that page. A
 * typical test scripts the replies, makes the page, lets it settle, and then compares request
 * counts or state before and after one action. Replies needed at start-up therefore have to be
 * registered before makePage() or showHome().
 */
#include "dashboard_page_rig.h"

#include "support/fake_ui_preference.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/preference_sync_service.h"
#include "dashboard/account_page.h"
#include "dashboard/signed_in_home.h"
#include "ui/theme.h"
#include "widget_kit/dashboard_sections.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::DashboardPage;
using dashboard::Tick;

namespace {

// Which ticks moved between two snapshots, by name.
QStringList movedTicks(const std::array<int, dashboard::kTickCount> &before, const std::array<int, dashboard::kTickCount> &after)
{
    // The result follows the index order of the ticks, and a tick that moved several times is
    // listed once. It says which ticks moved, not how often.
    QStringList moved;
    for (int i = 0; i < dashboard::kTickCount; ++i) {
        if (before[size_t(i)] != after[size_t(i)])
            moved << QString::fromLatin1(dashboard::tickName(Tick(i)));
    }
    return moved;
}

// The co_return after the throw is not reached, but it makes this a coroutine. The exception is
// then carried by the task and appears when it is awaited; without the keyword the call itself
// would throw.
QCoro::Task<void> failingPreparation() { throw std::runtime_error("the dashboard module is missing"); co_return; }
QCoro::Task<void> quietPreparation() { co_return; }

} // namespace

// A new rig for each function and data row keeps replies, request counts and session flags from
// leaking into the next one.
class DashboardRefreshTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageRig> r;

private Q_SLOTS:
    void init() { r = std::make_unique<PageRig>(); }
    void cleanup() { r.reset(); }

    // Only the section on screen reloads; the tick log of one refresh.
    void reachesOnlyTheShownSection_data()
    {
        // An empty pulseView leaves the view alone. The role travels as an int and is cast back in
        // the test.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("pulseView");
        QTest::addColumn<int>("roleValue");
        QTest::addColumn<QStringList>("ticks");
        // Overview moves none of the ticks, so the expected list is empty, while the account check
        // is still counted.
        QTest::newRow("overview") << QStringLiteral("overview") << QString() << int(Role::Member) << QStringList{};
        // The same section with a different view: on "macd" the refresh moves signalHistoryTick
        // and leaves marketPulseTick where it was.
        QTest::newRow("market_pulse on macd") << QStringLiteral("market_pulse") << QStringLiteral("macd") << int(Role::Member)
                                              << QStringList{QStringLiteral("signalHistoryTick")};
        QTest::newRow("market_pulse") << QStringLiteral("market_pulse") << QString() << int(Role::Member)
                                      << QStringList{QStringLiteral("marketPulseTick")};
        QTest::newRow("Va Zerud") << QStringLiteral("price_candlestick") << QString() << int(Role::Member)
                                  << QStringList{QStringLiteral("priceCandlesTick")};
        // This section is internal, so the row needs the administrator role both in the session
        // and in the backend's reply.
        QTest::newRow("shadow books, administrator") << QStringLiteral("macd_shadow_books") << QString() << int(Role::Admin)
                                                     << QStringList{QStringLiteral("shadowBooksTick")};
        QTest::newRow("scanner") << QStringLiteral("scanner_intelligence") << QString() << int(Role::Member)
                                 << QStringList{QStringLiteral("scannerIntelligenceTick")};
    }
    void reachesOnlyTheShownSection()
    {
        QFETCH(QString, section);
        QFETCH(QString, pulseView);
        QFETCH(int, roleValue);
        const Role role = Role(roleValue);
        QFETCH(QStringList, ticks);
        r->signIn(role);
        // The account check takes the role from the reply, and a missing is_admin counts as false.
        // Without this reply the flag would be cleared and the section could not be selected.
        if (role == Role::Admin)
            r->backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":true}");
        r->makePage();
        r->settle();
        dashboard::DashboardPageState &state = r->pageState();
        // The view is set before the section is selected, so that the section opens on the view
        // whose tick is expected.
        if (!pulseView.isEmpty())
            state.setMarketPulseView(pulseView);
        run(state.selectSection(section));
        QCOMPARE(state.selectedSection(), section);
        // Counted after start-up and selection, so that the requests those made are not credited
        // to the refresh.
        const int checksBefore = r->backend.countOf(QStringLiteral("/dashboard-data"));
        // The snapshot is taken after the selection as well, since the comparison is meant to show
        // the effect of the refresh alone.
        const auto before = state.ticks();
        // The clock covers just the refresh. Its lower limit is 3 * 120 - 10 = 350 ms, which
        // leaves 10 ms for timers that fire slightly early.
        QElapsedTimer clock;
        clock.start();
        run(state.refreshDashboard());
        QCOMPARE(movedTicks(before, state.ticks()), ticks);
        // Three gaps of 120 ms between the four stages.
        QVERIFY(clock.elapsed() >= 3 * 120 - 10);
        // The refresh asks for the account flags exactly once, whichever section is shown.
        QCOMPARE(r->backend.countOf(QStringLiteral("/dashboard-data")), checksBefore + 1);
        QVERIFY(!state.dashboardBusy());
    }

    // A second tap while a refresh runs does nothing.
    void doubleTapRefreshesOnce()
    {
        r->signIn(Role::Member);
        DashboardPage &page = r->makePage();
        r->settle();
        // The table request stands for one refresh: two refreshes would raise its count by two.
        const int before = r->backend.countOf(QStringLiteral("/generic/tables"));
        auto *title = require<QPushButton>(&page, DashboardPage::kTitle);
        click(title);
        // The busy state must already be set when the first click returns, because it is what
        // turns the second click away.
        QVERIFY(r->pageState().dashboardBusy());
        // The button is looked up again and not reused, so the test does not depend on the first
        // widget surviving the change to the busy state.
        click(require<QPushButton>(&page, DashboardPage::kTitle));
        QTRY_VERIFY(!r->pageState().dashboardBusy());
        // Gives a second refresh that was wrongly queued time to send its request before the count
        // is read.
        pump(50);
        QCOMPARE(r->backend.countOf(QStringLiteral("/generic/tables")), before + 1);
    }

    // Role flags are set only by the JSON value true.
    void roleFlags_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("subadmin");
        QTest::newRow("true") << QByteArray("{\"is_admin\":true,\"is_subadmin\":true}") << true << true;
        // The text "true" and the number 1 both leave the flags off, so a loosely typed reply
        // cannot grant a role.
        QTest::newRow("text true") << QByteArray("{\"is_admin\":\"true\",\"is_subadmin\":1}") << false << false;
        QTest::newRow("missing") << QByteArray("{}") << false << false;
    }
    void roleFlags()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, admin);
        QFETCH(bool, subadmin);
        // Starting as an administrator makes the false rows meaningful: the reply has to clear a
        // flag that was set, not just leave one unset.
        r->signIn(Role::Admin);
        r->backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, reply);
        r->makePage();
        r->settle();
        QCOMPARE(r->session.isAdmin(), admin);
        QCOMPARE(r->session.isSubadmin(), subadmin);
        // A failure keeps the flags.
        r->backend.onJson("GET", QStringLiteral("/dashboard-data"), 500, "{}");
        // Awaited directly, so the failed check has finished before the flag is compared with the
        // value from the last good reply.
        run(r->pageState().refreshAccountFlags());
        QCOMPARE(r->session.isAdmin(), admin);
    }

    // A user with no coins sees the prompt once per page, even when the list stays empty.
    void coinPromptOnce()
    {
        r->signIn(Role::Member);
        // The list stays empty for the whole test, so the prompt's condition still holds after My
        // Coins is closed. Its absence then comes from having been shown already.
        r->backend.onJson("GET", QStringLiteral("/user-coins"), 200, "[]");
        int myCoinsOpened = 0;
        // The hook replaces the real page with a bare widget and counts the calls. The counter is
        // a local captured by reference, so the hook must not be called after this function
        // returns.
        r->pageHooks.makeMyCoins = [&myCoinsOpened] {
            ++myCoinsOpened;
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("test-my-coins"));
            return page;
        };
        r->makePage();
        r->settle();
        QTRY_COMPARE(r->messenger->currentText(), QStringLiteral("No coins configured yet. Go to My Coins to add your first coin."));
        QCOMPARE(r->messenger->currentActionLabel(), QStringLiteral("My Coins"));
        // The message's action has to do two things: build the page once and make it the current
        // route.
        click(require(r->messenger, ui::Messenger::kAction));
        QTRY_COMPARE(myCoinsOpened, 1);
        QTRY_COMPARE(r->navigator->currentName(), QStringLiteral("my-coins"));
        // Read before the pop, because closing the page is what triggers the next request.
        const int checks = r->backend.countOf(QStringLiteral("/user-coins"));
        r->navigator->pop();
        // Closing My Coins refreshes the dashboard; the prompt stays away.
        QTRY_COMPARE(r->backend.countOf(QStringLiteral("/user-coins")), checks + 1);
        QTRY_VERIFY(!r->pageState().dashboardBusy());
        // The prompt would come after the coin reply, so the test waits a little beyond the end of
        // the refresh before it concludes that none appeared.
        pump(50);
        QVERIFY(!r->messenger->isShowing());
    }

    void tablesFailureShowsTheReason()
    {
        r->signIn(Role::Member);
        r->backend.onJson("GET", QStringLiteral("/generic/tables"), 500, "{\"message\":\"Tables are down\"}");
        r->makePage();
        r->settle();
        // The prefix alone is compared, so the wording of the reason after it is left open.
        QTRY_VERIFY(r->messenger->currentText().startsWith(QStringLiteral("Error loading tables: ")));
        // The loading flag must be cleared on failure too, otherwise the page would go on showing
        // that it loads.
        QVERIFY(!r->pageState().tablesLoading());
    }

    void accountPage_data()
    {
        // The Telegram entry depends on two inputs: a company workspace shows it without a
        // configured address, a personal one needs telegram_url.
        QTest::addColumn<bool>("company");
        QTest::addColumn<bool>("telegramUrl");
        QTest::addColumn<bool>("telegram");
        QTest::newRow("personal") << false << false << false;
        QTest::newRow("personal with telegram_url") << false << true << true;
        QTest::newRow("company") << true << false << true;
    }
    void accountPage()
    {
        QFETCH(bool, company);
        QFETCH(bool, telegramUrl);
        QFETCH(bool, telegram);
        r->signIn(company ? Role::CompanyMember : Role::Member);
        // Saved before the page exists, so the address is in the site settings when the page is
        // first built.
        if (telegramUrl)
            r->siteSettings.saveCompanySiteInfo(json::decode("{\"telegram_url\":\"https://t.me/x\"}").as_object());
        DashboardPage &page = r->makePage();
        r->settle();
        run(r->pageState().selectSection(QStringLiteral("me")));
        QTRY_VERIFY(isShown(&page, dashboard::AccountPage::kPage));
        QCOMPARE(require<QLabel>(&page, dashboard::AccountPage::kName)->text(), QStringLiteral("Lee"));
        // The address is shown with its capitals kept, not in lower case.
        QCOMPARE(require<QLabel>(&page, dashboard::AccountPage::kEmail)->text(), QStringLiteral("Lee@Example.com"));
        QCOMPARE(isShown(&page, dashboard::AccountPage::kTelegram), telegram);
        // The pictures and the logout run for the plain personal row alone. The other two rows
        // differ in the Telegram entry and would repeat the same steps.
        if (!company && !telegramUrl) {
            for (const auto &[mode, name] : {std::pair{ui::ThemeMode::Light, "light"}, std::pair{ui::ThemeMode::Dark, "dark"}}) {
                ui::theme().setMode(mode);
                pump(30);
                saveScreenshot(r->window.get(), QStringLiteral("account_page_") + QString::fromLatin1(name));
            }
            // The theme is shared by the whole process, so it is left dark for the tests that
            // follow.
            ui::theme().setMode(ui::ThemeMode::Dark);
            // Logout signs out at once.
            r->backend.onJson("POST", QStringLiteral("/logout"), 200, "{}");
            click(require(&page, dashboard::AccountPage::kLogout));
            // The click starts the logout and returns, so the test waits for the token to go. No
            // confirmation step is answered in between.
            QTRY_VERIFY(!r->session.hasToken());
        }
    }
};

// Covers the layer in front of the dashboard: preparation, the retry page, and a new dashboard
// page after a workspace switch. The page factory records the arguments of each page that it
// makes, which is how the tests count pages.
class SignedInHomeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageRig> r;
    // Built on the rig's backend, so cleanup() releases it before the rig.
    std::unique_ptr<FakeUiPreference> setting;
    // Set by showHome() and cleared in cleanup(). The home is pushed onto the navigator, so it
    // must not be used after the navigator has dropped its pages.
    dashboard::SignedInHome *home = nullptr;
    QList<dashboard::DashboardPageArgs> made;
    // A clock that stands still. The manual timers hold its address and the sync service reads it
    // through a lambda, so it has to outlive both.
    qint64 syncNow = 1767261600000;

    void showHome(dashboard::FirstLoginTips tips, std::function<QCoro::Task<void>()> prepare = {})
    {
        // The factory lambda captures this reference by reference, which binds it to the client
        // inside the rig and not to a local that ends with this function. It stays valid as long
        // as the rig does.
        api::ApiClient &backend = r->client;
        home = new dashboard::SignedInHome(
            r->session, r->router,
            dashboard::HomeSyncSetup{backend, r->activity, {},
                                     [this, &backend] {
                                         // A service gets two timers of its own, both reading the
                                         // shared clock, so that they agree on the time.
                                         return std::make_unique<api::PreferenceSyncService>(
                                             backend, platform::preferences(), [this] { return syncNow; },
                                             std::make_unique<ManualTimer>(&syncNow), std::make_unique<ManualTimer>(&syncNow));
                                     },
                                     std::make_unique<ManualTimer>(&syncNow)},
            tips, QStringLiteral("help@example.com"));
        // Installed before the home is pushed, so that its first page already goes through the
        // recorder. The real DashboardPage is built here, with the tips flag and support address
        // passed on unchanged.
        home->setPageFactory([this](const dashboard::DashboardPageArgs &args) {
            made << args;
            return new DashboardPage(dashboard::DashboardPageSetup{r->services(), r->kinds, {}, args.showFirstLoginTips,
                                                                   args.supportEmail, r->timerFactory(), r->hooks});
        });
        // An empty function means that the test has no preparation of its own, so the home keeps
        // its default.
        if (prepare)
            home->setPreparation(std::move(prepare));
        r->navigator->push(home, QStringLiteral("home"));
    }

private Q_SLOTS:
    void init()
    {
        r = std::make_unique<PageRig>();
        setting = std::make_unique<FakeUiPreference>(r->backend);
        // The test object lives through all its functions, so the recorded arguments have to be
        // emptied by hand; the size checks count from zero.
        made.clear();
    }
    void cleanup()
    {
        // Replaces the whole stack with a blank page, so the home goes while the session, router
        // and client that it refers to still exist.
        r->navigator->pushAndRemoveUntil(new QWidget, QStringLiteral("blank"), nullptr);
        // Lets the event loop handle pending deletions before the setting and the rig are
        // destroyed.
        pump(10);
        home = nullptr;
        setting.reset();
        r.reset();
    }

    // The tips show on the first dashboard only: a workspace switch makes a page without them.
    void firstLoginTipsOnlyOnTheFirstDashboard()
    {
        r->signIn(Role::Member);
        showHome(dashboard::FirstLoginTips::Shown);
        QTRY_VERIFY(home->page());
        // The first number in the name goes up with a workspace switch, from 0 here to 1 below.
        // The test uses it to tell the two pages apart.
        QCOMPARE(home->page()->objectName(), QStringLiteral("dashboard-0-settings-0"));
        QCOMPARE(made.size(), 1);
        QVERIFY(made.first().showFirstLoginTips);
        QCOMPARE(made.first().supportEmail, std::optional<QString>(QStringLiteral("help@example.com")));
        auto *page = qobject_cast<DashboardPage *>(home->page());
        QVERIFY(page);
        // The first page leaves the coin prompt away.
        QVERIFY(page->state().coinPromptDone());

        r->backend.onJson("POST", QStringLiteral("/auth/select-company"), 200,
                          "{\"tenant\":{\"id\":9,\"name\":\"Acme\",\"tenant_type\":\"COMPANY\"},\"access_token\":\"tok-2\"}");
        // The home must react to the session's change by itself, as the test does not ask it for a
        // new page.
        run(r->session.switchWorkspace(9));
        QTRY_COMPARE(home->page()->objectName(), QStringLiteral("dashboard-1-settings-0"));
        // Exactly two pages: the switch makes one new page and not an extra one in between.
        QCOMPARE(made.size(), 2);
        QVERIFY(!made.last().showFirstLoginTips);
    }

    void workspacesLoadAfterTheFirstFrame()
    {
        r->signIn(Role::Member);
        r->backend.onJson("GET", QStringLiteral("/tenants"), 200,
                          "[{\"id\":7,\"name\":\"Lee\",\"tenant_type\":\"PERSONAL\"},{\"id\":9,\"name\":\"Acme\",\"tenant_type\":\"COMPANY\"}]");
        showHome(dashboard::FirstLoginTips::Hidden);
        // The two workspaces arrive after the home has been pushed, so the test has to wait for
        // them. The page must exist whether or not they are there yet.
        QTRY_COMPARE(r->session.tenants().size(), 2);
        QVERIFY(home->page());
        // The selector appears on a page that was already built, so it has to follow the later
        // change in the list of workspaces.
        QTRY_VERIFY(isShown(home->page(), DashboardPage::kWorkspaceSelector));
    }

    void retryPageWhenPreparingFails()
    {
        r->signIn(Role::Member);
        int attempts = 0;
        // The lambda is no coroutine: it counts the call and hands back one of the two tasks. The
        // first attempt fails when awaited, and the second finishes at once.
        showHome(dashboard::FirstLoginTips::Hidden, [&attempts]() -> QCoro::Task<void> {
            return ++attempts == 1 ? failingPreparation() : quietPreparation();
        });
        QTRY_VERIFY(isShown(home, dashboard::SignedInHome::kRetry));
        // While the retry page shows, no dashboard may have been created behind it.
        QVERIFY(!home->page());
        QCOMPARE(require<QPushButton>(home, dashboard::SignedInHome::kRetry)->text(), QStringLiteral("Refresh"));
        click(require(home, dashboard::SignedInHome::kRetry));
        QTRY_VERIFY(home->page());
        // One retry means one more preparation. A third call would mean that the home prepares
        // again by itself.
        QCOMPARE(attempts, 2);
        QVERIFY(!isShown(home, dashboard::SignedInHome::kRetry));
    }
};

// Both classes of this source are registered, and the moc include below serves them together.
QV_TEST_CLASS(DashboardRefreshTest)
QV_TEST_CLASS(SignedInHomeTest)
#include "dashboard_refresh_test.moc"
