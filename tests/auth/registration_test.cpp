/*
 * Takes the registration page from the sign-in screen through its email, code and details steps to
 * its possible ends: back at sign-in after a new account, or at home when an existing account
 * joins. The helpers openRegistration(), reachCode() and reachVerified() carry a test to the step
 * it is about and wait until the page is idle there. The fake backend supplies each reply and
 * records the requests, and the list of messages gathers what the controller raises, since the
 * messenger displays one message at a time. A reply must be set before the click that needs it,
 * and a new page is opened from the sign-in screen.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/password_field.h"
#include "auth/registration_controller.h"
#include "auth/registration_screen.h"
#include "auth/session_state.h"
#include "auth/sign_in_page_frame.h"
#include "auth/sign_in_screen.h"
#include "core/json.h"
#include "settings/locale_controller.h"
#include "settings/widgets/timezone_dropdown.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroSignal>

using namespace testsupport;
using auth::RegistrationScreen;
using auth::RegistrationStep;

namespace {

json::Object registrationBody(const RecordedRequest &request) { return json::decode(request.body).as_object(); }

// Keeps the members in the order the body has them, so comparisons with a list also check that no
// further member was sent.
QStringList registrationKeys(const RecordedRequest &request)
{
    QStringList keys;
    // The object returned here is a temporary, but the range-for holds on to it until the loop
    // ends.
    for (const auto &member : registrationBody(request))
        keys << json::toQString(member.key());
    return keys;
}

// Meant for a member that is present and holds text. It does not turn other types into text.
QString registrationField(const RecordedRequest &request, const char *key)
{
    return json::toQString(registrationBody(request).at(key).as_string());
}

// A failed check in here marks the test as failed but returns only from this helper, so the
// calling test carries on with its next line. The same holds for the other helpers that contain
// checks.
void expectSiteHeadersWithoutToken(const RecordedRequest &sent)
{
    QVERIFY(sent.header("authorization").isEmpty());
    for (const net::Header &h : api::appSiteHeaders())
        QCOMPARE(sent.header(h.first.toLower()), h.second);
}

} // namespace

// Hands the device's time zone over when the test says so.
class RegistrationZoneGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // An emission is not stored: it reaches only a coroutine that is already waiting for it, so
    // the page has to start its detection before a test emits.
    void detected(const QString &zone);
};

// The same object serves all tests and rows of the class, so init() has to renew each member that
// could carry something over.
class RegistrationTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Points into the fixture and is valid only until cleanup() destroys it.
    shell::AppRoot *root = nullptr;
    // The page closes itself after a registration and is deleted then: never read it afterwards.
    QPointer<RegistrationScreen> screen;
    // Holds the texts in the order they were raised. Tests read it with value(0), which gives an
    // empty string while the list is empty and so can be polled.
    QStringList messages;

    QWidget *window() { return f->window.get(); }
    auth::RegistrationController *controller() { return screen->controller(); }
    QString currentRoute() { return root->navigator()->routeNames().last(); }

    // Opens the page from the sign-in screen's "Register" element.
    void openRegistration()
    {
        click(require(window(), auth::SignInScreen::kRegister));
        QTRY_COMPARE(currentRoute(), QStringLiteral("registration"));
        screen = qobject_cast<RegistrationScreen *>(root->navigator()->currentPage());
        QVERIFY(screen);
        // Connected anew for each page, because each page has its own controller. The list is not
        // emptied here, so a second registration in one test adds to the first one's messages.
        connect(screen->controller(), &auth::RegistrationController::messageRaised, this,
                [this](const QString &t, bool) { messages << t; });
    }

    // Leaves the page on the code step with no request running. The address may be typed with
    // surrounding blanks to check the trimming.
    void reachCode(const QString &typed = QStringLiteral("ann@example.com"))
    {
        f->backend.onJson("POST", QStringLiteral("/company-join/start"), 200, "{}");
        typeText(require(screen, RegistrationScreen::kEmailField), typed);
        click(require(screen, RegistrationScreen::kSendCode));
        QTRY_COMPARE(controller()->step(), RegistrationStep::Code);
        // The step alone is not enough: while a request is running the page disables its buttons,
        // and the next click would be lost.
        QTRY_VERIFY(!controller()->submitting());
    }

    // The reply decides which step follows, details or existing account, so the wait is for
    // leaving the code step and not for a particular one.
    void reachVerified(const QByteArray &verifyReply)
    {
        reachCode();
        f->backend.onJson("POST", QStringLiteral("/company-join/verify"), 200, verifyReply);
        typeText(require(screen, RegistrationScreen::kCodeField), QStringLiteral("123456"));
        click(require(screen, RegistrationScreen::kVerifyCode));
        QTRY_VERIFY(controller()->step() != RegistrationStep::Code);
        QTRY_VERIFY(!controller()->submitting());
    }

    // Sets the texts directly, blanks included, so a row controls exactly what the form is given.
    // It belongs to the details step and does not submit.
    void fillDetails(const QString &name, const QString &password, const QString &confirmation)
    {
        require<QLineEdit>(screen, RegistrationScreen::kNameField)->setText(name);
        require<QLineEdit>(screen, RegistrationScreen::kPasswordField)->setText(password);
        require<QLineEdit>(screen, RegistrationScreen::kConfirmField)->setText(confirmation);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        // The page of the previous test was destroyed with its fixture, so the helpers have to set
        // this again before it is used.
        screen = nullptr;
        messages.clear();
    }
    void cleanup() { f.reset(); }

    void emailStep()
    {
        openRegistration();
        QVERIFY(isShown(screen, RegistrationScreen::kIntro));
        QVERIFY(!isShown(screen, RegistrationScreen::kCodeField));
        // The field is the window's focus widget: it has the keyboard whenever the window is active.
        QTRY_VERIFY(screen->window()->focusWidget() == require<QLineEdit>(screen, RegistrationScreen::kEmailField));
        // Without "@" nothing is sent.
        typeText(require(screen, RegistrationScreen::kEmailField), QStringLiteral("ann.example.com"));
        // The click must end in a message alone: no request is counted and the page stays on the
        // email step.
        click(require(screen, RegistrationScreen::kSendCode));
        QTRY_COMPARE(messages.value(0), QStringLiteral("Enter a valid email address."));
        QCOMPARE(f->backend.countOf(QStringLiteral("/company-join/start")), 0);
        QCOMPARE(controller()->step(), RegistrationStep::Email);

        require<QLineEdit>(screen, RegistrationScreen::kEmailField)->clear();
        // The blanks around the address are removed before it is used, both in the message and in
        // the request body.
        reachCode(QStringLiteral("  ann@example.com "));
        QCOMPARE(messages.last(), QStringLiteral("We sent a code to ann@example.com."));
        // A join message takes the place of the one on display at once.
        QCOMPARE(root->messenger()->currentText(), QStringLiteral("We sent a code to ann@example.com."));
        const RecordedRequest start = f->backend.requestsTo(QStringLiteral("/company-join/start")).first();
        QCOMPARE(registrationKeys(start), (QStringList{"email", "locale"}));
        QCOMPARE(registrationField(start, "email"), QStringLiteral("ann@example.com"));
        QCOMPARE(registrationField(start, "locale"), QStringLiteral("en"));
        expectSiteHeadersWithoutToken(start);
        // Locked on the code step, so the address shown stays the one the code was sent to.
        QVERIFY(require<QLineEdit>(screen, RegistrationScreen::kEmailField)->isReadOnly());
        QVERIFY(isShown(screen, RegistrationScreen::kCodeField));

        // "Send a new code" sends again and stays on the code step.
        click(require(screen, RegistrationScreen::kResendCode));
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/company-join/start")), 2);
        QTRY_VERIFY(!controller()->submitting());
        QCOMPARE(controller()->step(), RegistrationStep::Code);

        // "Use another email" is disabled while a verification runs, then goes back with the code cleared.
        FakeResponse slow = FakeResponse::json(200, "{}");
        // Holds the reply back for 300 ms, so the busy state can be checked right after the click
        // without a race.
        slow.delayMs = 300;
        f->backend.on("POST", QStringLiteral("/company-join/verify"), slow);
        // Two digits are enough to send a request, so the length of the code is left to the
        // backend to judge.
        typeText(require(screen, RegistrationScreen::kCodeField), QStringLiteral("12"));
        click(require(screen, RegistrationScreen::kVerifyCode));
        QVERIFY(controller()->submitting());
        QVERIFY(!require<QPushButton>(screen, RegistrationScreen::kChangeEmail)->isEnabled());
        QVERIFY(!require<QPushButton>(screen, RegistrationScreen::kResendCode)->isEnabled());
        QVERIFY(isShown(screen, QString::fromLatin1(RegistrationScreen::kBusyRingPrefix) + QStringLiteral("code")));
        // The busy ring takes the button's place, which also rules out a second verification while
        // the first is running.
        QVERIFY(!isShown(screen, RegistrationScreen::kVerifyCode));
        // Lets the delayed reply arrive before the fixture is torn down.
        QTRY_VERIFY(!controller()->submitting());
    }

    // Enter in the e-mail field goes on to the step's next control and sends nothing; the page
    // offers the language menu but never the server picker.
    void enterInTheEmailFieldMovesOn()
    {
        // Set before the page opens and with two languages, so that the language menu has a choice
        // to offer.
        f->context->locale.setCompanyLanguages({QStringLiteral("en"), QStringLiteral("ms")}, QStringLiteral("en"));
        openRegistration();
        auto *email = require<QLineEdit>(screen, RegistrationScreen::kEmailField);
        typeText(email, QStringLiteral("ann@example.com"));
        // Key presses and focus changes depend on an active window, so it is activated before the
        // field gets the focus.
        activateWindowOf(email);
        email->setFocus();
        QTest::keyClick(email, Qt::Key_Return);
        QTRY_VERIFY(screen->window()->focusWidget() == require(screen, RegistrationScreen::kSendCode));
        // Gives a request sent late the chance to be recorded before the count is checked.
        pump(10);
        QCOMPARE(f->backend.countOf(QStringLiteral("/company-join/start")), 0);
        QVERIFY(messages.isEmpty());
        // Space on the focused "Continue" sends the code; then Enter in the (read-only) address goes to the code.
        f->backend.onJson("POST", QStringLiteral("/company-join/start"), 200, "{}");
        QTest::keyClick(require(screen, RegistrationScreen::kSendCode), Qt::Key_Space);
        QTRY_COMPARE(controller()->step(), RegistrationStep::Code);
        QTRY_VERIFY(!controller()->submitting());
        email->setFocus();
        QTest::keyClick(email, Qt::Key_Return);
        QTRY_VERIFY(screen->window()->focusWidget() == require(screen, RegistrationScreen::kCodeField));
        // The count is still the one from the press on the button: Enter in the locked address has
        // sent nothing.
        QCOMPARE(f->backend.countOf(QStringLiteral("/company-join/start")), 1);
        QVERIFY(isShown(screen, auth::SignInLanguageMenu::kMenu));
        QVERIFY(!findOrNull<QWidget>(screen, QStringLiteral("auth_element_server")));
    }

    // Going back takes effect within the click, so nothing is waited for. The field is emptied as
    // well, so a code typed for one address is not left over for the next.
    void useAnotherEmail()
    {
        openRegistration();
        reachCode();
        typeText(require(screen, RegistrationScreen::kCodeField), QStringLiteral("123"));
        click(require(screen, RegistrationScreen::kChangeEmail));
        QCOMPARE(controller()->step(), RegistrationStep::Email);
        QVERIFY(!require<QLineEdit>(screen, RegistrationScreen::kEmailField)->isReadOnly());
        QCOMPARE(require<QLineEdit>(screen, RegistrationScreen::kCodeField)->text(), QString());
    }

    void verificationLeadsTo_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The step is passed as an int, which spares the enum a metatype declaration for the data
        // table.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("welcome");
        QTest::addColumn<QString>("join");
        // The name is trimmed before it is put into the greeting: " Ann " gives "Welcome back,
        // Ann!". Without a name the comma goes too, as the next row shows.
        QTest::newRow("existing") << QByteArray("{\"join_token\":\"jt\",\"company\":\"Acme\",\"name\":\" Ann \",\"existing\":true}")
                                  << int(RegistrationStep::Existing) << "Welcome back, Ann!" << "Join Acme";
        QTest::newRow("existing without a name") << QByteArray("{\"join_token\":\"jt\",\"company\":\"Acme\",\"existing\":true}")
                                                 << int(RegistrationStep::Existing) << "Welcome back!" << "Join Acme";
        QTest::newRow("existing false") << QByteArray("{\"join_token\":\"jt\",\"company\":\"Acme\",\"existing\":false}")
                                        << int(RegistrationStep::Details) << "" << "";
        QTest::newRow("existing absent, no company") << QByteArray("{\"join_token\":\"jt\"}") << int(RegistrationStep::Details) << "" << "";
        // Only the JSON value true counts as an existing account. The text "true" leads to the
        // details step, just like a missing member.
        QTest::newRow("existing as a text is not true") << QByteArray("{\"existing\":\"true\"}") << int(RegistrationStep::Details) << "" << "";
    }
    void verificationLeadsTo()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, step);
        QFETCH(QString, welcome);
        QFETCH(QString, join);
        openRegistration();
        reachVerified(reply);
        QCOMPARE(int(controller()->step()), step);
        const RecordedRequest verify = f->backend.requestsTo(QStringLiteral("/company-join/verify")).first();
        QCOMPARE(registrationKeys(verify), (QStringList{"email", "code"}));
        QCOMPARE(registrationField(verify, "code"), QStringLiteral("123456"));
        expectSiteHeadersWithoutToken(verify);
        if (step == int(RegistrationStep::Existing)) {
            QCOMPARE(require<QLabel>(screen, RegistrationScreen::kWelcomeBack)->text(), welcome);
            QCOMPARE(require<QPushButton>(screen, RegistrationScreen::kJoinExisting)->text(), join);
            // Someone who already has an account is not asked for a name, so the fields of the
            // details step must stay hidden.
            QVERIFY(!isShown(screen, RegistrationScreen::kNameField));
        } else {
            QVERIFY(isShown(screen, RegistrationScreen::kNameField));
            QVERIFY(isShown(screen, RegistrationScreen::kSubmit));
            if (!reply.contains("company"))
                QCOMPARE(controller()->companyName(), QString());
        }
    }

    void registrationChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        // The checks run in a fixed order and only the first failure is reported: here the
        // passwords are empty too, but the message is about the name.
        QTest::newRow("empty name") << "  " << "" << "" << "Name is required";
        // The two passwords also differ here, so this row shows that emptiness is tested before
        // equality.
        QTest::newRow("empty password") << "Ann" << "" << "secret12" << "Password cannot be empty";
        QTest::newRow("empty confirmation") << "Ann" << "secret12" << "" << "Password cannot be empty";
        QTest::newRow("seven characters") << "Ann" << "secret1" << "secret1" << "Password must be at least 8 characters";
        // Two blanks and five letters make seven characters. Passwords are not trimmed, so blanks
        // count towards the length but cannot hide that one is missing.
        QTest::newRow("blanks count, seven in all") << "Ann" << "  abcde" << "  abcde" << "Password must be at least 8 characters";
        // Both passwords are long enough, with 8 and 9 characters, and differ only in a trailing
        // blank, so a comparison of trimmed texts would wrongly pass.
        QTest::newRow("mismatch") << "Ann" << "secret12" << "secret12 " << "Passwords do not match";
    }
    void registrationChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        openRegistration();
        reachVerified("{}");
        // Drops the message about the sent code, so the first entry afterwards comes from the
        // form's own check.
        messages.clear();
        fillDetails(name, password, confirmation);
        click(require(screen, RegistrationScreen::kSubmit));
        QTRY_COMPARE(messages.value(0), message);
        QCOMPARE(f->backend.countOf(QStringLiteral("/register")), 0);
        // The other messages wait behind the one on display.
        QCOMPARE(root->messenger()->currentText(), QStringLiteral("We sent a code to ann@example.com."));
        // The one waiting entry is the message of the failed check. Unlike the message about the
        // sent code, it does not push out the one on display.
        QCOMPARE(root->messenger()->queuedCount(), 1);
    }

    void registrationReplies_data()
    {
        QTest::addColumn<QByteArray>("verify");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closes");
        // Success is recognised by the id in the reply and not by the status: the two refused rows
        // below also answer 200 but carry no id.
        QTest::newRow("registered with a join token") << QByteArray("{\"join_token\":\"jt-1\"}") << 200 << QByteArray("{\"id\":5}")
                                                      << "Registration successful! You can sign in now." << true;
        QTest::newRow("pending approval, no token") << QByteArray("{}") << 200 << QByteArray("{\"id\":5,\"approval_pending\":true}")
                                                    << "Registration successful! Your account is pending administrator approval." << true;
        // Of several details only the first one's text is shown, without a prefix. A failed
        // request, as in the last row, puts "Registration failed: " in front of its detail.
        QTest::newRow("refused with a detail list") << QByteArray("{}") << 200 << QByteArray("{\"detail\":[{\"msg\":\"Invalid timezone\"},{\"msg\":\"x\"}]}")
                                                    << "Invalid timezone" << false;
        QTest::newRow("refused without a detail") << QByteArray("{}") << 200 << QByteArray("{\"approval_pending\":true}")
                                                  << "Registration failed" << false;
        QTest::newRow("request failed") << QByteArray("{}") << 400 << QByteArray("{\"detail\":\"Invalid timezone\"}")
                                        << "Registration failed: Invalid timezone" << false;
    }
    void registrationReplies()
    {
        QFETCH(QByteArray, verify);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        f->backend.onJson("POST", QStringLiteral("/register"), status, reply);
        openRegistration();
        reachVerified(verify);
        messages.clear();
        // Name and password are treated differently: " Ann Lee " is sent as "Ann Lee", while the
        // password goes out with its blanks, as the user will have to type it later.
        fillDetails(QStringLiteral(" Ann Lee "), QStringLiteral("  pass word  "), QStringLiteral("  pass word  "));
        // Read before submitting, because a successful registration closes the page and deletes it
        // along with its controller.
        const QString zone = controller()->timezone();
        // Enter in the last field submits the form, unlike Enter in the email field, which only
        // moves on.
        QTest::keyClick(require<QLineEdit>(screen, RegistrationScreen::kConfirmField), Qt::Key_Return);
        QTRY_COMPARE(messages.value(0), message);
        const RecordedRequest sent = f->backend.requestsTo(QStringLiteral("/register")).first();
        QStringList keys{"email", "name", "password", "timezone", "locale", "device_context"};
        if (verify.contains("join_token")) {
            // The token comes first in the body and is left out entirely when the verification
            // gave none, rather than being sent empty.
            keys.prepend(QStringLiteral("company_join_token"));
            QCOMPARE(registrationField(sent, "company_join_token"), QStringLiteral("jt-1"));
        }
        QCOMPARE(registrationKeys(sent), keys);
        QCOMPARE(registrationField(sent, "email"), QStringLiteral("ann@example.com"));
        QCOMPARE(registrationField(sent, "name"), QStringLiteral("Ann Lee"));
        QCOMPARE(registrationField(sent, "password"), QStringLiteral("  pass word  "));
        QCOMPARE(registrationField(sent, "timezone"), zone);
        QVERIFY(registrationBody(sent).at("device_context").is_object());
        expectSiteHeadersWithoutToken(sent);
        if (closes) {
            QTRY_COMPARE(currentRoute(), QStringLiteral("sign-in"));
            // The guarded pointer turns null when the page is deleted, so this shows that the page
            // is destroyed and not merely hidden.
            QTRY_VERIFY(!screen);
            // Registering does not sign the user in: the session must still have no access token.
            QVERIFY(f->context->session.accessToken().value_or(QString()).isEmpty());
        } else {
            QTRY_VERIFY(!controller()->submitting());
            QCOMPARE(currentRoute(), QStringLiteral("registration"));
            // After a refusal the user stays on the details step and can correct the entry without
            // verifying the address again.
            QCOMPARE(controller()->step(), RegistrationStep::Details);
        }
    }

    void joiningWithAnExistingAccountSignsIn()
    {
        openRegistration();
        reachVerified("{\"join_token\":\"jt-9\",\"company\":\"Acme\",\"name\":\"Ann\",\"existing\":true}");
        f->backend.onJson("POST", QStringLiteral("/company-join/existing"), 200, "{\"access_token\":\"tok-1\",\"name\":\"Ann\"}");
        click(require(screen, RegistrationScreen::kJoinExisting));
        QTRY_COMPARE(currentRoute(), QStringLiteral("home"));
        QCOMPARE(f->context->session.accessToken().value_or(QString()), QStringLiteral("tok-1"));
        // The join reply holds no email, so the session must have taken it from the address typed
        // at the first step.
        QCOMPARE(f->context->session.email().value_or(QString()), QStringLiteral("ann@example.com"));
        const RecordedRequest join = f->backend.requestsTo(QStringLiteral("/company-join/existing")).first();
        // Neither address nor password is sent: the join token from the verification stands for
        // the account.
        QCOMPARE(registrationKeys(join), (QStringList{"join_token", "device_context"}));
        QCOMPARE(registrationField(join, "join_token"), QStringLiteral("jt-9"));
        expectSiteHeadersWithoutToken(join);
    }

    void providerReplies()
    {
        openRegistration();
        // The result is handed straight to the controller, without a provider run. Here the
        // pending flag alone means success, although the same body from /register counts as a
        // refusal.
        controller()->onRegistrationProviderResult(json::decode("{\"approval_pending\":true}").as_object());
        QTRY_COMPARE(currentRoute(), QStringLiteral("sign-in"));
        QCOMPARE(messages.value(0), QStringLiteral("Registration successful! Your account is pending administrator approval."));

        // The first result has closed its page, so the second one needs a page and controller of
        // its own.
        openRegistration();
        controller()->onRegistrationProviderResult(
            json::decode("{\"access_token\":\"tok-2\",\"email\":\"bo@example.com\"}").as_object());
        QTRY_COMPARE(currentRoute(), QStringLiteral("home"));
        // No address was typed on this page, so it can only come from the provider's reply.
        QCOMPARE(f->context->session.email().value_or(QString()), QStringLiteral("bo@example.com"));
    }

    void deviceZone()
    {
        RegistrationZoneGate gate;
        // Stands in for the device's zone lookup and stays suspended until the gate emits, which
        // lets the test decide what happens before the answer.
        auto detect = [&gate]() -> QCoro::Task<QString> {
            const QString zone = co_await qCoro(&gate, &RegistrationZoneGate::detected);
            co_return zone;
        };
        // Without a pick the detected zone is taken.
        auto *page = auth::makeRegistrationRoute(f->context->backend, f->context->locale, f->context->siteSettings, {}, detect);
        root->navigator()->push(page, QStringLiteral("registration"));
        // UTC is the value as long as the detection has not ended, so a form sent early still has
        // a zone.
        QCOMPARE(page->controller()->timezone(), QStringLiteral("UTC"));
        Q_EMIT gate.detected(QStringLiteral("Asia/Kuala_Lumpur"));
        QTRY_COMPARE(page->controller()->timezone(), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(page->timezoneField()->value(), QStringLiteral("Asia/Kuala_Lumpur"));
        root->navigator()->pop();

        // A zone picked before the detection ends stays.
        page = auth::makeRegistrationRoute(f->context->backend, f->context->locale, f->context->siteSettings, {}, detect);
        root->navigator()->push(page, QStringLiteral("registration"));
        QComboBox *combo = page->timezoneField()->field();
        // activated() reports a choice made by the user and is not sent when code changes the
        // index, so the test emits it itself to count as a pick.
        Q_EMIT combo->activated(combo->findText(QStringLiteral("Europe/Berlin")));
        QVERIFY(page->controller()->timezoneChosen());
        Q_EMIT gate.detected(QStringLiteral("Asia/Tokyo"));
        // The zone must not change, so there is no new state to wait for. The pause gives the late
        // detection time to overwrite the pick if it were going to.
        pump(20);
        QCOMPARE(page->controller()->timezone(), QStringLiteral("Europe/Berlin"));
        QCOMPARE(page->timezoneField()->value(), QStringLiteral("Europe/Berlin"));
    }

    // Two layouts, two themes and four steps give 16 pictures, with names such as
    // registration_email_centred_light.
    void screenshots()
    {
        const QList<QPair<settings::SignInLayout, QString>> layouts{{settings::SignInLayout::Centered, QStringLiteral("centred")},
                                                                    {settings::SignInLayout::Split, QStringLiteral("split")}};
        for (const auto &[layout, layoutName] : layouts) {
            for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
                const QString theme = mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
                // Switched while the sign-in screen is on top, so the registration page opened
                // afterwards is built in the new theme.
                f->context->themeMode.setThemeMode(mode);
                const QString suffix = QStringLiteral("_") + layoutName + QStringLiteral("_") + theme;
                settings::SignInPageDesign design;
                design.layout = layout;
                auto shoot = [&](const QString &step) {
                    // Lets pending layout and paint events run, so the picture shows the finished
                    // step.
                    pump(30);
                    saveScreenshot(window(), QStringLiteral("registration_") + step + suffix);
                };
                openRegistration();
                // The design belongs to the frame of this one page, so it is set again after the
                // page is reopened further down.
                screen->frame()->setDesign(design);
                shoot(QStringLiteral("email"));
                reachCode();
                shoot(QStringLiteral("code"));
                // The verification is spelled out here instead of using reachVerified(), because
                // the code step has to be photographed between its two halves.
                f->backend.onJson("POST", QStringLiteral("/company-join/verify"), 200,
                                  "{\"join_token\":\"jt\",\"company\":\"Acme\",\"name\":\"Ann\",\"existing\":true}");
                typeText(require(screen, RegistrationScreen::kCodeField), QStringLiteral("123456"));
                click(require(screen, RegistrationScreen::kVerifyCode));
                QTRY_COMPARE(controller()->step(), RegistrationStep::Existing);
                shoot(QStringLiteral("existing"));
                root->navigator()->pop();
                QTRY_COMPARE(currentRoute(), QStringLiteral("sign-in"));
                // An existing account never reaches the details step, so the last picture needs a
                // fresh page and a verification reply without the existing flag.
                openRegistration();
                screen->frame()->setDesign(design);
                reachVerified("{\"join_token\":\"jt\"}");
                fillDetails(QStringLiteral("Ann Lee"), QStringLiteral("secret12"), QStringLiteral("secret12"));
                shoot(QStringLiteral("details"));
                root->navigator()->pop();
                // The next round begins by clicking an element of the sign-in screen, so that
                // screen has to be back on top first.
                QTRY_COMPARE(currentRoute(), QStringLiteral("sign-in"));
            }
        }
    }
};

QV_TEST_CLASS(RegistrationTest)
#include "registration_test.moc"
