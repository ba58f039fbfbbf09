#include "support/fake_regions.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/server_registry.h"
#include "api/server_slowness_watch.h"
#include "core/endpoints.h"
#include "shell/app_context.h"
#include "shell/app_host.h"
#include "shell/app_root.h"
#include "shell/server_trouble.h"
#include "ui/messenger.h"

#include <QDateTime>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;
using Health = FakeRegions::Health;

namespace {

const QString kToken = QStringLiteral("tok-1");
const QString kChanged = QStringLiteral("Server region changed successfully.");
const QString kSlow = QStringLiteral("The current server is responding slowly or is unavailable.");
const QString kUnavailable = QStringLiteral("The selected server is unavailable. Your current server has not changed.");

} // namespace

// The root's reaction to failing requests: the slowness watch, the automatic fail-over and the
// offer of another server, on a clock the test moves; and start-up choosing the region.
class ServerFailoverTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<FakeRegions> regions;
    shell::AppRoot *root = nullptr;
    qint64 now = 0;
    QStringList shown;  // every snack bar text, in order

    shell::AppContext &context() { return *f->context; }
    api::ServerRegistry &registry() { return context().serverRegistry; }
    shell::ServerTroubleReaction &reaction() { return root->serverTrouble(); }
    ui::Messenger &messenger() { return *root->messenger(); }

    // Regions sg, eu, us (sort orders 10, 20, 30); sg is the built-in address and in force.
    void setUpRegions(const QStringList &codes = {QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us")})
    {
        regions = std::make_unique<FakeRegions>(codes, kToken);
        endpoints::setTestOverride(endpoints::Service::Backend, regions->baseUrl(0));
        api::ServerRegistry::Timing timing;
        timing.registryLimit = std::chrono::milliseconds(5000);
        timing.probeLimit = std::chrono::milliseconds(1000);
        registry().setTiming(timing);
        QVERIFY(run(registry().loadServerRegistry()));
        QVERIFY(registry().applyServerRegion(registry().regions().first()));
        for (int i = 0; i < regions->size(); ++i)
            regions->server(i).onJson("GET", QStringLiteral("/ping"), 500, "{\"detail\":\"down\"}");
    }

    // A backend call through the application's client that fails with status 500.
    void failRequest()
    {
        api::Call call;
        call.path = QStringLiteral("/ping");
        QVERIFY_THROWS_EXCEPTION(api::ApiPlainFailure, run(context().backend.send(call)));
    }

    void tickAt(qint64 t)
    {
        now = t;
        api::ServerSlownessWatch *watch = reaction().slownessWatch();
        QVERIFY(watch);
        run(watch->checkServerSlowness());
    }

    void signIn() { context().session.setToken(kToken); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        // The signed-in dashboard's table list loads without a snack bar of its own.
        f->backend.onJson("GET", QStringLiteral("/generic/tables"), 200, "[]");
        root = &f->showRoot();
        now = 0;
        shown.clear();
        connect(&messenger(), &ui::Messenger::snackBarShown, this, [this](const QString &text) { shown << text; });
        // The watch's timer never fires by itself here: the test ticks it on its own clock.
        shell::ServerTroubleReaction::Settings settings;
        settings.interval = std::chrono::hours(1);
        settings.clock = [this] { return now; };
        reaction().setSettings(settings);
    }
    void cleanup()
    {
        f.reset();
        regions.reset();
        api::clearApiBaseUrlOverride();
    }

    void aHealthyProbeEndsTheWatchQuietly()
    {
        setUpRegions();
        signIn();
        failRequest();
        api::ServerSlownessWatch *watch = reaction().slownessWatch();
        QVERIFY(watch);
        QCOMPARE(watch->startedAt(), std::optional<qint64>(0));
        now = 10000;
        failRequest();  // a second trouble while the watch runs changes nothing
        QCOMPARE(watch->startedAt(), std::optional<qint64>(0));
        tickAt(15000);
        QVERIFY(!watch->running());
        QCOMPARE(regions->healthChecks(0), 1);
        pump(20);
        QVERIFY(shown.isEmpty());
        QCOMPARE(registry().currentRegionCode(), std::optional<QString>(QStringLiteral("sg")));
    }

    void automaticFailoverThenTheOffer()
    {
        setUpRegions();
        signIn();
        regions->setHealth(0, Health::Failing);
        failRequest();
        for (qint64 t = 5000; t < 30000; t += 5000) {
            tickAt(t);
            QVERIFY(reaction().slownessWatch()->running());
        }
        QVERIFY(shown.isEmpty());
        // Still failing at the first tick 30 s after the trouble: another region, announced.
        tickAt(30000);
        QTRY_COMPARE(shown, QStringList{kChanged});
        QCOMPARE(registry().currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));
        // The automatic move stored the new region as the preference.
        QCOMPARE(registry().preference(), QStringLiteral("eu"));
        QCOMPARE(f->doubles.preferences->getString(QString::fromLatin1(api::kServerRegionPreferenceKey)),
                 std::optional<QString>(QStringLiteral("eu")));
        messenger().clearSnackBars();

        // The next trouble offers another server instead of moving again.
        regions->setHealth(1, Health::Failing);
        now = 40000;
        failRequest();
        tickAt(70000);
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), kSlow);
        QCOMPARE(messenger().currentActionLabel(), QStringLiteral("Try other server"));
        QVERIFY(isShown(&messenger(), QString::fromLatin1(ui::Messenger::kCloseButton)));
        QCOMPARE(registry().currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QCOMPARE(reaction().lastServerOfferAt(), std::optional<qint64>(70000));
        // Closing it is up to the user.
        click(require<QPushButton>(&messenger(), QString::fromLatin1(ui::Messenger::kCloseButton)));
        QVERIFY(!messenger().isShowing());

        // At most one offer per minute, however often the watch ends unhealthy.
        now = 80000;
        failRequest();
        tickAt(110000);
        pump(20);
        QCOMPARE(shown.size(), 2);
        now = 120000;
        failRequest();
        tickAt(150000);
        QTRY_COMPARE(shown.size(), 3);
        QCOMPARE(shown.last(), kSlow);

        // "Try other server": the one healthy region left that is not current.
        click(require<QPushButton>(&messenger(), QString::fromLatin1(ui::Messenger::kAction)));
        QTRY_COMPARE(shown.size(), 4);
        QCOMPARE(shown.last(), kChanged);
        QCOMPARE(registry().currentRegionCode(), std::optional<QString>(QStringLiteral("us")));
        QCOMPARE(regions->server(2).requestsTo(QStringLiteral("/profile")).last().header("Authorization"),
                 QByteArray("Bearer tok-1"));
    }

    void failoverWithNowhereToGo()
    {
        setUpRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        signIn();
        regions->setHealth(0, Health::Silent);
        regions->setHealth(1, Health::NotOk);
        failRequest();
        tickAt(30000);
        // No other healthy region: the automatic move fails and becomes the offer.
        QTRY_COMPARE(shown, QStringList{kSlow});
        QCOMPARE(registry().status(), std::optional<QString>(QStringLiteral("no_healthy_server")));
        messenger().clearSnackBars();
        run(reaction().switchServerFromPrompt());
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), kUnavailable);
        QCOMPARE(registry().currentRegionCode(), std::optional<QString>(QStringLiteral("sg")));
    }

    void troubleIsIgnoredUnlessItCanHelp_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("regionCount");
        QTest::newRow("signed out") << false << 3;
        QTest::newRow("one region") << true << 1;
    }
    void troubleIsIgnoredUnlessItCanHelp()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, regionCount);
        setUpRegions(QStringList{"sg", "eu", "us"}.mid(0, regionCount));
        if (signedIn)
            signIn();
        failRequest();
        QVERIFY(!reaction().slownessWatch());
        // Neither does an offer appear.
        reaction().offerOtherServer();
        pump(20);
        QVERIFY(shown.isEmpty());
    }

    void troubleWhileSwitchingIsIgnored()
    {
        setUpRegions();
        signIn();
        regions->setHealth(1, Health::Ok, 200);
        auto selecting = registry().selectServer(QStringLiteral("eu"), kToken);
        QVERIFY(registry().switching());
        failRequest();
        QVERIFY(!reaction().slownessWatch());
        QVERIFY(run(std::move(selecting)));
    }

    void theWatchRunsOnItsOwnTimer()
    {
        setUpRegions();
        signIn();
        shell::ServerTroubleReaction::Settings settings;
        settings.window = std::chrono::milliseconds(60);
        settings.interval = std::chrono::milliseconds(15);
        // The watch's own timer drives it; its clock moves 25 ms at every reading, so a busy event
        // loop (the home's first frame) cannot make one probe span the whole window.
        settings.clock = [this] { return now += 25; };
        reaction().setSettings(settings);
        regions->setHealth(0, Health::Failing);
        failRequest();
        QTRY_COMPARE(shown, QStringList{kChanged});
        QCOMPARE(registry().currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QVERIFY(!reaction().slownessWatch()->running());
        QVERIFY(regions->healthChecks(0) >= 2);
    }

    void theRootLeavesNoHookBehind()
    {
        setUpRegions();
        signIn();
        f->window.reset();  // the root goes
        failRequest();       // reaches no reaction
    }

    void startUpChoosesTheRegionBeforeTheSession()
    {
        f->window.reset();
        f->context.reset();
        regions = std::make_unique<FakeRegions>(QStringList{"sg", "eu"}, kToken);
        regions->setHealth(0, Health::Failing);
        for (int i = 0; i < regions->size(); ++i)
            regions->server(i).onJson("GET", QStringLiteral("/app-site-info"), 200,
                                      "{\"company_name\":\"Desk " + (*regions)[i].code.toUtf8() + "\"}");
        endpoints::setTestOverride(endpoints::Service::Backend, regions->baseUrl(0));
        f->doubles.preferences->setBool(QStringLiteral("remember_me"), true);
        f->doubles.preferences->setString(QStringLiteral("user_email"), QStringLiteral("ana@example.com"));
        json::Object record;
        record["token"] = json::str(kToken);
        record["expiry"] = QDateTime::currentSecsSinceEpoch() + 3600;
        f->doubles.secureStore->values.insert(QStringLiteral("remembered_session_secure_v1"),
                                              json::encodeText(json::Value(std::move(record))));
        QTemporaryDir assets;
        auto window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        bool ready = false;
        shell::AppHost host;
        host.view = window.get();
        host.assetsPath = assets.path();
        host.keepInstalledPlatform = true;
        host.rootReady = [&ready] { ready = true; };
        shell::startApplication(std::move(host));
        QTRY_VERIFY(ready);
        auto *started = window->findChild<shell::AppRoot *>();
        QVERIFY(started);
        api::ServerRegistry &registry = started->context().serverRegistry;
        QCOMPARE(registry.currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QVERIFY(registry.recheckTimerActive());
        // The session was checked on the chosen region, and later requests go there.
        QCOMPARE(regions->profileChecks(1), 1);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Desk eu"));
        QCOMPARE(regions->server(0).countOf(QStringLiteral("/app-site-info")), 0);
        window.reset();
    }
};

QV_TEST_CLASS(ServerFailoverTest)
#include "server_failover_test.moc"
