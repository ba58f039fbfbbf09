// Signing in with remember me on a device whose secure storage cannot answer: the sign-in goes
// on, and the user is told that the session will not be remembered here.
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "shell/app_root.h"
#include "shell/company_site_settings.h"
#include "shell/display_settings.h"
#include "shell/locale_controller.h"
#include "ui/messenger.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace testsupport;

class SessionNotRememberedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInSaysWhenTheSessionCannotBeRemembered_data()
    {
        QTest::addColumn<bool>("secureStorage");
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<bool>("told");
        QTest::newRow("no secure storage, remember me") << false << true << true;
        QTest::newRow("secure storage, remember me") << true << true << false;
        QTest::newRow("no secure storage, no remember me") << false << false << false;
    }
    void signInSaysWhenTheSessionCannotBeRemembered()
    {
        QFETCH(bool, secureStorage);
        QFETCH(bool, rememberMe);
        QFETCH(bool, told);
        platform::uninstallAll();
        platform::TestDoubles doubles = platform::installTestDoubles();
        doubles.secureStore->available = secureStorage;
        FakeBackend backend;
        QVERIFY(backend.start());
        endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
        const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 3600;
        backend.onJson("POST", QStringLiteral("/login"), 200,
                       "{\"access_token\":\"tok-new\",\"name\":\"Mei\",\"public_key_expiry\":" + QByteArray::number(expiry) + "}");
        {
            auth::SessionState session;
            shell::LocaleController locale;
            shell::ThemeModeSetting themeMode;
            shell::TextSizeSetting textSize;
            QWidget window;
            window.resize(1280, 720);
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(new shell::AppRoot(session, locale, themeMode, textSize, &window));
            window.show();
            QVERIFY(waitForKey(&window, QStringLiteral("login_submit_button")));
            int emitted = 0;
            connect(&session, &auth::SessionState::sessionNotRemembered, this, [&emitted] { ++emitted; });

            typeText(find<QLineEdit>(&window, QStringLiteral("login_email_field")), QStringLiteral("mei@example.com"));
            typeText(find<QLineEdit>(&window, QStringLiteral("login_password_field")), QStringLiteral("pw"));
            find<QCheckBox>(&window, QStringLiteral("login_remember_me"))->setChecked(rememberMe);
            click(find(&window, QStringLiteral("login_submit_button")));
            QVERIFY(waitForKey(&window, QStringLiteral("signed-in-home")));

            QCOMPARE(session.token(), QStringLiteral("tok-new"));
            QCOMPARE(session.rememberMe, rememberMe && secureStorage);
            QCOMPARE(emitted, told ? 1 : 0);
            const QString text = l10n::CurrentCatalogue::instance().catalogue().sessionNotRemembered();
            QCOMPARE(ui::appMessengerKey().get()->currentText() == text, told);
            alerts::PriceAlertMonitor::instance().stopPriceAlertMonitor();
            alerts::RsiDivergenceMonitor::instance().stopRsiDivergenceMonitor();
        }
        shell::CompanySiteSettings::instance().saveCompanySiteInfo({});
        endpoints::clearTestOverrides();
    }

    void textInEveryLanguage()
    {
        QCOMPARE(l10n::lookupAppLocalizations(u"en")->sessionNotRemembered(),
                 QStringLiteral("Secure storage is not available on this device, so this session will not be remembered."));
        for (const char *tag : {"ms", "zh", "zh_Hant"})
            QVERIFY(l10n::lookupAppLocalizations(QString::fromLatin1(tag))->sessionNotRemembered()
                    != l10n::lookupAppLocalizations(u"en")->sessionNotRemembered());
    }
};

QV_TEST_CLASS(SessionNotRememberedTest)

#include "session_not_remembered_test.moc"
