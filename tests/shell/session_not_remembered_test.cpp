// Signing in with remember me on a device whose secure storage cannot answer: the sign-in goes
// on, and the user is told that the session will not be remembered here.
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "auth/sign_in_screen.h"
#include "dashboard/signed_in_home.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/messenger.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTest>

using namespace testsupport;
using auth::SignInScreen;
using dashboard::SignedInHome;

// The first slot signs in through the real form and root against a fake backend. The second checks
// only the wording in the language catalogues.
class SessionNotRememberedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInSaysWhenTheSessionCannotBeRemembered_data()
    {
        QTest::addColumn<bool>("secureStorage");
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<bool>("told");
        // The message needs both conditions at once: storage missing and the wish to be
        // remembered. Each of the other rows takes one of them away and expects silence.
        QTest::newRow("no secure storage, remember me") << false << true << true;
        QTest::newRow("secure storage, remember me") << true << true << false;
        QTest::newRow("no secure storage, no remember me") << false << false << false;
    }
    void signInSaysWhenTheSessionCannotBeRemembered()
    {
        QFETCH(bool, secureStorage);
        QFETCH(bool, rememberMe);
        QFETCH(bool, told);
        ScreenFixture f;
        f.doubles.secureStore->available = secureStorage;
        // One hour ahead, in seconds since the epoch, so the expiry in the reply still lies in the
        // future while the test runs.
        const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 3600;
        f.backend.onJson("POST", QStringLiteral("/login"), 200,
                         "{\"access_token\":\"tok-new\",\"name\":\"Mei\",\"public_key_expiry\":" + QByteArray::number(expiry) + "}");
        shell::AppRoot &root = f.showRoot();
        QWidget *window = f.window.get();
        auth::SessionState &session = f.context->session;
        int emitted = 0;
        // Connected before the form is submitted, so a signal sent during the sign-in is counted.
        connect(&session, &auth::SessionState::sessionNotRemembered, this, [&emitted] { ++emitted; });

        typeText(require<QLineEdit>(window, SignInScreen::kEmailField), QStringLiteral("mei@example.com"));
        typeText(require<QLineEdit>(window, SignInScreen::kPasswordField), QStringLiteral("pw"));
        require<QCheckBox>(window, SignInScreen::kRememberMe)->setChecked(rememberMe);
        click(require(window, SignInScreen::kSubmitButton));
        // Awaited in all three rows: missing storage must not hold up the sign-in. The checks
        // below rely on the sign-in having finished.
        QTRY_VERIFY(isShown(window, SignedInHome::kScreen));

        QCOMPARE(session.token(), QStringLiteral("tok-new"));
        // Without storage the choice falls back: the first row ticks the box and still expects
        // false here.
        QCOMPARE(session.rememberMe(), rememberMe && secureStorage);
        QCOMPARE(emitted, told ? 1 : 0);
        const QString text = l10n::CurrentCatalogue::instance().catalogue().sessionNotRemembered();
        // Comparing the equality with told works both ways: the text must show in the first row
        // and must not show in the others.
        QCOMPARE(root.messenger()->currentText() == text, told);
    }

    void textInEveryLanguage()
    {
        QCOMPARE(l10n::lookupAppLocalizations(u"en")->sessionNotRemembered(),
                 QStringLiteral("Secure storage is not available on this device, so this session will not be remembered."));
        // These only have to differ from the English text, which catches a language that falls
        // back to it.
        for (const char *tag : {"ms", "zh", "zh_Hant"})
            QVERIFY(l10n::lookupAppLocalizations(QString::fromLatin1(tag))->sessionNotRemembered()
                    != l10n::lookupAppLocalizations(u"en")->sessionNotRemembered());
    }
};

QV_TEST_CLASS(SessionNotRememberedTest)

#include "session_not_remembered_test.moc"
