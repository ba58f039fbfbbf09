#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"
#include "api/api_client.h"
#include "api/server_registry.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"
#include "shell/app_host.h"
#include "shell/app_root.h"
#include "shell/display_settings.h"
#include "shell/locale_controller.h"
#include "shell/server_not_configured_app.h"
#include "ui/messenger.h"
#include "ui/scope.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

// Runs the real start-up into a window of the test, with platform doubles and the fake backend.
class AppStartTest : public QObject {
    Q_OBJECT
    platform::TestDoubles doubles{};
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<QTemporaryDir> assets;
    QWidget *window = nullptr;

    void rememberSession(const QString &token)
    {
        doubles.preferences->setBool(QStringLiteral("remember_me"), true);
        doubles.preferences->setString(QStringLiteral("user_email"), QStringLiteral("ana@example.com"));
        doubles.preferences->setString(QStringLiteral("user_name"), QStringLiteral("Ana  Lim"));
        json::Object record;
        record["token"] = json::str(token);
        record["expiry"] = QDateTime::currentSecsSinceEpoch() + 3600;
        record["name"] = json::str(QStringLiteral("Ana Lim"));
        doubles.secureStore->values.insert(QStringLiteral("remembered_session_secure_v1"),
                                           json::encodeText(json::Value(std::move(record))));
    }

    bool start()
    {
        shell::AppHost &host = shell::appHost();
        host.view = window;
        host.assetsPath = assets->path();
        host.keepInstalledPlatform = true;
        host.rootReady = nullptr;
        shell::startApplication();
        return waitUntil([] { return shell::runningApp().finished; });
    }

private Q_SLOTS:
    void init()
    {
        platform::uninstallAll();
        doubles = platform::installTestDoubles();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        backend->onJson("GET", QStringLiteral("/app-site-info"), 200, R"({"company_name":"Acme Desk","languages":["en","ms"]})");
        endpoints::setTestOverride(endpoints::Service::Backend, backend->baseUrl());
        assets = std::make_unique<QTemporaryDir>();
        window = new QWidget;
        window->resize(1280, 720);
        window->show();
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
        api::clearHooks();
        endpoints::clearTestOverrides();
        backend.reset();
    }

    void rememberedSessionThenExpiry()
    {
        rememberSession(QStringLiteral("tok-remembered"));
        QVERIFY(start());
        QVERIFY(shell::runningApp().root);
        QWidget *home = waitForKey(window, QStringLiteral("signed-in-home"));
        QVERIFY(home);
        // The five shared objects are provided to every screen.
        QCOMPARE(ui::lookup<auth::SessionState>(home), shell::runningApp().session.data());
        QVERIFY(ui::lookup<api::ServerRegistry>(home));
        QCOMPARE(ui::lookup<api::ServerRegistry>(home)->preference(), QStringLiteral("automatic"));
        QCOMPARE(ui::lookup<shell::LocaleController>(home), shell::runningApp().locale.data());
        QCOMPARE(ui::lookup<shell::ThemeModeSetting>(home), shell::runningApp().themeMode.data());
        QCOMPARE(ui::lookup<shell::TextSizeSetting>(home), shell::runningApp().textSize.data());
        QCOMPARE(find<QLabel>(window, QStringLiteral("signed-in-home-name"))->text(), QStringLiteral("Ana Lim"));
        QVERIFY(waitUntil([&] { return window->windowTitle() == QStringLiteral("Acme Desk"); }));
        QVERIFY(waitUntil([] { return alerts::PriceAlertMonitor::instance().token() == QStringLiteral("tok-remembered"); }));
        QCOMPARE(alerts::RsiDivergenceMonitor::instance().token(), QStringLiteral("tok-remembered"));
        QCOMPARE(doubles.windowManager->prevent, true);
        saveScreenshot(window, QStringLiteral("signed_in_home"));

        // The backend now refuses the token.
        backend->onJson("GET", QStringLiteral("/profile"), 401, R"({"error":{"code":"access_token_expired"}})");
        api::Call call;
        call.path = QStringLiteral("/profile");
        call.token = QStringLiteral("tok-remembered");
        api::ApiClient client;
        QVERIFY_THROWS_EXCEPTION(api::ApiError, run(client.fetchObject(call)));

        QVERIFY(waitForKey(window, QStringLiteral("login_email_field")));
        ui::Messenger *messenger = ui::appMessengerKey().get();
        QVERIFY(waitUntil([&] { return messenger->isShowing(); }));
        QCOMPARE(messenger->currentText(), QStringLiteral("Your session has expired. Please log in again."));
        QVERIFY(!find(window, QStringLiteral("signed-in-home")));
        QVERIFY(!shell::runningApp().session->hasToken());
        QVERIFY(!alerts::PriceAlertMonitor::instance().token());
        QVERIFY(!alerts::RsiDivergenceMonitor::instance().running());
        pump(50);
        saveScreenshot(window, QStringLiteral("sign_in_session_expired"));
    }

    void closeWaitsAtMostAQuarterSecond()
    {
        rememberSession(QStringLiteral("tok-close"));
        backend->on("POST", QStringLiteral("/session/close"), FakeResponse::never());
        QVERIFY(start());
        QVERIFY(waitForKey(window, QStringLiteral("signed-in-home")));
        QElapsedTimer elapsed;
        elapsed.start();
        doubles.windowManager->emitClose();
        doubles.windowManager->emitClose();  // a second close while closing is ignored
        QVERIFY(waitUntil([&] { return doubles.windowManager->destroyCount > 0; }, 5000));
        const qint64 ms = elapsed.elapsed();
        QVERIFY2(ms >= 240 && ms < 2000, qPrintable(QString::number(ms)));
        QCOMPARE(doubles.windowManager->destroyCount, 1);
        QCOMPARE(backend->requestsTo(QStringLiteral("/session/close")).size(), 1);
        QCOMPARE(backend->requestsTo(QStringLiteral("/session/close")).first().header("Authorization"),
                 QByteArray("Bearer tok-close"));
        // The user stays signed in for the next start.
        QVERIFY(doubles.secureStore->values.contains(QStringLiteral("remembered_session_secure_v1")));
    }

    void notConfigured_data()
    {
        QTest::addColumn<bool>("override");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("reason");
        QTest::newRow("built-in address empty") << false << QByteArray() << "BASE_URL \"\" is not a valid server address";
        QTest::newRow("secret in configuration") << true << QByteArray("SITE=x\nsmtp_password=y\nAPI_TOKEN=z\n")
                                                 << "Frontend configuration must not contain secrets: API_TOKEN, smtp_password";
    }
    void notConfigured()
    {
        QFETCH(bool, override);
        QFETCH(QByteArray, env);
        QFETCH(QString, reason);
        if (!override)
            endpoints::clearTestOverrides();
        if (!env.isEmpty()) {
            QFile f(assets->filePath(QStringLiteral(".env")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(env);
        }
        rememberSession(QStringLiteral("tok-never-used"));
        QVERIFY(start());
        QVERIFY(shell::runningApp().notConfigured);
        QVERIFY(!shell::runningApp().root);
        QVERIFY(!shell::runningApp().session);  // nothing else was created
        const QString text = shell::runningApp().notConfigured->text();
        QVERIFY2(text.startsWith(QStringLiteral("This build is not configured for a server.\n\n") + reason), qPrintable(text));
        QVERIFY(!find(window, QStringLiteral("login_submit_button")));
        QCOMPARE(backend->requests().size(), size_t(0));
        pump(20);
        saveScreenshot(window, QStringLiteral("not_configured_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    }
};

QV_TEST_CLASS(AppStartTest)
#include "app_start_test.moc"
