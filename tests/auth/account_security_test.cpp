/*
 * Exercises the profile hub and the two dialogs opened from it, one for changing the password and
 * one for deleting the account. A shared rig signs in with the token "tk" and lays the hub over
 * the home page; both test classes build it anew for each test. A test registers the backend's
 * replies first, because the answer about the account's identities decides which form a dialog
 * takes, then taps the tile and works on the dialog. Results are read from three places that must
 * not be confused: the error under a field, the dialog's own message line, and the messenger
 * behind the dialog. Where the busy state matters, a gate holds the reply back until the test
 * opens it.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/account_security.h"
#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "shell/profile_hub_screen.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

using Change = auth::ChangePasswordDialog;
using Deletion = auth::AccountDeletionDialog;
using ProfileHub = shell::ProfileHubScreen;

// Returns the object by value, so it stays valid after the decoded document, a temporary here, is
// gone.
json::Object accountSecurityBody(const RecordedRequest &request) { return json::decode(request.body).as_object(); }

// Gives the names in the order the object yields them, so one comparison covers missing, extra and
// reordered members. The text is built from pointer and length and so needs no terminating zero.
QStringList accountSecurityKeys(const json::Object &o)
{
    QStringList keys;
    for (const auto &member : o)
        keys << QString::fromUtf8(member.key().data(), int(member.key().size()));
    return keys;
}

// The ending of a screenshot's file name.
QString themeTag(ui::ThemeMode mode) { return mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark"); }

// A signed-in root with the profile hub pushed over the home.
class HubRig {
public:
    // Owns the whole app of one test. Resetting it in cleanup() ends the life of root and hub as
    // well.
    std::unique_ptr<ScreenFixture> f;
    // Borrowed from the fixture, and valid until that is reset or replaced.
    shell::AppRoot *root = nullptr;
    // Handed to the navigator when pushed; the pointer must not be used after the hub has been
    // popped.
    ProfileHub *hub = nullptr;

    // Builds the signed-in state in a fixed order: window, session, home page, hub. With
    // rememberMe the session is also written to the secure store, which the deletion tests need to
    // see it removed.
    void start(bool rememberMe = false)
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        start.rememberMe = rememberMe;
        // Counted in seconds, and far enough ahead that the session does not run out during a
        // test.
        start.expiry = 4102444800;  // 2100
        run(auth::establishSession(f->context->session, start));
        // The hub is pushed once home is in place, so that it lies on top of it and popping the
        // hub leads back there.
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        hub = new ProfileHub(*f->context);
        root->navigator()->push(hub, QStringLiteral("profiles"));
        QTRY_VERIFY(hub->isVisible());
    }
    QWidget *window() const { return f->window.get(); }
    ui::Messenger *messenger() const { return root->messenger(); }
    // Sets the answer about how the account can sign in. It has to be called before the tile is
    // tapped, since the dialog is chosen by this answer.
    void identities(const QByteArray &reply, int status = 200)
    {
        f->backend.onJson("GET", QStringLiteral("/users/me/identities"), status, reply);
    }
    // Searches below the main window, where the hub is; the dialogs' widgets are looked up with a
    // null parent instead.
    void tap(const char *tile) { click(require(window(), QString::fromLatin1(tile))); }
    // Saves name_light and name_dark. The app is left in the dark theme, so a test that goes on
    // afterwards runs in that one.
    void screenshots(QWidget *w, const QString &name)
    {
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            pump(20);
            saveScreenshot(w, name + QLatin1Char('_') + themeTag(mode));
        }
    }
};

} // namespace

// Covers the tiles of the hub and the dialog for changing the password, in a session that is not
// remembered.
class ProfileHubTest : public QObject {
    Q_OBJECT
    HubRig r;

    // The dialog, or null when it did not show (the callers check).
    Change *openChangeDialog()
    {
        // Waits for the field of the current password and then climbs from it through the parents
        // to the dialog. For an account without a password another notice appears, which lacks
        // this field, so the result would be null after the wait.
        r.tap(ProfileHub::kChangePassword);
        // The result is ignored on purpose: after a timeout the lookup below finds nothing, and
        // the caller gets null.
        QTest::qWaitFor([] { return isShown(nullptr, QString::fromLatin1(Change::kCurrent)); }, 5000);
        QWidget *w = findOrNull(nullptr, QString::fromLatin1(Change::kCurrent));
        while (w && !qobject_cast<Change *>(w))
            w = w->parentWidget();
        return qobject_cast<Change *>(w);
    }
    // Replaces the whole text of the field at once, so it can also set an empty one.
    void type(const char *key, const QString &text) { require<QLineEdit>(nullptr, key)->setText(text); }

private Q_SLOTS:
    void init() { r.start(); }
    void cleanup() { r.f.reset(); }

    void tilesOpenTheirPages()
    {
        QCOMPARE(r.hub->rowTitles(), (QStringList{"My Profile", "Change Password", "Linked accounts", "Alert Sounds",
                                                  "MACD Profile Settings", "Delete Account"}));
        QVERIFY(findOrNull(r.window(), QStringLiteral("profiles-linked-accounts")));
        r.screenshots(r.window(), QStringLiteral("profile_hub"));
        // Pairs the key of a tile with the name its page is recognised by, either the object name
        // or the end of the class name.
        const struct { const char *tile; const char *screen; } pages[] = {
            {ProfileHub::kMyProfile, "my-profile-screen"},
            {ProfileHub::kLinkedAccounts, "linked-accounts-screen"},
            {ProfileHub::kAlertSounds, "AlertSoundSettingsScreen"},
            {ProfileHub::kMacdProfile, "PersonalMacdProfileScreen"},
        };
        for (const auto &page : pages) {
            r.tap(page.tile);
            // A page is named by its key, a stand-in by its screen's name; the sound page by its class.
            QTRY_VERIFY(r.root->navigator()->currentPage() != r.hub);
            QWidget *shown = r.root->navigator()->currentPage();
            QVERIFY2(shown->objectName() == QLatin1String(page.screen) ||
                         QString::fromLatin1(shown->metaObject()->className()).endsWith(QLatin1String(page.screen)),
                     page.screen);
            // The next tile can be tapped only when the hub is the current page again, so the loop
            // waits for that before it goes on.
            r.root->navigator()->pop();
            QTRY_COMPARE(r.root->navigator()->currentPage(), static_cast<QWidget *>(r.hub));
        }
        // The rows work by keyboard too.
        auto *row = require(r.window(), QString::fromLatin1(ProfileHub::kMyProfile));
        // Keyboard focus takes hold in an active window, so the window is activated before the row
        // gets the focus.
        QVERIFY(activateWindowOf(row));
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Space);
        QTRY_COMPARE(r.root->navigator()->currentPage()->objectName(), QStringLiteral("my-profile-screen"));
    }

    // Only a plain "has_password": false brings up the notice. A missing key or a failed request
    // leaves the question open, and then the normal form is shown, so that a user who does have a
    // password is not kept from changing it.
    void noPasswordNotice_data()
    {
        QTest::addColumn<QByteArray>("identities");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("notice");
        QTest::newRow("no password") << QByteArray("{\"has_password\":false,\"identities\":[{\"provider\":\"google\"}]}") << 200 << true;
        QTest::newRow("password") << QByteArray("{\"has_password\":true}") << 200 << false;
        QTest::newRow("key missing") << QByteArray("{\"identities\":[]}") << 200 << false;
        QTest::newRow("not readable") << QByteArray("{\"detail\":\"down\"}") << 500 << false;
    }
    void noPasswordNotice()
    {
        QFETCH(QByteArray, identities);
        QFETCH(int, status);
        QFETCH(bool, notice);
        r.identities(identities, status);
        r.tap(ProfileHub::kChangePassword);
        // The two outcomes are told apart by a widget that exists in just one of them: the
        // notice's close button or the field of the current password.
        const QString shownKey = QString::fromLatin1(notice ? Change::kNoPasswordClose : Change::kCurrent);
        QTRY_VERIFY(isShown(nullptr, shownKey));
        QCOMPARE(r.f->backend.requestsTo(QStringLiteral("/users/me/identities")).last().header("authorization"),
                 QByteArray("Bearer tk"));
        QVERIFY(!r.messenger()->isShowing());  // an unreadable answer says nothing
        if (notice) {
            // The notice replaces the form; it does not appear on top of it.
            QVERIFY(!findOrNull(nullptr, QString::fromLatin1(Change::kCurrent)));
            QWidget *modal = ui::currentModal(r.window());
            QVERIFY(modal);
            // The label has no key to look it up by, so the text is searched among the labels of
            // the dialog.
            bool found = false;
            for (QLabel *label : modal->findChildren<QLabel *>())
                found = found || label->text() == u"This account has no password yet. To sign in with your email address "
                                                   "too, set one with Reset on the sign-in screen.";
            QVERIFY(found);
            click(require(nullptr, QString::fromLatin1(Change::kNoPasswordClose)));
            QTRY_VERIFY(!ui::currentModal(r.window()));
        } else {
            // Polled, because the focus may arrive a little later than the field itself. The first
            // field gets it, so the user can type straight away.
            QTRY_COMPARE(ui::currentModal(r.window())->focusWidget(),
                         static_cast<QWidget *>(require<QLineEdit>(nullptr, Change::kCurrent)));
        }
    }

    // A check that fails, and a refusal, show in the dialog (under the field they are about, else
    // on its message line) and keep what was typed; a success closes the dialog and says so in a
    // snack bar that replaces the one on screen.
    void passwordChecksAndRequest_data()
    {
        // One row is one attempt. The columns status and reply say what the backend would answer,
        // and where says in which place the message must turn up.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("where");  // the field key, "message" (the dialog's line) or "snack" (closed)
        // In the first four rows the dialog's own checks refuse the input, so their 200 reply is
        // not asked for. They go in the order of the checks: current password, new password,
        // length, confirmation.
        QTest::newRow("current empty") << "" << "longenough" << "longenough" << 200 << QByteArray("{}")
                                       << "Password cannot be empty" << QString::fromLatin1(Change::kCurrent);
        QTest::newRow("new empty") << "old" << "" << "" << 200 << QByteArray("{}") << "Password cannot be empty"
                                   << QString::fromLatin1(Change::kNew);
        // "1234567" has 7 characters and fails; "12345678" in the rows below has exactly 8 and
        // passes the length check.
        QTest::newRow("seven characters") << "old" << "1234567" << "1234567" << 200 << QByteArray("{}")
                                          << "Password must be at least 8 characters" << QString::fromLatin1(Change::kNew);
        QTest::newRow("confirmation empty") << "old" << "12345678" << "" << 200 << QByteArray("{}")
                                            << "Passwords do not match" << QString::fromLatin1(Change::kConfirm);
        // Both members carry a text here, and message_info must win. The passwords have blanks
        // around them, which the body check below expects unchanged.
        QTest::newRow("message_info first") << " old pw " << " new pass " << " new pass " << 200
                                            << QByteArray("{\"message_info\":{\"code\":\"custom\",\"message\":\"Changed here\"},"
                                                          "\"message\":{\"code\":\"custom\",\"message\":\"Other\"}}")
                                            << "Changed here" << "snack";
        QTest::newRow("message") << "old" << "12345678" << "12345678" << 200
                                 << QByteArray("{\"message\":{\"code\":\"custom\",\"message\":\"Done\"}}") << "Done" << "snack";
        // A sentence the app knows is shown in its own wording: "Password updated successfully"
        // becomes "Password updated".
        QTest::newRow("known sentence") << "old" << "12345678" << "12345678" << 200
                                        << QByteArray("{\"message\":\"Password updated successfully\"}") << "Password updated"
                                        << "snack";
        // A plain sentence the app does not know is not shown to the user. It ends in the same
        // text as an empty reply, the row after this one.
        QTest::newRow("unknown sentence falls back") << "old" << "12345678" << "12345678" << 200
                                                     << QByteArray("{\"message\":\"Okey dokey\"}") << "Password updated" << "snack";
        QTest::newRow("nothing") << "old" << "12345678" << "12345678" << 200 << QByteArray("{}") << "Password updated" << "snack";
        // A refusal that names no field goes to the message line, with "Error: " in front of the
        // backend's text.
        QTest::newRow("refused, no field") << "bad" << "12345678" << "12345678" << 400 << QByteArray("{\"detail\":\"Wrong password\"}")
                                           << "Error: Wrong password" << "message";
        // The code selects the wording and params.field selects the place, so the text stands
        // under the field it is about and without the "Error: " in front.
        QTest::newRow("400 naming the current password")
            << "bad" << "12345678" << "12345678" << 400
            << QByteArray("{\"error\":{\"code\":\"incorrect_password\",\"params\":{\"field\":\"current_password\"}}}")
            << "Incorrect password" << QString::fromLatin1(Change::kCurrent);
        // A 409 is treated like a 400: what counts is the field it names, here the new password.
        QTest::newRow("409 naming the new password")
            << "old" << "12345678" << "12345678" << 409
            << QByteArray("{\"error\":{\"code\":\"password_used_recently\",\"params\":{\"field\":\"new_password\"}}}")
            << "This password was used recently. Choose a different password." << QString::fromLatin1(Change::kNew);
    }
    void passwordChecksAndRequest()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirmation);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QString, where);
        r.identities("{\"has_password\":true}");
        // Shared by the test and the registered reply. The answer waits until the test opens the
        // gate, so the busy state can be examined without a race.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse answer = FakeResponse::json(status, reply);
        answer.gate = gate;
        r.f->backend.on("POST", QStringLiteral("/change-password"), answer);
        Change *dialog = openChangeDialog();
        QVERIFY(dialog);
        // The dialog is deleted when it closes; this pointer turns null then, and dialog would
        // dangle.
        QPointer<Change> alive(dialog);
        type(Change::kCurrent, current);
        type(Change::kNew, next);
        type(Change::kConfirm, confirmation);
        // A snack bar that stays for 60 seconds and so outlasts the test. It shows whether a
        // success replaces it or queues behind it, and whether a refusal leaves the messenger
        // alone.
        r.messenger()->showText(QStringLiteral("Earlier"), 60000);
        click(require(nullptr, QString::fromLatin1(Change::kSave)));
        // True if a request must go out. The snack rows and the refusals with 400 or 409 qualify;
        // "new empty" has status 200 and names a field, so it must be stopped inside the dialog.
        const bool checksPassed = where == u"snack" || status != 200;
        if (checksPassed) {
            // Busy while the request runs: a ring in Save's place, Cancel off, Escape ignored.
            QVERIFY(r.f->backend.waitForRequest(QStringLiteral("/change-password")));
            QVERIFY(dialog->busy());
            QVERIFY(isShown(nullptr, QString::fromLatin1(Change::kBusy)));
            QVERIFY(!require<QPushButton>(nullptr, Change::kCancel)->isEnabled());
            // Escape would normally close a dialog. The short pump gives a wrong close time to
            // happen before the dialog is checked.
            QTest::keyClick(ui::currentModal(r.window()), Qt::Key_Escape);
            pump(20);
            QVERIFY(alive && ui::currentModal(r.window()));
            // Opened last, because the reply ends the busy state examined above.
            gate->open();
        }
        // For the rows that send, the request was awaited above, so the list can be read at once.
        const QList<RecordedRequest> sent = r.f->backend.requestsTo(QStringLiteral("/change-password"));
        QCOMPARE(sent.size(), checksPassed ? 1 : 0);
        if (checksPassed) {
            const json::Object body = accountSecurityBody(sent.first());
            // The confirmation is compared in the dialog and is not part of the request.
            QCOMPARE(accountSecurityKeys(body), (QStringList{"current_password", "new_password"}));
            QCOMPARE(json::stringOr(body, QStringLiteral("current_password")), current);  // exactly as typed
            QCOMPARE(json::stringOr(body, QStringLiteral("new_password")), next);
            QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tk"));
        }
        if (where == u"snack") {
            QTRY_COMPARE(r.messenger()->currentText(), message);
            // An empty queue shows that "Earlier" was replaced at once; otherwise the user would
            // read the old text first.
            QCOMPARE(r.messenger()->queuedCount(), 0);  // it replaced the snack bar on screen
            QTRY_VERIFY(!ui::currentModal(r.window()));
            // The dialog is gone after a success, so the checks of its fields below do not apply.
            return;
        }
        // The QPointer is tested first, so a dialog that closed by mistake fails the check instead
        // of being read after its deletion.
        QTRY_VERIFY(alive && !dialog->busy());
        QVERIFY(ui::currentModal(r.window()));
        QVERIFY(require<QPushButton>(nullptr, Change::kSave)->isVisible());
        // The dialog covers the messenger, so a text sent there could be missed; the earlier snack
        // bar must still be the current one.
        QCOMPARE(r.messenger()->currentText(), QStringLiteral("Earlier"));  // nothing behind the dialog
        // Every field as typed; the text under its field, or on the message line.
        QCOMPARE(require<QLineEdit>(nullptr, Change::kCurrent)->text(), current);
        QCOMPARE(require<QLineEdit>(nullptr, Change::kNew)->text(), next);
        QCOMPARE(require<QLineEdit>(nullptr, Change::kConfirm)->text(), confirmation);
        // Checks the three fields in one go: the one named by the row shows the message, and the
        // other two must show nothing. For "message" no field matches, so the three must be empty.
        for (const char *key : {Change::kCurrent, Change::kNew, Change::kConfirm})
            QCOMPARE(fieldErrorOf(require<QLineEdit>(nullptr, key)), where == QLatin1String(key) ? message : QString());
        auto *line = require<QLabel>(nullptr, Change::kMessage);
        // A hidden line counts as empty, whatever text it still holds. isVisibleTo() asks whether
        // the line itself is hidden within its window, not whether the window is on the screen.
        QCOMPARE(line->isVisibleTo(line->window()) ? line->text() : QString(), where == u"message" ? message : QString());
        // One row is enough for a picture of a dialog with an error under a field.
        if (QTest::currentDataTag() == QByteArray("400 naming the current password"))
            r.screenshots(ui::currentModal(r.window()), QStringLiteral("change_password_refused"));
    }

    void changeDialogScreenshots()
    {
        // The account must have a password here, or the notice would open in place of the form.
        r.identities("{\"has_password\":true}");
        QVERIFY(openChangeDialog());
        r.screenshots(ui::currentModal(r.window()), QStringLiteral("change_password_dialog"));
    }
};

// Covers the deletion dialog in its two forms, confirmed by the password or by signing in again
// with a provider. In either form a success has to end the session on this device as well.
class AccountDeletionTest : public QObject {
    Q_OBJECT
    HubRig r;

    // Prepares the whole way of confirming with a provider: the start request returns the page to
    // open, the browser double comes back with the code h1 in its address, and the completion
    // request returns what the test passes in. The wildcard covers the start path of whichever
    // provider is used.
    void answerReauth(const QByteArray &completion)
    {
        r.f->backend.onJson("POST", QStringLiteral("/users/me/reauth/*"), 200,
                            "{\"authorization_url\":\"https://accounts.example/authorize\"}");
        r.f->backend.onJson("POST", QStringLiteral("/users/me/reauth/complete"), 200, completion);
        r.f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=h1"));
    }
    // The dialog, or null when it did not show (the callers check).
    Deletion *openDialog()
    {
        // The dialog is found through its confirm button, because both forms have it, while the
        // password field exists in just one.
        r.tap(ProfileHub::kDeleteAccount);
        QTest::qWaitFor([] { return isShown(nullptr, QString::fromLatin1(Deletion::kConfirm)); }, 5000);
        QWidget *w = findOrNull(nullptr, QString::fromLatin1(Deletion::kConfirm));
        while (w && !qobject_cast<Deletion *>(w))
            w = w->parentWidget();
        return qobject_cast<Deletion *>(w);
    }
    QPushButton *confirmButton() { return require<QPushButton>(nullptr, Deletion::kConfirm); }
    // The whole list of routes is compared: the hub and the home page must be gone, not merely
    // covered by the sign-in screen. The last check means something because the session of these
    // tests is remembered in the secure store.
    void expectSignedOutAfterDeletion()
    {
        QTRY_COMPARE(r.root->navigator()->routeNames(), QStringList{QStringLiteral("sign-in")});
        QVERIFY(!r.f->context->session.hasToken());
        QCOMPARE(r.f->backend.countOf(QStringLiteral("/logout")), 0);  // the account is gone: no logout request
        QVERIFY(!r.f->doubles.secureStore->values.contains(QString::fromLatin1(auth::kRememberedSessionSecureKey)));
    }

private Q_SLOTS:
    // A remembered session, so that the deletion has a stored entry to remove.
    void init() { r.start(true); }
    void cleanup() { r.f.reset(); }

    void deleteWithPassword()
    {
        // Makes sure the entry exists beforehand; otherwise its absence at the end would prove
        // nothing.
        QVERIFY(r.f->doubles.secureStore->values.contains(QString::fromLatin1(auth::kRememberedSessionSecureKey)));
        // The account has a password and a linked provider. The password takes precedence, so
        // provider() must be empty and no provider note may appear.
        r.identities("{\"has_password\":true,\"identities\":[{\"provider\":\"google\"}]}");
        r.f->backend.onJson("DELETE", QStringLiteral("/account"), 200, "{}");
        Deletion *dialog = openDialog();
        QVERIFY(dialog && !dialog->provider());
        QCOMPARE(confirmButton()->text(), QStringLiteral("Delete Account"));
        QLineEdit *password = require<QLineEdit>(nullptr, Deletion::kPassword);
        QTRY_COMPARE(ui::currentModal(r.window())->focusWidget(), static_cast<QWidget *>(password));
        QVERIFY(!findOrNull(nullptr, QString::fromLatin1(Deletion::kProviderNote)));
        r.screenshots(ui::currentModal(r.window()), QStringLiteral("account_deletion_password"));

        // First with the field still empty: the dialog must refuse this by itself, without a
        // request and without a snack bar.
        click(confirmButton());
        QTRY_COMPARE(fieldErrorOf(password), QStringLiteral("Password cannot be empty"));
        QVERIFY(!r.messenger()->isShowing());
        QCOMPARE(r.f->backend.countOf(QStringLiteral("/account")), 0);

        // The blanks belong to the password and must reach the backend, as the comparison of the
        // body below shows.
        password->setText(QStringLiteral(" pw 1 "));
        // Enter in the field does the same as a click on the button.
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(r.f->backend.waitForRequest(QStringLiteral("/account")));
        const RecordedRequest sent = r.f->backend.requestsTo(QStringLiteral("/account")).first();
        QCOMPARE(sent.method, QByteArray("DELETE"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tk"));
        QCOMPARE(accountSecurityKeys(accountSecurityBody(sent)), QStringList{QStringLiteral("password")});
        QCOMPARE(json::stringOr(accountSecurityBody(sent), QStringLiteral("password")), QStringLiteral(" pw 1 "));
        expectSignedOutAfterDeletion();
        // The messenger belongs to the root and not to the hub, so the text can still be shown
        // after the sign-out has removed the pages.
        QTRY_COMPARE(r.messenger()->currentText(), QStringLiteral("Your account has been deleted."));
        QTRY_VERIFY(!ui::currentModal(r.window()));
    }

    // An empty note marks the row in which the password form is expected.
    void providerNames_data()
    {
        QTest::addColumn<QByteArray>("identities");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("note");
        // With two providers linked, the dialog asks for one of them, here the first in the list.
        QTest::newRow("apple") << QByteArray("[{\"provider\":\"apple\"},{\"provider\":\"google\"}]") << "Confirm with Apple"
                               << "This account signs in with Apple. Confirm with Apple to delete it.";
        // A provider without a display name of its own is shown by its key, so that the sentence
        // stays complete.
        QTest::newRow("unknown key as it is") << QByteArray("[{\"provider\":\"github\"}]") << "Confirm with github"
                                              << "This account signs in with github. Confirm with github to delete it.";
        // With neither a password nor a provider there is nobody to confirm with, and the dialog
        // falls back to the password form.
        QTest::newRow("no identity asks for the password") << QByteArray("[]") << "Delete Account" << "";
    }
    void providerNames()
    {
        QFETCH(QByteArray, identities);
        QFETCH(QString, button);
        QFETCH(QString, note);
        // The row supplies just the array. For the last row the body becomes
        // {"has_password":false,"identities":[]}.
        r.identities("{\"has_password\":false,\"identities\":" + identities + "}");
        QVERIFY(openDialog());
        QCOMPARE(confirmButton()->text(), button);
        // The two forms exclude each other: the password field is present exactly when there is no
        // provider note.
        if (note.isEmpty()) {
            QVERIFY(findOrNull(nullptr, QString::fromLatin1(Deletion::kPassword)));
        } else {
            QCOMPARE(require<QLabel>(nullptr, Deletion::kProviderNote)->text(), note);
            QVERIFY(!findOrNull(nullptr, QString::fromLatin1(Deletion::kPassword)));
        }
        if (QTest::currentDataTag() == QByteArray("apple"))
            r.screenshots(ui::currentModal(r.window()), QStringLiteral("account_deletion_provider"));
    }

    // Follows the proof from step to step: the start request for the provider, the code h1 from
    // the browser, the completion that turns it into the token r1, and the deletion that carries
    // r1.
    void deleteWithProvider()
    {
        r.identities("{\"has_password\":false,\"identities\":[{\"provider\":\"google\"}]}");
        answerReauth("{\"reauth_token\":\"r1\"}");
        // A 204 without a body counts as a success just like the 200 in the password test, so the
        // empty answer must not be treated as unreadable.
        r.f->backend.onJson("DELETE", QStringLiteral("/account"), 204, "");
        QVERIFY(openDialog());
        click(confirmButton());
        QVERIFY(r.f->backend.waitForRequest(QStringLiteral("/account")));
        // The provider's key, google, is part of the path. One request is expected, so a single
        // click must not start the sign-in twice.
        QCOMPARE(r.f->backend.requestsTo(QStringLiteral("/users/me/reauth/google/start")).size(), 1);
        const json::Object completion =
            accountSecurityBody(r.f->backend.requestsTo(QStringLiteral("/users/me/reauth/complete")).first());
        QCOMPARE(json::stringOr(completion, QStringLiteral("handoff_code")), QStringLiteral("h1"));
        const json::Object body = accountSecurityBody(r.f->backend.requestsTo(QStringLiteral("/account")).first());
        // The token is the sole member: no password field is sent, not even an empty one.
        QCOMPARE(accountSecurityKeys(body), QStringList{QStringLiteral("reauth_token")});
        QCOMPARE(json::stringOr(body, QStringLiteral("reauth_token")), QStringLiteral("r1"));
        expectSignedOutAfterDeletion();
        QTRY_COMPARE(r.messenger()->currentText(), QStringLiteral("Your account has been deleted."));
    }

    // Three ways to end up without a proof. A closed browser page is the user's own decision and
    // stays silent, while a completion without a usable token has to be explained.
    void providerFailuresKeepTheDialog_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QByteArray>("completion");
        QTest::addColumn<bool>("message");
        QTest::newRow("browser page closed") << true << QByteArray("{}") << false;
        QTest::newRow("completion without a token") << false << QByteArray("{\"ok\":true}") << true;
        QTest::newRow("empty token") << false << QByteArray("{\"reauth_token\":\"\"}") << true;
    }
    void providerFailuresKeepTheDialog()
    {
        QFETCH(bool, cancel);
        QFETCH(QByteArray, completion);
        QFETCH(bool, message);
        r.identities("{\"has_password\":false,\"identities\":[{\"provider\":\"google\"}]}");
        answerReauth(completion);
        // Done after answerReauth(), which sets an answer. Without one, the browser double reports
        // that the page was closed.
        if (cancel)
            r.f->doubles.browserSignIn->answer.reset();
        // The deletion would succeed if it were asked for, so the count of 0 below shows that the
        // dialog held it back.
        r.f->backend.onJson("DELETE", QStringLiteral("/account"), 200, "{}");
        Deletion *dialog = openDialog();
        QVERIFY(dialog);
        click(confirmButton());
        // Waits for the browser first: a dialog that is not busy could also be one that has not
        // started yet.
        QTRY_VERIFY(r.f->doubles.browserSignIn->opened.size() == 1);
        QTRY_VERIFY(!dialog->busy());
        // The provider's own text on the dialog's line; a closed page says nothing.
        auto *line = require<QLabel>(nullptr, Deletion::kMessage);
        QCOMPARE(line->isVisibleTo(line->window()) ? line->text() : QString(),
                 message ? QStringLiteral("Invalid sign-in request. Please try again.") : QString());
        QVERIFY(!r.messenger()->isShowing());
        // The button is back in place of the ring, so the user can try again.
        QVERIFY(confirmButton()->isVisible());
        QVERIFY(ui::currentModal(r.window()));
        QCOMPARE(r.f->backend.countOf(QStringLiteral("/account")), 0);  // no empty proof is sent
        // Without a deletion there is no sign-out either.
        QVERIFY(r.f->context->session.hasToken());
    }

    // A refused deletion keeps the dialog and the password: the reason under the password when
    // the refusal names it, else after "Error: " on the dialog's line; the session stays.
    void refusalKeepsThePassword_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("underThePassword");
        QTest::addColumn<QString>("message");
        // The refusal names the field, so its text goes under the password without "Error: " in
        // front.
        QTest::newRow("400 naming the password")
            << 400 << QByteArray("{\"error\":{\"code\":\"incorrect_password\",\"params\":{\"field\":\"password\"}}}") << true
            << "Incorrect password";
        // No field is named, so the text has to appear on the dialog's line, with "Error: " before
        // it.
        QTest::newRow("409 naming nothing") << 409 << QByteArray("{\"detail\":\"Owners cannot delete their account\"}") << false
                                            << "Error: Owners cannot delete their account";
    }
    void refusalKeepsThePassword()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, underThePassword);
        QFETCH(QString, message);
        r.identities("{\"has_password\":true}");
        r.f->backend.onJson("DELETE", QStringLiteral("/account"), status, reply);
        Deletion *dialog = openDialog();
        QVERIFY(dialog);
        QLineEdit *password = require<QLineEdit>(nullptr, Deletion::kPassword);
        // Any text will do, as the reply is fixed; it only has to be recognised later as
        // unchanged.
        password->setText(QStringLiteral("not it"));
        click(confirmButton());
        // The request is awaited before the busy state, so the check after it looks at the dialog
        // once the refusal has been handled.
        QVERIFY(r.f->backend.waitForRequest(QStringLiteral("/account")));
        QTRY_VERIFY(!dialog->busy());
        QVERIFY(ui::currentModal(r.window()));
        QCOMPARE(password->text(), QStringLiteral("not it"));
        // The message must stand in exactly one of the two places; the other one has to be empty.
        QCOMPARE(fieldErrorOf(password), underThePassword ? message : QString());
        auto *line = require<QLabel>(nullptr, Deletion::kMessage);
        QCOMPARE(line->isVisibleTo(line->window()) ? line->text() : QString(), underThePassword ? QString() : message);
        QVERIFY(!r.messenger()->isShowing());
        QVERIFY(r.f->context->session.hasToken());
    }

    // While the deletion runs the dialog waits for it (Cancel off, Escape ignored); closed by
    // other means meanwhile (the session ending closes every dialog), the deletion and the
    // sign-out still happen, without a message.
    void closedDialogStillEndsOnSignIn()
    {
        r.identities("{\"has_password\":true}");
        // Keeps the deletion open while the dialog and the hub are removed, so the answer arrives
        // when neither is there any more.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse slow = FakeResponse::json(200, "{}");
        slow.gate = gate;
        r.f->backend.on("DELETE", QStringLiteral("/account"), slow);
        Deletion *dialog = openDialog();
        QVERIFY(dialog);
        require<QLineEdit>(nullptr, Deletion::kPassword)->setText(QStringLiteral("pw"));
        click(confirmButton());
        // Busy straight after the click, before the request has been seen by the backend, which
        // leaves no gap for a second click.
        QVERIFY(dialog->busy());
        QVERIFY(isShown(nullptr, QString::fromLatin1(Deletion::kBusy)));
        QVERIFY(r.f->backend.waitForRequest(QStringLiteral("/account")));
        QVERIFY(!require<QPushButton>(nullptr, Deletion::kCancel)->isEnabled());
        QTest::keyClick(ui::currentModal(r.window()), Qt::Key_Escape);
        pump(20);
        QVERIFY(ui::currentModal(r.window()));
        // Closes the dialog from outside, even though it is busy; Cancel and Escape could not. The
        // dialog pointer is not used after this.
        ui::closeModalRoutes(r.window());
        QTRY_VERIFY(!ui::currentModal(r.window()));
        // With the hub gone too, the sign-out cannot depend on the page that opened the dialog.
        r.root->navigator()->pop();  // the hub goes too
        gate->open();
        expectSignedOutAfterDeletion();
        // That no message comes cannot be waited for, so the events run for a short while to give
        // a late one the chance to appear.
        pump(50);
        QVERIFY(r.messenger()->currentText() != QStringLiteral("Your account has been deleted."));
    }
};

// Both classes have Q_OBJECT in this .cpp file; the moc output included at the end serves the two
// together and needs their full definitions before it.
QV_TEST_CLASS(ProfileHubTest)
QV_TEST_CLASS(AccountDeletionTest)
#include "account_security_test.moc"
