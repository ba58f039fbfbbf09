/*
 * Runs the application root in a test window with a fake backend and a fake window manager, and
 * checks that screens, routes, alert engines and messages follow the session. Setting a token
 * replaces the sign-in route with the home and then starts the engines; clearing it, by logout or
 * by a refused token, takes both back. Tests either set the token through signIn() or fill in the
 * form and let a prepared /login reply do it. Results that come in a later turn of the event loop
 * are awaited with the QTRY_ checks; plain checks mark what must hold at once.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "auth/sign_in_screen.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/locked_section_sheet.h"
#include "dashboard/signed_in_home.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "settings/widgets/widget_guide.h"
#include "shell/app_root.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widget_kit/widget_kinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace testsupport;
using auth::SignInScreen;
using dashboard::SignedInHome;

namespace {

// These two lists are the whole stack, so comparing with them also proves that no other page is
// left above or below.
const QStringList kSignInRoutes{QString::fromLatin1(shell::AppRoot::kSignInRoute)};
const QStringList kHomeRoutes{QString::fromLatin1(shell::AppRoot::kHomeRoute)};

// A dashboard attached to the router that records the coins it is asked to show.
QCoro::Task<void> recordOpenedCoin(QStringList *opened, QString pair)
{
    // Nothing is awaited, so the coin is in the list as soon as the coroutine has run; the list
    // must outlive the router's use of it.
    opened->append(pair);
    co_return;
}

void attachRecordingDashboard(dashboard::DashboardRouter &router, QObject *owner, QStringList *opened, QWidget *route)
{
    // The lambda is no coroutine itself: it passes its captured pointer on as an argument, so the
    // coroutine keeps its own copy and does not read the closure later. The second argument is
    // ignored.
    router.attachDashboard({owner, [opened](QString pair, std::optional<QString>) { return recordOpenedCoin(opened, pair); }},
                           route);
}

} // namespace

class AppRootTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Comes from the fixture and is valid from init() until cleanup() drops the fixture.
    shell::AppRoot *root = nullptr;

    shell::AppContext &context() { return *f->context; }
    QWidget *window() { return f->window.get(); }

    // Signs in without the form or a /login request, for tests that are about what follows.
    void signIn(const QString &token)
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        // The profile goes in before the token, because the token is what brings up the home.
        context().session.setProfile(profile);
        context().session.setToken(token);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
    }
    void cleanup() { f.reset(); }

    void homeFollowsTheToken()
    {
        QTRY_VERIFY(isShown(window(), SignInScreen::kSubmitButton));
        int checks = 0;
        // Counts the update checks; the hook has to be in place before the first sign-in.
        root->onSignedIn = [&checks] { ++checks; };
        alerts::PriceAlertMonitor &priceAlerts = context().priceAlerts;
        alerts::RsiDivergenceMonitor &rsiAlerts = context().rsiDivergenceAlerts;

        signIn(QStringLiteral("tok-a"));
        QVERIFY(!priceAlerts.token());  // not inside the swap
        QTRY_VERIFY(isShown(window(), SignedInHome::kScreen));
        QTRY_VERIFY(!isShown(window(), SignInScreen::kSubmitButton));
        // Both engines start after the frame, with the same token; one update check per sign-in.
        QTRY_COMPARE(priceAlerts.token(), std::optional<QString>(QStringLiteral("tok-a")));
        QCOMPARE(rsiAlerts.token(), std::optional<QString>(QStringLiteral("tok-a")));
        QVERIFY(rsiAlerts.running());
        // Also gives the hub of the session a change to report, so that the counts below would
        // rise if the root reacted to any change and not to the token alone.
        context().session.setIsAdmin(true);  // a change that keeps the token starts nothing new
        pump(20);
        QCOMPARE(priceAlerts.reloadCount(), 1);
        QCOMPARE(checks, 1);

        // The dashboard asked for the rules of its workspace; they go with the session.
        QTRY_VERIFY(context().widgetAccess.policyKey());
        // Puts a restriction in place first; without it, the check that restricted() is false
        // after sign-out would prove nothing.
        context().widgetAccess.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(json::Object{{"restricted", true}}));
        // The workspace rules must be gone when this call returns, hence the plain checks below;
        // the engines may stop a little later and are waited for.
        context().session.setToken(std::nullopt);
        QVERIFY(!context().widgetAccess.policyKey());
        QVERIFY(!context().widgetAccess.restricted());
        QTRY_VERIFY(!priceAlerts.running());
        QVERIFY(!rsiAlerts.token());
        QTRY_VERIFY(isShown(window(), SignInScreen::kSubmitButton));
        signIn(QStringLiteral("tok-b"));
        QTRY_COMPARE(priceAlerts.token(), std::optional<QString>(QStringLiteral("tok-b")));
        // One check for each of the two sign-ins.
        QCOMPARE(checks, 2);
    }

    void titleThemeLanguageAndScale()
    {
        QCOMPARE(window()->windowTitle(), QStringLiteral("Quorvane"));
        settings::CompanySiteSettings &site = context().siteSettings;
        // Stored without the outer blanks, so both the window title and the sign-in title read
        // "Brand".
        site.applyBrandSiteInfo(1, json::Object{{"company_name", "  Brand  "}});
        QCOMPARE(window()->windowTitle(), QStringLiteral("Brand"));
        QCOMPARE(require<QLabel>(window(), SignInScreen::kTitle)->text(), QStringLiteral("Brand"));
        // Site values are kept trimmed, so a name of blanks is no name.
        site.applyBrandSiteInfo(1, json::Object{{"company_name", "   "}});
        QCOMPARE(window()->windowTitle(), QStringLiteral("Quorvane"));
        // Takes the test's brand values away again before the text scale is checked.
        site.clearBrand();

        QCOMPARE(ui::theme().textScale(), 1.08);  // 1280 x 720, medium
        context().textSize.setTextSize(settings::TextSize::Large);
        QCOMPARE(ui::theme().textScale(), 1.22);
        // 24 x 1.22 = 29.28, which gives 29 whole pixels.
        QCOMPARE(require<QLabel>(window(), SignInScreen::kTitle)->font().pixelSize(), 29);  // 24 px scaled
        // The text size stays Large; the smaller window alone brings the scale from 1.22 down to
        // 1.15.
        window()->resize(1000, 700);
        QTRY_COMPARE(ui::theme().textScale(), 1.15);
        // The system's font size reaches the scale too: with 28 px it is 2.0 and no longer the
        // 1.15 of this window.
        root->setSystemScaledFontPx(28.0);
        QCOMPARE(ui::theme().textScale(), 2.0);
        // Put back so that the screenshots below are not taken at the doubled scale.
        root->setSystemScaledFontPx(14.0);

        context().themeMode.setThemeMode(ui::ThemeMode::Light);
        QCOMPARE(ui::theme().brightness(), ui::Brightness::Light);
        QCOMPARE(ui::theme().colors().primary, QColor(0x00, 0x68, 0x74));
        pump(20);
        saveScreenshot(window(), QStringLiteral("sign_in_light"));
        context().themeMode.setThemeMode(ui::ThemeMode::Dark);
        QCOMPARE(ui::theme().brightness(), ui::Brightness::Dark);

        // Every language re-translates the screen in place.
        auto *button = require<QPushButton>(window(), SignInScreen::kSubmitButton);
        // The button was looked up once, before the loop, so its text can only change if the same
        // widget is translated; a rebuilt screen would leave the pointer stale. Comparing the
        // catalogue's own tag shows that "zh" and "zh_Hant" each get their own catalogue and
        // neither falls back to another.
        for (const QString &tag : {QStringLiteral("ms"), QStringLiteral("zh"), QStringLiteral("zh_Hant"), QStringLiteral("en")}) {
            context().locale.setLanguageTag(tag);
            QCOMPARE(l10n::CurrentCatalogue::instance().catalogue().localeTag(), tag);
            QCOMPARE(button->text(), l10n::CurrentCatalogue::instance().catalogue().login());
            pump(20);
            saveScreenshot(window(), QStringLiteral("sign_in_") + tag);
        }
    }

    // Losing the focus and being minimized both count as leaving the foreground, and each has its
    // own way back.
    void windowEvents()
    {
        settings::AppActivityState &activity = context().activity;
        platform::FakeWindowManager &wm = *f->doubles.windowManager;
        wm.emitBlur();
        QVERIFY(!activity.foreground());
        // Leaving only arms the countdown.
        QVERIFY(activity.backgroundTimerArmed());
        wm.emitFocus();
        QVERIFY(activity.foreground());
        wm.emitMinimize();
        QVERIFY(!activity.foreground());
        wm.emitRestore();
        QVERIFY(activity.foreground());

        // Closing without prevent-close does nothing.
        wm.prevent = false;
        wm.emitClose();
        // Nothing is expected to happen, so there is no result to wait for; a fixed pause gives a
        // wrong close the time to show.
        pump(300);
        QCOMPARE(wm.destroyCount, 0);
        // Signed out with prevent-close: the window goes, without waiting for a backend.
        wm.prevent = true;
        wm.emitClose();
        QTRY_COMPARE(wm.destroyCount, 1);
        // The closing state must not stay set once the window has been destroyed, or the root
        // would still count as busy closing.
        QVERIFY(!root->closing());
    }

    void notificationTaps()
    {
        alerts::NotificationTaps &taps = context().notificationTaps;
        dashboard::DashboardRouter &router = context().router;
        // Signed out: the payload stays for later.
        taps.recordTap(QStringLiteral("price-alert:1:100:SOLUSDT"));
        // Without a session there is no dashboard to open the coin, so the text must stay where
        // the root can find it.
        QCOMPARE(taps.pendingNotificationPayload, QStringLiteral("price-alert:1:100:SOLUSDT"));
        signIn(QStringLiteral("tok-tap"));
        QTRY_VERIFY(isShown(window(), SignedInHome::kScreen));
        QObject dashboardPage;
        QStringList opened;
        // From here the recorder is what the router asks to show a coin, with the home as its
        // route.
        attachRecordingDashboard(router, &dashboardPage, &opened, root->navigator()->currentPage());
        QVERIFY(router.myChartAvailable());
        // A page above the home, so the tap has something to clear away before the coin is shown.
        root->navigator()->push(new QLabel(QStringLiteral("detail")), QStringLiteral("detail"));
        taps.recordTap(QStringLiteral("rsi-divergence:2:3: ETHUSDT "));
        // The return to the home and the taking of the payload are done before recordTap()
        // returns; opening the coin comes later and is waited for.
        QCOMPARE(root->navigator()->depth(), 1);
        QVERIFY(!taps.pendingNotificationPayload);
        // " ETHUSDT " loses its blanks and becomes the pair "ETH/USDT".
        QTRY_COMPARE(opened, QStringList{QStringLiteral("ETH/USDT")});
    }

    void alertSymbolWaitsForTheDashboard()
    {
        dashboard::DashboardRouter &router = context().router;
        QVERIFY(!router.myChartAvailable());
        QObject dashboardPage;
        QStringList opened;
        bool done = false;
        // A coroutine lambda called on the spot. It has no captures and gets both pointers as
        // arguments, because the closure is gone after this statement while the coroutine still
        // runs and keeps only its arguments.
        auto wait = [](shell::AppRoot *root, bool *done) -> QCoro::Task<void> {
            co_await root->openAlertSymbol(QStringLiteral("XRP"), std::chrono::milliseconds(100));
            *done = true;
        }(root, &done);
        // Nobody signs in during the 100 ms, so the wait must end by itself and not hang.
        QTRY_VERIFY(done);  // gave up: XRP is never opened
        done = false;
        auto later = [](shell::AppRoot *root, bool *done) -> QCoro::Task<void> {
            // The limit is long, so this wait is still running when the sign-in and the dashboard
            // arrive.
            co_await root->openAlertSymbol(QStringLiteral("ADA"), std::chrono::milliseconds(20000));
            *done = true;
        }(root, &done);
        signIn(QStringLiteral("tok-ada"));
        QTRY_VERIFY(isShown(window(), SignedInHome::kScreen));
        QVERIFY(!done);  // the home alone does not offer Va Zerud
        // This is what the waiting call needs: the router has a dashboard now, and the wait ends
        // long before its limit.
        attachRecordingDashboard(router, &dashboardPage, &opened, root->navigator()->currentPage());
        QTRY_VERIFY(done);
        // "ADA" gets its quote coin added. XRP is missing from the list, so the call that gave up
        // did not come back to it later.
        QCOMPARE(opened, QStringList{QStringLiteral("ADA/USDT")});
    }

    void passwordSignIn()
    {
        FakeBackend &backend = f->backend;
        // The reply is uneven on purpose of the checks below: a name with two inner blanks,
        // is_admin as text and a support address with blanks around it.
        backend.onJson("POST", QStringLiteral("/login"), 200,
                       R"({"access_token":"tok-new","name":"Mei  Tan","is_admin":"true","timezone":"Asia/Kuala_Lumpur","support_email":" help@x.example ","show_first_login_tips":true})");
        auto *email = require<QLineEdit>(window(), SignInScreen::kEmailField);
        auto *password = require<QLineEdit>(window(), SignInScreen::kPasswordField);
        // Nothing typed: a message, and nothing is sent.
        click(require(window(), SignInScreen::kSubmitButton));
        QCOMPARE(root->messenger()->currentText(), QStringLiteral("Email address is required"));
        // Takes the first message away, so the next check cannot be met by an old one.
        root->messenger()->clearSnackBars();
        typeText(email, QStringLiteral("  mei@example.com "));
        click(require(window(), SignInScreen::kSubmitButton));
        // The address is accepted now, so the form moves on to the password; it asks for one thing
        // at a time.
        QCOMPARE(root->messenger()->currentText(), QStringLiteral("Password cannot be empty"));
        QCOMPARE(backend.countOf(QStringLiteral("/login")), 0);
        email->clear();

        typeText(email, QStringLiteral("  mei@example.com "));
        // The blank inside must reach the backend as typed, while the address above is sent
        // without its outer blanks.
        typeText(password, QStringLiteral("pa ss"));
        click(require<QCheckBox>(window(), SignInScreen::kRememberMe));
        click(require(window(), SignInScreen::kSubmitButton));
        QTRY_VERIFY(isShown(window(), SignedInHome::kScreen));
        const auth::SessionState &session = context().session;
        QCOMPARE(session.token(), QStringLiteral("tok-new"));
        // The two blanks inside "Mei  Tan" become one.
        QCOMPARE(session.displayName(), QStringLiteral("Mei Tan"));
        QVERIFY(!session.isAdmin());  // only an exact true counts
        QVERIFY(session.rememberMe());
        const auto request = backend.requestsTo(QStringLiteral("/login")).first();
        // There is no token yet, so the sign-in request must carry no Authorization header.
        QVERIFY(request.header("Authorization").isEmpty());
        const json::Value body = json::decode(request.body);
        QCOMPARE(json::stringOr(body, QStringLiteral("email")), QStringLiteral("mei@example.com"));
        QCOMPARE(json::stringOr(body, QStringLiteral("password")), QStringLiteral("pa ss"));
        QCOMPARE(json::stringOr(body, QStringLiteral("locale")), QStringLiteral("en"));
        QVERIFY(json::object(body, QStringLiteral("device_context")));
        QTRY_VERIFY(isShown(window(), dashboard::DashboardPage::kTitle));
        QTRY_COMPARE(require<QPushButton>(window(), dashboard::DashboardPage::kTitle)->text(), QStringLiteral("Hi Mei Tan"));
        // The reply's hints reach the home the root built.
        auto *home = require<SignedInHome>(window(), SignedInHome::kScreen);
        QCOMPARE(home->firstLoginTips(), dashboard::FirstLoginTips::Shown);
        // Passed on exactly as received, blanks included, unlike the display name.
        QCOMPARE(home->supportEmail(), std::optional<QString>(QStringLiteral(" help@x.example ")));
    }

    void failedSignInShowsTheReason_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // A 200 is not enough: without an access token in the reply the sign-in has failed, and
        // there is no reason to add to the message.
        QTest::newRow("no token") << 200 << QByteArray(R"({"name":"x"})") << "Login failed";
        // The backend's own "detail" is put after the general text.
        QTest::newRow("refused") << 401 << QByteArray(R"({"detail":"Incorrect email or password"})")
                                 << "Login failed: Incorrect email or password";
        // An empty object gives no reason, so the status number is told instead.
        QTest::newRow("server trouble") << 500 << QByteArray("{}") << "Login failed: Request failed with status 500";
    }
    void failedSignInShowsTheReason()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        f->backend.onJson("POST", QStringLiteral("/login"), status, reply);
        typeText(require(window(), SignInScreen::kEmailField), QStringLiteral("a@b.c"));
        typeText(require(window(), SignInScreen::kPasswordField), QStringLiteral("x"));
        auto *submit = require<QPushButton>(window(), SignInScreen::kSubmitButton);
        click(submit);
        // Read before the reply is waited for; a button still enabled here could send a second
        // request.
        QVERIFY(!submit->isEnabled());  // busy until the reply
        QTRY_COMPARE(root->messenger()->currentText(), message);
        // The button must be usable again by the time the message is up, so the user can try once
        // more.
        QVERIFY(submit->isEnabled());
        QCOMPARE(root->navigator()->routeNames(), kSignInRoutes);
        QVERIFY(!context().session.hasToken());
    }

    // The root is the one owner of the routes: one home route, replaced when the token comes or goes.
    void routesAfterSignInSignOutAndExpiry()
    {
        FakeBackend &backend = f->backend;
        // Comes before the request that is refused with 401; both tests in which a refused token
        // ends the session make this call first.
        context().installBackendHooks();
        ui::Navigator &navigator = *root->navigator();
        QCOMPARE(navigator.routeNames(), kSignInRoutes);

        backend.onJson("POST", QStringLiteral("/login"), 200, R"({"access_token":"tok-1","name":"Ann"})");
        backend.onJson("POST", QStringLiteral("/logout"), 200, "{}");
        typeText(require(window(), SignInScreen::kEmailField), QStringLiteral("ann@example.com"));
        typeText(require(window(), SignInScreen::kPasswordField), QStringLiteral("secret"));
        click(require(window(), SignInScreen::kSubmitButton));
        QTRY_VERIFY(isShown(window(), SignedInHome::kScreen));
        // Lets the change of pages settle before the stack is read.
        pump(20);
        QCOMPARE(navigator.routeNames(), kHomeRoutes);
        // The home on screen is the navigator's own current page and not a second one beside it.
        QCOMPARE(navigator.currentPage(), require(window(), SignedInHome::kScreen));

        QTRY_VERIFY(isShown(window(), dashboard::DashboardPage::kLogout));
        click(require(window(), dashboard::DashboardPage::kLogout));
        QTRY_VERIFY(isShown(window(), SignInScreen::kScreen));
        pump(20);
        QCOMPARE(navigator.routeNames(), kSignInRoutes);
        // Logging out tells the backend, and does so once.
        QCOMPARE(backend.countOf(QStringLiteral("/logout")), 1);
        // Not only hidden: the old home is no longer in the window's tree.
        QVERIFY(!findOrNull(window(), SignedInHome::kScreen));

        // Signed in again, a detail page above the home; then the backend refuses the token.
        backend.onJson("POST", QStringLiteral("/login"), 200, R"({"access_token":"tok-2"})");
        typeText(require(window(), SignInScreen::kEmailField), QStringLiteral("ann@example.com"));
        typeText(require(window(), SignInScreen::kPasswordField), QStringLiteral("secret"));
        click(require(window(), SignInScreen::kSubmitButton));
        QTRY_VERIFY(isShown(window(), SignedInHome::kScreen));
        // Two routes are open now, and the expiry has to remove both, not just the top one.
        navigator.push(new QLabel(QStringLiteral("detail")), QStringLiteral("detail"));
        QCOMPARE(navigator.routeNames(), (QStringList{QString::fromLatin1(shell::AppRoot::kHomeRoute), QStringLiteral("detail")}));
        backend.onJson("GET", QStringLiteral("/profile"), 401, R"({"error":{"code":"access_token_expired"}})");
        api::Call call;
        call.path = QStringLiteral("/profile");
        // The caller still gets the error, although the session is ended and the user told as
        // well.
        QVERIFY_THROWS_EXCEPTION(api::ApiError, run(context().backend.fetchObject(call)));
        QTRY_COMPARE(root->messenger()->currentText(), QStringLiteral("Your session has expired. Please log in again."));
        // Already true when the message is up, so a plain check will do.
        QCOMPARE(navigator.routeNames(), kSignInRoutes);
        // The e-mail field has the keyboard, as on the first sign-in.
        activateWindowOf(window());
        QTRY_COMPARE(window()->focusWidget(), require(window(), SignInScreen::kEmailField));
        QVERIFY(!context().session.hasToken());
        QVERIFY(!context().priceAlerts.running());
        // The refused request carried the token of the second sign-in, not the one from before the
        // logout.
        QCOMPARE(backend.requestsTo(QStringLiteral("/profile")).first().header("Authorization"), QByteArray("Bearer tok-2"));
    }

    // Whatever the dashboard had open over the window when the session expired (a dialog, a sheet,
    // a guide, a menu) closes with it: the sign-in screen alone is shown and its e-mail field takes
    // what is typed.
    void expiryLeavesTheSignInScreenAlone_data()
    {
        QTest::addColumn<QString>("open");
        QTest::newRow("dialog") << "dialog";
        QTest::newRow("sheet") << "sheet";
        QTest::newRow("guide") << "guide";
        QTest::newRow("menu") << "menu";
    }
    void expiryLeavesTheSignInScreenAlone()
    {
        QFETCH(QString, open);
        context().installBackendHooks();
        signIn(QStringLiteral("tok-1"));
        QTRY_VERIFY(isShown(window(), SignedInHome::kScreen));
        QWidget *home = require(window(), SignedInHome::kScreen);
        activateWindowOf(home);
        // Dialog and sheet share one type of result and the menu has another. The guide hands back
        // nothing to wait for, so both stay empty in that row.
        std::optional<ui::Future<ui::RouteResult>> dialog;
        std::optional<ui::Future<std::optional<QString>>> menu;
        // The dialog and the sheet hold a line edit, a widget that can take the keyboard, so the
        // typing at the end shows that the focus has really gone back to the sign-in form.
        if (open == QLatin1String("dialog"))
            dialog = ui::showDialog(home, new QLineEdit);
        else if (open == QLatin1String("sheet"))
            dialog = ui::showBottomSheet(home, new QLineEdit);
        else if (open == QLatin1String("guide"))
            QVERIFY(settings::openGuideSheet(home, *settings::findGuideEntry(QStringLiteral("en"), QStringLiteral("trends-info")),
                                             std::nullopt, QStringLiteral("Trends Info")));
        else
            menu = ui::showMenu(home, {ui::MenuItem{QStringLiteral("a"), QStringLiteral("A")}});
        // Each kind is found in its own way: dialog and sheet as the current modal, the guide by
        // its own lookup, the menu as Qt's active popup. Without this wait the session could
        // expire before anything is open, and the test would prove nothing.
        QTRY_VERIFY(ui::currentModal(window()) || settings::currentGuideSheet(window()) || QApplication::activePopupWidget());

        f->backend.onJson("GET", QStringLiteral("/profile"), 401, R"({"error":{"code":"access_token_expired"}})");
        api::Call call;
        call.path = QStringLiteral("/profile");
        QVERIFY_THROWS_EXCEPTION(api::ApiError, run(context().backend.fetchObject(call)));
        QTRY_VERIFY(isShown(window(), SignInScreen::kScreen));
        QTRY_VERIFY(!ui::currentModal(window()) && !settings::currentGuideSheet(window()) && !QApplication::activePopupWidget());
        // Closing must also settle the result, or code that waits for the dialog would never go
        // on.
        if (dialog)
            QTRY_VERIFY(dialog->isReady());
        if (menu)
            QTRY_VERIFY(menu->isReady());
        auto *email = require<QLineEdit>(window(), SignInScreen::kEmailField);
        activateWindowOf(window());
        QTRY_COMPARE(window()->focusWidget(), static_cast<QWidget *>(email));
        // The keys go to whichever widget has the focus, not to the field by name, so the text
        // arrives only if the field really has the keyboard.
        QTest::keyClicks(window()->focusWidget(), QStringLiteral("ann@example.com"));
        QCOMPARE(email->text(), QStringLiteral("ann@example.com"));
    }

    // The ticker's early signal opens the Market Confirmation page only for a group that may see
    // the section's confirmation view; otherwise the sheet says it is not offered.
    void tickerConfirmationPageAsksTheRules_data()
    {
        // Under "sections" each section lists the views its group may see. A missing view locks
        // "section.view", while a missing section locks the section's key alone.
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("lockedKey");  // empty: the page opens
        QTest::newRow("unrestricted") << QByteArray(R"({"restricted":false})") << QString();
        QTest::newRow("section and view given")
            << QByteArray(R"({"restricted":true,"sections":{"market_confirmation":["confirmation"]}})") << QString();
        QTest::newRow("only the sources view")
            << QByteArray(R"({"restricted":true,"sections":{"market_confirmation":["sources"]}})")
            << QStringLiteral("market_confirmation.confirmation");
        QTest::newRow("section not given") << QByteArray(R"({"restricted":true,"sections":{}})") << QStringLiteral("market_confirmation");
    }
    void tickerConfirmationPageAsksTheRules()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, lockedKey);
        // Applied straight to the access rules, so no sign-in is needed and the stack still holds
        // just the sign-in route.
        context().widgetAccess.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(json::decode(rules).as_object()));
        ui::Navigator &navigator = *root->navigator();
        context().alertTickerHooks.openMarketConfirmation(root, QStringLiteral("BTC/USDT"));
        if (lockedKey.isEmpty()) {
            // The page goes on top of the sign-in route, hence the look at the last name only.
            QTRY_COMPARE(navigator.routeNames().last(), QString::fromLatin1(widget_kit::kind::kMarketConfirmationPage));
            return;
        }
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet)));
        auto *sheet = require<dashboard::LockedSectionSheet>(window(), QString::fromLatin1(dashboard::LockedSectionSheet::kSheet));
        QCOMPARE(sheet->lockedKey(), lockedKey);
        // The sheet is no route, so an unchanged stack means that the page was not opened behind
        // it.
        QCOMPARE(navigator.routeNames(), kSignInRoutes);
        // Closes the sheet here and does not leave it open for the end of the fixture.
        ui::popDialog(sheet);
    }

    // Both engines leave out an alert they cannot read: the user is told once per session.
    void unreadableAlertIsToldOnce()
    {
        // Set up before the sign-in, because it keeps every message shown from here on, even one
        // that has since gone.
        QSignalSpy shown(root->messenger(), &ui::Messenger::snackBarShown);
        // The first alert has a text as its id, the second a number, so one of the two is left
        // out.
        f->backend.onJson("GET", QStringLiteral("/users/me/price-alerts"), 200,
                          "{\"alerts\":[{\"id\":\"one\",\"symbol\":\"BTC\"},{\"id\":2,\"symbol\":\"ETH\"}]}");
        // Here the first alert has no id at all; again one of two remains.
        f->backend.onJson("GET", QStringLiteral("/users/me/rsi-divergence-alerts"), 200,
                          "{\"alerts\":[{\"symbol\":\"BTC\",\"timeframe\":\"1h\"},{\"id\":3,\"symbol\":\"SOL\",\"timeframe\":\"4h\"}]}");
        const QString told = QStringLiteral("One of your alerts could not be read; the others are still checked.");
        const auto toldCount = [&shown, &told] {
            // Counts this text alone, so other messages shown meanwhile do not matter.
            return int(std::count_if(shown.cbegin(), shown.cend(), [&told](const QList<QVariant> &call) { return call.first().toString() == told; }));
        };
        signIn(QStringLiteral("tok-a"));
        QTRY_COMPARE(context().priceAlerts.alerts().size(), qsizetype(1));
        QTRY_COMPARE(context().rsiDivergenceAlerts.alerts().size(), qsizetype(1));
        // Each engine left out one alert, yet there is one message: the two share the count for
        // the session.
        QTRY_COMPARE(toldCount(), 1);
        // Both engines meet the same unreadable alerts again, which must not bring the message
        // back.
        testsupport::run(context().priceAlerts.reloadPriceAlerts());
        testsupport::run(context().rsiDivergenceAlerts.loadRsiDivergenceAlerts());
        pump(20);
        QCOMPARE(toldCount(), 1);
        // The next session is told again.
        context().session.setToken(std::nullopt);
        // Waits for the old session's engines to stop, so the next sign-in is a real new start for
        // them.
        QTRY_VERIFY(!context().priceAlerts.running());
        signIn(QStringLiteral("tok-b"));
        QTRY_COMPARE(toldCount(), 2);
    }

    void lostWorkspaceAccessIsShown_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("shown");
        QTest::newRow("named") << "Acme Ltd" << "You no longer have access to Acme Ltd. Switched to your Personal workspace.";
        // An empty name is replaced by "that company", so the sentence has no gap.
        QTest::newRow("unnamed") << "" << "You no longer have access to that company. Switched to your Personal workspace.";
    }
    void lostWorkspaceAccessIsShown()
    {
        QFETCH(QString, company);
        QFETCH(QString, shown);
        // The session's signal is sent directly, without a sign-in or a change of workspace. The
        // message is up when the emit returns, so it can be read at once.
        Q_EMIT context().session.workspaceAccessLost(company);
        QCOMPARE(root->messenger()->currentText(), shown);
        saveScreenshot(window(), QStringLiteral("session_lost_access"));
    }
};

QV_TEST_CLASS(AppRootTest)
#include "app_root_test.moc"
