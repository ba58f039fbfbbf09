/*
 * Starts the whole application in a test window and follows it from a remembered session to the
 * signed-in home, to sign-in after expiry, to closing, or to the message shown when no server is
 * set. Each test first prepares what start-up will read (stored preferences, the secure store, an
 * .env file, backend replies) and only then calls start(). Start-up goes on in the event loop, so
 * the tests wait for a flag or a screen before checking the context, the requests sent and the
 * platform doubles.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/sign_in_screen.h"
#include "core/endpoints.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/signed_in_home.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "shell/app_host.h"
#include "shell/app_root.h"
#include "shell/server_not_configured_app.h"
#include "ui/messenger.h"
#include "ui/navigator.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

// Runs the real start-up into a window of the test, with platform doubles and the fake backend.
class AppStartTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Stands in for the assets folder; a test that needs an .env file writes it here before
    // start().
    std::unique_ptr<QTemporaryDir> assets;
    // Borrowed from the fixture, so it is valid only between init() and cleanup().
    QWidget *window = nullptr;
    bool ready = false;

    // Looked up at each call, and null until start-up has made it or when start-up ends at the
    // message for a missing server.
    shell::AppRoot *root() const { return window->findChild<shell::AppRoot *>(); }

    // Writes what a user who ticked "remember me" leaves behind: plain preferences, and the token
    // in the secure store. It must run before start().
    void rememberSession(const QString &token)
    {
        f->doubles.preferences->setBool(QStringLiteral("remember_me"), true);
        f->doubles.preferences->setString(QStringLiteral("user_email"), QStringLiteral("ana@example.com"));
        f->doubles.preferences->setString(QStringLiteral("user_name"), QStringLiteral("Ana  Lim"));
        json::Object record;
        record["token"] = json::str(token);
        // In seconds, one hour ahead, so the session is still valid during the test.
        record["expiry"] = QDateTime::currentSecsSinceEpoch() + 3600;
        record["name"] = json::str(QStringLiteral("Ana Lim"));
        f->doubles.secureStore->values.insert(QStringLiteral("remembered_session_secure_v1"),
                                           json::encodeText(json::Value(std::move(record))));
    }

    void start()
    {
        shell::AppHost host;
        host.view = window;
        host.assetsPath = assets->path();
        // The tests read the doubles after start-up, so it must leave them installed.
        host.keepInstalledPlatform = true;
        // Only sets a flag, which tests poll.
        host.rootReady = [this] { ready = true; };
        shell::startApplication(std::move(host));
    }

private Q_SLOTS:
    void init()
    {
        // No context from the fixture: start-up has to make its own, and that one is tested.
        f = std::make_unique<ScreenFixture>(ScreenFixture::Context::None);
        // The source of the window title and of the company languages checked later.
        f->backend.onJson("GET", QStringLiteral("/app-site-info"), 200, R"({"company_name":"Acme Desk","languages":["en","ms"]})");
        assets = std::make_unique<QTemporaryDir>();
        window = f->window.get();
        ready = false;
    }
    void cleanup() { f.reset(); }

    void rememberedSessionThenExpiry()
    {
        rememberSession(QStringLiteral("tok-remembered"));
        start();
        QTRY_VERIFY(ready);
        QVERIFY(root());
        QTRY_VERIFY(isShown(window, dashboard::SignedInHome::kScreen));
        // The context start-up made: its objects are the ones the screens show.
        shell::AppContext &context = root()->context();
        QCOMPARE(context.serverRegistry.preference(), QStringLiteral("automatic"));
        QCOMPARE(context.session.token(), QStringLiteral("tok-remembered"));
        QTRY_VERIFY(isShown(window, dashboard::DashboardPage::kTitle));
        QTRY_COMPARE(require<QPushButton>(window, dashboard::DashboardPage::kTitle)->text(), QStringLiteral("Hi Ana Lim"));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Acme Desk"));
        // Waited for, because the token reaches the alert services after the screen is up.
        QTRY_COMPARE(context.priceAlerts.token(), std::optional<QString>(QStringLiteral("tok-remembered")));
        QCOMPARE(context.rsiDivergenceAlerts.token(), std::optional<QString>(QStringLiteral("tok-remembered")));
        QCOMPARE(context.locale.companyLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("ms")}));
        // Closing is held back so that the application can end its session first.
        QCOMPARE(f->doubles.windowManager->prevent, true);
        saveScreenshot(window, QStringLiteral("signed_in_home"));

        // The backend now refuses the token: a call through the context's client.
        f->backend.onJson("GET", QStringLiteral("/profile"), 401, R"({"error":{"code":"access_token_expired"}})");
        api::Call call;
        call.path = QStringLiteral("/profile");
        // The error still reaches the caller. Going to the sign-in screen is a second effect of
        // the same 401, with no screen involved in the call.
        QVERIFY_THROWS_EXCEPTION(api::ApiError, run(context.backend.fetchObject(call)));
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/profile")).first().header("Authorization"), QByteArray("Bearer tok-remembered"));

        QTRY_VERIFY(isShown(window, auth::SignInScreen::kEmailField));
        ui::Messenger *messenger = root()->messenger();
        QTRY_VERIFY(messenger->isShowing());
        QCOMPARE(messenger->currentText(), QStringLiteral("Your session has expired. Please log in again."));
        // The home route is replaced, not covered, so there is nothing to go back to.
        QCOMPARE(root()->navigator()->routeNames(), QStringList{QString::fromLatin1(shell::AppRoot::kSignInRoute)});
        // The replaced home is hidden at once and deleted on the next turn of the event loop.
        QTRY_VERIFY(!findOrNull(window, dashboard::SignedInHome::kScreen));
        // Expiry clears more than the screen: the session has no token, and both alert services
        // have stopped using it.
        QVERIFY(!context.session.hasToken());
        QVERIFY(!context.priceAlerts.token());
        QVERIFY(!context.rsiDivergenceAlerts.running());
        pump(50);
        saveScreenshot(window, QStringLiteral("sign_in_session_expired"));
    }

    void closeWaitsAtMostAQuarterSecond()
    {
        rememberSession(QStringLiteral("tok-close"));
        // The backend never replies, so only the time limit can end the wait.
        f->backend.on("POST", QStringLiteral("/session/close"), FakeResponse::never());
        start();
        QTRY_VERIFY(isShown(window, dashboard::SignedInHome::kScreen));
        platform::FakeWindowManager &wm = *f->doubles.windowManager;
        QElapsedTimer elapsed;
        elapsed.start();
        wm.emitClose();
        wm.emitClose();  // a second close while closing is ignored
        QTRY_VERIFY(wm.destroyCount > 0);
        const qint64 ms = elapsed.elapsed();
        // The lower bound sits 10 ms under the quarter second to allow for timer accuracy; the
        // upper one is wide so that a slow machine passes.
        QVERIFY2(ms >= 240 && ms < 2000, qPrintable(QString::number(ms)));
        // Two close events must give one destroyed window and one request.
        QCOMPARE(wm.destroyCount, 1);
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/session/close")).size(), 1);
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/session/close")).first().header("Authorization"),
                 QByteArray("Bearer tok-close"));
        // The user stays signed in for the next start.
        QVERIFY(f->doubles.secureStore->values.contains(QStringLiteral("remembered_session_secure_v1")));
    }

    void notConfigured_data()
    {
        QTest::addColumn<bool>("override");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("reason");
        // With the test overrides cleared, the built-in address is used, which is empty here.
        QTest::newRow("built-in address empty") << false << QByteArray() << "BASE_URL \"\" is not a valid server address";
        // The reason lists the names in sorted order, not in file order, and leaves out their
        // values; SITE is not reported.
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
            // This f is the file and hides the fixture within the block. It is closed at the end
            // of the block, so the text is on disk before start-up reads it.
            QFile f(assets->filePath(QStringLiteral(".env")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(env);
        }
        // A valid session is present on purpose: even so, no sign-in and no request may follow.
        rememberSession(QStringLiteral("tok-never-used"));
        start();
        QTRY_VERIFY(ready);
        auto *notConfigured = window->findChild<shell::ServerNotConfiguredApp *>();
        QVERIFY(notConfigured);
        QVERIFY(!root());  // nothing else was created
        const QString text = notConfigured->text();
        QVERIFY2(text.startsWith(QStringLiteral("This build is not configured for a server.\n\n") + reason), qPrintable(text));
        QVERIFY(!findOrNull(window, auth::SignInScreen::kSubmitButton));
        // Not even the site information is asked for.
        QCOMPARE(f->backend.requests().size(), size_t(0));
        pump(20);
        // Spaces in the row name become underscores, giving
        // "not_configured_secret_in_configuration".
        saveScreenshot(window, QStringLiteral("not_configured_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        // The message follows the language; the reason is the check's own text.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("ms"));
        const QString translated = notConfigured->text();
        // Put back before the check, because a failed check returns at once and cleanup() does not
        // reset the language.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        QVERIFY2(translated.startsWith(QStringLiteral("Binaan ini tidak dikonfigurasikan untuk pelayan.\n\n") + reason),
                 qPrintable(translated));
    }
};

QV_TEST_CLASS(AppStartTest)
#include "app_start_test.moc"
