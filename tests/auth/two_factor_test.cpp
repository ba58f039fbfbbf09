/*
 * Drives the two-factor pages through their widgets against a fake backend: code entry at sign-in,
 * enrolment of an authenticator during and after sign-in, the recovery codes dialog and the page
 * with the authenticator status. A test registers its canned replies, acts as a user would, waits
 * for the request or the route, and then compares the recorded request, the session and the
 * visible texts. Backend, context and window live in a ScreenFixture that init() makes anew and
 * cleanup() destroys for each test row. The pages react asynchronously, so expected changes are
 * awaited with the QTRY macros, and expected silence is checked after a short pump().
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/authenticator_app_screen.h"
#include "auth/authenticator_screens.h"
#include "auth/establish_session.h"
#include "auth/recovery_codes_dialog.h"
#include "auth/session_state.h"
#include "auth/sign_in_page_frame.h"
#include "auth/sign_in_screen.h"
#include "auth/six_digit_code_field.h"
#include "auth/two_factor_routes.h"
#include "core/json.h"
#include "settings/locale_controller.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QTest>

using namespace testsupport;

namespace {

json::Object twoFactorBody(const RecordedRequest &request) { return json::decode(request.body).as_object(); }

// Lists the members in the object's own order, so comparing with a string list checks three things
// at once: nothing is lacking, nothing is extra and the order is as expected.
QStringList twoFactorKeys(const json::Object &o)
{
    QStringList keys;
    for (const auto &member : o)
        keys << json::toQString(member.key());
    return keys;
}

// For requests sent before a session exists: there must be no authorization header, and each
// header of the site's list must arrive with its value unchanged. The names are looked up in lower
// case.
void expectSiteHeadersOnly(const RecordedRequest &sent)
{
    QVERIFY(sent.header("authorization").isEmpty());
    for (const net::Header &h : api::appSiteHeaders())
        QCOMPARE(sent.header(h.first.toLower()), h.second);
}

// Null while no such dialog is on screen, which the tests use both ways: to wait for the dialog
// and to see that it has gone. Hidden dialogs are passed over, since a closed one can remain among
// the top-level widgets.
QWidget *shownRecoveryDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(auth::kRecoveryCodesDialog) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TwoFactorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Borrowed from the fixture, so it is valid only between init() and cleanup().
    shell::AppRoot *root = nullptr;

    QWidget *window() { return f->window.get(); }

    // Signs in with a password whose reply asks for the second factor.
    void signInAskingFor(const QByteArray &reply)
    {
        // The reply must be in place before the click sends the request. A later call replaces the
        // reply of an earlier one, which screenshots() needs for its second sign-in.
        f->backend.onJson("POST", QStringLiteral("/login"), 200, reply);
        typeText(require(window(), auth::SignInScreen::kEmailField), QStringLiteral("ann@example.com"));
        typeText(require(window(), auth::SignInScreen::kPasswordField), QStringLiteral("pw"));
        click(require(window(), auth::SignInScreen::kSubmitButton));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
    }
    void cleanup() { f.reset(); }

    // input is what goes into the page, sent the code expected in the request body, and route the
    // page on top afterwards. The message is compared only in the rows that do not reach home.
    void codeVerification_data()
    {
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("message");  // prefix of the snack bar
        QTest::newRow("six digits sign in") << false << "123456" << "123456" << 200
                                            << QByteArray("{\"access_token\":\"t2\",\"show_first_login_tips\":true}")
                                            << "home" << "";
        // Status 200 alone is not success: a reply without a token leaves the user on the code
        // page with the general message.
        QTest::newRow("a short code is sent as it is") << false << "123" << "123" << 200 << QByteArray("{}")
                                                       << "authenticator-code" << "Verification failed";
        QTest::newRow("recovery code trimmed and in capitals") << true << "  ab-cd12 " << "AB-CD12" << 200
                                                               << QByteArray("{\"access_token\":\"t3\"}") << "home" << "";
        // The message starts with the msg of the first detail entry, and this even though the
        // status is 200.
        QTest::newRow("refused with a detail list") << true << "zz" << "ZZ" << 200
                                                    << QByteArray("{\"detail\":[{\"msg\":\"Invalid or expired 2FA code\"},{\"msg\":\"x\"}]}")
                                                    << "authenticator-code" << "Invalid or expired 2FA code";
        QTest::newRow("failure") << false << "111111" << "111111" << 400 << QByteArray("{\"detail\":\"nope\"}")
                                 << "authenticator-code" << "Verification failed: ";
        // A token that is a number rather than a string must not start a session; it ends as a
        // failure, like the 400 above.
        QTest::newRow("token of the wrong type") << false << "111111" << "111111" << 200 << QByteArray("{\"access_token\":7}")
                                                 << "authenticator-code" << "Verification failed: ";
    }
    // Signs in up to the code page, enters the code in one of the two modes and follows the
    // request to its outcome. The verification reply is registered first, since a complete code
    // sends itself as soon as it is entered.
    void codeVerification()
    {
        QFETCH(bool, recovery);
        QFETCH(QString, input);
        QFETCH(QString, sent);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, route);
        QFETCH(QString, message);
        f->backend.onJson("POST", QStringLiteral("/totp/verify"), status, reply);
        QStringList shownTexts;
        connect(root->messenger(), &ui::Messenger::snackBarShown, this, [&](const QString &t) { shownTexts << t; });
        signInAskingFor("{\"totp_required\":true,\"challenge_token\":\"ch\"}");
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-code"));
        auto *screen = require<auth::AuthenticatorCodeScreen>(window(), auth::AuthenticatorCodeScreen::kScreen);
        if (recovery) {
            click(require(window(), auth::AuthenticatorCodeScreen::kModeSwitch));
            QCOMPARE(require<QLabel>(window(), auth::AuthenticatorCodeScreen::kPrompt)->text(),
                     QStringLiteral("Enter a recovery code"));
            auto *field = require<QLineEdit>(window(), auth::AuthenticatorCodeScreen::kRecoveryField);
            QTest::keyClicks(field, input);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            // Inserting into box 0 spreads the digits over the boxes. Six of them complete the
            // field and send the request, so Verify is clicked only for a shorter code. The count
            // of 1 checked after a failure would catch a second send.
            screen->codeField()->box(0)->insert(input);
            if (input.size() < 6)
                click(require(window(), auth::AuthenticatorCodeScreen::kVerify));
        }
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/totp/verify")));
        const RecordedRequest request = f->backend.requestsTo(QStringLiteral("/totp/verify")).first();
        const json::Object body = twoFactorBody(request);
        QCOMPARE(twoFactorKeys(body), (QStringList{"email", "code", "challenge_token", "device_context"}));
        QCOMPARE(json::stringOr(json::Value(body), QStringLiteral("code")), sent);
        QCOMPARE(json::stringOr(json::Value(body), QStringLiteral("email")), QStringLiteral("ann@example.com"));
        QCOMPARE(json::stringOr(json::Value(body), QStringLiteral("challenge_token")), QStringLiteral("ch"));
        expectSiteHeadersOnly(request);
        QTRY_COMPARE(root->navigator()->routeNames().last(), route);
        if (route == u"home") {
            QVERIFY(f->context->session.hasToken());
            QCOMPARE(f->context->session.email(), std::optional<QString>(QStringLiteral("ann@example.com")));
        } else {
            // The expected text is a prefix, as what follows the colon is left open. A failed
            // attempt must leave no token, end the busy state so that the user can try again, and
            // not be repeated by itself.
            QTRY_VERIFY2(root->messenger()->currentText().startsWith(message),
                         qPrintable(shownTexts.join(u'|')));
            QVERIFY(!f->context->session.hasToken());
            QTRY_VERIFY(!screen->busy());
            QCOMPARE(f->backend.countOf(QStringLiteral("/totp/verify")), 1);
        }
    }

    // The code page offers the language menu among its common elements, never the server picker.
    void codePageOffersTheLanguageMenu()
    {
        f->context->locale.setCompanyLanguages({QStringLiteral("en"), QStringLiteral("ms")}, QStringLiteral("en"));
        signInAskingFor("{\"totp_required\":true}");
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-code"));
        auto *screen = require<auth::AuthenticatorCodeScreen>(window(), auth::AuthenticatorCodeScreen::kScreen);
        auto *menu = require<QComboBox>(screen, auth::SignInLanguageMenu::kMenu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!findOrNull<QWidget>(screen, QStringLiteral("auth_element_server")));
        menu->setCurrentIndex(menu->findData(QStringLiteral("ms")));
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is emitted by hand to stand for that choice.
        Q_EMIT menu->activated(menu->currentIndex());
        QTRY_COMPARE(f->context->locale.currentLanguageTag(), QStringLiteral("ms"));
        f->context->locale.setLanguageTag(QStringLiteral("en"));
    }

    // Puts something into each input and switches twice, so that both the digits and the recovery
    // text have been left behind once. After that the field and the code to send must both be
    // empty.
    void modeSwitchClearsBothInputs()
    {
        signInAskingFor("{\"totp_required\":true}");
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-code"));
        auto *screen = require<auth::AuthenticatorCodeScreen>(window(), auth::AuthenticatorCodeScreen::kScreen);
        screen->codeField()->box(0)->insert(QStringLiteral("12"));
        click(require(window(), auth::AuthenticatorCodeScreen::kModeSwitch));
        QTest::keyClicks(require<QLineEdit>(window(), auth::AuthenticatorCodeScreen::kRecoveryField), QStringLiteral("x"));
        click(require(window(), auth::AuthenticatorCodeScreen::kModeSwitch));
        QCOMPARE(screen->codeField()->code(), QString());
        QCOMPARE(screen->codeToSend(), QString());
        click(require(window(), auth::AuthenticatorCodeScreen::kVerify));
        // A request would go out asynchronously; without this pause the count of 0 could pass
        // before it had a chance to arrive.
        pump(20);
        QCOMPARE(f->backend.countOf(QStringLiteral("/totp/verify")), 0);  // an empty code is not sent
        QCOMPARE(require<QPushButton>(window(), auth::AuthenticatorCodeScreen::kModeSwitch)->text(),
                 QStringLiteral("Use a recovery code"));
    }

    // An empty reply marks the row in which no request may be sent. codes lists what the dialog
    // must show, not what the reply holds: the last row has a code in its reply but expects no
    // dialog.
    void signInEnrolment_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("codes");  // shown in the dialog
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        QTest::newRow("incomplete code") << "12345" << QByteArray() << QStringList{} << false
                                         << "Enter the six-digit authenticator code";
        QTest::newRow("token with codes") << "123456" << QByteArray("{\"access_token\":\"t\",\"recovery_codes\":[\"a1\",\"b2\"]}")
                                          << QStringList{"a1", "b2"} << true << "";
        QTest::newRow("token without codes") << "123456" << QByteArray("{\"access_token\":\"t\",\"recovery_codes\":[]}")
                                             << QStringList{} << true << "";
        // During sign-in only a token confirms the set-up. A reply with just a message and codes
        // is a success in signedInEnrolment(), where the enrolment carries an access token.
        QTest::newRow("a message does not confirm a sign-in")
            << "123456" << QByteArray("{\"message\":\"ok\",\"recovery_codes\":[\"a1\"]}") << QStringList{} << false
            << "Verification failed";
    }
    void signInEnrolment()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, codes);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        f->backend.onJson("POST", QStringLiteral("/totp/setup/confirm"), 200, reply);
        // A login reply that asks for set-up instead of a code leads to the set-up page; its
        // setup_token comes back as the challenge_token of the confirmation.
        signInAskingFor("{\"totp_setup_required\":true,\"otpauth_uri\":\"otpauth://totp/Q:ann?secret=JBFHX9CSUMMI2IFV\","
                        "\"setup_token\":\"st\"}");
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-setup"));
        auto *screen = require<auth::AuthenticatorSetupScreen>(window(), auth::AuthenticatorSetupScreen::kScreen);
        QVERIFY(!require<QLabel>(window(), auth::AuthenticatorSetupScreen::kQrCode)->pixmap().isNull());
        screen->codeField()->box(0)->insert(code);
        if (code.size() < 6)
            click(require(window(), auth::AuthenticatorSetupScreen::kVerify));
        if (reply.isEmpty()) {
            // Under the code, on the page.
            QTRY_COMPARE(require<QLabel>(window(), auth::AuthenticatorSetupScreen::kMessage)->text(), message);
            QVERIFY(isShown(window(), QString::fromLatin1(auth::AuthenticatorSetupScreen::kMessage)));
            pump(20);
            QCOMPARE(f->backend.countOf(QStringLiteral("/totp/setup/confirm")), 0);
            return;
        }
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/totp/setup/confirm")));
        const RecordedRequest request = f->backend.requestsTo(QStringLiteral("/totp/setup/confirm")).first();
        // Unlike the verification of a code, this body carries no email.
        QCOMPARE(twoFactorKeys(twoFactorBody(request)), (QStringList{"code", "challenge_token", "device_context"}));
        QCOMPARE(json::stringOr(json::decode(request.body), QStringLiteral("challenge_token")), QStringLiteral("st"));
        expectSiteHeadersOnly(request);
        if (!codes.isEmpty()) {
            QTRY_VERIFY(shownRecoveryDialog());
            QCOMPARE(require<QLabel>(shownRecoveryDialog(), auth::kRecoveryCodesText)->text(), codes.join(u'\n'));
            // The reply already holds the token, yet the session must wait until the user has
            // confirmed saving the codes. The pause gives a premature start time to show up.
            pump(50);
            QVERIFY(!f->context->session.hasToken());  // the codes come first
            click(require(shownRecoveryDialog(), auth::kRecoveryCodesSaved));
        }
        if (signedIn) {
            QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
            QVERIFY(f->context->session.hasToken());
        } else {
            QTRY_COMPARE(require<QLabel>(window(), auth::AuthenticatorSetupScreen::kMessage)->text(), message);
            QVERIFY(!shownRecoveryDialog());
            QVERIFY(!f->context->session.hasToken());
            QCOMPARE(screen->codeField()->code(), code);  // the code stays as typed
        }
    }

    // The outcomes: "closed" ends the page with the result true, "refused" keeps it open with a
    // message, and "session" puts the returned token into the session.
    void signedInEnrolment_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("outcome");  // "closed", "refused", "session"
        QTest::newRow("message, no codes") << QByteArray("{\"message\":\"ok\"}") << QStringList{} << "closed";
        QTest::newRow("message, empty codes") << QByteArray("{\"message\":\"ok\",\"recovery_codes\":[]}") << QStringList{}
                                              << "closed";
        // A code that arrives as a number is shown as text: 7 becomes "7" on its own line.
        QTest::newRow("message and codes") << QByteArray("{\"message\":\"ok\",\"recovery_codes\":[\"c1\",7]}")
                                           << QStringList{"c1", "7"} << "closed";
        QTest::newRow("no message") << QByteArray("{\"recovery_codes\":[\"c1\"]}") << QStringList{} << "refused";
        QTest::newRow("a token starts a session") << QByteArray("{\"access_token\":\"fresh\"}") << QStringList{} << "session";
    }
    // Enrols with an access token in hand: the set-up route is pushed directly, with no sign-in
    // before it. The confirmation then goes to the profile endpoint with a bearer header, and its
    // body holds just the code.
    void signedInEnrolment()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, codes);
        QFETCH(QString, outcome);
        f->backend.onJson("POST", QStringLiteral("/profile/totp/confirm"), 200, reply);
        auth::AuthenticatorEnrolment enrolment;
        enrolment.request.email = QStringLiteral("ann@example.com");
        enrolment.request.otpauthUri = QStringLiteral("otpauth://totp/Q:ann?secret=JBFHX9CSUMMI2IFV");
        enrolment.accessToken = QStringLiteral("tk");
        auth::TwoFactorServices services{f->context->session, f->context->backend, f->context->locale,
                                         f->context->siteSettings, {}};
        // The future delivers the route's result when the page closes. It is kept now and awaited
        // further down, in the rows where the page is expected to close.
        ui::Future<ui::RouteResult> result =
            root->navigator()->push(auth::makeAuthenticatorSetupRoute(services, enrolment), QStringLiteral("set-up"));
        auto *screen = require<auth::AuthenticatorSetupScreen>(window(), auth::AuthenticatorSetupScreen::kScreen);
        screen->codeField()->box(0)->insert(QStringLiteral("654321"));
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/profile/totp/confirm")));
        const RecordedRequest request = f->backend.requestsTo(QStringLiteral("/profile/totp/confirm")).first();
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tk"));
        QCOMPARE(twoFactorKeys(twoFactorBody(request)), QStringList{"code"});
        if (!codes.isEmpty()) {
            QTRY_VERIFY(shownRecoveryDialog());
            QCOMPARE(require<QLabel>(shownRecoveryDialog(), auth::kRecoveryCodesText)->text(), codes.join(u'\n'));
            // The set-up page stays the last route while the dialog is open; the result is awaited
            // only after the codes are confirmed as saved.
            QCOMPARE(root->navigator()->routeNames().last(), QStringLiteral("set-up"));
            click(require(shownRecoveryDialog(), auth::kRecoveryCodesSaved));
        }
        if (outcome == u"closed") {
            // run() waits for the future. The result must be present as well as true: an empty one
            // would not tell the caller that the set-up was done.
            const ui::RouteResult closed = run(std::move(result));
            QVERIFY(closed && closed->toBool());
            QVERIFY(!shownRecoveryDialog());
        } else if (outcome == u"refused") {
            QTRY_COMPARE(require<QLabel>(window(), auth::AuthenticatorSetupScreen::kMessage)->text(),
                         QStringLiteral("Verification failed"));
            QCOMPARE(root->navigator()->routeNames().last(), QStringLiteral("set-up"));
        } else {
            // The enrolment above does not set rememberMe, and the session started from it must
            // not be remembered.
            QTRY_COMPARE(f->context->session.token(), QStringLiteral("fresh"));
            QVERIFY(!f->context->session.rememberMe());
        }
    }

    // The codes must not vanish by a stray key press: Escape leaves the dialog open, and the
    // button that confirms saving closes it and finishes the future.
    void recoveryDialogStaysOnEscape()
    {
        auto shown = auth::showRecoveryCodes(window(), {QStringLiteral("K1"), QStringLiteral("K2")});
        QTRY_VERIFY(shownRecoveryDialog());
        QTest::keyClick(shownRecoveryDialog(), Qt::Key_Escape);
        pump(20);
        QVERIFY(shownRecoveryDialog());
        auto *text = require<QLabel>(shownRecoveryDialog(), auth::kRecoveryCodesText);
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            pump(20);
            saveScreenshot(shownRecoveryDialog(), QStringLiteral("recovery_codes_dialog_") +
                                                      (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
        click(require(shownRecoveryDialog(), auth::kRecoveryCodesSaved));
        run(std::move(shown));
        QVERIFY(!shownRecoveryDialog());
    }

    // Walks through both pages in both themes and saves a picture of each state. The pictures are
    // not compared with anything here; the checks are on the routes and the QR code.
    void screenshots()
    {
        signInAskingFor("{\"totp_required\":true}");
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-code"));
        // Order matters: the page opens in code mode and the switch toggles, so the recovery
        // pictures come second, after a single click.
        for (const bool recovery : {false, true}) {
            if (recovery)
                click(require(window(), auth::AuthenticatorCodeScreen::kModeSwitch));
            for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
                f->context->themeMode.setThemeMode(mode);
                pump(20);
                saveScreenshot(window(), QStringLiteral("authenticator_code_") +
                                             (recovery ? QStringLiteral("recovery_") : QString()) +
                                             (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
            }
        }
        // Closes the code page, because the second sign-in types into the fields of the sign-in
        // page underneath.
        ui::popDialog(require(window(), auth::AuthenticatorCodeScreen::kScreen));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("sign-in"));
        signInAskingFor("{\"totp_setup_required\":true,\"otpauth_uri\":\"otpauth://totp/Quorvane:ann%40example.com?"
                        "secret=JBFHX9CSUMMI2IFV&issuer=Quorvane\",\"setup_token\":\"st\"}");
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-setup"));
        auto *qr = require<QLabel>(window(), auth::AuthenticatorSetupScreen::kQrCode);
        const QImage image = qr->pixmap().toImage();
        // The samples below count in the same image pixels as this size: one at the margin's last
        // step on the diagonal and one at the first module, so a margin of another width shows.
        QCOMPARE(image.size(), QSize(auth::kAuthenticatorQrSize, auth::kAuthenticatorQrSize));
        // The white margin, then dark modules from its edge on (the finder pattern's corner).
        QCOMPARE(image.pixelColor(auth::kAuthenticatorQrMargin - 1, auth::kAuthenticatorQrMargin - 1), QColor(Qt::white));
        QCOMPARE(image.pixelColor(auth::kAuthenticatorQrMargin, auth::kAuthenticatorQrMargin), QColor(Qt::black));
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            pump(20);
            saveScreenshot(window(), QStringLiteral("authenticator_setup_") +
                                         (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }
};

QV_TEST_CLASS(TwoFactorTest)

class AuthenticatorAppTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }

    // Pushes the page onto the navigator and returns it, so that a test can watch its loading
    // state. The page gets a callback through which it opens further pages; this holds only the
    // navigator's pointer, so the root must outlive the page.
    auth::AuthenticatorAppScreen *openPage()
    {
        auth::TwoFactorServices services{f->context->session, f->context->backend, f->context->locale,
                                         f->context->siteSettings, {}};
        ui::Navigator *nav = root->navigator();
        auto *page = new auth::AuthenticatorAppScreen(services, [nav](QWidget *p, QString name) {
            return nav->push(p, name);
        });
        nav->push(page, QStringLiteral("authenticator-app"));
        return page;
    }
    // Searches anew at each call, so a wait can poll it both for the dialog's appearance and for
    // its end; null means that no visible one exists.
    QWidget *passwordDialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(auth::AuthenticatorAppScreen::kPasswordDialog) && w->isVisible())
                return w;
        return nullptr;
    }

private Q_SLOTS:
    // Starts a session directly rather than through the sign-in page. run() completes it before
    // the route is checked, and its token, tk, is what the bearer headers in the tests below must
    // carry.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
    }
    void cleanup() { f.reset(); }

    // Only the JSON value true counts as enabled. A missing member and the string "true" both read
    // as not configured, and so does a failed request, which also shows an error in the snack bar.
    void status_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("enabled") << 200 << QByteArray("{\"totp_enabled\":true}") << "Authenticator enabled" << "";
        QTest::newRow("absent") << 200 << QByteArray("{\"email\":\"a@b.c\"}") << "Authenticator not configured" << "";
        QTest::newRow("not exactly true") << 200 << QByteArray("{\"totp_enabled\":\"true\"}") << "Authenticator not configured"
                                          << "";
        QTest::newRow("failure") << 500 << QByteArray("{\"detail\":\"down\"}") << "Authenticator not configured" << "Error: ";
    }
    void status()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, profile);
        QFETCH(QString, text);
        QFETCH(QString, message);
        f->backend.onJson("GET", QStringLiteral("/profile"), status, profile);
        auth::AuthenticatorAppScreen *page = openPage();
        QTRY_VERIFY(!page->loading());
        QCOMPARE(require<QLabel>(window(), QStringLiteral("authenticator-app-status-text"))->text(), text);
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/profile")).last().header("authorization"), QByteArray("Bearer tk"));
        if (!message.isEmpty())
            QTRY_VERIFY(root->messenger()->currentText().startsWith(message));
        // Picks the one row whose text ends in "enabled", so the pictures are taken once and not
        // for each row.
        if (status == 200 && text.endsWith(u"enabled"))
            for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
                f->context->themeMode.setThemeMode(mode);
                pump(20);
                saveScreenshot(window(), QStringLiteral("authenticator_app_") +
                                             (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
            }
    }

    void passwordDialogSendsNothingWithoutAPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("close");
        QTest::newRow("close") << "pw" << true;
        QTest::newRow("empty") << "" << false;
    }
    // Covers two ways out of the dialog: closing it after a password was typed, and continuing
    // with the field empty. Both must close it, and neither may send the set-up request.
    void passwordDialogSendsNothingWithoutAPassword()
    {
        QFETCH(QString, password);
        QFETCH(bool, close);
        f->backend.onJson("GET", QStringLiteral("/profile"), 200, "{}");
        auth::AuthenticatorAppScreen *page = openPage();
        QTRY_VERIFY(!page->loading());
        click(require(window(), auth::AuthenticatorAppScreen::kConfigure));
        QTRY_VERIFY(passwordDialog());
        QTest::keyClicks(QApplication::focusWidget(), password);
        click(require(passwordDialog(), close ? auth::AuthenticatorAppScreen::kPasswordClose
                                              : auth::AuthenticatorAppScreen::kPasswordContinue));
        QTRY_VERIFY(!passwordDialog());
        pump(20);
        QCOMPARE(f->backend.countOf(QStringLiteral("/profile/totp/setup")), 0);
    }

    // Goes the whole way from the status page through password and code and back. The profile is
    // answered twice, first without totp_enabled and then with it, so the changed status text
    // proves that the page asked again after the set-up.
    void enrolmentFromThePage()
    {
        f->backend.onSequence("GET", QStringLiteral("/profile"),
                              {FakeResponse::json(200, "{\"email\":\"ann@example.com\"}"),
                               FakeResponse::json(200, "{\"email\":\"ann@example.com\",\"totp_enabled\":true}")});
        f->backend.onJson("POST", QStringLiteral("/profile/totp/setup"), 200,
                          "{\"otpauth_uri\":\"otpauth://totp/Q:ann?secret=JBFHX9CSUMMI2IFV\"}");
        f->backend.onJson("POST", QStringLiteral("/profile/totp/confirm"), 200, "{\"message\":\"Authenticator app configured\"}");
        auth::AuthenticatorAppScreen *page = openPage();
        QTRY_VERIFY(!page->loading());
        click(require(window(), auth::AuthenticatorAppScreen::kConfigure));
        QTRY_VERIFY(passwordDialog());
        // The spaces around the password must survive: it is sent exactly as typed, unlike a
        // recovery code, which is trimmed.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" secret "));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-setup"));
        const RecordedRequest setup = f->backend.requestsTo(QStringLiteral("/profile/totp/setup")).first();
        QCOMPARE(setup.header("authorization"), QByteArray("Bearer tk"));
        QCOMPARE(json::stringOr(json::decode(setup.body), QStringLiteral("password")), QStringLiteral(" secret "));
        auto *screen = require<auth::AuthenticatorSetupScreen>(window(), auth::AuthenticatorSetupScreen::kScreen);
        QCOMPARE(screen->request().email, QStringLiteral("ann@example.com"));
        QCOMPARE(screen->accessToken(), std::optional<QString>(QStringLiteral("tk")));
        QVERIFY(!screen->request().rememberMe);
        screen->codeField()->box(0)->insert(QStringLiteral("123456"));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-app"));
        QTRY_COMPARE(require<QLabel>(window(), QStringLiteral("authenticator-app-status-text"))->text(),
                     QStringLiteral("Authenticator enabled"));
        QCOMPARE(f->backend.countOf(QStringLiteral("/profile")), 2);
    }

    // A refused set-up keeps the password dialog and the password: the reason under the password
    // when the refusal names it, else after "Error: " on the dialog's line; the next try opens the
    // set-up page.
    void setupRefusalKeepsThePassword_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("underThePassword");
        QTest::addColumn<QString>("message");
        // The refusal names its field under params, so the reason belongs under that field. The
        // user sees a readable text and not the bare code incorrect_password.
        QTest::newRow("400 naming the password")
            << 400 << QByteArray("{\"error\":{\"code\":\"incorrect_password\",\"params\":{\"field\":\"password\"}}}") << true
            << "Incorrect password";
        QTest::newRow("409 naming nothing") << 409 << QByteArray("{\"detail\":\"Already configured\"}") << false
                                            << "Error: Already configured";
    }
    void setupRefusalKeepsThePassword()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, underThePassword);
        QFETCH(QString, message);
        f->backend.onJson("GET", QStringLiteral("/profile"), 200, "{}");
        // The gate is shared between the test and the canned reply, which stays back until open()
        // is called. Without it the answer could arrive before the busy checks are made.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse refusal = FakeResponse::json(status, reply);
        refusal.gate = gate;
        f->backend.on("POST", QStringLiteral("/profile/totp/setup"), refusal);
        auth::AuthenticatorAppScreen *page = openPage();
        QTRY_VERIFY(!page->loading());
        click(require(window(), auth::AuthenticatorAppScreen::kConfigure));
        QTRY_VERIFY(passwordDialog());
        QWidget *dialog = passwordDialog();
        auto *input = require<QLineEdit>(dialog, auth::AuthenticatorAppScreen::kPasswordField);
        QTest::keyClicks(input, QStringLiteral("bad"));
        click(require(dialog, auth::AuthenticatorAppScreen::kPasswordContinue));
        // From here until the gate opens, the request has reached the backend but has no answer,
        // so the dialog must be busy.
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/profile/totp/setup")));
        // Busy: both buttons off, Escape ignored.
        QVERIFY(!require(dialog, auth::AuthenticatorAppScreen::kPasswordContinue)->isEnabled());
        QVERIFY(!require(dialog, auth::AuthenticatorAppScreen::kPasswordClose)->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Escape);
        pump(20);
        QCOMPARE(passwordDialog(), dialog);
        gate->open();
        // The button's return marks the end of the refused request; the texts below are settled
        // only then.
        QTRY_VERIFY(require(dialog, auth::AuthenticatorAppScreen::kPasswordContinue)->isEnabled());
        QCOMPARE(passwordDialog(), dialog);
        QCOMPARE(input->text(), QStringLiteral("bad"));
        QCOMPARE(fieldErrorOf(input), underThePassword ? message : QString());
        auto *line = require<QLabel>(dialog, auth::AuthenticatorAppScreen::kPasswordMessage);
        // Only one of the two places may carry the message. isVisibleTo() asks about the line
        // relative to the dialog, and a hidden line counts as empty, whatever text it still holds.
        QCOMPARE(line->isVisibleTo(dialog) ? line->text() : QString(), underThePassword ? QString() : message);
        QVERIFY(!root->messenger()->isShowing());
        QCOMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-app"));
        // Corrected, the set-up starts and its page opens.
        f->backend.onJson("POST", QStringLiteral("/profile/totp/setup"), 200,
                          "{\"otpauth_uri\":\"otpauth://totp/Q:ann?secret=JBFHX9CSUMMI2IFV\"}");
        // The reply registered above takes the place of the gated one, so this try is not held
        // back. setText() overwrites the refused password, where typing would add to it.
        input->setText(QStringLiteral("good"));
        click(require(dialog, auth::AuthenticatorAppScreen::kPasswordContinue));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("authenticator-setup"));
        QVERIFY(!passwordDialog());
        QCOMPARE(f->backend.countOf(QStringLiteral("/profile/totp/setup")), 2);
    }
};

QV_TEST_CLASS(AuthenticatorAppTest)
#include "two_factor_test.moc"
