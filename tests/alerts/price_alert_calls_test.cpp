// The price-alert calls the alert screens use: what each sends and what it gives back.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/price_alert.h"
#include "alerts/price_alert_api.h"
#include "api/api_client.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"

#include <QTest>

using namespace testsupport;

// Each test scripts a reply on the fake backend, runs one or more calls to their end and looks at
// the last recorded request. The calls object is built from client, so client has to stay declared
// before it.
class PriceAlertCallsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Points into *f: set in init() once the fixture exists and cleared in cleanup() before the
    // fixture goes.
    FakeBackend *backend = nullptr;
    api::ApiClient client{[] { return QStringLiteral("tok"); }};  // bound to a signed-in session
    alerts::PriceAlertApi calls{client};

    // Tests compare decoded values, so spacing in the body does not matter.
    json::Value bodyOf(const RecordedRequest &r) { return json::decode(r.body); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        backend = &f->backend;
        api::clearApiBaseUrlOverride();
    }
    void cleanup()
    {
        api::clearHooks();
        backend = nullptr;
        f.reset();
    }

    // The coin goes out in upper case and false becomes "DOWN". The target stays a text, which
    // keeps the trailing zero of "3100.50" that a number would lose.
    void createSendsFourTexts()
    {
        // An empty object is enough of a reply here: the call succeeds without an alert record in
        // it.
        backend->onJson("POST", QStringLiteral("/users/me/price-alerts"), 200, "{}");
        run(calls.createPriceAlert(QStringLiteral("eth"), false, QStringLiteral("3100.50"),
                                   alerts::PriceAlertFrequency::everyTime));
        const RecordedRequest &r = backend->requests().back();
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(r.header("Content-Type").startsWith("application/json"));
        QCOMPARE(bodyOf(r), json::decode("{\"symbol\":\"ETH\",\"direction\":\"DOWN\",\"target_price\":\"3100.50\","
                                         "\"frequency\":\"EVERY_TIME\"}"));
    }

    // The backend stores the base coin: every text adds "/USDT" and its jobs add "USDT".
    void coinsAreSentAsTheBackendStoresThem_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("sent");
        QTest::newRow("pair with slash") << "BTC/USDT" << "BTC";
        QTest::newRow("stream form") << "btcusdt" << "BTC";
        QTest::newRow("base coin") << "BTC" << "BTC";
        // Spaces, case and the "/usdt" ending are all dealt with in one value: " eth/usdt " goes
        // out as "ETH".
        QTest::newRow("padded lower case") << " eth/usdt " << "ETH";
        // Cutting the quote here would leave an empty symbol, so the text is kept whole.
        QTest::newRow("the quote alone") << "USDT" << "USDT";
    }
    void coinsAreSentAsTheBackendStoresThem()
    {
        QFETCH(QString, given);
        QFETCH(QString, sent);
        backend->onJson("POST", QStringLiteral("/users/me/price-alerts"), 200, "{}");
        run(calls.createPriceAlert(given, true, QStringLiteral("1"), alerts::PriceAlertFrequency::once));
        // Compared as an optional, so a body without a symbol fails instead of passing for an
        // empty text.
        QCOMPARE(json::string(bodyOf(backend->requests().back()), QStringLiteral("symbol")), std::optional<QString>(sent));
    }

    // The returned alert is built from the reply, not from the arguments, while the request body
    // holds nothing but the new enabled value.
    void switchingGivesTheBackendsAlert()
    {
        backend->onJson("PATCH", QStringLiteral("/users/me/price-alerts/42"), 200,
                        "{\"id\":42,\"symbol\":\"BTC\",\"direction\":\"UP\",\"target_price\":\"70000\",\"enabled\":false}");
        const alerts::PriceAlert a = run(calls.setPriceAlertEnabled(42, false));
        QCOMPARE(a.id, 42);
        QVERIFY(!a.enabled);
        QCOMPARE(bodyOf(backend->requests().back()), json::decode("{\"enabled\":false}"));
    }

    void deletesOneOrEveryAlertOfACoin()
    {
        // The trailing star lets one rule answer both the path with an id and the bare path that
        // carries the coin in its query.
        backend->onJson("DELETE", QStringLiteral("/users/me/price-alerts*"), 200, "{}");
        run(calls.deletePriceAlert(9));
        QCOMPARE(backend->requests().back().path, QStringLiteral("/users/me/price-alerts/9"));
        QVERIFY(backend->requests().back().body.isEmpty());
        run(calls.deleteSymbolPriceAlerts(QStringLiteral("SOL&X")));
        const RecordedRequest &r = backend->requests().back();
        QCOMPARE(r.path, QStringLiteral("/users/me/price-alerts"));
        // The ampersand has to be percent-encoded on the way out; sent raw, it would end the value
        // at "SOL" and start another query item.
        QCOMPARE(r.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("SOL&X"));
        // Deleting cuts the quote off just as creating does, so both address the same stored coin.
        run(calls.deleteSymbolPriceAlerts(QStringLiteral("BTC/USDT")));
        QCOMPARE(backend->requests().back().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTC"));
    }

    // Only 200 succeeds; what the backend refused reaches the caller and nothing is kept.
    void refusalsReachTheCaller()
    {
        // An error status comes out as ApiError, thrown from the awaited call.
        backend->onJson("PATCH", QStringLiteral("/users/me/price-alerts/5"), 404,
                        "{\"error\":{\"code\":\"price_alert_not_found\"}}");
        QVERIFY_THROWS_EXCEPTION(api::ApiError, run(calls.setPriceAlertEnabled(5, true)));
        // 201 is a success code in HTTP, yet the call throws on it. The check accepts any type
        // derived from std::exception, so it does not fix which one is thrown.
        backend->onJson("POST", QStringLiteral("/users/me/price-alerts"), 201, "{}");
        QVERIFY_THROWS_EXCEPTION(std::exception, run(calls.createPriceAlert(QStringLiteral("BTC"), true,
                                                                         QStringLiteral("1"), alerts::PriceAlertFrequency::once)));
    }
};

QV_TEST_CLASS(PriceAlertCallsTest)
#include "price_alert_calls_test.moc"
