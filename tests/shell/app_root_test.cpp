#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "dashboard/dashboard_router.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "shell/app_activity_state.h"
#include "shell/app_root.h"
#include "shell/company_site_settings.h"
#include "shell/display_settings.h"
#include "shell/locale_controller.h"
#include "shell/notification_payload.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/scope.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace testsupport;

class AppRootTest : public QObject {
    Q_OBJECT
    platform::TestDoubles doubles{};
    std::unique_ptr<QWidget> window;
    std::unique_ptr<auth::SessionState> session;
    std::unique_ptr<shell::LocaleController> locale;
    std::unique_ptr<shell::ThemeModeSetting> themeMode;
    std::unique_ptr<shell::TextSizeSetting> textSize;
    shell::AppRoot *root = nullptr;

    void signIn(const QString &token)
    {
        session->accessToken = token;
        session->email = QStringLiteral("lee@example.com");
        session->notifyChanged();
    }

private Q_SLOTS:
    void init()
    {
        platform::uninstallAll();
        doubles = platform::installTestDoubles();
        session = std::make_unique<auth::SessionState>();
        locale = std::make_unique<shell::LocaleController>();
        themeMode = std::make_unique<shell::ThemeModeSetting>();
        textSize = std::make_unique<shell::TextSizeSetting>();
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new shell::AppRoot(*session, *locale, *themeMode, *textSize, window.get());
        layout->addWidget(root);
        window->show();
    }
    void cleanup()
    {
        window.reset();
        alerts::PriceAlertMonitor::instance().stopPriceAlertMonitor();
        alerts::RsiDivergenceMonitor::instance().stopRsiDivergenceMonitor();
        shell::CompanySiteSettings::instance().saveCompanySiteInfo({});
    }

    void homeFollowsTheToken()
    {
        QVERIFY(waitForKey(window.get(), QStringLiteral("login_submit_button")));
        QCOMPARE(ui::lookup<auth::SessionState>(find(window.get(), QStringLiteral("login_email_field"))), session.get());
        QCOMPARE(ui::lookup<shell::TextSizeSetting>(find(window.get(), QStringLiteral("login_email_field"))), textSize.get());
        int checks = 0;
        root->onSignedIn = [&checks] { ++checks; };

        signIn(QStringLiteral("tok-a"));
        QVERIFY(!alerts::PriceAlertMonitor::instance().token());  // not inside the build
        QVERIFY(waitForKey(window.get(), QStringLiteral("signed-in-home")));
        QVERIFY(!find(window.get(), QStringLiteral("login_submit_button")) || !find(window.get(), QStringLiteral("login_submit_button"))->isVisible());
        // Both engines start after the frame, with the same token; one update check per sign-in.
        QVERIFY(waitUntil([] { return alerts::PriceAlertMonitor::instance().token() == QStringLiteral("tok-a"); }));
        QCOMPARE(alerts::RsiDivergenceMonitor::instance().token(), QStringLiteral("tok-a"));
        QVERIFY(alerts::RsiDivergenceMonitor::instance().running());
        session->notifyChanged();  // a rebuild with the same token starts nothing new
        pump(20);
        QCOMPARE(alerts::PriceAlertMonitor::instance().reloadCount(), 1);
        QCOMPARE(checks, 1);

        session->accessToken.reset();
        session->notifyChanged();
        QVERIFY(waitUntil([] { return !alerts::PriceAlertMonitor::instance().running(); }));
        QVERIFY(!alerts::RsiDivergenceMonitor::instance().token());
        QVERIFY(waitForKey(window.get(), QStringLiteral("login_submit_button")));
        signIn(QStringLiteral("tok-b"));
        QVERIFY(waitUntil([] { return alerts::PriceAlertMonitor::instance().token() == QStringLiteral("tok-b"); }));
        QCOMPARE(checks, 2);
    }

    void titleThemeLanguageAndScale()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvane"));
        auto &site = shell::CompanySiteSettings::instance();
        site.applyBrandSiteInfo(1, json::Object{{"company_name", "  Brand  "}});
        QCOMPARE(window->windowTitle(), QStringLiteral("Brand"));
        // Site values are kept trimmed, so a name of blanks is no name.
        site.applyBrandSiteInfo(1, json::Object{{"company_name", "   "}});
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvane"));
        site.clearBrand();

        QCOMPARE(ui::theme().textScale(), 1.08);  // 1280 x 720, medium
        textSize->setTextSize(shell::TextSize::Large);
        QCOMPARE(ui::theme().textScale(), 1.22);
        QCOMPARE(find<QLabel>(window.get(), QStringLiteral("sign-in-title"))->font().pixelSize(), 29);  // 24 px scaled
        window->resize(1000, 700);
        QVERIFY(waitUntil([] { return ui::theme().textScale() == 1.15; }));
        root->setSystemScaledFontPx(28.0);
        QCOMPARE(ui::theme().textScale(), 2.0);
        root->setSystemScaledFontPx(14.0);

        themeMode->setThemeMode(ui::ThemeMode::Light);
        QCOMPARE(ui::theme().brightness(), ui::Brightness::Light);
        QCOMPARE(ui::theme().colors().primary, QColor(0x00, 0x68, 0x74));
        pump(20);
        saveScreenshot(window.get(), QStringLiteral("sign_in_light"));
        themeMode->setThemeMode(ui::ThemeMode::Dark);
        QCOMPARE(ui::theme().brightness(), ui::Brightness::Dark);

        // Every language re-translates the screen in place.
        auto *button = find<QPushButton>(window.get(), QStringLiteral("login_submit_button"));
        for (const QString &tag : {QStringLiteral("ms"), QStringLiteral("zh"), QStringLiteral("zh_Hant"), QStringLiteral("en")}) {
            locale->setLanguageTag(tag);
            QCOMPARE(l10n::CurrentCatalogue::instance().catalogue().localeTag(), tag);
            QCOMPARE(button->text(), l10n::CurrentCatalogue::instance().catalogue().login());
            pump(20);
            saveScreenshot(window.get(), QStringLiteral("sign_in_") + tag);
        }
    }

    void windowEvents()
    {
        auto &activity = shell::AppActivityState::instance();
        doubles.windowManager->emitBlur();
        QVERIFY(!activity.foreground());
        QVERIFY(activity.backgroundTimerArmed());
        doubles.windowManager->emitFocus();
        QVERIFY(activity.foreground());
        doubles.windowManager->emitMinimize();
        QVERIFY(!activity.foreground());
        doubles.windowManager->emitRestore();
        QVERIFY(activity.foreground());

        // Closing without prevent-close does nothing.
        doubles.windowManager->prevent = false;
        doubles.windowManager->emitClose();
        pump(300);
        QCOMPARE(doubles.windowManager->destroyCount, 0);
        // Signed out with prevent-close: the window goes, without waiting for a backend.
        doubles.windowManager->prevent = true;
        doubles.windowManager->emitClose();
        QVERIFY(waitUntil([&] { return doubles.windowManager->destroyCount == 1; }));
        QVERIFY(!root->closing());
    }

    void notificationTaps()
    {
        auto &taps = shell::NotificationTaps::instance();
        auto &router = dashboard::DashboardRouter::instance();
        // Signed out: the payload stays for later.
        taps.recordTap(QStringLiteral("price-alert:1:100:SOLUSDT"));
        QCOMPARE(taps.pendingNotificationPayload, QStringLiteral("price-alert:1:100:SOLUSDT"));
        signIn(QStringLiteral("tok-tap"));
        QVERIFY(waitForKey(window.get(), QStringLiteral("signed-in-home")));
        QVERIFY(router.ready());
        root->navigator()->push(new QLabel(QStringLiteral("detail")), QStringLiteral("detail"));
        taps.recordTap(QStringLiteral("rsi-divergence:2:3: ETHUSDT "));
        QCOMPARE(root->navigator()->depth(), 1);
        QVERIFY(!taps.pendingNotificationPayload);
        QVERIFY(waitUntil([&] { return router.lastOpenedSymbol() == QStringLiteral("ETHUSDT"); }));
    }

    void alertSymbolWaitsForTheDashboard()
    {
        auto &router = dashboard::DashboardRouter::instance();
        QVERIFY(!router.ready());
        bool done = false;
        auto wait = [](shell::AppRoot *root, bool *done) -> QCoro::Task<void> {
            co_await root->openAlertSymbol(QStringLiteral("XRP"), std::chrono::milliseconds(100));
            *done = true;
        }(root, &done);
        QVERIFY(waitUntil([&] { return done; }));  // gave up: nothing opened
        QVERIFY(router.lastOpenedSymbol() != QStringLiteral("XRP"));
        done = false;
        auto later = [](shell::AppRoot *root, bool *done) -> QCoro::Task<void> {
            co_await root->openAlertSymbol(QStringLiteral("ADA"), std::chrono::milliseconds(20000));
            *done = true;
        }(root, &done);
        signIn(QStringLiteral("tok-ada"));
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(router.lastOpenedSymbol(), QStringLiteral("ADA"));
    }

    void passwordSignIn()
    {
        FakeBackend backend;
        QVERIFY(backend.start());
        endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
        backend.onJson("POST", QStringLiteral("/login"), 200,
                       R"({"access_token":"tok-new","name":"Mei  Tan","is_admin":"true","timezone":"Asia/Kuala_Lumpur"})");
        auto *email = find<QLineEdit>(window.get(), QStringLiteral("login_email_field"));
        auto *password = find<QLineEdit>(window.get(), QStringLiteral("login_password_field"));
        // Nothing typed: a message, and nothing is sent.
        click(find(window.get(), QStringLiteral("login_submit_button")));
        QCOMPARE(ui::appMessengerKey().get()->currentText(), QStringLiteral("Password cannot be empty"));
        QCOMPARE(backend.countOf(QStringLiteral("/login")), 0);

        typeText(email, QStringLiteral("  mei@example.com "));
        typeText(password, QStringLiteral("pa ss"));
        click(find(window.get(), QStringLiteral("login_submit_button")));
        QVERIFY(waitForKey(window.get(), QStringLiteral("signed-in-home")));
        QCOMPARE(session->token(), QStringLiteral("tok-new"));
        QCOMPARE(session->displayName, QStringLiteral("Mei Tan"));
        QVERIFY(!session->isAdmin);  // only an exact true counts
        const auto request = backend.requestsTo(QStringLiteral("/login")).first();
        const json::Value body = json::decode(request.body);
        QCOMPARE(json::stringOr(body, QStringLiteral("email")), QStringLiteral("mei@example.com"));
        QCOMPARE(json::stringOr(body, QStringLiteral("password")), QStringLiteral("pa ss"));
        QCOMPARE(json::stringOr(body, QStringLiteral("locale")), QStringLiteral("en"));
        QVERIFY(json::object(body, QStringLiteral("device_context")));
        QCOMPARE(find<QLabel>(window.get(), QStringLiteral("signed-in-home-name"))->text(), QStringLiteral("Mei Tan"));
        endpoints::clearTestOverrides();
    }
};

QV_TEST_CLASS(AppRootTest)
#include "app_root_test.moc"
