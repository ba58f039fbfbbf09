/*
 * Checks how the profile page moves data between the backend, its input fields, the session and
 * the stored preferences. Each test signs in, registers replies for GET and PUT on the same path,
 * and opens the page, which loads the profile at once. Saving sends the form, and the reply then
 * updates the session. The tests pin down where the typed text, the loaded values and the reply
 * may differ, and where a refused save is explained.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/my_profile_screen.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/widgets/timezone_dropdown.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace testsupport;

class MyProfileTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }
    auth::SessionState &session() { return f->context->session; }

    // Register the GET reply before calling this, since opening the page starts the load. It
    // returns once loading has ended, whether or not the load succeeded.
    auth::MyProfileScreen *openPage()
    {
        auto *page = new auth::MyProfileScreen(session(), f->context->backend);
        root->navigator()->push(page, QStringLiteral("my-profile"));
        QTest::qWaitFor([page] { return !page->loading(); }, 5000);  // the callers check what shows
        return page;
    }
    QLineEdit *nameInput() { return require<QLineEdit>(window(), auth::MyProfileScreen::kName); }
    QString shown(const char *key) { return require<QLabel>(window(), QString::fromLatin1(key))->text(); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("old@example.com");
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
    }
    void cleanup() { f.reset(); }

    void loadShowsTheProfileAndFillsTheSession_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("zone");
        QTest::newRow("full") << QByteArray("{\"email\":\"ann@example.com\",\"name\":\" Ann  Lee \",\"timezone\":\"Asia/Tokyo\","
                                            "\"is_admin\":true,\"is_active\":true}")
                              << "ann@example.com" << true << "Active" << "Asia/Tokyo";
        // An empty object is a valid profile: the page shows "-" for the e-mail, the account
        // counts as inactive, and the time zone falls back to UTC.
        QTest::newRow("bare") << QByteArray("{}") << "-" << false << "In-Active" << "UTC";
        // The flags must be the JSON value true. The string "true" and the number 1 both count as
        // false, so a malformed reply cannot grant administrator rights.
        QTest::newRow("flags not exactly true") << QByteArray("{\"email\":\"b@c.d\",\"is_admin\":\"true\",\"is_active\":1}")
                                                << "b@c.d" << false << "In-Active" << "UTC";
    }
    void loadShowsTheProfileAndFillsTheSession()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, email);
        QFETCH(bool, admin);
        QFETCH(QString, active);
        QFETCH(QString, zone);
        session().setIsAdmin(true);  // a reply without the flag clears it
        f->backend.onJson("GET", QStringLiteral("/profile"), 200, reply);
        openPage();
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/profile")).last().header("authorization"), QByteArray("Bearer tk"));
        QCOMPARE(shown(auth::MyProfileScreen::kEmail), email);
        QCOMPARE(isShown(window(), QString::fromLatin1(auth::MyProfileScreen::kAdmin)), admin);
        QCOMPARE(shown(auth::MyProfileScreen::kActive), active);
        QCOMPARE(require<settings::TimezoneDropdown>(window(), auth::MyProfileScreen::kTimezone)->value(), zone);
        QCOMPARE(session().isAdmin(), admin);
        QCOMPARE(session().isActive(), active == QLatin1String("Active"));
        QCOMPARE(session().timezone(), zone);
        // The dash is for display and must not get into the session. With the bare reply the
        // session's e-mail ends up empty, so the address from init() has been cleared.
        QCOMPARE(session().email().value_or(QString()), email == QLatin1String("-") ? QString() : email);
        // The one row with an administrator is also the one with a name, so this flag selects the
        // checks on the name.
        if (admin) {
            // The session gets the name with its blanks collapsed, " Ann  Lee " becoming "Ann
            // Lee", while the input keeps the text exactly as the backend sent it.
            QCOMPARE(session().displayName().value_or(QString()), QStringLiteral("Ann Lee"));
            QCOMPARE(nameInput()->text(), QStringLiteral(" Ann  Lee "));
            for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
                f->context->themeMode.setThemeMode(mode);
                pump(20);
                saveScreenshot(window(), QStringLiteral("my_profile_") +
                                             (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
            }
        } else {
            // A reply without a name leaves the display name unset.
            QVERIFY(!session().displayName());
        }
    }

    void loadFailureKeepsTheInitialValues()
    {
        f->backend.onJson("GET", QStringLiteral("/profile"), 500, "{\"detail\":\"down\"}");
        openPage();
        // The rest of the message is left open, since the test depends on an error being reported
        // and not on its wording.
        QTRY_VERIFY(root->messenger()->currentText().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(nameInput()->text(), QString());
        QCOMPARE(require<settings::TimezoneDropdown>(window(), auth::MyProfileScreen::kTimezone)->value(), QStringLiteral("UTC"));
        // A failed load must not touch the session: the address from init() is still there, unlike
        // after a successful reply without an e-mail.
        QCOMPARE(session().email().value_or(QString()), QStringLiteral("old@example.com"));
    }

    void saveSendsTheCollapsedName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blanks around and between") << "  Ann   Lee  " << "Ann Lee";
        QTest::newRow("tab") << "Ann\tLee" << "Ann Lee";
        // Collapsing leaves nothing here, so the name counts as missing, although the field is not
        // empty.
        QTest::newRow("only blanks") << "    " << "";
    }
    void saveSendsTheCollapsedName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        f->backend.onJson("GET", QStringLiteral("/profile"), 200, "{\"email\":\"ann@example.com\",\"timezone\":\"Europe/Paris\"}");
        // Echoing the request makes the reply hold just what the page sent, so the checks on the
        // field and the session below also cover how the reply is applied.
        f->backend.onHandler("PUT", QStringLiteral("/profile"), [](const RecordedRequest &request) {
            return FakeResponse::json(200, request.body);  // the backend echoes what it stored
        });
        auth::MyProfileScreen *page = openPage();
        nameInput()->setText(typed);
        // Pressing Return in the name field must save just as the button does; the other tests use
        // the button.
        QTest::keyClick(nameInput(), Qt::Key_Return);
        if (sent.isEmpty()) {
            QTRY_COMPARE(fieldErrorOf(nameInput()), QStringLiteral("Name is required"));
            pump(50);
            // The single request is the GET from opening the page. The pause before it gives a
            // wrongly sent PUT time to show up.
            QCOMPARE(f->backend.countOf(QStringLiteral("/profile")), 1);
            return;
        }
        QTRY_COMPARE(root->messenger()->currentText(), QStringLiteral("Profile updated"));
        QVERIFY(!page->saving());
        // GET and PUT share the path, so the last entry is the save.
        const RecordedRequest put = f->backend.requestsTo(QStringLiteral("/profile")).last();
        QCOMPARE(put.method, QByteArray("PUT"));
        const json::Object body = json::decode(put.body).as_object();
        QCOMPARE(json::string(json::find(body, QStringLiteral("name"))).value_or(QString()), sent);
        // The zone was not touched in this test, yet it is sent with the value from the load. A
        // save carries the whole form and not just the changed field.
        QCOMPARE(json::string(json::find(body, QStringLiteral("timezone"))).value_or(QString()), QStringLiteral("Europe/Paris"));
        // After the save the field shows the collapsed name from the reply instead of the blanks
        // that were typed.
        QCOMPARE(nameInput()->text(), sent);
        QCOMPARE(session().displayName().value_or(QString()), sent);
        // The reply had no e-mail: the loaded profile's stays.
        QCOMPARE(session().email().value_or(QString()), QStringLiteral("ann@example.com"));
    }

    void rememberedValuesFollowRememberMe_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember me off") << false;
        QTest::newRow("remember me on") << true;
    }
    void rememberedValuesFollowRememberMe()
    {
        QFETCH(bool, remember);
        platform::PreferenceStore &prefs = platform::preferences();
        // Plants an old name, so the end of the test can tell a removed preference from one that
        // was left alone.
        prefs.setString(QString::fromLatin1(auth::kUserNamePref), QStringLiteral("Old Name"));
        // Has to be set before the page loads and saves, because it decides whether profile values
        // are written to the preferences.
        session().setRememberMe(remember);
        f->backend.onJson("GET", QStringLiteral("/profile"), 200, "{\"email\":\"ann@example.com\",\"name\":\"Ann\"}");
        // The reply differs from both the loaded profile and the typed name, and it has no name at
        // all, which shows which source wins for each value.
        f->backend.onJson("PUT", QStringLiteral("/profile"), 200, "{\"email\":\"new@example.com\",\"timezone\":\"Asia/Tokyo\"}");
        openPage();
        nameInput()->setText(QStringLiteral("Ann B"));
        click(require(window(), auth::MyProfileScreen::kSave));
        QTRY_COMPARE(root->messenger()->currentText(), QStringLiteral("Profile updated"));
        QCOMPARE(session().email().value_or(QString()), QStringLiteral("new@example.com"));
        QVERIFY(!session().displayName());  // the reply is the whole profile
        // The field keeps the typed name when the reply has none, even though the session drops
        // it.
        QCOMPARE(nameInput()->text(), QStringLiteral("Ann B"));
        QCOMPARE(session().timezone(), QStringLiteral("Asia/Tokyo"));
        if (remember) {
            // Remembering mirrors the session, gaps included: as the session has no name now, the
            // stored one is removed and not left behind.
            QVERIFY(!prefs.getString(QString::fromLatin1(auth::kUserNamePref)));
            QCOMPARE(prefs.getString(QString::fromLatin1(auth::kUserEmailPref)).value_or(QString()), QStringLiteral("new@example.com"));
            QCOMPARE(prefs.getString(QString::fromLatin1(auth::kUserTimezonePref)).value_or(QString()), QStringLiteral("Asia/Tokyo"));
        } else {
            // With remembering off, the preferences are neither written nor cleared, so the
            // planted name survives and no time zone is stored.
            QCOMPARE(prefs.getString(QString::fromLatin1(auth::kUserNamePref)).value_or(QString()), QStringLiteral("Old Name"));
            QVERIFY(!prefs.getString(QString::fromLatin1(auth::kUserTimezonePref)));
        }
    }

    // A refused save keeps what was typed and says why on the page: under the field it names,
    // else after "Error: " above Save; the next save clears it.
    void saveFailureKeepsWhatWasTyped_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("field");  // "name", "timezone" or empty: the line above Save
        QTest::addColumn<QString>("message");
        // This reply uses the plain detail form and names no field, so its text goes to the line
        // above Save with the "Error: " prefix.
        QTest::newRow("422 naming nothing") << 422 << QByteArray("{\"detail\":\"bad zone\"}") << QString() << "Error: bad zone";
        // The field in params decides where the message goes, and beside a field it appears
        // without the prefix.
        QTest::newRow("400 naming the time zone")
            << 400 << QByteArray("{\"error\":{\"code\":\"x\",\"message\":\"Unknown time zone\",\"params\":{\"field\":\"timezone\"}}}")
            << "timezone" << "Unknown time zone";
        QTest::newRow("409 naming the name")
            << 409 << QByteArray("{\"error\":{\"code\":\"x\",\"message\":\"Name taken\",\"params\":{\"field\":\"name\"}}}")
            << "name" << "Name taken";
    }
    void saveFailureKeepsWhatWasTyped()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, field);
        QFETCH(QString, message);
        f->backend.onJson("GET", QStringLiteral("/profile"), 200, "{\"email\":\"ann@example.com\",\"name\":\"Ann\"}");
        f->backend.onJson("PUT", QStringLiteral("/profile"), status, reply);
        auth::MyProfileScreen *page = openPage();
        nameInput()->setText(QStringLiteral("Ann B"));
        click(require(window(), auth::MyProfileScreen::kSave));
        // Waits for the second request, the PUT after the GET, before looking at saving().
        // Otherwise a save that had not started yet could pass for one that had finished.
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/profile")), 2);
        QTRY_VERIFY(!page->saving());
        QCOMPARE(nameInput()->text(), QStringLiteral("Ann B"));
        QVERIFY(nameInput()->isEnabled());
        // The session still has the loaded "Ann", because a name that was refused must not spread
        // beyond the input field.
        QCOMPARE(session().displayName().value_or(QString()), QStringLiteral("Ann"));
        auto *zone = require<settings::TimezoneDropdown>(window(), auth::MyProfileScreen::kTimezone);
        // Together with the next two checks this proves that the message appears in one place. For
        // "name", the time zone field and the line above Save must both be empty.
        QCOMPARE(fieldErrorOf(nameInput()), field == u"name" ? message : QString());
        QCOMPARE(fieldErrorOf(zone->field()), field == u"timezone" ? message : QString());
        auto *line = require<QLabel>(window(), auth::MyProfileScreen::kMessage);
        // The label may exist while hidden, so a hidden one counts as empty whatever text it still
        // holds.
        QCOMPARE(line->isVisibleTo(window()) ? line->text() : QString(), field.isEmpty() ? message : QString());
        QVERIFY(!root->messenger()->isShowing());
        if (field == u"timezone")
            saveScreenshot(window(), QStringLiteral("my_profile_refused_timezone"));
        // The next save that goes through clears it.
        f->backend.onJson("PUT", QStringLiteral("/profile"), 200, "{\"email\":\"ann@example.com\",\"name\":\"Ann B\"}");
        // The field still holds "Ann B", so the user can save again without retyping. The PUT
        // reply registered just above takes the place of the refusal.
        click(require(window(), auth::MyProfileScreen::kSave));
        QTRY_COMPARE(root->messenger()->currentText(), QStringLiteral("Profile updated"));
        QCOMPARE(fieldErrorOf(nameInput()), QString());
        QCOMPARE(fieldErrorOf(zone->field()), QString());
        // The time zone was not edited between the two saves, so its error must be cleared by
        // saving and not by a change in the field. The same goes for the line above Save.
        QVERIFY(!line->isVisibleTo(window()));
    }
};

QV_TEST_CLASS(MyProfileTest)
#include "my_profile_test.moc"
