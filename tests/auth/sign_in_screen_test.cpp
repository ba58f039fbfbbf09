#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/authenticator_screens.h"
#include "auth/password_field.h"
#include "auth/session_state.h"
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
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using auth::SignInScreen;

class SignInScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    shell::AppRoot *root = nullptr;

    QWidget *window() { return f->window.get(); }

    void signInWith(const QString &email, const QString &password)
    {
        typeText(require(window(), SignInScreen::kEmailField), email);
        typeText(require(window(), SignInScreen::kPasswordField), password);
        click(require(window(), SignInScreen::kSubmitButton));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
    }
    void cleanup() { f.reset(); }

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
        QTest::newRow("detail list") << QByteArray("{\"detail\":[{\"msg\":\"Incorrect email or password\"},{\"msg\":\"second\"}]}")
                                     << "sign-in" << "Incorrect email or password";
        QTest::newRow("only a string true counts") << QByteArray("{\"totp_required\":\"true\"}") << "sign-in" << "Login failed";
        QTest::newRow("token of the wrong type") << QByteArray("{\"access_token\":5}") << "sign-in"
                                                 << "Login failed: Unexpected value of access_token in the sign-in reply";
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
        QTRY_COMPARE(root->navigator()->routeNames().last(), route);
        if (route == u"sign-in")
            QTRY_VERIFY(require<QPushButton>(window(), SignInScreen::kSubmitButton)->isEnabled());
        if (!message.isEmpty())
            QTRY_COMPARE(root->messenger()->currentText(), message);
        const auth::SessionState &session = f->context->session;
        QCOMPARE(session.hasToken(), route == u"home");
        if (route == u"home") {
            QCOMPARE(session.timezone(), QStringLiteral("UTC"));
            QCOMPARE(session.email(), std::optional<QString>(QStringLiteral("ann@example.com")));
        }
        if (route == u"authenticator-setup") {
            auto *page = require<auth::AuthenticatorSetupScreen>(window(), auth::AuthenticatorSetupScreen::kScreen);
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
    void companyJoin()
    {
        QFETCH(bool, join);
        f->backend.onJson("POST", QStringLiteral("/login"), 200, "{\"join_available\":true,\"company\":\"Acme\",\"join_token\":\"jt\"}");
        f->backend.onJson("POST", QStringLiteral("/company-join/existing"), 200, "{\"access_token\":\"joined\"}");
        signInWith(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
        QPushButton *joinButton = nullptr;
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
            ui::popDialog(joinButton, QVariant(false));
            QTRY_VERIFY(!findJoin());
            QTRY_VERIFY(require<QPushButton>(window(), SignInScreen::kSubmitButton)->isEnabled());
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
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTRY_COMPARE(window()->focusWidget(), email);
        QTest::keyClicks(email, QStringLiteral("ann@example.com"));
        QTest::keyClick(email, Qt::Key_Return);
        QTRY_VERIFY(password->hasFocus());
        // Tab: password, remember me, the sign-in button; the eye button is skipped.
        QCOMPARE(password->nextInFocusChain()->objectName(), QString::fromLatin1(SignInScreen::kRememberMe));
        auto *toggle = require<QToolButton>(window(), auth::PasswordField::kToggle);
        QCOMPARE(toggle->focusPolicy(), Qt::NoFocus);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show password"));
        QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int(u'*'));
        click(toggle);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide password"));
        f->backend.onJson("POST", QStringLiteral("/login"), 200, "{\"access_token\":\"kb\"}");
        QTest::keyClicks(password, QStringLiteral("secret"));
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(f->context->session.hasToken());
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
    void rememberedEmail()
    {
        QFETCH(bool, rememberMe);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        platform::preferences().setString(QString::fromLatin1(auth::kUserEmailPref), stored);
        SignInScreen screen(auth::SignInScreenServices{f->context->siteSettings, nullptr, nullptr, rememberMe});
        screen.resize(800, 600);
        screen.show();
        QCOMPARE(require<QLineEdit>(&screen, SignInScreen::kEmailField)->text(), shown);
        QCOMPARE(screen.rememberMe(), !shown.isEmpty());
        QCOMPARE(require<QCheckBox>(&screen, SignInScreen::kRememberMe)->isChecked(), !shown.isEmpty());
        // Without a registry the server element takes no room.
        QVERIFY(!findOrNull<QWidget>(&screen, QStringLiteral("auth_element_server")));
    }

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

QV_TEST_CLASS(SignInScreenTest)
#include "sign_in_screen_test.moc"
