/*
 * Takes a signed-in company member through leaving the company, from the row on the hub to the
 * state of the session afterwards. Each test signs in, registers the identity and membership
 * replies, opens the dialog and confirms with a password or a linked provider. The dialog reads
 * both replies as it opens, so they have to be in place by then. The reply to the leave request
 * then decides the ending: signed out, switched to another workspace, or still in the company with
 * a message. Backend, browser and secure storage are doubles held by the fixture.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/leave_company.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "shell/company_hub_screen.h"
#include "shell/kinds/company_pages.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

using Dialog = auth::LeaveCompanyDialog;
using CompanyHub = shell::CompanyHubScreen;

// Id 9 is the workspace signIn() sets up; id 10 is a second membership that remains after leaving.
const QByteArray kTwoCompanies = "[{\"id\":9,\"name\":\"Acme\",\"tenant_type\":\"COMPANY\"},"
                                 "{\"id\":10,\"name\":\"Beta\",\"tenant_type\":\"COMPANY\"}]";
// The two warnings the dialog chooses between: this one when another workspace remains, the next
// when leaving also deletes the account.
const QString kRetained = QStringLiteral(
    "Your private company settings will be retained. Confirm your identity to leave. An owner must transfer ownership first.");
const QString kOnly = QStringLiteral("This is your only company, so leaving it deletes your account. This cannot be undone.");

// Returned by value, because the decoded document is a temporary that ends with this statement.
json::Object leaveBody(const RecordedRequest &request) { return json::decode(request.body).as_object(); }

// Lists the member names, so a test can show that a request holds one field and nothing else. The
// key is passed with its length, as a string view need not end in a null character.
QStringList leaveKeys(const json::Object &o)
{
    QStringList keys;
    for (const auto &member : o)
        keys << QString::fromUtf8(member.key().data(), int(member.key().size()));
    return keys;
}

} // namespace

// Runs against the full app root, since leaving touches the session, the route stack, the
// messenger and the secure store together.
class LeaveCompanyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // root and hub point to objects of the current fixture; init() renews root and signIn() renews
    // hub.
    shell::AppRoot *root = nullptr;
    CompanyHub *hub = nullptr;
    QWidget *window() { return f->window.get(); }
    auth::SessionState &session() { return f->context->session; }

    // Ends with company workspace 9 active and the hub on top of the home. With rememberMe the
    // session is also kept in the secure store, which the switch tests rely on.
    void signIn(bool rememberMe)
    {
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        start.rememberMe = rememberMe;
        // Differs from the 4102444900 in the "switched" reply, so a test can tell which of the two
        // expiries is armed.
        start.expiry = 4102444800;
        run(auth::establishSession(session(), start));
        auth::Workspace company;
        company.tenantId = 9;
        company.tenantName = QStringLiteral("Acme");
        company.tenantType = QString::fromLatin1(auth::kCompany);
        company.tenantRole = QStringLiteral("MEMBER");
        session().setWorkspace(company);
        // The hub is pushed only once the home is the top route, which fixes the stack as home,
        // then companies.
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        hub = new CompanyHub(*f->context, shell::companyHubPages(*f->context));
        root->navigator()->push(hub, QStringLiteral("companies"));
        QTRY_VERIFY(hub->isVisible());
    }
    // Prepares what the dialog reads as it opens: the identities decide between password and
    // provider, the memberships decide the warning. Call it before openDialog().
    void answer(const QByteArray &identities, const QByteArray &tenants)
    {
        f->backend.onJson("GET", QStringLiteral("/users/me/identities"), 200, identities);
        f->backend.onJson("GET", QStringLiteral("/tenants"), 200, tenants);
    }
    // The dialog comes up after its reads have been answered, so its leave button is waited for.
    void openDialog()
    {
        click(require(window(), QString::fromLatin1(CompanyHub::kLeaveCompany)));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(Dialog::kLeave)));
    }
    QPushButton *leaveButton() { return require<QPushButton>(nullptr, Dialog::kLeave); }
    // A full sign-out also clears the remember-me choice and the stored session record. A failed
    // check returns from this helper and not from the test, so callers use it as their last step.
    void expectSignedOut(const QString &message)
    {
        // Sign-out runs on after the reply, so the route stack is waited for; the session is read
        // after that.
        QTRY_COMPARE(root->navigator()->routeNames(), QStringList{QStringLiteral("sign-in")});
        QVERIFY(!session().hasToken());
        QVERIFY(!session().rememberMe());
        QVERIFY(!f->doubles.secureStore->values.contains(QString::fromLatin1(auth::kRememberedSessionSecureKey)));
        QTRY_COMPARE(root->messenger()->currentText(), message);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
    }
    void cleanup() { f.reset(); }

    // The hub offers the row for a company workspace and drops it when the workspace changes while
    // the hub is open.
    void rowOnlyInACompanyWorkspace()
    {
        signIn(false);
        QCOMPARE(hub->rowTitles(), QStringList{QStringLiteral("Leave company")});
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            // Lets the widgets repaint in the new theme before the picture.
            pump(20);
            saveScreenshot(window(), QStringLiteral("company_hub_") + (mode == ui::ThemeMode::Light ? "light" : "dark"));
        }
        // A default Workspace is not a company, which is enough to make the row go away.
        auth::Workspace personal;
        session().setWorkspace(personal);
        QTRY_VERIFY(hub->rowTitles().isEmpty());
    }

    void warningFollowsTheMemberships_data()
    {
        QTest::addColumn<QByteArray>("tenants");
        QTest::addColumn<QString>("warning");
        QTest::newRow("two companies") << kTwoCompanies << kRetained;
        // Without a company_only flag the memberships decide: company 9 is the sole entry, so
        // leaving it deletes the account. A personal workspace beside it, as in the next row, is
        // enough to keep the account.
        QTest::newRow("one company, no flag") << QByteArray("[{\"id\":9,\"tenant_type\":\"COMPANY\"}]") << kOnly;
        QTest::newRow("company and personal")
            << QByteArray("[{\"id\":1,\"tenant_type\":\"PERSONAL\"},{\"id\":9,\"tenant_type\":\"COMPANY\"}]") << kRetained;
        // A true flag on company 9 outweighs the personal workspace, which without the flag gave
        // the other warning in the row above.
        QTest::newRow("flag true wins over personal")
            << QByteArray("[{\"id\":1,\"tenant_type\":\"PERSONAL\"},{\"id\":9,\"tenant_type\":\"COMPANY\",\"company_only\":true}]")
            << kOnly;
        // Company 9 says false and entry 2 says true. The false one, which comes first, settles it
        // and the later flag is not used.
        QTest::newRow("first flag false")
            << QByteArray("[{\"id\":9,\"tenant_type\":\"COMPANY\",\"company_only\":false},{\"id\":2,\"company_only\":true}]")
            << kRetained;
        // A second company outweighs the flag: 9 is flagged true, but 10 remains, so the settings
        // are retained.
        QTest::newRow("flag true with two companies")
            << QByteArray("[{\"id\":9,\"tenant_type\":\"COMPANY\",\"company_only\":true},{\"id\":10,\"tenant_type\":\"COMPANY\"}]")
            << kRetained;
    }
    // Opens the dialog for each membership list, checks the warning and the password gate, then
    // closes it without leaving.
    void warningFollowsTheMemberships()
    {
        QFETCH(QByteArray, tenants);
        QFETCH(QString, warning);
        signIn(false);
        answer("{\"has_password\":true,\"identities\":[]}", tenants);
        // The session holds no memberships yet, so the warning can only come from the list the
        // dialog reads itself.
        QVERIFY(session().tenants().isEmpty());
        openDialog();
        QCOMPARE(f->backend.countOf(QStringLiteral("/tenants")), 1);  // read before the question
        QCOMPARE(require<QLabel>(nullptr, Dialog::kWarning)->text(), warning);
        QLineEdit *password = require<QLineEdit>(nullptr, Dialog::kPassword);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // An empty password keeps the button off; a single character is enough to turn it on, as
        // judging the password is left to the server.
        QVERIFY(!leaveButton()->isEnabled());
        QTest::keyClicks(password, QStringLiteral("x"));
        QVERIFY(leaveButton()->isEnabled());
        // Pictures are taken for one row of each warning; the other rows would repeat the same two
        // dialogs.
        if (QTest::currentDataTag() == QByteArray("two companies") || QTest::currentDataTag() == QByteArray("one company, no flag")) {
            const QString tag = warning == kOnly ? QStringLiteral("only") : QStringLiteral("password");
            for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
                f->context->themeMode.setThemeMode(mode);
                pump(20);
                saveScreenshot(ui::currentModal(window()), QStringLiteral("leave_company_") + tag + QLatin1Char('_') +
                                                               (mode == ui::ThemeMode::Light ? "light" : "dark"));
            }
        }
        click(require(nullptr, QString::fromLatin1(Dialog::kClose)));
        QTRY_VERIFY(!ui::currentModal(window()));
        // Gives a stray leave request time to show up before the count of zero is checked.
        pump(50);
        QCOMPARE(f->backend.countOf(QStringLiteral("/company/me/leave")), 0);
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // Both flags are set in this reply, and account_deleted chooses the message; signed_out
        // alone gives the one in the next row.
        QTest::newRow("account deleted") << 200 << QByteArray("{\"account_deleted\":true,\"signed_out\":true}")
                                         << "You left your last company, so your account has been deleted.";
        QTest::newRow("signed out") << 200 << QByteArray("{\"signed_out\":true}")
                                    << "You have left the company and have been signed out.";
        // A switch needs the new workspace and a token for it; the last row leaves the token out.
        QTest::newRow("switched")
            << 200
            << QByteArray("{\"tenant\":{\"id\":1,\"name\":\"Ann\",\"tenant_type\":\"PERSONAL\",\"role\":\"OWNER\"},"
                          "\"access_token\":\"tk2\",\"public_key_expiry\":4102444900}")
            << "You have left the company workspace.";
        QTest::newRow("no new token") << 200 << QByteArray("{\"tenant\":{\"id\":1,\"tenant_type\":\"PERSONAL\"}}")
                                      << "Workspace token is missing";
    }
    // Sends the leave request once per reply and checks the session each one leaves behind. The
    // request is the same in every row, so it is checked before the rows part.
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        signIn(true);
        answer("{\"has_password\":true}", kTwoCompanies);
        f->backend.onJson("POST", QStringLiteral("/company/me/leave"), status, reply);
        // Taken before the leave, so the switch can be shown to raise it by exactly one.
        const int revision = session().workspaceRevision();
        openDialog();
        // The blanks around the password have to reach the server, since they may be part of it.
        require<QLineEdit>(nullptr, Dialog::kPassword)->setText(QStringLiteral(" pw "));
        click(leaveButton());
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/company/me/leave")));
        const RecordedRequest sent = f->backend.requestsTo(QStringLiteral("/company/me/leave")).first();
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tk"));
        QCOMPARE(leaveKeys(leaveBody(sent)), QStringList{QStringLiteral("password")});
        QCOMPARE(json::stringOr(leaveBody(sent), QStringLiteral("password")), QStringLiteral(" pw "));  // as typed
        // The two replies that end the session share one set of checks; the other two keep the
        // user signed in.
        const QByteArray tag = QTest::currentDataTag();
        if (tag == "account deleted" || tag == "signed out") {
            expectSignedOut(message);
            return;
        }
        QTRY_COMPARE(root->messenger()->currentText(), message);
        QTRY_VERIFY(!ui::currentModal(window()));  // the leave went through: the dialog closed
        // The membership list is read three times in this row: once when the dialog opened, and
        // twice more as noted below.
        if (tag == "switched") {
            QCOMPARE(session().token(), QStringLiteral("tk2"));
            QCOMPARE(session().tenantType(), QStringLiteral("PERSONAL"));
            QCOMPARE(session().tenantId(), std::optional<qint64>(1));
            // Token, type and id have all changed, yet the revision rises by one, so listeners see
            // a single switch.
            QCOMPARE(session().workspaceRevision(), revision + 1);
            QCOMPARE(session().armedExpiry(), std::optional<qint64>(4102444900));
            // The signed-in home's read after its first frame, then the workspace list read again.
            QTRY_COMPARE(f->backend.countOf(QStringLiteral("/tenants")), 3);
            QTRY_COMPARE(root->navigator()->routeNames(), QStringList{QStringLiteral("home")});  // the hub closed
            // The session was remembered, so its stored record has to carry the new token tk2 and
            // not the old tk.
            const auto record = json::decode(f->doubles.secureStore->values.value(
                                                 QString::fromLatin1(auth::kRememberedSessionSecureKey)).toUtf8());
            QCOMPARE(json::stringOr(record, QStringLiteral("token")), QStringLiteral("tk2"));
        } else {
            // Without a token the switch is not applied at all: the old token, workspace and
            // revision stay, and the hub is still the current page.
            QCOMPARE(session().token(), QStringLiteral("tk"));
            QVERIFY(session().isCompanyWorkspace());
            QCOMPARE(session().workspaceRevision(), revision);
            QCOMPARE(root->navigator()->currentPage(), static_cast<QWidget *>(hub));
        }
    }

    // An account without a password confirms through its linked provider: start, browser page,
    // complete, then the leave request with the token that complete returned.
    void providerConfirmsWithoutPassword()
    {
        signIn(false);
        // The string "x" and the entry with an empty provider are passed over, so the third entry
        // is the one used, as the start path checked below shows.
        answer("{\"has_password\":false,\"identities\":[\"x\",{\"provider\":\"\"},{\"provider\":\"microsoft\"}]}", kTwoCompanies);
        // The wildcard covers the start call, whose path contains the provider's name; the
        // complete call has its own reply with r1.
        f->backend.onJson("POST", QStringLiteral("/users/me/reauth/*"), 200,
                          "{\"authorization_url\":\"https://accounts.example/authorize\"}");
        f->backend.onJson("POST", QStringLiteral("/users/me/reauth/complete"), 200, "{\"reauth_token\":\"r1\"}");
        f->backend.onJson("POST", QStringLiteral("/company/me/leave"), 200, "{\"signed_out\":true}");
        // The address the browser double hands back, as though the user had finished on the
        // provider's page.
        f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=h1"));
        openDialog();
        QCOMPARE(require<QLabel>(nullptr, Dialog::kProviderNote)->text(),
                 QStringLiteral("Confirm this action with your linked sign-in provider."));
        QVERIFY(!findOrNull(nullptr, QString::fromLatin1(Dialog::kPassword)));
        // There is no password to type, so the button works from the start.
        QVERIFY(leaveButton()->isEnabled());
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            pump(20);
            saveScreenshot(ui::currentModal(window()),
                           QStringLiteral("leave_company_provider_") + (mode == ui::ThemeMode::Light ? "light" : "dark"));
        }
        click(leaveButton());
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/company/me/leave")));
        QCOMPARE(f->backend.countOf(QStringLiteral("/users/me/reauth/microsoft/start")), 1);
        const json::Object body = leaveBody(f->backend.requestsTo(QStringLiteral("/company/me/leave")).first());
        // The reauth token takes the password's place; the two are not sent together.
        QCOMPARE(leaveKeys(body), QStringList{QStringLiteral("reauth_token")});
        QCOMPARE(json::stringOr(body, QStringLiteral("reauth_token")), QStringLiteral("r1"));
        expectSignedOut(QStringLiteral("You have left the company and have been signed out."));
    }

    // The browser double is given no answer here, which counts as a cancelled page. The flow stops
    // before the leave request, and the workspace stays.
    void cancelledProviderPageChangesNothing()
    {
        signIn(false);
        answer("{\"has_password\":false,\"identities\":[{\"provider\":\"google\"}]}", kTwoCompanies);
        f->backend.onJson("POST", QStringLiteral("/users/me/reauth/*"), 200,
                          "{\"authorization_url\":\"https://accounts.example/authorize\"}");
        openDialog();
        click(leaveButton());
        // In the dialog, which stays open to be confirmed again.
        QTRY_COMPARE(require<QLabel>(nullptr, Dialog::kMessage)->text(), QStringLiteral("Sign-in was cancelled."));
        QVERIFY(isShown(nullptr, QString::fromLatin1(Dialog::kMessage)));
        QVERIFY(leaveButton()->isEnabled());
        QCOMPARE(f->backend.countOf(QStringLiteral("/company/me/leave")), 0);
        QVERIFY(session().isCompanyWorkspace());
    }

    // A refused leave keeps the dialog and the password: the reason under the password when the
    // refusal names it, else on the dialog's message line; nothing of the session changes.
    void refusalKeepsTheDialog_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("underThePassword");
        QTest::addColumn<QString>("message");
        // The reply names the field and gives a code but no text, so "Incorrect password" is the
        // app's own wording for that code.
        QTest::newRow("naming the password")
            << QByteArray("{\"error\":{\"code\":\"incorrect_password\",\"params\":{\"field\":\"password\"}}}") << true
            << "Incorrect password";
        // With no field named, the detail text is shown as it came, on the dialog's message line.
        QTest::newRow("naming nothing") << QByteArray("{\"detail\":\"Wrong password\"}") << false << "Wrong password";
    }
    void refusalKeepsTheDialog()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, underThePassword);
        QFETCH(QString, message);
        signIn(true);
        answer("{\"has_password\":true}", kTwoCompanies);
        f->backend.onJson("POST", QStringLiteral("/company/me/leave"), 403, reply);
        const int revision = session().workspaceRevision();
        openDialog();
        QLineEdit *password = require<QLineEdit>(nullptr, Dialog::kPassword);
        QTest::keyClicks(password, QStringLiteral("pw"));
        click(leaveButton());
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/company/me/leave")));
        // The reply arrives some time after the request is seen, so the button is waited for
        // before the dialog's state is read.
        QTRY_VERIFY(leaveButton()->isEnabled());
        QVERIFY(ui::currentModal(window()));
        QCOMPARE(password->text(), QStringLiteral("pw"));
        QCOMPARE(fieldErrorOf(password), underThePassword ? message : QString());
        auto *line = require<QLabel>(nullptr, Dialog::kMessage);
        // A hidden line counts as empty, so its text matters only while the user can see it. In
        // each row the reason must appear in one place and not in the other.
        QCOMPARE(line->isVisibleTo(line->window()) ? line->text() : QString(), underThePassword ? QString() : message);
        // The reason stays in the dialog and is not repeated as a message on the root.
        QVERIFY(!root->messenger()->isShowing());
        QCOMPARE(session().token(), QStringLiteral("tk"));
        QCOMPARE(session().workspaceRevision(), revision);
        QCOMPARE(root->navigator()->currentPage(), static_cast<QWidget *>(hub));
    }

    // Moves from company 9 to company 10 while the secure store is unavailable. Failing to save
    // the remembered session must not undo or stop the switch.
    void switchWithoutSecureStorageStillCompletes()
    {
        signIn(true);
        answer("{\"has_password\":true}", kTwoCompanies);
        f->backend.onJson("POST", QStringLiteral("/company/me/leave"), 200,
                          "{\"tenant\":{\"id\":10,\"name\":\"Beta\",\"tenant_type\":\"COMPANY\"},\"access_token\":\"tk3\"}");
        // The spies are made after sign-in, so the token and workspace signals they count belong
        // to the switch.
        QSignalSpy issued(&session(), &auth::SessionState::tokenIssued);
        QSignalSpy workspace(&session(), &auth::SessionState::workspaceChanged);
        const int revision = session().workspaceRevision();
        openDialog();
        // Turned off only now, because signIn(true) and the dialog ran with a working store and
        // just the save after the switch is to fail.
        f->doubles.secureStore->available = false;
        require<QLineEdit>(nullptr, Dialog::kPassword)->setText(QStringLiteral("pw"));
        click(leaveButton());
        QTRY_COMPARE(root->messenger()->currentText(), QStringLiteral("You have left the company workspace."));
        QCOMPARE(session().token(), QStringLiteral("tk3"));
        QCOMPARE(session().tenantId(), std::optional<qint64>(10));
        QCOMPARE(session().workspaceRevision(), revision + 1);
        QCOMPARE(issued.size(), 1);
        QCOMPARE(issued.first().first().toString(), QStringLiteral("tk3"));
        // The workspace signal may come more than once, unlike the token signal, which is held to
        // exactly one.
        QVERIFY(workspace.size() >= 1);
        // The signed-in home's read after its first frame, then the workspace list read again.
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/tenants")), 3);
    }

    // Calls leaveCompany directly, as the hub has no row to click in this state. It reports
    // Switched without sending a request, so the caller sees the same outcome as after a completed
    // switch.
    void nothingIsSentOutsideACompanyWorkspace()
    {
        signIn(false);
        session().setWorkspace(auth::Workspace{});
        const auth::LeaveCompanyOutcome outcome =
            run(auth::leaveCompany(session(), f->context->backend, QStringLiteral("pw"), std::nullopt));
        QCOMPARE(outcome, auth::LeaveCompanyOutcome::Switched);
        QCOMPARE(f->backend.countOf(QStringLiteral("/company/me/leave")), 0);
    }
};

// The class is defined in this source file with Q_OBJECT, so the moc output is included below it.
QV_TEST_CLASS(LeaveCompanyTest)
#include "leave_company_test.moc"
