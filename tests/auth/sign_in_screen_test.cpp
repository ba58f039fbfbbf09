/*
 * Drives the sign-in screen through simulated typing, clicks and key presses, against a fake
 * backend whose JSON replies each test sets up first. A fixture supplies the window, the
 * application context and the backend, and the checks compare the visible route, messages and
 * widgets with the session, the stored preferences and the requests sent. Replies and page changes
 * arrive through the event loop, so results are mostly awaited with the QTRY macros instead of
 * being read straight after the click. Several tests take their rows from a matching _data slot.
 * Some also save screenshots in the light and dark themes.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/authenticator_screens.h"
#include "auth/password_field.h"
#include "auth/session_state.h"
#include "auth/sign_in_page_frame.h"
#include "auth/sign_in_screen.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "dashboard/signed_in_home.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QVBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using auth::SignInScreen;

namespace {
// Builds a PNG in memory, so the image replies need no files on disk. The colour runs diagonally
// from the top left corner to the bottom right.
QByteArray signInPng(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // t starts at 0 and stays below 1, so each mixed channel lies between its two end
            // values. For 160 by 160 the last pixel gives 318 / 320, about 0.994, which means the
            // end colour is approached but not quite reached.
            const double t = double(x + y) / (size.width() + size.height());
            image.setPixelColor(x, y, QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                                                      from.greenF() + (to.greenF() - from.greenF()) * t,
                                                      from.blueF() + (to.blueF() - from.blueF()) * t));
        }
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array holds the finished PNG once save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The fixture f owns the window, context and test doubles, while root only points at what showRoot
// returned. Whatever replaces the fixture or its window must assign root again, as init and
// restart both do.
class SignInScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    shell::AppRoot *root = nullptr;

    // Asks the fixture on each call because restart puts a new window in place. A widget pointer
    // fetched before a restart must not be used after it.
    QWidget *window() { return f->window.get(); }

    // Fills in both fields and presses the button, then returns without waiting for the outcome.
    // Register the backend reply before calling this, and wait for the result afterwards.
    void signInWith(const QString &email, const QString &password)
    {
        typeText(require(window(), SignInScreen::kEmailField), email);
        typeText(require(window(), SignInScreen::kPasswordField), password);
        click(require(window(), SignInScreen::kSubmitButton));
    }

private Q_SLOTS:
    // A new run of the application on the same preference file: fresh platform facilities (an
    // empty secure store), context and window; the session restored as start-up does.
    void restart(const QString &preferenceFile)
    {
        // The widgets go before the context they were built on, and the context goes before the
        // platform services are uninstalled.
        f->window.reset();
        f->context.reset();
        // The flush has to happen while the old preferences service is still installed, since the
        // new doubles are opened on the same file and can only see what reached it.
        platform::preferences().flush();  // as the program does when it ends
        platform::uninstallAll();
        f->doubles = platform::installTestDoubles(preferenceFile);
        // The context is created after the new doubles, so it starts on the new services. The
        // session is then restored before showRoot, so the root is built with the session state
        // already settled.
        f->context = std::make_unique<shell::AppContext>();
        run(f->context->session.restoreRememberedSession());
        f->window = std::make_unique<QWidget>();
        f->window->resize(1280, 720);
        auto *layout = new QVBoxLayout(f->window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        f->window->show();
        root = &f->showRoot();
        // Checks the pointer before isVisible, because the sign-in screen may not exist yet on the
        // first tries.
        QTRY_VERIFY(f->window->findChild<SignInScreen *>() && f->window->findChild<SignInScreen *>()->isVisible());
    }

    // Qt Test calls init and cleanup around every test function and every data row, so no session,
    // reply or preference set through the fixture carries over from one row to the next.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
    }
    void cleanup() { f.reset(); }

    // Each row pairs one reply body with the page and message it must lead to. Rows that hold
    // several flags fix their precedence: a token beats a code request, set-up beats a code, and
    // pending approval beats an offer to join. All replies use status 200, so the outcome depends
    // on the body alone.
    void replyRouting_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("route");    // the route on top afterwards
        QTest::addColumn<QString>("message");  // the snack bar, or empty
        QTest::newRow("token only") << QByteArray("{\"access_token\":\"t1\"}") << "home" << "";
        QTest::newRow("token wins over a code") << QByteArray("{\"access_token\":\"t1\",\"totp_required\":true}") << "home" << "";
        QTest::newRow("set-up before code")
            << QByteArray("{\"totp_setup_required\":true,\"totp_required\":true,\"otpauth_uri\":\"otpauth://x\",\"setup_token\":\"s\"}")
            << "authenticator-setup" << "";
        QTest::newRow("code") << QByteArray("{\"totp_required\":true,\"challenge_token\":\"c\"}") << "authenticator-code" << "";
        QTest::newRow("approval before join")
            << QByteArray("{\"approval_pending\":true,\"join_available\":true,\"company\":\"Acme\"}") << "sign-in"
            << "Your account is pending administrator approval.";
        QTest::newRow("join pending") << QByteArray("{\"join_pending\":true,\"company\":\"Acme\"}") << "sign-in"
                                      << "Your request to join Acme is waiting for approval. We'll email you when it's ready.";
        // With a list of details, the msg of the first entry is shown and the second is dropped.
        QTest::newRow("detail list") << QByteArray("{\"detail\":[{\"msg\":\"Incorrect email or password\"},{\"msg\":\"second\"}]}")
                                     << "sign-in" << "Incorrect email or password";
        // The text "true" is not the boolean true, so this reply asks for no code and ends in the
        // plain failure message.
        QTest::newRow("only a string true counts") << QByteArray("{\"totp_required\":\"true\"}") << "sign-in" << "Login failed";
        QTest::newRow("token of the wrong type") << QByteArray("{\"access_token\":5}") << "sign-in"
                                                 << "Login failed: Unexpected value of access_token in the sign-in reply";
        // The token itself is valid here, but the badly typed expiry rejects the whole reply:
        // replyRouting expects no token in the session for this row.
        QTest::newRow("expiry of the wrong type") << QByteArray("{\"access_token\":\"t\",\"public_key_expiry\":\"soon\"}")
                                                  << "sign-in" << "Login failed: Unexpected value of public_key_expiry in the sign-in reply";
    }
    void replyRouting()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, route);
        QFETCH(QString, message);
        f->backend.onJson("POST", QStringLiteral("/login"), 200, reply);
        signInWith(QStringLiteral(" ann@example.com "), QStringLiteral(" pw "));
        // Rows that stay on "sign-in" satisfy this before any reply arrives. For them the waits
        // below, on the button and on the message, are what hold the test until the reply has been
        // handled.
        QTRY_COMPARE(root->navigator()->routeNames().last(), route);
        if (route == u"sign-in")
            QTRY_VERIFY(require<QPushButton>(window(), SignInScreen::kSubmitButton)->isEnabled());
        if (!message.isEmpty())
            QTRY_COMPARE(root->messenger()->currentText(), message);
        const auth::SessionState &session = f->context->session;
        // A token may exist only on the home route. Set-up and code replies leave the user signed
        // out until that further step is done.
        QCOMPARE(session.hasToken(), route == u"home");
        if (route == u"home") {
            // The reply names no time zone, so the session reports UTC.
            QCOMPARE(session.timezone(), QStringLiteral("UTC"));
            QVERIFY(!session.expiryTimerActive());  // no expiry in the reply: nothing armed
            QVERIFY(!session.isAdmin());
            QCOMPARE(session.email(), std::optional<QString>(QStringLiteral("ann@example.com")));
        }
        if (route == u"authenticator-setup") {
            auto *page = require<auth::AuthenticatorSetupScreen>(window(), auth::AuthenticatorSetupScreen::kScreen);
            // The set-up page must receive the values from the reply together with the trimmed
            // address typed on the sign-in form.
            QCOMPARE(page->request().otpauthUri, QStringLiteral("otpauth://x"));
            QCOMPARE(page->request().setupToken, QStringLiteral("s"));
            QCOMPARE(page->request().email, QStringLiteral("ann@example.com"));
        }
        const auto request = f->backend.requestsTo(QStringLiteral("/login")).first();
        QCOMPARE(json::stringOr(json::decode(request.body), QStringLiteral("password")), QStringLiteral(" pw "));
    }

    void companyJoin_data()
    {
        QTest::addColumn<bool>("join");
        QTest::newRow("join") << true;
        QTest::newRow("cancel") << false;
    }
    // Answers the sign-in with an offer to join a company, then either accepts it or dismisses the
    // dialog. Accepting must send the join_token from the first reply, and the token in the second
    // reply signs the user in.
    void companyJoin()
    {
        QFETCH(bool, join);
        f->backend.onJson("POST", QStringLiteral("/login"), 200, "{\"join_available\":true,\"company\":\"Acme\",\"join_token\":\"jt\"}");
        f->backend.onJson("POST", QStringLiteral("/company-join/existing"), 200, "{\"access_token\":\"joined\"}");
        signInWith(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
        QPushButton *joinButton = nullptr;
        // Searches all widgets of the application instead of the children of the test window, so
        // it finds the dialog's button whatever its parent is. The pointer is cleared on each
        // call, so it never keeps a button from an earlier search, and the same lambda can later
        // confirm that the dialog has gone.
        const auto findJoin = [&] {
            joinButton = nullptr;
            for (QWidget *w : QApplication::allWidgets())
                if (w->objectName() == QLatin1String(SignInScreen::kJoinCompany) && w->isVisible())
                    joinButton = qobject_cast<QPushButton *>(w);
            return joinButton != nullptr;
        };
        QTRY_VERIFY(findJoin());
        QCOMPARE(joinButton->text(), QStringLiteral("Join Acme"));
        if (join) {
            click(joinButton);
            QTRY_VERIFY(f->context->session.hasToken());
            QCOMPARE(f->context->session.token(), QStringLiteral("joined"));
            const auto request = f->backend.requestsTo(QStringLiteral("/company-join/existing")).first();
            const json::Value body = json::decode(request.body);
            QCOMPARE(json::stringOr(body, QStringLiteral("join_token")), QStringLiteral("jt"));
            QVERIFY(json::object(body, QStringLiteral("device_context")));
        } else {
            // Closes the dialog with the result false, without pressing any button in it.
            ui::popDialog(joinButton, QVariant(false));
            QTRY_VERIFY(!findJoin());
            QTRY_VERIFY(require<QPushButton>(window(), SignInScreen::kSubmitButton)->isEnabled());
            // Lets pending work run before the count is read. Without this, a join request sent
            // slightly late would be missed and the zero would prove nothing.
            pump(20);
            QCOMPARE(f->backend.countOf(QStringLiteral("/company-join/existing")), 0);
            QVERIFY(!f->context->session.hasToken());
        }
    }

    void keyboardAndPasswordField()
    {
        auto *email = require<QLineEdit>(window(), SignInScreen::kEmailField);
        auto *password = require<QLineEdit>(window(), SignInScreen::kPasswordField);
        window()->activateWindow();
        // Widgets receive keyboard focus only in an active window, so the hasFocus checks below
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTRY_COMPARE(window()->focusWidget(), email);
        QTest::keyClicks(email, QStringLiteral("ann@example.com"));
        // Return in the address field moves on to the password and does not submit. No reply for
        // the sign-in is registered until later in this test.
        QTest::keyClick(email, Qt::Key_Return);
        QTRY_VERIFY(password->hasFocus());
        // Tab: password, remember me, the sign-in button; the eye button is skipped.
        auto *remember = require<QCheckBox>(window(), SignInScreen::kRememberMe);
        auto *submit = require<QPushButton>(window(), SignInScreen::kSubmitButton);
        QTest::keyClick(password, Qt::Key_Tab);
        QTRY_VERIFY(remember->hasFocus());
        QTest::keyClick(remember, Qt::Key_Space);
        QVERIFY(remember->isChecked());
        QTest::keyClick(remember, Qt::Key_Tab);
        QTRY_VERIFY(submit->hasFocus());
        // Walks the same chain backwards to the address field, then one step forward, so the
        // password field has the focus again.
        QTest::keyClick(submit, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(remember->hasFocus());
        QTest::keyClick(remember, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(password->hasFocus());
        QTest::keyClick(password, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(email->hasFocus());
        QTest::keyClick(email, Qt::Key_Tab);
        QTRY_VERIFY(password->hasFocus());
        auto *toggle = require<QToolButton>(window(), auth::PasswordField::kToggle);
        // With NoFocus neither Tab nor a click moves the focus to the eye button, so typing can go
        // on in the password field after the toggle.
        QCOMPARE(toggle->focusPolicy(), Qt::NoFocus);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show password"));
        // This style hint returns a character code, so the expected asterisk is compared as a
        // number.
        QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int(u'*'));
        click(toggle);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide password"));
        // Registered before Return is pressed in the password field, since that key submits the
        // form.
        f->backend.onJson("POST", QStringLiteral("/login"), 200, "{\"access_token\":\"kb\"}");
        QTest::keyClicks(password, QStringLiteral("secret"));
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(f->context->session.hasToken());
        // The box ticked from the keyboard counts.
        QVERIFY(f->context->session.rememberMe());
    }

    void rememberedEmail_data()
    {
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("remembered") << true << " ann@example.com " << "ann@example.com";
        QTest::newRow("remembered, nothing stored") << true << "  " << "";
        QTest::newRow("not remembered") << false << "ann@example.com" << "";
    }
    // Builds a screen of its own on the stack, next to the one in the fixture window, so the
    // lookups go through &screen and not window().
    void rememberedEmail()
    {
        QFETCH(bool, rememberMe);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Stored before the screen is constructed, because the field is read right after show with
        // no wait.
        platform::preferences().setString(QString::fromLatin1(auth::kUserEmailPref), stored);
        SignInScreen screen(auth::SignInScreenServices{f->context->siteSettings, nullptr, nullptr, rememberMe});
        screen.resize(800, 600);
        screen.show();
        QCOMPARE(require<QLineEdit>(&screen, SignInScreen::kEmailField)->text(), shown);
        // Remember me stays on only if there is an address to show. In the second row the flag
        // passed in is true, but the stored blanks trim to nothing, so the box must be unticked.
        QCOMPARE(screen.rememberMe(), !shown.isEmpty());
        QCOMPARE(require<QCheckBox>(&screen, SignInScreen::kRememberMe)->isChecked(), !shown.isEmpty());
        // Without a registry the server element takes no room.
        QVERIFY(!findOrNull<QWidget>(&screen, QStringLiteral("auth_element_server")));
    }

    void rememberMeAcrossARestart_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember me on") << true;
        QTest::newRow("remember me off") << false;
    }
    void rememberMeAcrossARestart()
    {
        QFETCH(bool, remember);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        // Moves the fixture onto the temporary preference file before anything is typed, so the
        // first run already writes to the file that the second one reads.
        restart(file);
        // The expiry is given in seconds since the epoch and lies one hour ahead, so the session
        // does not expire during the test.
        const QByteArray reply = "{\"access_token\":\"t1\",\"name\":\"Ann\",\"public_key_expiry\":" +
                                 QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600) + "}";
        f->backend.onJson("POST", QStringLiteral("/login"), 200, reply);
        auto *box = require<QCheckBox>(window(), SignInScreen::kRememberMe);
        QVERIFY(!box->isChecked());
        if (remember)
            click(box);
        signInWith(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        // Has to be checked before the second restart, which replaces the doubles and this secure
        // store with them.
        QCOMPARE(f->doubles.secureStore->values.contains(QString::fromLatin1(auth::kRememberedSessionSecureKey)), remember);
        // The next run finds no remembered session (its secure store is new), so it starts on the
        // sign-in screen, with the address filled in and the box ticked only when remember me was on.
        restart(file);
        QTRY_COMPARE(root->navigator()->routeNames(), QStringList{QStringLiteral("sign-in")});
        QCOMPARE(require<QLineEdit>(window(), SignInScreen::kEmailField)->text(),
                 remember ? QStringLiteral("ann@example.com") : QString());
        QCOMPARE(require<QCheckBox>(window(), SignInScreen::kRememberMe)->isChecked(), remember);
        QCOMPARE(f->context->session.rememberMe(), remember);
        QCOMPARE(platform::preferences().getString(QString::fromLatin1(auth::kUserEmailPref)).has_value(), remember);
        // Nothing of the password is kept anywhere.
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The search includes the quotes, so it matches a JSON string that is exactly pw and not
        // those two letters inside a longer word. The restart above has already flushed the first
        // run's preferences to this file.
        QVERIFY(!stored.readAll().contains("\"pw\""));
    }

    // The four layouts in both themes with a logo and a background from the backend, the split
    // page just below its wide width, and a narrow window.
    void designedPages_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("width");
        for (const char *layout : {"centered", "split", "full_image", "minimal"})
            QTest::newRow(layout) << QString::fromLatin1(layout) << 1280;
        // The row name also becomes part of the screenshot name, for example
        // sign_in_split_899_dark, so two rows must not share a name.
        QTest::newRow("split_899") << "split" << 899;
        QTest::newRow("full_image_480") << "full_image" << 480;
    }
    // Feeds a company design into the site settings and waits for the page to take on its layout
    // and pictures. The image replies are registered first, since saving the design is what makes
    // the page need them.
    void designedPages()
    {
        QFETCH(QString, layout);
        QFETCH(int, width);
        const QString logo = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString background = QStringLiteral("fedcba9876543210fedcba9876543210");
        f->backend.on("GET", QStringLiteral("/public/auth-design-images/") + logo,
                      FakeResponse::text(200, signInPng(QSize(160, 160), QColor(0x00, 0x96, 0x88), QColor(0xFF, 0xC1, 0x07)), "image/png"));
        f->backend.on("GET", QStringLiteral("/public/auth-design-images/") + background,
                      FakeResponse::text(200, signInPng(QSize(640, 400), QColor(0x1A, 0x23, 0x7E), QColor(0x00, 0xBC, 0xD4)), "image/png"));
        f->context->locale.setCompanyLanguages({QStringLiteral("en"), QStringLiteral("ms"), QStringLiteral("zh")},
                                               QStringLiteral("en"));
        // The design travels as JSON text inside a single string field of the site info, not as a
        // nested object. The placeholders %1 to %3 take the layout and the two image ids, and
        // those ids must match the paths registered above.
        const QString design = QStringLiteral(
            "{\"theme\":{\"layout\":\"%1\",\"logo\":\"%2\",\"background_image\":\"%3\",\"overlay\":35,"
            "\"primary\":\"#00796B\"},\"text\":{\"en\":{\"subtitle\":\"Futures desk for members\"}}}")
                                   .arg(layout, logo, background);
        f->context->siteSettings.saveCompanySiteInfo(json::Object{
            {"company_name", "Harbour Desk"},
            {"privacy_url", "https://example.com/privacy"},
            {"terms_url", "https://example.com/terms"},
            {"auth_design", json::str(design)}});
        f->window->resize(width, 800);
        // The frame carries the layout in its object name, so finding it shows that the new design
        // has been applied. It is fetched only after this wait.
        QTRY_VERIFY(findOrNull<QWidget>(window(), QStringLiteral("auth_layout_") + layout));
        auto *frame = require<auth::SignInPageFrame>(window(), QString(QStringLiteral("auth_layout_") + layout));
        QTRY_VERIFY(require<auth::SignInLogo>(frame, auth::SignInPageFrame::kLogo)->hasPicture());
        // Every row names a background image, but only split and full_image may show it. For
        // centered and minimal the background widget must not exist at all. The narrow rows keep
        // their layout name, so they still expect the picture.
        const bool showsBackground = layout == u"split" || layout == u"full_image";
        if (showsBackground)
            QTRY_VERIFY(require<auth::SignInBackgroundImage>(frame, auth::SignInPageFrame::kBackground)->hasPicture());
        else
            QVERIFY(!findOrNull<QWidget>(frame, auth::SignInPageFrame::kBackground));
        // The form keeps the keyboard rules whatever the layout.
        QVERIFY(require<QLineEdit>(window(), SignInScreen::kEmailField)->isVisible());
        QVERIFY(require<QComboBox>(window(), auth::SignInLanguageMenu::kMenu)->isVisible());
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            // Gives the widgets time to repaint in the new theme before the picture is taken.
            pump(30);
            const QString theme = mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
            saveScreenshot(window(), QStringLiteral("sign_in_") + QString::fromLatin1(QTest::currentDataTag()) +
                                         QStringLiteral("_") + theme);
        }
    }

    // Captures the page as the fixture shows it, with no company design saved. The longer prefix
    // keeps these files apart from those of designedPages.
    void screenshots()
    {
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            pump(20);
            saveScreenshot(window(), QStringLiteral("sign_in_screen_") +
                                         (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below, after
// the full class definition.
QV_TEST_CLASS(SignInScreenTest)
#include "sign_in_screen_test.moc"
