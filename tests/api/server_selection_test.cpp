#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/fake_regions.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/server_registry.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"

#include <QTest>

using namespace testsupport;
using api::ServerRegion;
using Health = FakeRegions::Health;

namespace {

const QString kToken = QStringLiteral("tok-1");

QStringList regionCodes(const QList<ServerRegion> &regions)
{
    QStringList out;
    for (const ServerRegion &r : regions)
        out << r.regionCode;
    return out;
}

} // namespace

// Health checks, the choice of a region and its rechecks, against loopback regions.
class ServerSelectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    platform::TestDoubles doubles;
    std::unique_ptr<FakeRegions> regions;
    QString token;  // the session's token; empty while signed out
    api::ApiClient session{[this] { return token; }};
    std::unique_ptr<api::ServerRegistry> registry;
    int serverTroubleCalls = 0;

    QString savedPreference() const
    {
        return doubles.preferences->getString(QString::fromLatin1(api::kServerRegionPreferenceKey)).value_or(QString());
    }

    // Regions with sort orders 10, 20, 30..., the first one the built-in address, the list loaded.
    void loadRegions(const QStringList &codes)
    {
        regions = std::make_unique<FakeRegions>(codes, kToken);
        endpoints::setTestOverride(endpoints::Service::Backend, regions->baseUrl(0));
        registry = std::make_unique<api::ServerRegistry>(session);
        api::ServerRegistry::Timing timing;
        timing.registryLimit = std::chrono::milliseconds(5000);
        timing.probeLimit = std::chrono::milliseconds(1500);
        registry->setTiming(timing);
        QVERIFY(run(registry->loadServerRegistry()));
        QVERIFY(registry->applyServerRegion(registry->regions().first()));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        doubles = f->doubles;
        api::clearApiBaseUrlOverride();
        serverTroubleCalls = 0;
        token.clear();
        api::setServerTroubleHook([this] { ++serverTroubleCalls; });
    }
    void cleanup()
    {
        registry.reset();
        regions.reset();
        api::clearHooks();
        api::clearApiBaseUrlOverride();
        f.reset();
    }

    void healthProbe_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("ok") << 200 << QByteArray("{\"status\":\"ok\"}") << false << true;
        QTest::newRow("201 ok") << 201 << QByteArray("{\"status\":\"ok\"}") << false << true;
        QTest::newRow("another status") << 200 << QByteArray("{\"status\":\"degraded\"}") << false << false;
        QTest::newRow("status in capitals") << 200 << QByteArray("{\"status\":\"OK\"}") << false << false;
        QTest::newRow("a list") << 200 << QByteArray("[{\"status\":\"ok\"}]") << false << false;
        QTest::newRow("not JSON") << 200 << QByteArray("ok") << false << false;
        QTest::newRow("server error") << 503 << QByteArray("{\"status\":\"ok\"}") << false << false;
        QTest::newRow("redirect") << 302 << QByteArray("{\"status\":\"ok\"}") << false << false;
        QTest::newRow("never answers") << 200 << QByteArray() << true << false;
    }
    void healthProbe()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(bool, healthy);
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        regions->server(1).on("GET", QStringLiteral("/health"), hang ? FakeResponse::never() : FakeResponse::json(status, body));
        const QList<ServerRegion> found = run(registry->probeOneServer(QStringLiteral("eu")));
        QCOMPARE(found.size(), healthy ? 1 : 0);
        QCOMPARE(registry->latencies().contains(QStringLiteral("eu")), healthy);
        QVERIFY(regions->server(1).requestsTo(QStringLiteral("/health")).first().header("Authorization").isEmpty());
        // The current region's check does not record a latency.
        registry->applyServerRegion(registry->regions().at(1));
        const QHash<QString, int> before = registry->latencies();
        QCOMPARE(run(registry->isCurrentServerHealthy()), healthy);
        QCOMPARE(registry->latencies(), before);
        QCOMPARE(serverTroubleCalls, 0);
    }

    void sessionCheckNeverCarriesTheTokenElsewhere()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        FakeBackend elsewhere;
        QVERIFY(elsewhere.start());
        elsewhere.onJson("GET", QStringLiteral("/profile"), 200, "{}");
        FakeResponse moved = FakeResponse::json(302, "{}");
        moved.headers.append({"Location", (elsewhere.baseUrl() + QStringLiteral("/profile")).toUtf8()});
        regions->server(1).on("GET", QStringLiteral("/profile"), moved);
        const ServerRegion eu = registry->regions().at(1);
        token = kToken;
        QVERIFY(!run(registry->isSessionAcceptedOn(eu)));
        QCOMPARE(elsewhere.countOf(QStringLiteral("/profile")), 0);
    }

    void automaticFollowsSortOrderNotLatency()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us")});
        regions->setHealth(0, Health::Failing);
        regions->setHealth(1, Health::Ok, 150);  // healthy but slower than the third
        int notified = 0;
        connect(registry.get(), &ui::Notifier::changed, this, [&notified] { ++notified; });
        QVERIFY(run(registry->selectServer(QStringLiteral("automatic"))));
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));
        QCOMPARE(registry->preference(), QStringLiteral("automatic"));
        QCOMPARE(savedPreference(), QStringLiteral("automatic"));
        QVERIFY(!registry->switching());
        QVERIFY(!registry->status());
        QCOMPARE(notified, 2);  // switching on, switching off
        // All three were probed at once; the failed one has no latency.
        QCOMPARE(regions->healthChecks(0) + regions->healthChecks(1) + regions->healthChecks(2), 3);
        const QHash<QString, int> latencies = registry->latencies();
        QVERIFY(!latencies.contains(QStringLiteral("sg")));
        QVERIFY(latencies.value(QStringLiteral("eu")) >= 150);
        QVERIFY(latencies.value(QStringLiteral("eu")) > latencies.value(QStringLiteral("us")));
        // Signed out: no session check anywhere.
        QCOMPARE(regions->profileChecks(0) + regions->profileChecks(1) + regions->profileChecks(2), 0);

        // A failed probe keeps the region's earlier latency.
        const int usLatency = latencies.value(QStringLiteral("us"));
        regions->setHealth(2, Health::Failing);
        QCOMPARE(regionCodes(run(registry->probeAllServers(QStringLiteral("sg")))), QStringList{"eu"});
        QCOMPARE(registry->latencies().value(QStringLiteral("us")), usLatency);
    }

    void sessionChecksOneAfterAnother()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us")});
        regions->setAcceptedToken(0, QStringLiteral("another"));
        token = kToken;
        QVERIFY(run(registry->selectServer(QStringLiteral("automatic"))));
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QCOMPARE(regions->server(0).requestsTo(QStringLiteral("/profile")).first().header("Authorization"),
                 QByteArray("Bearer tok-1"));
        QCOMPARE(regions->profileChecks(1), 1);
        QCOMPARE(regions->profileChecks(2), 0);  // the first that accepts wins

        // Nobody takes the session: everything stays, and the status says why.
        for (int i = 0; i < regions->size(); ++i)
            regions->setAcceptedToken(i, QString());
        QVERIFY(!run(registry->selectServer(QStringLiteral("us"))));
        QCOMPARE(registry->status(), std::optional<QString>(QStringLiteral("session_not_accepted")));
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QCOMPARE(registry->preference(), QStringLiteral("automatic"));
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));

        // A preferred region that is down (signed out, so no session check either).
        token.clear();
        regions->setHealth(2, Health::Silent);
        QVERIFY(!run(registry->selectServer(QStringLiteral("us"))));
        QCOMPARE(registry->status(), std::optional<QString>(QStringLiteral("no_healthy_server")));
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));
        // An unknown code has no candidate either.
        QVERIFY(!run(registry->selectServer(QStringLiteral("mars"))));
        QCOMPARE(registry->status(), std::optional<QString>(QStringLiteral("no_healthy_server")));
        QCOMPARE(serverTroubleCalls, 0);
    }

    void oneSelectionAtATime()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        QVERIFY(!run(registry->selectServer(QStringLiteral("mars"))));
        regions->setHealth(1, Health::Ok, 200);
        auto first = registry->selectServer(QStringLiteral("eu"));
        QVERIFY(registry->switching());
        // A second selection, a switch and a revalidation while one runs: false at once, status kept.
        QVERIFY(!run(registry->selectServer(QStringLiteral("sg"))));
        QVERIFY(!run(registry->revalidateServerChoice()));
        QVERIFY(!registry->status());  // cleared by the running selection, not by these
        QVERIFY(run(std::move(first)));
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QCOMPARE(regions->server(0).countOf(QStringLiteral("/app-regions")), 1);

        // Without regions nothing happens.
        api::ServerRegistry empty;
        QVERIFY(!run(empty.selectServer(QStringLiteral("automatic"))));
        QVERIFY(!empty.status());
    }

    void switchToHealthyServerStoresTheRegion()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us")});
        regions->setAcceptedToken(1, QString());
        token = kToken;
        QVERIFY(run(registry->switchToHealthyServer()));
        // The current region is left out; eu refuses the session, so us; its code is the preference now.
        QCOMPARE(regions->healthChecks(0), 0);
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("us")));
        QCOMPARE(registry->preference(), QStringLiteral("us"));
        QCOMPARE(savedPreference(), QStringLiteral("us"));

        // No other healthy region.
        regions->setHealth(0, Health::Failing);
        regions->setHealth(1, Health::NotOk);
        int notified = 0;
        connect(registry.get(), &ui::Notifier::changed, this, [&notified] { ++notified; });
        QVERIFY(!run(registry->switchToHealthyServer()));
        QCOMPARE(registry->status(), std::optional<QString>(QStringLiteral("no_healthy_server")));
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("us")));
        QCOMPARE(notified, 1);
    }

    void revalidation()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        token = kToken;
        QVERIFY(run(registry->selectServer(QStringLiteral("eu"))));
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));

        // Unchanged list: the choice stays, listeners hear of the new list.
        int notified = 0;
        connect(registry.get(), &ui::Notifier::changed, this, [&notified] { ++notified; });
        QVERIFY(run(registry->revalidateServerChoice()));
        QCOMPARE(notified, 1);
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));

        // The administrator moved eu to another server: eu is selected again, at its new address.
        FakeBackend moved;
        QVERIFY(moved.start());
        moved.onJson("GET", QStringLiteral("/health"), 200, "{\"status\":\"ok\"}");
        moved.onJson("GET", QStringLiteral("/profile"), 200, "{}");
        QByteArray list = regions->registryJson();
        list.replace(regions->baseUrl(1).toUtf8(), moved.baseUrl().toUtf8());
        regions->server(1).onJson("GET", QStringLiteral("/app-regions"), 200, list);
        QVERIFY(run(registry->revalidateServerChoice()));
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QCOMPARE(api::currentApiBaseUrl(), moved.baseUrl());
        QCOMPARE(moved.countOf(QStringLiteral("/profile")), 1);
        QVERIFY(!api::setApiBaseUrl(regions->baseUrl(1)));  // the old address is no longer trusted

        // eu is gone from the list: an automatic choice among what is left.
        moved.onJson("GET", QStringLiteral("/app-regions"), 200,
                     "[{\"region_code\":\"sg\",\"display_name\":\"Sg\",\"base_url\":\"" + regions->baseUrl(0).toUtf8()
                         + "\"}]");
        QVERIFY(run(registry->revalidateServerChoice()));
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("sg")));
        QCOMPARE(registry->preference(), QStringLiteral("automatic"));

        // No list could be read: false, nothing changes.
        regions->server(0).on("GET", QStringLiteral("/app-regions"), FakeResponse::json(500, "{}"));
        QVERIFY(!run(registry->revalidateServerChoice()));
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("sg")));
    }

    void restoreForTheSession()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        // The current region takes the session: it stays, without a health check.
        token = kToken;
        run(registry->restoreServerForSession());
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("sg")));
        QCOMPARE(regions->healthChecks(0), 0);
        // Signed out: nothing at all.
        token.clear();
        run(registry->restoreServerForSession());
        QCOMPARE(regions->profileChecks(0), 1);
        // It refuses the session: an automatic selection moves to the region that takes it.
        regions->setAcceptedToken(0, QString());
        token = kToken;
        run(registry->restoreServerForSession());
        QCOMPARE(registry->currentRegionCode(), std::optional<QString>(QStringLiteral("eu")));
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));
    }

    void recheckSkipsWhilePaused()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        api::ServerRegistry::Timing timing = registry->timing();
        timing.recheckInterval = std::chrono::milliseconds(20);
        registry->setTiming(timing);
        bool active = false;
        token = kToken;
        registry->startServerRecheckTimer([&active] { return active; });
        QVERIFY(registry->recheckTimerActive());
        FakeBackend &server = regions->server(0);
        const int loads = server.countOf(QStringLiteral("/app-regions"));
        pump(120);  // paused: several ticks pass without a recheck
        QCOMPARE(server.countOf(QStringLiteral("/app-regions")), loads);
        active = true;
        QVERIFY(server.waitForRequest(QStringLiteral("/app-regions"), loads + 1));
        // The current region moved: the recheck selects it again with the session's token.
        QByteArray list = regions->registryJson();
        list.replace(regions->baseUrl(0).toUtf8(), regions->baseUrl(1).toUtf8());
        server.onJson("GET", QStringLiteral("/app-regions"), 200, list);
        QTRY_COMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));
        QVERIFY(regions->server(1).requestsTo(QStringLiteral("/profile")).last().header("Authorization") == "Bearer tok-1");
        // Starting again replaces the timer.
        registry->startServerRecheckTimer([] { return false; });
        QVERIFY(registry->recheckTimerActive());
        registry.reset();  // the timer goes with the registry
    }
};

QV_TEST_CLASS(ServerSelectionTest)
#include "server_selection_test.moc"
