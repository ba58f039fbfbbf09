/*
 * Drives the company email screen through its widgets against canned replies, then checks what it
 * shows, what it sends and what it keeps out of the log. A test starts the rig, which loads the
 * screen, registers the next reply, clicks, and waits for the notice that ends the step. Saving,
 * removing and changing the domain first ask the user to confirm who they are, by password dialog
 * or browser sign-in; the test email and the logo do not. The pure rules for reading settings and
 * choosing a status are tested without a screen.
 */
#include "company_setup_rig.h"
#include "debug_log_capture.h"
#include "support/fake_backend.h"
#include "support/hostile_file_names.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/confirm_identity.h"
#include "company/setup/company_email_api.h"
#include "company/setup/company_email_screen.h"
#include "platform/test_doubles.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// Loading uses GET and saving uses PUT on this one path, so saves have to be counted by method.
const QString kSettingsPath = QStringLiteral("/company/smtp-settings");
const QString kTestPath = QStringLiteral("/company/smtp-settings/test");
const QString kDeletePath = QStringLiteral("/company/smtp-settings/delete");
const QString kDomainPath = QStringLiteral("/company/email-domain");
const QString kLogoPath = QStringLiteral("/company/logo");
const QString kIdentitiesPath = QStringLiteral("/users/me/identities");
// Decides how a step is confirmed: an account with a password gets the password dialog, while the
// provider-only reply below leads to the browser sign-in.
const QByteArray kWithPassword = "{\"has_password\":true,\"identities\":[{\"provider\":\"google\"}]}";
const QByteArray kProviderOnly = "{\"has_password\":false,\"identities\":[{\"provider\":\"google\"}]}";

// Keeps the order in which the object yields its members, so comparing with a list checks the
// order as well as the names.
QStringList keysOf(const json::Object &body)
{
    QStringList keys;
    for (const auto &entry : body)
        keys << QString::fromStdString(std::string(entry.key()));
    return keys;
}

} // namespace

class CompanyEmailTest : public QObject {
    Q_OBJECT
    using S = company::CompanyEmailScreen;

    // Made anew in each test that needs a screen. The temporary directory holds the files to
    // upload and is deleted along with the rig.
    struct Rig : CompanyAccessRig {
        S *screen = nullptr;
        QTemporaryDir dir;
        void start(const QByteArray &settings, const QByteArray &identities = kWithPassword)
        {
            prepare(QStringLiteral("OWNER"));
            // Both replies are in place before the screen opens, because opening it starts the
            // load.
            backend().onJson("GET", kSettingsPath, 200, settings);
            backend().onJson("GET", kIdentitiesPath, 200, identities);
            screen = open(new S({session(), client()}), QStringLiteral("company-email"));
            // Returns once the load has ended, so callers can read the fields straight away; it
            // waits up to ten seconds.
            QTest::qWaitFor([this] { return !screen->loading(); }, 10000);
        }
        QLineEdit *input(const char *key) { return require<QLineEdit>(screen, key); }
        QPushButton *button(const char *key) { return require<QPushButton>(screen, key); }
        QString text(const char *key) { return require<QLabel>(screen, key)->text(); }
        // Answers the password dialog that the step opens.
        void confirmWith(const QString &password)
        {
            QWidget *dialog = nullptr;
            // The dialog does not have to be there as soon as the click returns, so this polls for
            // it. The inner parentheses hold an assignment whose result is tested: polling goes on
            // while it is null.
            [&] { QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(auth::PasswordConfirmDialog::kDialog)))); }();
            QTest::keyClicks(require<QLineEdit>(dialog, auth::PasswordConfirmDialog::kPassword), password);
            click(require<QPushButton>(dialog, auth::PasswordConfirmDialog::kConfirm));
        }
        QString file(const QString &name, const QByteArray &bytes)
        {
            const QString path = dir.filePath(name);
            // The file is closed when this goes out of scope, so all bytes are written by the time
            // the caller uses the path.
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            return path;
        }
    };

private Q_SLOTS:
    void storedSettingsAndStatusCard_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ui::ThemeMode::Light);
        QTest::newRow("dark") << int(ui::ThemeMode::Dark);
    }
    void storedSettingsAndStatusCard()
    {
        QFETCH(int, mode);
        // Set before the rig builds the window, so the screen is created under the theme being
        // tested.
        useBasicTheme(ui::ThemeMode(mode));
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")));
        QCOMPARE(r.input(S::kDomain)->text(), QStringLiteral("acme.test"));
        QCOMPARE(r.input(S::kHost)->text(), QStringLiteral("smtp.acme.test"));
        QCOMPARE(r.input(S::kPort)->text(), QStringLiteral("465"));
        // The screen holds the value that is sent to the server, SSL, while the box below shows
        // the label SSL/TLS.
        QCOMPARE(r.screen->security(), QStringLiteral("SSL"));
        QCOMPARE(require<QComboBox>(r.screen, S::kSecurity)->currentText(), QStringLiteral("SSL/TLS"));
        QVERIFY(require<QCheckBox>(r.screen, S::kEnabled)->isChecked());
        // Saved and switched on but not verified. The error of the last test has a line of its own
        // and does not change this one.
        QCOMPARE(r.text(S::kStatusLine), QStringLiteral("Saved, not tested yet: send a test email to start sending."));
        QCOMPARE(r.text(S::kLastTest), QStringLiteral("Last test: 535 Authentication failed"));
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kPasswordNote)));
        QCOMPARE(r.text(S::kFromNote), QStringLiteral("An address on acme.test."));
        QVERIFY(r.button(S::kTest)->isEnabled());
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kRemove)));
        QCOMPARE(r.button(S::kLogoUpload)->text(), QStringLiteral("Upload logo"));
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kLogoRemove)));
        QCOMPARE(r.text(S::kWebsite), QStringLiteral("https://acme.test"));
        pump(50);
        saveScreenshotAndMalay(r.window(), QStringLiteral("company_email_%1").arg(mode == int(ui::ThemeMode::Light) ? "light" : "dark"));
        useBasicTheme();
    }

    void newConfigurationStartsWithDefaults()
    {
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/smtp_settings_new.json")));
        QCOMPARE(r.input(S::kDomain)->text(), QStringLiteral("acme.test"));
        // The domain in the field is only a suggestion until it is saved, and the note has to say
        // so.
        QCOMPARE(r.text(S::kDomainNote),
                 QStringLiteral("Taken from your Company Profile website, not saved yet. Press Save domain to use it."));
        // Port 587 and STARTTLS are the form's starting values when there is no stored
        // configuration.
        QCOMPARE(r.input(S::kPort)->text(), QStringLiteral("587"));
        QCOMPARE(r.screen->security(), QStringLiteral("STARTTLS"));
        // Not configured: sending starts switched on whatever `enabled` says.
        QVERIFY(require<QCheckBox>(r.screen, S::kEnabled)->isChecked());
        QCOMPARE(r.text(S::kStatusLine), QStringLiteral("Not set up: company emails are not sent."));
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kLastTest)));
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kPasswordNote)));
        QCOMPARE(r.text(S::kFromNote), QStringLiteral("Any mailbox you own, e.g. Gmail."));
        // With nothing configured there is nothing to test or to remove.
        QVERIFY(!r.button(S::kTest)->isEnabled());
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kRemove)));
        QCOMPARE(r.text(S::kWebsite), QStringLiteral("No website: add one in Company Profile."));
    }

    void statusCardRules_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("status");
        using St = company::CompanyEmailStatus;
        // Only an explicit false for configured gives this status; the row with no keys at all
        // ends as not tested.
        QTest::newRow("not configured") << QByteArray("{\"configured\":false,\"enabled\":false}") << int(St::NotSetUp);
        // Being switched off outranks an earlier successful test: verified is true here and the
        // status is still turned off.
        QTest::newRow("turned off") << QByteArray("{\"configured\":true,\"enabled\":false,\"verified\":true}") << int(St::TurnedOff);
        QTest::newRow("working") << QByteArray("{\"configured\":true,\"enabled\":true,\"verified\":true}") << int(St::Working);
        QTest::newRow("keys absent") << QByteArray("{}") << int(St::NotTested);
        // The text "false" is not the boolean, so the settings do not count as unconfigured; the
        // text "true" likewise does not count as verified.
        QTest::newRow("texts are not booleans") << QByteArray("{\"configured\":\"false\",\"verified\":\"true\"}") << int(St::NotTested);
    }
    void statusCardRules()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, status);
        QCOMPARE(int(company::companyEmailStatusOf(company::readCompanyEmailSettings(json::decode(settings).as_object()))), status);
    }

    // The reader's null and type rules: the port is there or not (the form then shows 587), a flag
    // counts only as a JSON boolean, the last test error only as a string.
    void settingsReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("port");  // "-" for no port member
        QTest::addColumn<int>("configured");  // -1 none, 0 false, 1 true
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<QString>("lastTestError");
        QTest::newRow("number port, real flags") << QByteArray(R"({"port":465,"configured":true,"has_password":true,"last_test_error":"535"})")
                                                 << "465" << 1 << true << "535";
        // A port sent as text is accepted as it stands, but a flag sent as text is dropped:
        // configured stays unknown and has_password becomes false.
        QTest::newRow("text port, texts for flags") << QByteArray(R"({"port":"2525","configured":"true","has_password":"true"})")
                                                    << "2525" << -1 << false << "";
        // A null port counts as present with empty text, which is not the same as a missing port.
        // The error 535 is a number here, so it is ignored.
        QTest::newRow("null port is there, empty") << QByteArray(R"({"port":null,"configured":false,"last_test_error":535})")
                                                   << "" << 0 << false << "";
        QTest::newRow("nothing") << QByteArray("{}") << "-" << -1 << false << "";
    }
    void settingsReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, port);
        QFETCH(int, configured);
        QFETCH(bool, hasPassword);
        QFETCH(QString, lastTestError);
        const company::CompanyEmailSettings s = company::readCompanyEmailSettings(json::decode(reply).as_object());
        // The dash stands for a missing port, so it cannot be confused with the empty text that a
        // null port gives.
        QCOMPARE(s.port.value_or(QStringLiteral("-")), port);
        // Folds the three states into one number: unknown is -1, false 0 and true 1.
        QCOMPARE(s.configured ? int(*s.configured) : -1, configured);
        QCOMPARE(s.hasPassword, hasPassword);
        QCOMPARE(s.lastTestError, lastTestError);
    }

    // The body in its order; the password field as typed and emptied by the reply; the secrets
    // typed never reach the log.
    void saveSendsTheBodyInOrder_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("smtpPassword");
        QTest::addColumn<int>("sentPort");
        // Text that is not a number goes out as port 0. The empty password is still sent as a
        // member, with empty text.
        QTest::newRow("port not a number, password kept") << "abc" << "" << 0;
        // Blanks around the port are dropped, giving the number 2525, but blanks around the
        // password belong to it and must arrive.
        QTest::newRow("port with blanks, new password") << " 2525 " << " smtp-SECRET-1 " << 2525;
    }
    void saveSendsTheBodyInOrder()
    {
        QFETCH(QString, port);
        QFETCH(QString, smtpPassword);
        QFETCH(int, sentPort);
        // Starts before the rig, so log lines from opening and loading the screen are covered too.
        DebugLogCapture log;
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")));
        r.input(S::kHost)->setText(QStringLiteral("  mail.acme.test "));
        r.input(S::kPort)->setText(port);
        QTest::keyClicks(r.input(S::kPassword), smtpPassword);
        // This reply names no port, which is why the form shows 587 after the save and not the
        // port just sent.
        r.backend().onJson("PUT", kSettingsPath, 200, "{\"configured\":true,\"enabled\":true,\"verified\":true,\"has_password\":true}");
        click(r.button(S::kSave));
        // Save is disabled as soon as the step begins, which also keeps a second click from
        // starting another.
        QTRY_VERIFY(!r.button(S::kSave)->isEnabled());
        r.confirmWith(QStringLiteral(" acct-SECRET-2"));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Company email settings saved.")});
        // The load left a GET on the same path, so the save is the last request and not the first.
        const json::Object body = CompanyAccessRig::bodyOf(r.backend().requestsTo(kSettingsPath).last());
        // Two different secrets travel here: smtp_password is for the mail server, and password,
        // at the end, is the account password from the dialog.
        QCOMPARE(keysOf(body), (QStringList{"host", "port", "security", "username", "smtp_password", "from_email", "from_name",
                                             "enabled", "password"}));
        QCOMPARE(json::Value(body.at("host")), json::Value(json::str(QStringLiteral("mail.acme.test"))));
        // Must be a JSON integer; the same digits sent as text would fail here.
        QVERIFY(body.at("port").is_int64());
        QCOMPARE(int(body.at("port").as_int64()), sentPort);
        QCOMPARE(json::Value(body.at("security")), json::str(QStringLiteral("SSL")));
        QCOMPARE(json::Value(body.at("smtp_password")), json::str(smtpPassword));
        QCOMPARE(json::Value(body.at("enabled")), json::Value(true));
        // The leading blank typed in the dialog has to survive, since trimming it would send a
        // different password.
        QCOMPARE(json::Value(body.at("password")), json::str(QStringLiteral(" acct-SECRET-2")));
        QVERIFY(r.input(S::kPassword)->text().isEmpty());
        QCOMPARE(r.input(S::kPort)->text(), QStringLiteral("587"));
        QCOMPARE(r.text(S::kStatusLine), QStringLiteral("Working: company emails are sent from your address."));
        QVERIFY(r.button(S::kSave)->isEnabled());
        // A refused save keeps what was typed and prints nothing of it either.
        QTest::keyClicks(r.input(S::kPassword), QStringLiteral("smtp-SECRET-3"));
        // Takes the place of the successful PUT reply registered earlier.
        r.backend().onJson("PUT", kSettingsPath, 400, "{\"error\":{\"code\":\"company_smtp_host_invalid\"}}");
        click(r.button(S::kSave));
        r.confirmWith(QStringLiteral("acct-SECRET-4"));
        // The list still holds the notice from the first save, so the refused one makes it two.
        QTRY_COMPARE(r.messages().size(), 2);
        QCOMPARE(r.messages().last(), QStringLiteral("Enter a valid SMTP server name."));
        // Each secret typed in this test contains this word, so one search covers both saves; an
        // empty result means no log line held it.
        QCOMPARE(log.lineHoldingAny({QStringLiteral("SECRET")}), QString());
    }

    void cancelledConfirmationSendsNothing()
    {
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")));
        // The three buttons whose steps ask for the user's identity first. All go through one rig,
        // so a step that left the screen busy would block the next.
        for (const char *key : {S::kSave, S::kRemove, S::kDomainSave}) {
            click(r.button(key));
            QWidget *dialog = nullptr;
            QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(auth::PasswordConfirmDialog::kDialog))));
            // The step holds the screen busy while the dialog is open.
            QVERIFY(r.screen->busy());
            QVERIFY(!r.button(S::kTest)->isEnabled());
            click(require<QPushButton>(dialog, auth::PasswordConfirmDialog::kCancel));
            // Waits for the cancelled step to end before the next button is clicked, because
            // buttons are disabled while the screen is busy.
            QTRY_VERIFY(!r.screen->busy());
        }
        QVERIFY(r.button(S::kTest)->isEnabled());
        // Counted by method because the load already sent a GET to this path. The other two paths
        // are checked for requests of any method.
        QCOMPARE(r.countOf("PUT", kSettingsPath), 0);
        QCOMPARE(r.backend().countOf(kDeletePath), 0);
        QCOMPARE(r.backend().countOf(kDomainPath), 0);
        QVERIFY(r.messages().isEmpty());
    }

    void domainAndRemovalCarryTheProof()
    {
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")), kProviderOnly);
        // The first half of the browser sign-in, for whichever provider is used. The pattern also
        // fits the complete path, which has its own reply below.
        r.backend().onJson("POST", QStringLiteral("/users/me/reauth/*"), 200, "{\"authorization_url\":\"https://accounts.example/authorize\"}");
        r.backend().onJson("POST", QStringLiteral("/users/me/reauth/complete"), 200, "{\"reauth_token\":\"r-SECRET-5\"}");
        // Stands in for the browser coming back with its handoff. It has to be set before the
        // click, since no dialog opens for the test to answer.
        r.f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=h1"));
        DebugLogCapture log;
        // Only blanks, which are sent as an empty domain; that is how the domain is removed.
        r.input(S::kDomain)->setText(QStringLiteral("  "));
        r.backend().onJson("PUT", kDomainPath, 200, FakeBackend::fixture(QStringLiteral("company/smtp_settings_new.json")));
        click(r.button(S::kDomainSave));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Company domain removed.")});
        // The whole body is compared: the token from the completed sign-in takes the place of a
        // password member, and nothing else is sent.
        QCOMPARE(json::Value(CompanyAccessRig::bodyOf(r.backend().requestsTo(kDomainPath).last())),
                 json::decode("{\"domain\":\"\",\"reauth_token\":\"r-SECRET-5\"}"));
        // The reply said not configured: Remove is gone.
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kRemove)));
        QCOMPARE(log.lineHoldingAny({QStringLiteral("SECRET")}), QString());
    }

    // A failed test reads the settings again, then says why: the card shows the new error first.
    void failedTestReloadsBeforeItsMessage()
    {
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")));
        r.backend().onJson("POST", kTestPath, 400, "{\"error\":{\"code\":\"company_smtp_test_failed\"}}");
        QByteArray after = FakeBackend::fixture(QStringLiteral("company/smtp_settings.json"));
        // A different error text tells the second read from the first, which showed 535
        // Authentication failed.
        after.replace("535 Authentication failed", "Connection refused");
        r.backend().onJson("GET", kSettingsPath, 200, after);
        QString cardWhenShown;
        // Reads the card while the notice is being signalled. A check made after the wait could
        // not tell whether the reload came before or after the message.
        QObject::connect(r.messenger, &ui::Messenger::snackBarShown, r.screen,
                         [&] { cardWhenShown = r.text(S::kLastTest); });
        // Drops the requests of the opening load, so the list below holds only what the click
        // caused.
        r.backend().clearRequests();
        click(r.button(S::kTest));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("The test email could not be sent. Check the settings.")});
        QStringList order;
        for (const RecordedRequest &request : r.backend().requests())
            order << QString::fromLatin1(request.method) + u' ' + request.path;
        QCOMPARE(order, (QStringList{"POST /company/smtp-settings/test", "GET /company/smtp-settings"}));
        QCOMPARE(cardWhenShown, QStringLiteral("Last test: Connection refused"));
        // A test email goes out without the identity step, so the account's sign-in methods are
        // not asked for.
        QCOMPARE(r.backend().countOf(kIdentitiesPath), 0);
    }

    void hostileFileNameStaysInItsHeader_data() { addHostileFileNameRows(QStringLiteral("png")); }
    void hostileFileNameStaysInItsHeader()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, sent);
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")));
        const QByteArray bytes(64, 'x');
        // The answer is queued before the click, because the upload button asks the file dialog at
        // once.
        r.f->doubles.fileDialogs->answers.push_back(r.file(name, bytes));
        r.backend().onJson("PUT", kLogoPath, 200, FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")));
        click(r.button(S::kLogoUpload));
        QTRY_COMPARE(r.countOf("PUT", kLogoPath), 1);
        // Checks the part as it was sent: the field name, the expected form of the file name, and
        // the content byte for byte.
        checkFilePart(r.backend().requestsTo(kLogoPath).last(), "logo", sent, bytes);
    }

    void logoSizeLimit_data()
    {
        QTest::addColumn<qsizetype>("size");
        // The limit is inclusive: a file of exactly this size is sent, and one byte more is
        // refused with no request made.
        QTest::newRow("exactly 300 KB") << qsizetype(company::kCompanyEmailLogoMaxBytes);
        QTest::newRow("one byte more") << qsizetype(company::kCompanyEmailLogoMaxBytes + 1);
    }
    void logoSizeLimit()
    {
        QFETCH(qsizetype, size);
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")));
        QByteArray bytes(size, 'x');
        r.f->doubles.fileDialogs->answers.push_back(r.file(QStringLiteral("Acme logo.png"), bytes));
        QByteArray reply = FakeBackend::fixture(QStringLiteral("company/smtp_settings.json"));
        // Matches the fixture's text exactly, including the blank after the colon; if the fixture
        // were laid out differently, nothing would be replaced.
        reply.replace("\"has_logo\": false", "\"has_logo\": true");
        r.backend().onJson("PUT", kLogoPath, 200, reply);
        click(r.button(S::kLogoUpload));
        const bool sent = size <= company::kCompanyEmailLogoMaxBytes;
        // Both rows end in exactly one notice, so waiting for it works whether or not a request
        // was made.
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.messages().first(), sent ? QStringLiteral("Company logo saved.") : QStringLiteral("The logo must be 300 KB or smaller."));
        QCOMPARE(r.countOf("PUT", kLogoPath), sent ? 1 : 0);
        // Uploading a logo does not ask the user to confirm who they are.
        QCOMPARE(r.backend().countOf(kIdentitiesPath), 0);
        if (!sent)
            return;
        const RecordedRequest put = r.backend().requestsTo(kLogoPath).last();
        QVERIFY(put.header("Content-Type").startsWith("multipart/form-data"));
        // The file's own name, never its local path.
        QVERIFY(put.body.contains("name=\"logo\"; filename=\"Acme logo.png\""));
        QVERIFY(!put.body.contains(r.dir.path().toUtf8()));
        QVERIFY(put.body.contains(bytes));
        // After the upload the screen holds the same bytes that were in the chosen file.
        QCOMPARE(r.screen->logo(), std::optional<QByteArray>(bytes));
        QCOMPARE(r.button(S::kLogoUpload)->text(), QStringLiteral("Replace logo"));
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kLogoRemove)));
        // The plain fixture says has_logo is false, so after this reply the screen must let go of
        // the image it was holding.
        r.backend().onJson("POST", QStringLiteral("/company/logo/delete"), 200, FakeBackend::fixture(QStringLiteral("company/smtp_settings.json")));
        click(r.button(S::kLogoRemove));
        QTRY_COMPARE(r.messages().size(), 2);
        QCOMPARE(r.messages().last(), QStringLiteral("Company logo removed."));
        QVERIFY(!r.screen->logo());
    }

    void loadFailureShowsItsText()
    {
        Rig r;
        // Uses prepare and not start, because start would register a successful reply and open the
        // screen with it.
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", kSettingsPath, 403, "{\"error\":{\"code\":\"reauthentication_required\"}}");
        r.screen = r.open(new S({r.session(), r.client()}), QStringLiteral("company-email"));
        // Loading has to end on a failure too; otherwise the screen would go on waiting and the
        // error would not show.
        QTRY_VERIFY(!r.screen->loading());
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kLoadError)));
        QVERIFY(!r.text(S::kLoadError).isEmpty());
        // Without loaded settings the form is not offered, so nothing can be saved over values
        // that were never read.
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kSave)));
    }
};

QV_TEST_CLASS(CompanyEmailTest)
#include "company_email_test.moc"
