/*
 * Drives the ownership transfer dialog from a member's row menu to the request it sends, against a
 * fake backend. prepare sets the replies and opens the members screen, and openDialog picks the
 * transfer on user 2. A test then types a password or takes the sign-in provider road, and checks
 * the body sent, the request counts, the messages and the role held by the session. A later reply
 * for the same method and path replaces an earlier one, so a test can override what prepare set.
 * The rig is shared by the tests, and cleanup drops its fixture between them.
 */
#include "company_members_rig.h"
#include "support/test_registry.h"

#include "auth/linked_identities.h"
#include "company/common/company_api.h"
#include "company/members/ownership_transfer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace testsupport;
using Dialog = company::OwnershipTransferDialog;

namespace {

const QString kIdentitiesPath = QStringLiteral("/users/me/identities");
const QString kTransferPath = QStringLiteral("/company/ownership-transfer");
const QString kTenantsPath = QStringLiteral("/tenants");
const QString kTransferred = QStringLiteral("Company ownership transferred.");
// has_password true selects the password road, whatever the identities hold; here there are none.
const QByteArray kWithPassword = "{\"has_password\":true,\"identities\":[]}";
// The first two entries must be skipped: one is not an object and the other names an empty
// provider. That leaves microsoft as the first usable provider, ahead of google.
const QByteArray kWithProviders =
    "{\"has_password\":false,\"identities\":[\"x\",{\"provider\":\"\"},{\"provider\":\"microsoft\"},{\"provider\":\"google\"}]}";
// The workspace list after the transfer: the former owner is now an administrator.
const QByteArray kTenantsAfter = "[{\"id\":9,\"name\":\"Acme Trading\",\"tenant_type\":\"COMPANY\",\"role\":\"ADMIN\"}]";

} // namespace

// Qt Test runs each private slot, once per row where a matching _data slot exists, with cleanup
// after each run. The rig outlives the single test, so a test that uses it has to call prepare
// before it touches the backend or the session.
class OwnershipTransferTest : public QObject {
    Q_OBJECT
    CompanyMembersRig r;

    // An owner's members screen whose account answers `identities`; the transfer is answered 200.
    void prepare(const QByteArray &identities, int identitiesStatus = 200)
    {
        // The role and the replies have to be in place before r.open(), because the screen reads
        // its data as soon as it opens.
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", kIdentitiesPath, identitiesStatus, identities);
        r.backend().onJson("POST", kTransferPath, 200, "{\"owner_user_id\":2}");
        // Read after a transfer that succeeded. Tests of dismissed and refused transfers check
        // that this path was asked for 0 times.
        r.backend().onJson("GET", kTenantsPath, 200, kTenantsAfter);
        r.open();
    }
    // Replies for the provider road: start gives the page to open, complete gives the token. A
    // test can pass another completion, such as one with an empty token. Call it after prepare,
    // which sets up the backend.
    void answerProviderRoad(const QByteArray &completion = "{\"reauth_token\":\"r1\"}")
    {
        r.backend().onJson("POST", QStringLiteral("/users/me/reauth/*"), 200,
                           "{\"authorization_url\":\"https://accounts.example/authorize\"}");
        // This path matches the wildcard above too, so the specific reply has to win here;
        // otherwise the exchange would get an authorization URL instead of a token.
        r.backend().onJson("POST", QStringLiteral("/users/me/reauth/complete"), 200, completion);
    }
    // Chooses "Transfer ownership" on Adam's row and waits for the dialog.
    QWidget *openDialog()
    {
        CompanyMembersRig::choose(r.openMenu(2), QStringLiteral("transfer"));
        QWidget *dialog = nullptr;
        // QTRY_VERIFY leaves its function with a plain return, which does not compile in one that
        // returns a pointer, hence the lambda. On a timeout the failure is recorded and openDialog
        // returns null.
        [&] { QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(Dialog::kDialog)))); }();
        return dialog;
    }
    static QPushButton *transferButton(QWidget *dialog) { return require<QPushButton>(dialog, Dialog::kTransfer); }
    // Gives the message only while its label is shown within the dialog, so an empty result means
    // that the user sees no message, even if the label still holds old text.
    static QString messageLine(QWidget *dialog)
    {
        auto *line = require<QLabel>(dialog, Dialog::kMessage);
        return line->isVisibleTo(dialog) ? line->text() : QString();
    }
    // Takes the first recorded transfer, so a caller must have waited for the request; first() on
    // an empty list is not allowed.
    json::Object transferBody() const
    {
        return CompanyMembersRig::bodyOf(r.backend().requestsTo(kTransferPath).first());
    }

private Q_SLOTS:
    // Destroys the fixture after each run, so that replies, request counts and the session role do
    // not leak into the next test or data row.
    void cleanup() { r.f.reset(); }

    // The provider road needs both a has_password that is the boolean false and a named provider.
    // A missing flag, the string "false", an empty identity list or a failed read all fall back to
    // the password.
    void proofFollowsTheSignInMethods_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("identities");
        QTest::addColumn<bool>("provider");
        QTest::newRow("has a password") << 200 << kWithPassword << false;
        QTest::newRow("no password flag") << 200 << QByteArray("{\"identities\":[{\"provider\":\"google\"}]}") << false;
        QTest::newRow("flag that is not a boolean") << 200 << QByteArray("{\"has_password\":\"false\",\"identities\":[{\"provider\":\"google\"}]}")
                                                   << false;
        QTest::newRow("no password and no provider") << 200 << QByteArray("{\"has_password\":false,\"identities\":[]}") << false;
        QTest::newRow("no password, two providers") << 200 << kWithProviders << true;
        QTest::newRow("sign-in methods unreadable") << 500 << QByteArray("{\"detail\":\"down\"}") << false;
    }
    // Checks the choice twice for each row: by which controls the dialog shows, and by calling
    // auth::reauthProviderOf directly on the same reply.
    void proofFollowsTheSignInMethods()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, identities);
        QFETCH(bool, provider);
        prepare(identities, status);
        QWidget *dialog = openDialog();
        QCOMPARE(r.backend().countOf(kIdentitiesPath), 1);
        QCOMPARE(require<QLabel>(dialog, Dialog::kQuestion)->text(),
                 QStringLiteral("Transfer company ownership to adam@acme.test? You will become an Administrator."));
        // The password field and the provider note exclude each other: with provider true the
        // field must be missing and the note present, and with false the other way round.
        QCOMPARE(findOrNull(dialog, QString::fromLatin1(Dialog::kPassword)) == nullptr, provider);
        QCOMPARE(findOrNull(dialog, QString::fromLatin1(Dialog::kProviderNote)) != nullptr, provider);
        if (provider) {
            QCOMPARE(require<QLabel>(dialog, Dialog::kProviderNote)->text(),
                     QStringLiteral("Confirm this action with your linked sign-in provider."));
            // With a provider there is nothing to fill in, so Transfer is on at once. On the
            // password road the field starts empty and Transfer stays off until something is
            // typed.
            QVERIFY(transferButton(dialog)->isEnabled());
        } else {
            QVERIFY(!transferButton(dialog)->isEnabled());
        }
        // The first named provider is the one that would be asked.
        const json::Value reply = json::decode(identities);
        // A read that failed is passed as nullopt, not as its error body, so the 500 row ends
        // without a provider.
        const std::optional<QString> chosen =
            auth::reauthProviderOf(status == 200 ? std::optional<json::Object>(reply.as_object()) : std::nullopt);
        QCOMPARE(chosen.has_value(), provider);
        if (provider)
            QCOMPARE(*chosen, QStringLiteral("microsoft"));
    }

    // Transfer follows whether the field is empty, through typing and clearing, and Enter must
    // obey the same rule as the button.
    void transferWaitsForAPassword()
    {
        prepare(kWithPassword);
        QWidget *dialog = openDialog();
        auto *input = require<QLineEdit>(dialog, Dialog::kPassword);
        QCOMPARE(input->echoMode(), QLineEdit::Password);
        QTRY_VERIFY(input->hasFocus());
        QVERIFY(!transferButton(dialog)->isEnabled());
        // Two blanks are enough to enable Transfer: the text is not trimmed, since blanks can be
        // part of a password.
        QTest::keyClicks(input, QStringLiteral("  "));
        QVERIFY(transferButton(dialog)->isEnabled());
        input->clear();
        QVERIFY(!transferButton(dialog)->isEnabled());
        // A disabled Transfer sends nothing, with Enter either.
        QTest::keyClick(input, Qt::Key_Return);
        // There is no event to wait for when nothing should happen, so the event loop runs for a
        // moment to let a wrongly sent request show up before the count is checked.
        pump(50);
        QVERIFY(shownTopLevel(QString::fromLatin1(Dialog::kDialog)));
        QCOMPARE(r.backend().countOf(kTransferPath), 0);
        QTest::keyClicks(input, QStringLiteral("pw"));
        saveScreenshotAndMalay(dialog, QStringLiteral("ownership_transfer_dialog"));
    }

    void passwordIsSentAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Transfer") << "s3cret" << false;
        // Leading, inner and trailing blanks must reach the server unchanged; this row also covers
        // sending by Enter instead of the button.
        QTest::newRow("blanks kept, Enter") << " pass word " << true;
    }
    void passwordIsSentAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        prepare(kWithPassword);
        QWidget *dialog = openDialog();
        auto *input = require<QLineEdit>(dialog, Dialog::kPassword);
        QTest::keyClicks(input, typed);
        if (byEnter)
            QTest::keyClick(input, Qt::Key_Return);
        else
            click(transferButton(dialog));
        QVERIFY(r.backend().waitForRequest(kTransferPath));
        const RecordedRequest request = r.backend().requestsTo(kTransferPath).first();
        QCOMPARE(request.method, QByteArray("POST"));
        const json::Object body = transferBody();
        // The lists are compared in order and in full, so an extra key such as reauth_token would
        // fail here.
        QCOMPARE(CompanyMembersRig::keysOf(body), (QStringList{"target_user_id", "password"}));
        // The id has to go out as the JSON number 2, not as the string "2".
        QVERIFY(json::find(body, QStringLiteral("target_user_id"))->is_number());
        // Both sides are decoded, so spacing in the raw body does not matter. The typed text is
        // put into the JSON without escaping, so a new data row must not hold quotes or
        // backslashes.
        QCOMPARE(json::decode(request.body), json::decode("{\"target_user_id\":2,\"password\":\"" + typed.toUtf8() + "\"}"));
        QCOMPARE(r.backend().countOf(QStringLiteral("/users/me/reauth/microsoft/start")), 0);
        QTRY_COMPARE(r.messages(), QStringList{kTransferred});
    }

    // An empty cell means that this proof is not given. The last row gives both and expects the
    // token to be left out: pw with r1 yields only the password beside the id 7.
    void bodyCarriesOneProof_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reauthToken");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("password") << "pw" << "" << QByteArray("{\"target_user_id\":7,\"password\":\"pw\"}");
        QTest::newRow("re-authentication token") << "" << "r1" << QByteArray("{\"target_user_id\":7,\"reauth_token\":\"r1\"}");
        QTest::newRow("password wins over a token") << "pw" << "r1" << QByteArray("{\"target_user_id\":7,\"password\":\"pw\"}");
    }
    // Calls the body builder directly, with no dialog or backend, because the dialog offers one
    // proof at a time and could not produce the row with both.
    void bodyCarriesOneProof()
    {
        QFETCH(QString, password);
        QFETCH(QString, reauthToken);
        QFETCH(QByteArray, body);
        company::IdentityProof proof;
        if (!password.isEmpty())
            proof.password = password;
        if (!reauthToken.isEmpty())
            proof.reauthToken = reauthToken;
        QCOMPARE(json::Value(company::ownershipTransferBody(7, proof)), json::decode(body));
    }

    // The whole provider road: start returns the page, the browser double answers with the handoff
    // h1, complete turns that into r1, and the transfer carries r1 in place of a password.
    void providerRoadSendsTheReauthToken()
    {
        prepare(kWithProviders);
        answerProviderRoad();
        // Must be set before Transfer is clicked. Without an answer the double counts as a
        // cancelled sign-in, which the next test relies on.
        r.f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=h1"));
        QWidget *dialog = openDialog();
        saveScreenshotAndMalay(dialog, QStringLiteral("ownership_transfer_provider_dialog"));
        click(transferButton(dialog));
        QVERIFY(r.backend().waitForRequest(kTransferPath));
        QCOMPARE(r.backend().countOf(QStringLiteral("/users/me/reauth/microsoft/start")), 1);
        // The other linked provider must not be started as well; the first usable one is enough.
        QCOMPARE(r.backend().countOf(QStringLiteral("/users/me/reauth/google/start")), 0);
        const json::Object body = transferBody();
        QCOMPARE(CompanyMembersRig::keysOf(body), (QStringList{"target_user_id", "reauth_token"}));
        QCOMPARE(json::Value(body), json::decode("{\"target_user_id\":2,\"reauth_token\":\"r1\"}"));
        QTRY_COMPARE(r.messages(), QStringList{kTransferred});
    }

    // A closed provider page stays in the dialog, which can be confirmed again.
    void cancelledProviderSendsNothing()
    {
        prepare(kWithProviders);
        answerProviderRoad();
        QWidget *dialog = openDialog();
        click(transferButton(dialog));
        QTRY_COMPARE(messageLine(dialog), QStringLiteral("Sign-in was cancelled."));
        QVERIFY(shownTopLevel(QString::fromLatin1(Dialog::kDialog)));
        QVERIFY(transferButton(dialog)->isEnabled());
        QCOMPARE(r.messages(), QStringList{});
        QCOMPARE(r.backend().countOf(kTransferPath), 0);
        // The 1 is the load made when the screen opened: a cancelled sign-in must not read the
        // member list again.
        QCOMPARE(r.backend().countOf(kMembersPath), 1);
        QCOMPARE(r.session().tenantRole(), std::optional<QString>(QStringLiteral("OWNER")));
    }

    // Mend: a provider road that ends without a re-authentication token sends no transfer.
    void providerWithoutTokenSendsNothing()
    {
        prepare(kWithProviders);
        // An empty token counts as no token at all, though the reply itself is a 200.
        answerProviderRoad("{\"reauth_token\":\"\"}");
        r.f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=h1"));
        QWidget *dialog = openDialog();
        click(transferButton(dialog));
        QTRY_COMPARE(messageLine(dialog), QStringLiteral("Invalid sign-in request. Please try again."));
        // Shows that the road went as far as the exchange, so the missing token is what stopped
        // the transfer and not an earlier step.
        QCOMPARE(r.backend().countOf(QStringLiteral("/users/me/reauth/complete")), 1);
        QCOMPARE(r.backend().countOf(kTransferPath), 0);
    }

    void dismissalSendsNothing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Close") << false;
        QTest::newRow("Escape") << true;
    }
    void dismissalSendsNothing()
    {
        QFETCH(bool, byEscape);
        prepare(kWithPassword);
        QWidget *dialog = openDialog();
        // A password is typed first so that Transfer is enabled; the test then shows that
        // dismissal sends nothing even when the dialog is ready to send.
        QTest::keyClicks(require<QLineEdit>(dialog, Dialog::kPassword), QStringLiteral("pw"));
        if (byEscape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            click(require(dialog, QString::fromLatin1(Dialog::kClose)));
        QTRY_VERIFY(!shownTopLevel(QString::fromLatin1(Dialog::kDialog)));
        pump(50);
        QCOMPARE(r.backend().countOf(kTransferPath), 0);
        QCOMPARE(r.backend().countOf(kTenantsPath), 0);
        QCOMPARE(r.messages(), QStringList{});
    }

    // Follows what a success sets off: one transfer, one read of the workspaces, the new role in
    // the session, a second load of the members and menus that fit the new role.
    void successRefreshesTheRoleAndTheList()
    {
        prepare(kWithPassword);
        QWidget *dialog = openDialog();
        QTest::keyClicks(require<QLineEdit>(dialog, Dialog::kPassword), QStringLiteral("pw"));
        click(transferButton(dialog));
        // Load 1 came from opening the screen, load 2 from the transfer.
        r.waitForLoads(2);
        QCOMPARE(r.backend().countOf(kTransferPath), 1);
        QCOMPARE(r.backend().countOf(kTenantsPath), 1);
        QCOMPARE(r.session().tenantRole(), std::optional<QString>(QStringLiteral("ADMIN")));
        QTRY_COMPARE(r.messages(), QStringList{kTransferred});
        // An administrator now: Adam's row (an administrator) has no menu, and a member's menu no transfer.
        QTRY_VERIFY(!r.menuButton(2));
        // User 3 still has a menu for an administrator, and the exact list proves that the
        // transfer entry is gone from it.
        QMenu *menu = r.openMenu(3);
        QVERIFY(menu);
        QCOMPARE(CompanyMembersRig::menuTexts(menu), (QStringList{"Viewer", "Suspend company access"}));
        menu->close();
    }

    // Mend: the transfer went through though the workspace list could not be read again; the
    // success comes first, then the reason, and the list is still read again.
    void failedWorkspaceRefreshStillReportsTheTransfer()
    {
        prepare(kWithPassword);
        // Replaces the good workspace reply from prepare, so the transfer succeeds and just the
        // read after it fails.
        r.backend().onJson("GET", kTenantsPath, 500, "{\"detail\":\"Workspaces are unavailable\"}");
        QWidget *dialog = openDialog();
        QTest::keyClicks(require<QLineEdit>(dialog, Dialog::kPassword), QStringLiteral("pw"));
        click(transferButton(dialog));
        r.waitForLoads(2);
        QCOMPARE(r.backend().countOf(kTenantsPath), 1);
        QTRY_COMPARE(r.messages(), (QStringList{kTransferred, QStringLiteral("Workspaces are unavailable")}));
        // The session keeps OWNER because the new role comes from the workspace list, which could
        // not be read.
        QCOMPARE(r.session().tenantRole(), std::optional<QString>(QStringLiteral("OWNER")));
    }

    // A refused transfer keeps the dialog and the password as typed: busy and not dismissible
    // while the request runs, then the reason under the password when the refusal names it, else
    // on the dialog's message line; the next try goes through.
    void refusalKeepsTheDialogAndThePassword_data()
    {
        // The rows differ in where the reason belongs. A field that the dialog does not have, such
        // as target_user_id, is treated like no field, so the message is not lost.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("underThePassword");
        QTest::addColumn<QString>("message");
        QTest::newRow("400 naming the password")
            << 400 << QByteArray("{\"error\":{\"code\":\"incorrect_password\",\"params\":{\"field\":\"password\"}}}") << true
            << "Incorrect password";
        QTest::newRow("409 naming no field")
            << 409 << QByteArray("{\"error\":{\"code\":\"company_owner_access_required\"}}") << false
            << "Only the active company owner can transfer ownership.";
        QTest::newRow("400 naming a field the dialog lacks")
            << 400 << QByteArray("{\"error\":{\"code\":\"company_owner_access_required\",\"params\":{\"field\":\"target_user_id\"}}}")
            << false << "Only the active company owner can transfer ownership.";
        QTest::newRow("plain detail") << 400 << QByteArray("{\"detail\":\"Target is not an active member\"}") << false
                                      << "Target is not an active member";
    }
    void refusalKeepsTheDialogAndThePassword()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, underThePassword);
        QFETCH(QString, message);
        prepare(kWithPassword);
        // The gate holds the reply back until open() is called. Without it the refusal could
        // arrive before the busy state had been checked.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse refusal = FakeResponse::json(status, reply);
        refusal.gate = gate;
        r.backend().on("POST", kTransferPath, refusal);
        QWidget *dialog = openDialog();
        // A QPointer turns null if the dialog is destroyed, so the checks below fail cleanly
        // instead of reading a deleted object.
        QPointer<Dialog> content = dialog->findChild<Dialog *>();
        auto *input = require<QLineEdit>(dialog, Dialog::kPassword);
        QTest::keyClicks(input, QStringLiteral("wrong pw"));
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(r.backend().waitForRequest(kTransferPath));
        // Busy: Transfer and Close are off and Escape leaves the dialog where it is.
        QVERIFY(content && content->saving());
        QVERIFY(!transferButton(dialog)->isEnabled());
        QVERIFY(!require<QPushButton>(dialog, Dialog::kClose)->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Escape);
        pump(20);
        QVERIFY(shownTopLevel(QString::fromLatin1(Dialog::kDialog)));
        gate->open();
        QTRY_VERIFY(content && !content->saving());
        QVERIFY2(shownTopLevel(QString::fromLatin1(Dialog::kDialog)), "the refused transfer closed the dialog");
        QCOMPARE(input->text(), QStringLiteral("wrong pw"));
        // The reason appears in exactly one of the two places; the other must be empty.
        QCOMPARE(fieldErrorOf(input), underThePassword ? message : QString());
        QCOMPARE(messageLine(dialog), underThePassword ? QString() : message);
        QVERIFY(transferButton(dialog)->isEnabled());
        QCOMPARE(r.messages(), QStringList{});
        QCOMPARE(r.backend().countOf(kTenantsPath), 0);
        QCOMPARE(r.backend().countOf(kMembersPath), 1);
        QCOMPARE(r.session().tenantRole(), std::optional<QString>(QStringLiteral("OWNER")));
        if (underThePassword) {
            saveScreenshot(dialog, QStringLiteral("ownership_transfer_refused_password"));
            // Editing the password takes the refusal away.
            QTest::keyClick(input, Qt::Key_Backspace);
            // The Backspace left "wrong p", which is not empty, so Transfer stays enabled for the
            // next try.
            QCOMPARE(fieldErrorOf(input), QString());
        }
        // The next try goes through: the dialog closes and the list and the workspaces are read again.
        r.backend().onJson("POST", kTransferPath, 200, "{\"owner_user_id\":2}");
        click(transferButton(dialog));
        QTRY_VERIFY(!shownTopLevel(QString::fromLatin1(Dialog::kDialog)));
        r.waitForLoads(2);
        // One refused request and one accepted. The single message checked next shows that the
        // refusal was kept inside the dialog.
        QCOMPARE(r.backend().countOf(kTransferPath), 2);
        QTRY_COMPARE(r.messages(), QStringList{kTransferred});
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
QV_TEST_CLASS(OwnershipTransferTest)
#include "ownership_transfer_test.moc"
