/*
 * Drives the account reset page against a fake backend, from asking for a code to setting the new
 * password. A test reaches the page through the sign-in screen or pushes it directly with a
 * hand-driven timer, acts on its widgets, and then compares the collected messages, the recorded
 * requests and the route names. The helpers build on each other: the page must be open before a
 * code is requested, and the code must have been sent before the code and password fields are
 * filled. The raw pointers kept between helpers point into the fixture of the running test and are
 * set back before the next one.
 */
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/account_reset_controller.h"
#include "auth/account_reset_screen.h"
#include "auth/password_field.h"
#include "auth/sign_in_page_frame.h"
#include "auth/sign_in_screen.h"
#include "auth/six_digit_code_field.h"
#include "core/json.h"
#include "settings/locale_controller.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>

using namespace testsupport;
using auth::AccountResetScreen;

namespace {

// Lists the member names in the order the object yields them, so one comparison against a list
// catches a missing field, an extra one and a changed order. A body of {"email":"a"} gives the
// list "email".
QStringList resetBodyKeys(const RecordedRequest &request)
{
    QStringList keys;
    const json::Value body = json::decode(request.body);
    for (const auto &member : body.as_object())
        keys << json::toQString(member.key());
    return keys;
}

// Looks the key up with at(), so it is meant for a member known to be there; the tests compare the
// key list first and stop on a mismatch.
QString resetBodyText(const RecordedRequest &request, const char *key)
{
    return json::toQString(json::decode(request.body).as_object().at(key).as_string());
}

// Both requests of the reset are made without a session, so they must carry neither a token nor
// the app's site headers. Header names are asked for in lower case. A failed QVERIFY returns from
// this helper alone, and the calling test runs on, although it is already marked as failed.
void expectNoTokenNorSiteHeaders(const RecordedRequest &sent)
{
    QVERIFY(sent.header("authorization").isEmpty());
    for (const net::Header &h : api::appSiteHeaders())
        QVERIFY2(sent.header(h.first.toLower()).isEmpty(), h.first.constData());
}

} // namespace

// Holds the page under test and the hand-driven clock behind its resend countdown. The fixture
// owns the widgets; the other pointers here are borrowed.
class AccountResetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Belongs to the fixture and is fetched again for each test.
    shell::AppRoot *root = nullptr;
    // The test's clock in milliseconds. The timer gets its address, so the variable has to stay in
    // place as long as the timer lives.
    qint64 now = 0;
    // Null until the page asks its factory for a timer. Afterwards it is a borrowed pointer to an
    // object held by a unique_ptr elsewhere, so it must not be used once the page is gone.
    testsupport::ManualTimer *timer = nullptr;
    // Set by openReset() alone. It dangles after the page has been popped, and stays null in a
    // test that reaches the page through the sign-in screen.
    AccountResetScreen *screen = nullptr;
    // Texts raised by the controller, oldest first. The list belongs to the test, so it can still
    // be read after the page has closed.
    QStringList messages;

    QWidget *window() { return f->window.get(); }
    auth::AccountResetController *controller() { return screen->controller(); }
    // Looked up by key at each call, so the tests keep no button pointer from one page to the
    // next.
    QPushButton *resend() { return require<QPushButton>(screen, AccountResetScreen::kResend); }
    QPushButton *submitButton() { return require<QPushButton>(screen, AccountResetScreen::kSubmit); }

    // Pushes the reset page with a countdown on the test's clock.
    void openReset(const QString &email)
    {
        // The address is passed on exactly as given, blanks included, so that the tests can see
        // the page trim it. The factory notes the raw timer pointer before it gives the ownership
        // away; after the move, t would be null.
        screen = auth::makeAccountResetRoute(f->context->backend, f->context->siteSettings, &f->context->locale, email, [this] {
            auto t = std::make_unique<testsupport::ManualTimer>(&now);
            timer = t.get();
            return std::unique_ptr<timing::OneShotTimer>(std::move(t));
        });
        // Connected before the page is pushed, so a message raised while it opens is collected
        // too.
        connect(screen->controller(), &auth::AccountResetController::messageRaised, this,
                [this](const QString &t) { messages << t; });
        root->navigator()->push(screen, QStringLiteral("account-reset"));
        QTRY_VERIFY(screen->isVisible());
    }

    // Takes an open page through its first step. The waits matter: the submit button serves both
    // steps and is replaced by a ring during a request, so the next click has to wait until the
    // controller is idle again.
    void sendCode()
    {
        // The reply has to be registered before the click that sends the request.
        f->backend.onJson("POST", QStringLiteral("/request-account-reset"), 200, "{}");
        click(submitButton());
        QTRY_VERIFY(controller()->codeSent());
        QTRY_VERIFY(!controller()->busy());
    }

    // Fills the fields of the second step without submitting them. setText replaces what was
    // there, so it can be called again on the same page.
    void fillAfterCode(const QString &code, const QString &password, const QString &confirmation)
    {
        // Emptied first, so that digits of an earlier call cannot mix with the new ones. The whole
        // code goes into box 0 and the field spreads it: "12345" leaves the sixth box empty, and
        // an empty code leaves the six boxes blank.
        screen->codeField()->clear();
        if (!code.isEmpty())
            screen->codeField()->box(0)->insert(code);  // a paste
        require<QLineEdit>(screen, AccountResetScreen::kPasswordField)->setText(password);
        require<QLineEdit>(screen, AccountResetScreen::kConfirmField)->setText(confirmation);
    }

    // Advances second by second instead of in one jump, because the countdown runs on a one-shot
    // timer that has to be started again for the next second. The loop relies on advanceTo()
    // moving now: from 0, three seconds lead to 1000, 2000 and 3000.
    void tickSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            timer->advanceTo(now + 1000);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so rows share
    // neither a page nor messages. The borrowed pointers are cleared because the objects they
    // pointed to went with the previous fixture.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        now = 0;
        timer = nullptr;
        screen = nullptr;
        messages.clear();
    }
    // Runs after a failed test as well, and destroys the window together with the pages in it.
    void cleanup() { f.reset(); }

    // The one test that opens the page as a user does. The app creates it here, so the test works
    // on the current page of the navigator and not through screen and its helpers.
    void opensFromSignInWithTrimmedEmail()
    {
        // Two languages are offered, which gives the language menu checked below a choice to show.
        f->context->locale.setCompanyLanguages({QStringLiteral("en"), QStringLiteral("zh")}, QStringLiteral("en"));
        typeText(require(window(), auth::SignInScreen::kEmailField), QStringLiteral("  ann@example.com  "));
        click(require(window(), auth::SignInScreen::kReset));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("account-reset"));
        auto *page = qobject_cast<AccountResetScreen *>(root->navigator()->currentPage());
        QVERIFY(page);
        QCOMPARE(require<QLineEdit>(page, AccountResetScreen::kEmailField)->text(), QStringLiteral("ann@example.com"));
        QCOMPARE(require<QPushButton>(page, AccountResetScreen::kSubmit)->text(), QStringLiteral("Send Reset Code"));
        QVERIFY(!isShown(page, AccountResetScreen::kResend));
        // The common elements: the language menu, never the server picker.
        QTRY_VERIFY(isShown(page, auth::SignInLanguageMenu::kMenu));
        QVERIFY(!findOrNull<QWidget>(page, QStringLiteral("auth_element_server")));
        // The field is the window's focus widget: it has the keyboard whenever the window is active.
        QTRY_VERIFY(page->window()->focusWidget() == require<QLineEdit>(page, AccountResetScreen::kEmailField));
        // Back returns to the sign-in screen.
        click(require(page, auth::SignInPageFrame::kBackButton));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("sign-in"));
    }

    // The column sent serves twice: as the expected number of requests and, compared with 1, as
    // the expected state of codeSent().
    void checksBeforeTheCode_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("sent");
        QTest::newRow("empty") << "" << "Email address is required" << 0;
        QTest::newRow("blanks only") << "   " << "Email address is required" << 0;
        // Before a code was sent the empty password fields are not looked at.
        QTest::newRow("an address, no password yet") << " ann@example.com " << "If the account exists, a reset code was sent to the registered email." << 1;
    }
    void checksBeforeTheCode()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        QFETCH(int, sent);
        // Registered for the rejected addresses too, so a count of 0 comes from the page's own
        // check and not from a request without an answer.
        f->backend.onJson("POST", QStringLiteral("/request-account-reset"), 200, "{}");
        openReset(email);
        click(submitButton());
        // value(0) gives an empty string while the list is still empty, so it can be polled;
        // first() could not.
        QTRY_COMPARE(messages.value(0), message);
        QCOMPARE(f->backend.countOf(QStringLiteral("/request-account-reset")), sent);
        QCOMPARE(controller()->codeSent(), sent == 1);
        if (sent) {
            const RecordedRequest request = f->backend.requestsTo(QStringLiteral("/request-account-reset")).first();
            QCOMPARE(resetBodyKeys(request), QStringList{QStringLiteral("email")});
            QCOMPARE(resetBodyText(request, "email"), QStringLiteral("ann@example.com"));
            expectNoTokenNorSiteHeaders(request);
        }
    }

    // The rows follow the order of the checks: code, empty password, length, confirmation. A row
    // passes the checks before its own: "secret12" has exactly the 8 characters required,
    // "secret1" has 7, and " secret" reaches 7 with its blank counted.
    void checksAfterTheCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("five digits") << "12345" << "secret12" << "secret12" << "Reset code is required";
        QTest::newRow("no code") << "" << "secret12" << "secret12" << "Reset code is required";
        QTest::newRow("empty password") << "123456" << "" << "" << "Password cannot be empty";
        QTest::newRow("seven characters") << "123456" << "secret1" << "secret1" << "Password must be at least 8 characters";
        QTest::newRow("seven with a blank is still short") << "123456" << " secret" << " secret" << "Password must be at least 8 characters";
        QTest::newRow("empty confirmation") << "123456" << "secret12" << "" << "Passwords do not match";
        QTest::newRow("mismatch") << "123456" << "secret12" << "secret13" << "Passwords do not match";
    }
    void checksAfterTheCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        openReset(QStringLiteral("ann@example.com"));
        sendCode();
        // Requesting the code has raised a message of its own; left in the list, it would be the
        // one compared below.
        messages.clear();
        fillAfterCode(code, password, confirmation);
        click(submitButton());
        QTRY_COMPARE(messages.value(0), message);
        QCOMPARE(f->backend.countOf(QStringLiteral("/reset-account-access")), 0);
        QCOMPARE(root->navigator()->routeNames().last(), QStringLiteral("account-reset"));
    }

    // The address is trimmed, but the password is sent with its outer and inner blanks, since they
    // are part of what the user chose.
    void resetSetsThePasswordAsTypedAndCloses()
    {
        openReset(QStringLiteral(" ann@example.com"));
        sendCode();
        QVERIFY(isShown(screen, AccountResetScreen::kResend));
        QCOMPARE(submitButton()->text(), QStringLiteral("Reset Access"));
        QVERIFY(require<QLineEdit>(screen, AccountResetScreen::kEmailField)->isReadOnly());
        f->backend.onJson("POST", QStringLiteral("/reset-account-access"), 200, "{}");
        fillAfterCode(QStringLiteral("123456"), QStringLiteral("  pass word  "), QStringLiteral("  pass word  "));
        // The confirmation's Enter runs the reset.
        QTest::keyClick(require<QLineEdit>(screen, AccountResetScreen::kConfirmField), Qt::Key_Return);
        // The page closes after the reset has succeeded, so from here on the request is recorded
        // and first() has an entry to return. The page pointer is not used after this.
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("sign-in"));
        const RecordedRequest request = f->backend.requestsTo(QStringLiteral("/reset-account-access")).first();
        QCOMPARE(resetBodyKeys(request), (QStringList{"email", "code", "new_password"}));
        QCOMPARE(resetBodyText(request, "email"), QStringLiteral("ann@example.com"));
        QCOMPARE(resetBodyText(request, "code"), QStringLiteral("123456"));
        QCOMPARE(resetBodyText(request, "new_password"), QStringLiteral("  pass word  "));
        expectNoTokenNorSiteHeaders(request);
        QCOMPARE(messages.last(), QStringLiteral("Password reset successfully. You can now log in."));
    }

    // The flag picks the step that fails: false refuses the request for the code, true refuses the
    // reset after a code was sent normally.
    void failuresKeepThePage_data()
    {
        QTest::addColumn<bool>("afterCode");
        QTest::newRow("code request") << false;
        QTest::newRow("reset") << true;
    }
    void failuresKeepThePage()
    {
        QFETCH(bool, afterCode);
        openReset(QStringLiteral("ann@example.com"));
        if (afterCode) {
            sendCode();
            fillAfterCode(QStringLiteral("123456"), QStringLiteral("secret12"), QStringLiteral("secret12"));
            f->backend.onJson("POST", QStringLiteral("/reset-account-access"), 400, "{\"detail\":\"Invalid or expired account reset code\"}");
        } else {
            f->backend.onJson("POST", QStringLiteral("/request-account-reset"), 500, "{}");
        }
        // With afterCode the message about the sent code is already in the list, and the size
        // check below expects exactly one.
        messages.clear();
        click(submitButton());
        QTRY_COMPARE(messages.size(), 1);
        // The 500 reply carries no text, so it is enough that something is said; the 400 reply has
        // a detail, which must come through word for word.
        QVERIFY(!messages.first().isEmpty());
        if (afterCode)
            QCOMPARE(messages.first(), QStringLiteral("Invalid or expired account reset code"));
        QTRY_VERIFY(!controller()->busy());
        // A failure does not move the page between its steps: without a code it stays at the
        // first, with one it stays at the second.
        QCOMPARE(controller()->codeSent(), afterCode);
        QCOMPARE(root->navigator()->routeNames().last(), QStringLiteral("account-reset"));
        QVERIFY(submitButton()->isEnabled());
    }

    // Follows the countdown on the test's clock: 60 - 18 = 42, then 42 - 41 = 1 with the button
    // still off, and the last second enables it.
    void resendCountdown()
    {
        openReset(QStringLiteral("ann@example.com"));
        sendCode();
        QVERIFY(timer);
        QCOMPARE(controller()->resendCountdown(), 60);
        QVERIFY(!resend()->isEnabled());
        QCOMPARE(resend()->text(), QStringLiteral("Resend Code (60s)"));
        tickSeconds(18);
        QCOMPARE(resend()->text(), QStringLiteral("Resend Code (42s)"));
        QVERIFY(!resend()->isEnabled());
        tickSeconds(41);
        QVERIFY(!resend()->isEnabled());
        tickSeconds(1);
        QCOMPARE(resend()->text(), QStringLiteral("Resend Code"));
        QVERIFY(resend()->isEnabled());
        // At zero the timer is not started again.
        QVERIFY(!timer->isActive());

        // A resend sends the code again and starts the countdown again.
        messages.clear();
        // Forgets the request made by sendCode(), so that the count below covers the resend alone.
        // The reply registered there answers this one too.
        f->backend.clearRequests();
        click(resend());
        // Checked straight after the click, without waiting: the button must be off before the
        // answer arrives, or a second click could send another request.
        QVERIFY(!resend()->isEnabled());
        QTRY_COMPARE(messages.value(0), QStringLiteral("Code resent successfully"));
        QTRY_VERIFY(!controller()->resending());
        QCOMPARE(f->backend.countOf(QStringLiteral("/request-account-reset")), 1);
        expectNoTokenNorSiteHeaders(f->backend.requestsTo(QStringLiteral("/request-account-reset")).first());
        QCOMPARE(controller()->resendCountdown(), 60);
        QVERIFY(!resend()->isEnabled());
        // The second countdown is run down before the next part, so that a disabled resend button
        // there can only come from the running reset.
        tickSeconds(60);
        QVERIFY(resend()->isEnabled());

        // While a reset runs the resend stays disabled and the button gives way to the ring.
        f->backend.on("POST", QStringLiteral("/reset-account-access"), FakeResponse::never());
        // The reset reply registered above does not arrive, which holds the page in its busy state
        // while the checks run.
        fillAfterCode(QStringLiteral("123456"), QStringLiteral("secret12"), QStringLiteral("secret12"));
        click(submitButton());
        QVERIFY(controller()->busy());
        QVERIFY(!resend()->isEnabled());
        QVERIFY(isShown(screen, AccountResetScreen::kBusyRing));
        QVERIFY(!isShown(screen, AccountResetScreen::kSubmit));
        click(resend());
        QVERIFY(!controller()->resending());
    }

    // Leaves the page while its countdown is still running.
    void countdownEndsWithThePage()
    {
        openReset(QStringLiteral("ann@example.com"));
        sendCode();
        QPointer<AccountResetScreen> page(screen);
        bool timerGone = false;
        // The injected timer is owned by the controller: it goes with the page.
        connect(screen->controller(), &QObject::destroyed, this, [&] { timerGone = true; });
        click(require(screen, auth::SignInPageFrame::kBackButton));
        // Polled, because the page may be deleted later than the click that closes it. The
        // QPointer turns null by itself then, while screen would dangle.
        QTRY_VERIFY(!page);
        QVERIFY(timerGone);
    }

    // Takes four pictures: the email step and the code step, in the light and the dark theme.
    void screenshots()
    {
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            const QString theme = mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
            f->context->themeMode.setThemeMode(mode);
            openReset(QStringLiteral("ann@example.com"));
            pump(20);
            saveScreenshot(window(), QStringLiteral("account_reset_email_") + theme);
            sendCode();
            // Four of six digits, so the picture shows filled and empty boxes together.
            screen->codeField()->box(0)->insert(QStringLiteral("1234"));
            pump(20);
            saveScreenshot(window(), QStringLiteral("account_reset_code_") + theme);
            // Back to the sign-in screen, so the next theme starts with a page of its own, at the
            // first step.
            root->navigator()->pop();
            QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("sign-in"));
        }
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output is included below, after the full
// definition.
QV_TEST_CLASS(AccountResetTest)
#include "account_reset_test.moc"
