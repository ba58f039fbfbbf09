#include "support/test_registry.h"

#include "support/fake_backend.h"
#include "support/widget_helpers.h"

#include "platform/test_doubles.h"
#include "services/data_sync_notification_service/background_price_alert_job.h"

#include <QTest>

#include <memory>

namespace {

const QDateTime kPriceJobStart(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);

QByteArray priceJobJson(const QString &singleQuoted)
{
    QString text = singleQuoted;
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return text.toUtf8();
}

} // namespace

class BackgroundAlertJobsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::FakeBackend> backend;
    std::unique_ptr<testsupport::FakeBackend> exchange;
    platform::MemorySecureStore secure;
    std::unique_ptr<platform::FakeNotifications> notifications;
    QDateTime now;
    services::BackgroundPriceAlertState state;

    services::DataSyncDeps deps()
    {
        services::DataSyncDeps d;
        d.secureStore = &secure;
        d.notifications = notifications.get();
        d.now = [this] { return now; };
        d.addressAccepted = [this](const QString &url) { return url == backend->baseUrl(); };
        return d;
    }
    bool runJob()
    {
        return testsupport::run(services::backgroundPriceAlertJob(
            deps(), &state, [](const json::Value &, double price, const QString &locale) {
                return services::PriceNotificationText{QStringLiteral("Price alert"), locale + QLatin1Char(' ') + QString::number(price)};
            }));
    }
    int tickerRequests() const { return exchange->countOf(QStringLiteral("/fapi/v1/ticker/price")); }

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<testsupport::FakeBackend>();
        exchange = std::make_unique<testsupport::FakeBackend>();
        QVERIFY(backend->start());
        QVERIFY(exchange->start());
        notifications = std::make_unique<platform::FakeNotifications>();
        now = kPriceJobStart;
        state = services::BackgroundPriceAlertState();
        secure.values.clear();
        secure.values.insert(QString::fromLatin1(services::kDataSyncSessionKey),
                             QStringLiteral("{\"auth_token\": \"tok1\", \"base_url\": \"%1\", \"binance_url\": \"%2/\", \"locale\": \"ms\"}")
                                 .arg(backend->baseUrl(), exchange->baseUrl()));
        backend->onJson("GET", QStringLiteral("/users/me/price-alerts"), 200, priceJobJson(
            "{'alerts': ["
            "{'id': 1, 'symbol': 'BTC', 'direction': 'UP', 'target_price': '100', 'enabled': true, 'armed': true},"
            "{'id': 2, 'symbol': 'BTC', 'direction': 'DOWN', 'target_price': 50, 'enabled': true, 'armed': true},"
            "{'id': 3, 'symbol': 'ETH', 'direction': 'UP', 'target_price': '10', 'enabled': true, 'armed': false, 'frequency': 'EVERY_TIME'},"
            "{'id': 4, 'symbol': 'SOL', 'direction': 'UP', 'target_price': 'soon', 'enabled': true, 'armed': true},"
            "{'id': 5, 'symbol': 'XRP', 'direction': 'UP', 'target_price': '1', 'enabled': 1, 'armed': true}, 7]}"));
        exchange->onHandler("GET", QStringLiteral("/fapi/v1/ticker/price"), [](const testsupport::RecordedRequest &r) {
            const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"));
            const QByteArray price = symbol == QLatin1String("BTCUSDT") ? "97000" : symbol == QLatin1String("ETHUSDT") ? "5" : "1";
            return testsupport::FakeResponse::json(200, "{\"symbol\": \"" + symbol.toUtf8() + "\", \"price\": \"" + price + "\"}");
        });
        backend->onJson("POST", QStringLiteral("/users/me/price-alerts/1/trigger"), 200, priceJobJson(
            "{'notify': true, 'alert': {'id': 1, 'symbol': 'BTC', 'direction': 'UP', 'target_price': '100', 'enabled': true, 'armed': false, 'trigger_count': 2.7}}"));
        backend->onJson("POST", QStringLiteral("/users/me/price-alerts/3/rearm"), 200, priceJobJson(
            "{'id': 3, 'symbol': 'ETH', 'direction': 'UP', 'target_price': '10', 'enabled': true, 'armed': true, 'frequency': 'EVERY_TIME'}"));
    }
    void cleanup()
    {
        backend.reset();
        exchange.reset();
        notifications.reset();
    }

    void firesRearmsAndReusesTheList()
    {
        QCOMPARE(runJob(), false);
        // Four enabled alerts on three coins: three requests, each with its symbol.
        QCOMPARE(tickerRequests(), 3);
        const auto triggers = backend->requestsTo(QStringLiteral("/users/me/price-alerts/1/trigger"));
        QCOMPARE(triggers.size(), 1);
        QCOMPARE(triggers.first().body, QByteArray("{\"price\":\"97000.0\"}"));
        QCOMPARE(triggers.first().header("Authorization"), QByteArray("Bearer tok1"));
        QCOMPARE(triggers.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/2/trigger")), 0);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/4/trigger")), 0);
        const auto rearms = backend->requestsTo(QStringLiteral("/users/me/price-alerts/3/rearm"));
        QCOMPARE(rearms.size(), 1);
        QVERIFY(rearms.first().body.isEmpty());
        QCOMPARE(notifications->shown.size(), 1);
        QCOMPARE(notifications->shown.first().payload, QStringLiteral("price-alert:1:2:BTC"));
        QCOMPARE(notifications->shown.first().body, QStringLiteral("ms 97000"));
        QVERIFY(!state.busy);

        // Within 60 s the list is reused: the replaced alert 1 is no longer armed.
        now = now.addSecs(60);
        QCOMPARE(runJob(), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts")), 1);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/1/trigger")), 1);
        now = now.addSecs(1);
        QCOMPARE(runJob(), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts")), 2);
    }

    void rateLimitPausesTheJobForSixtySeconds()
    {
        exchange->onJson("GET", QStringLiteral("/fapi/v1/ticker/price"), 429, "{}");
        QCOMPARE(runJob(), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/1/trigger")), 0);
        const int before = tickerRequests();
        now = now.addSecs(59);
        QCOMPARE(runJob(), false);
        QCOMPARE(tickerRequests(), before);
        now = now.addSecs(1);
        QCOMPARE(runJob(), false);
        QVERIFY(tickerRequests() > before);
    }

    void refusedListAsksTheSessionRecord_data()
    {
        QTest::addColumn<bool>("replacedMeanwhile");
        QTest::newRow("stored token") << false;
        QTest::newRow("new token meanwhile") << true;
    }
    void refusedListAsksTheSessionRecord()
    {
        QFETCH(bool, replacedMeanwhile);
        backend->onHandler("GET", QStringLiteral("/users/me/price-alerts"), [this, replacedMeanwhile](const testsupport::RecordedRequest &) {
            if (replacedMeanwhile)
                secure.values.insert(QString::fromLatin1(services::kDataSyncSessionKey), QStringLiteral("{\"auth_token\": \"tok2\"}"));
            return testsupport::FakeResponse::json(401, "{}");
        });
        QCOMPARE(runJob(), !replacedMeanwhile);
        QVERIFY(state.alerts.isEmpty());
        QVERIFY(!state.lastLoadedAt);
        QCOMPARE(tickerRequests(), 0);
    }

    void nonNumericIdEndsTheRun()
    {
        backend->onJson("GET", QStringLiteral("/users/me/price-alerts"), 200, priceJobJson(
            "{'alerts': [{'id': 'x', 'symbol': 'BTC', 'direction': 'UP', 'target_price': '1', 'enabled': true, 'armed': true},"
            "{'id': 1, 'symbol': 'BTC', 'direction': 'UP', 'target_price': '100', 'enabled': true, 'armed': true}]}"));
        QTest::ignoreMessage(QtWarningMsg, "Background price alert check failed: price alert without a numeric id");
        QCOMPARE(runJob(), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/1/trigger")), 0);
        QVERIFY(!state.busy);
    }
};

QV_TEST_CLASS(BackgroundAlertJobsTest)
#include "background_price_alert_job_test.moc"
