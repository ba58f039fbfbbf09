/*
 * Runs the background price alert and RSI divergence jobs against two fake servers, one for the
 * backend and one for the exchange, with a clock that the tests move by hand. init() stores a
 * session record that points to both servers; a job reads it, loads its alert list from the
 * backend, asks the exchange for prices or candles, posts triggers to the backend and shows
 * notifications. What a job remembers between runs is kept in a state object, so the tests run a
 * job repeatedly and move now in between. A true result asks the service to stop.
 */
#include "support/test_registry.h"

#include "support/fake_backend.h"
#include "support/widget_helpers.h"

#include "platform/test_doubles.h"
#include "services/data_sync_notification_service/background_alert_jobs.h"
#include "services/data_sync_notification_service/background_price_alert_job.h"
#include "services/data_sync_notification_service/background_rsi_divergence_job.h"
#include "support/candle_generators.h"
#include "core/json_coercion.h"

#include <QTest>

#include <map>
#include <memory>

namespace {

const QDateTime kPriceJobStart(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);

// Turns every apostrophe into a double quote, so the JSON below needs no escapes but cannot
// contain an apostrophe as data.
QByteArray priceJobJson(const QString &singleQuoted)
{
    QString text = singleQuoted;
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return text.toUtf8();
}

const QString kDivergenceAlertsPath = QStringLiteral("/users/me/rsi-divergence-alerts");

// All divergence times are on this one UTC day, so hour, minute and second are enough to name a
// candle.
qint64 divergenceJobMs(int h, int m, int s)
{
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s), Qt::UTC).toMSecsSinceEpoch();
}

// Exchange candle rows of the first `count` candles of `columns`, the last opening at `lastOpen`.
QByteArray divergenceJobRows(const testsupport::CandleColumns &columns, int count, qint64 lastOpen, qint64 period)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        // Counts back from the last candle: with count 3 and a period of 900000 ms the rows open
        // at lastOpen - 1800000, lastOpen - 900000 and lastOpen. The order is oldest first.
        const qint64 open = lastOpen - qint64(count - 1 - i) * period;
        if (i > 0)
            out += ',';
        // A row is positional: open time, then open, high, low and close as text, volume, close
        // time. The close time is the last millisecond of the candle, one before the next candle
        // opens. Prices are rounded to two decimals here.
        out += QStringLiteral("[%1,\"%2\",\"%3\",\"%4\",\"%5\",\"1\",%6]")
                   .arg(open)
                   .arg(columns.open[size_t(i)], 0, 'f', 2)
                   .arg(columns.high[size_t(i)], 0, 'f', 2)
                   .arg(columns.low[size_t(i)], 0, 'f', 2)
                   .arg(columns.close[size_t(i)], 0, 'f', 2)
                   .arg(open + period - 1)
                   .toLatin1();
    }
    return out + "]";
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
    // Passed by pointer to every run of a test, so lists, pauses and checked candles carry over
    // from run to run. init() replaces both states so that nothing passes from one test to the
    // next.
    services::BackgroundPriceAlertState state;
    services::BackgroundRsiDivergenceState divergenceState;
    // Read by the exchange handler at the time of a request, so a test can change the rows between
    // two runs without registering the route again.
    std::map<QString, QByteArray> klines;  // interval -> rows

    services::DataSyncDeps deps()
    {
        services::DataSyncDeps d;
        d.secureStore = &secure;
        d.notifications = notifications.get();
        // Reads the member at each call instead of copying it, so moving now also reaches jobs
        // that were built earlier from these dependencies.
        d.now = [this] { return now; };
        d.addressAccepted = [this](const QString &url) { return url == backend->baseUrl(); };
        return d;
    }
    bool runJob()
    {
        return testsupport::run(services::backgroundPriceAlertJob(
            deps(), &state, [](const json::Value &, double price, const QString &locale) {
                // Puts the locale and the price into the body, which lets a test see what the job
                // passed in, for example "ms 97000".
                return services::PriceNotificationText{QStringLiteral("Price alert"), locale + QLatin1Char(' ') + QString::number(price)};
            }));
    }
    bool runDivergenceJob()
    {
        return testsupport::run(services::backgroundRsiDivergenceJob(
            deps(), &divergenceState, [](const json::Value &alert, bool isUp, bool early, const QString &locale) {
                const QString symbol = json::textOf(json::find(alert, QStringLiteral("symbol"))).value_or(QString());
                // The body spells out the arguments, for example "ms up early", so an early and a
                // regular signal can be told apart.
                return services::PriceNotificationText{symbol, QStringLiteral("%1 %2%3").arg(locale, isUp ? "up" : "down", early ? " early" : "")};
            }));
    }
    // The alerts are inserted as they are, so the argument has to be a complete JSON array. An
    // interval without an entry in klines is answered with an empty list, not with an error.
    void serveDivergenceAlerts(const QByteArray &alerts)
    {
        backend->onJson("GET", kDivergenceAlertsPath, 200, "{\"alerts\": " + alerts + "}");
        // Every trigger is answered with notify true, so that only the job's own memory holds
        // a second notification of one signal back.
        backend->onHandler("POST", kDivergenceAlertsPath + "/*", [](const testsupport::RecordedRequest &) {
            return testsupport::FakeResponse::json(200, "{\"notify\": true, \"alert\": {}}");
        });
        exchange->onHandler("GET", QStringLiteral("/fapi/v1/klines"), [this](const testsupport::RecordedRequest &r) {
            const auto found = klines.find(r.query.queryItemValue(QStringLiteral("interval")));
            return testsupport::FakeResponse::json(200, found == klines.end() ? QByteArray("[]") : found->second);
        });
    }
    // Filters by interval, because the candles of an alert's own timeframe and the lower ones used
    // for the early check come from the same route.
    QList<testsupport::RecordedRequest> klineRequests(const char *interval) const
    {
        QList<testsupport::RecordedRequest> out;
        for (const testsupport::RecordedRequest &r : exchange->requestsTo(QStringLiteral("/fapi/v1/klines")))
            if (r.query.queryItemValue(QStringLiteral("interval")) == QLatin1String(interval))
                out.append(r);
        return out;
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
        divergenceState = services::BackgroundRsiDivergenceState();
        klines.clear();
        secure.values.clear();
        // The exchange address ends in a slash, yet its requests must arrive at /fapi/v1/..., so
        // the slash has to be removed before the path is added. The locale ms shows up again in
        // the notification bodies.
        secure.values.insert(QString::fromLatin1(services::kDataSyncSessionKey),
                             QStringLiteral("{\"auth_token\": \"tok1\", \"base_url\": \"%1\", \"binance_url\": \"%2/\", \"locale\": \"ms\"}")
                                 .arg(backend->baseUrl(), exchange->baseUrl()));
        // Each entry is one case. 1 has its target passed, 2 is a DOWN alert far above its target
        // and has a number instead of text, 3 waits to be rearmed, 4 has a target that is no
        // number, 5 has 1 instead of true for enabled and is left out, and the bare 7 is no alert
        // at all.
        backend->onJson("GET", QStringLiteral("/users/me/price-alerts"), 200, priceJobJson(
            "{'alerts': ["
            "{'id': 1, 'symbol': 'BTC', 'direction': 'UP', 'target_price': '100', 'enabled': true, 'armed': true},"
            "{'id': 2, 'symbol': 'BTC', 'direction': 'DOWN', 'target_price': 50, 'enabled': true, 'armed': true},"
            "{'id': 3, 'symbol': 'ETH', 'direction': 'UP', 'target_price': '10', 'enabled': true, 'armed': false, 'frequency': 'EVERY_TIME'},"
            "{'id': 4, 'symbol': 'SOL', 'direction': 'UP', 'target_price': 'soon', 'enabled': true, 'armed': true},"
            "{'id': 5, 'symbol': 'XRP', 'direction': 'UP', 'target_price': '1', 'enabled': 1, 'armed': true}, 7]}"));
        exchange->onHandler("GET", QStringLiteral("/fapi/v1/ticker/price"), [](const testsupport::RecordedRequest &r) {
            const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"));
            // The exchange is asked for the coin with USDT appended. BTC at 97000 is above alert
            // 1's target of 100, and ETH at 5 is back below alert 3's target of 10.
            const QByteArray price = symbol == QLatin1String("BTCUSDT") ? "97000" : symbol == QLatin1String("ETHUSDT") ? "5" : "1";
            return testsupport::FakeResponse::json(200, "{\"symbol\": \"" + symbol.toUtf8() + "\", \"price\": \"" + price + "\"}");
        });
        // The answer carries the new state of the alert, which replaces the cached one: armed is
        // false now. The count of 2.7 tests the conversion to a whole number.
        backend->onJson("POST", QStringLiteral("/users/me/price-alerts/1/trigger"), 200, priceJobJson(
            "{'notify': true, 'alert': {'id': 1, 'symbol': 'BTC', 'direction': 'UP', 'target_price': '100', 'enabled': true, 'armed': false, 'trigger_count': 2.7}}"));
        // Unlike the trigger answer, this one is the bare alert without an enclosing object.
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
        // The price travels as text and keeps a decimal part even when it is whole.
        QCOMPARE(triggers.first().body, QByteArray("{\"price\":\"97000.0\"}"));
        QCOMPARE(triggers.first().header("Authorization"), QByteArray("Bearer tok1"));
        QCOMPARE(triggers.first().header("Content-Type"), QByteArray("application/json"));
        // Alert 2 has not reached its target, and the target of alert 4 cannot be read; neither
        // may reach the backend as a trigger.
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/2/trigger")), 0);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/4/trigger")), 0);
        const auto rearms = backend->requestsTo(QStringLiteral("/users/me/price-alerts/3/rearm"));
        QCOMPARE(rearms.size(), 1);
        QVERIFY(rearms.first().body.isEmpty());
        QCOMPARE(notifications->shown.size(), 1);
        // The payload is made of the alert's id, the trigger count from the answer and the symbol.
        // The count 2.7 is cut to 2, not rounded to 3.
        QCOMPARE(notifications->shown.first().payload, QStringLiteral("price-alert:1:2:BTC"));
        QCOMPARE(notifications->shown.first().body, QStringLiteral("ms 97000"));
        QVERIFY(!state.busy);

        // Within 60 s the list is reused: the replaced alert 1 is no longer armed.
        now = now.addSecs(60);
        QCOMPARE(runJob(), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts")), 1);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/1/trigger")), 1);
        // At exactly 60 s the list was still reused; at 61 s it is loaded again. The backend's
        // list still shows alert 1 as armed, so its trigger count is compared only before this
        // reload.
        now = now.addSecs(1);
        QCOMPARE(runJob(), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts")), 2);
    }

    void rateLimitPausesTheJobForSixtySeconds()
    {
        // Replaces the price route from init(), so every price request is answered with 429 and no
        // alert can be judged.
        exchange->onJson("GET", QStringLiteral("/fapi/v1/ticker/price"), 429, "{}");
        QCOMPARE(runJob(), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/1/trigger")), 0);
        // Remembered instead of fixed, because the test leaves open how many coins are still asked
        // after the first 429.
        const int before = tickerRequests();
        now = now.addSecs(59);
        QCOMPARE(runJob(), false);
        QCOMPARE(tickerRequests(), before);
        // The pause ends at exactly 60 s: nothing is sent at 59 s, and requests resume one second
        // later. They are answered with 429 again, so only their number can be compared.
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
        // The replacement happens while the request is under way, so the job has sent tok1 but
        // finds tok2 in the record when it handles the 401.
        backend->onHandler("GET", QStringLiteral("/users/me/price-alerts"), [this, replacedMeanwhile](const testsupport::RecordedRequest &) {
            if (replacedMeanwhile)
                secure.values.insert(QString::fromLatin1(services::kDataSyncSessionKey), QStringLiteral("{\"auth_token\": \"tok2\"}"));
            return testsupport::FakeResponse::json(401, "{}");
        });
        // The job stops the service only if the refused token is still the stored one. In both
        // cases the load must leave no trace in the state, or the next run would take an empty
        // list for a fresh one.
        QCOMPARE(runJob(), !replacedMeanwhile);
        QVERIFY(state.alerts.isEmpty());
        QVERIFY(!state.lastLoadedAt);
        QCOMPARE(tickerRequests(), 0);
    }

    // An id that is no number ends the whole run instead of skipping one alert: alert 1 comes
    // second and would fire at 97000, but is never reached. The result is still false, so the
    // service goes on.
    void nonNumericIdEndsTheRun()
    {
        backend->onJson("GET", QStringLiteral("/users/me/price-alerts"), 200, priceJobJson(
            "{'alerts': [{'id': 'x', 'symbol': 'BTC', 'direction': 'UP', 'target_price': '1', 'enabled': true, 'armed': true},"
            "{'id': 1, 'symbol': 'BTC', 'direction': 'UP', 'target_price': '100', 'enabled': true, 'armed': true}]}"));
        // Also an expectation: Qt Test fails the test if this warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, "Background price alert check failed: price alert without a numeric id");
        QCOMPARE(runJob(), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts/1/trigger")), 0);
        // The flag has to be cleared on the failure path as well as after a normal run.
        QVERIFY(!state.busy);
    }

    // A 1h candle counts as closed 3 s after its close: at 10:00:02 the last closed one is still
    // the 08:00 candle, at 10:00:03 it is the 09:00 candle.
    void divergenceClosedCandleTiming_data()
    {
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("closedHour");
        QTest::newRow("10:00:02") << 2 << 8;
        QTest::newRow("10:00:03") << 3 << 9;
    }
    void divergenceClosedCandleTiming()
    {
        QFETCH(int, second);
        QFETCH(int, closedHour);
        // Only alert 7 may cause a 1h request. Alert 8 has another timeframe, and the enabled
        // member of alert 9 is text, not true.
        serveDivergenceAlerts(priceJobJson("[{'id': 7, 'symbol': 'BTC', 'timeframe': '1h', 'enabled': true},"
                                           "{'id': 8, 'symbol': 'ETH', 'timeframe': '2h', 'enabled': true},"
                                           "{'id': 9, 'symbol': 'SOL', 'timeframe': '1h', 'enabled': 'yes'}]"));
        const testsupport::CandleColumns flat = testsupport::divergenceCandles(testsupport::DivergenceDirection::bullish, 24, 8, 0);
        // The last row opens at 10:00 and is still running, so the answer holds the 08:00, 09:00
        // and 10:00 candles in both cases. Which one counts as closed must come from the clock,
        // not from the position in the list.
        klines["1h"] = divergenceJobRows(flat, flat.size(), divergenceJobMs(10, 0, 0), 3600000);
        now = QDateTime::fromMSecsSinceEpoch(divergenceJobMs(10, 0, second), Qt::UTC);
        QCOMPARE(runDivergenceJob(), false);
        const auto requests = klineRequests("1h");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
        // The session token is meant for the backend alone and must not go out to the exchange.
        QVERIFY(requests.first().header("Authorization").isEmpty());
        // The stored value is the opening time of the last closed candle, not the moment it
        // closed: at 10:00:03 that is 09:00.
        QCOMPARE(divergenceState.lastCheckedClose.value(7), divergenceJobMs(closedHour, 0, 0));
        QCOMPARE(backend->requestsTo(kDivergenceAlertsPath).first().header("Authorization"), QByteArray("Bearer tok1"));

        // The same closed candle is not fetched again.
        QCOMPARE(runDivergenceJob(), false);
        QCOMPARE(klineRequests("1h").size(), 1);
    }

    // The pivot confirmed early from a lower close and again at the candle's close: both triggers
    // are posted with one signal time, the notification is shown once in the run.
    void divergenceEarlyThenRegularNotifiesOnce()
    {
        serveDivergenceAlerts(priceJobJson("[{'id': 1, 'symbol': 'BTC', 'timeframe': '15m', 'enabled': true}]"));
        const testsupport::CandleColumns columns = testsupport::divergenceCandles(testsupport::DivergenceDirection::bullish, 24, 8, 5);
        const int n = columns.size();
        const qint64 period = 900000;
        // Opening time of the 15m candle that closes at 12:15:00. The job runs at 12:15:03, just
        // past the 3 s margin.
        const qint64 closed = divergenceJobMs(12, 0, 0);
        // Leaves out the last candle, which at this time has only begun. The job can therefore
        // only note it as a possible early signal, in earlyCandles, and shows nothing yet.
        klines["15m"] = divergenceJobRows(columns, n - 1, closed, period);
        now = QDateTime::fromMSecsSinceEpoch(divergenceJobMs(12, 15, 3), Qt::UTC);
        QCOMPARE(runDivergenceJob(), false);
        QCOMPARE(divergenceState.lastCheckedClose.value(1), closed);
        QVERIFY(divergenceState.earlyCandles.contains(1));
        QVERIFY(notifications->shown.isEmpty());

        testsupport::CandleColumns lower;
        // One 5m candle with the prices of the 15m candle still running, so that the early check
        // sees the same close that the regular check gets later.
        lower.append(columns.open.back(), columns.high.back(), columns.low.back(), columns.close.back(), 1);
        // Opening time of the pivot's confirming 15m candle, 12:15:00. It is also when its first
        // 5m candle opens, which closes at 12:20:00 and counts as closed at 12:20:03.
        const qint64 signal = divergenceJobMs(12, 15, 0);
        klines["5m"] = divergenceJobRows(lower, 1, signal, 300000);
        now = QDateTime::fromMSecsSinceEpoch(divergenceJobMs(12, 20, 3), Qt::UTC);
        QCOMPARE(runDivergenceJob(), false);
        QCOMPARE(klineRequests("5m").first().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("3"));
        QCOMPARE(notifications->shown.size(), 1);
        QCOMPARE(notifications->shown.first().payload, QStringLiteral("rsi-divergence:1:%1:BTC").arg(signal));
        QCOMPARE(notifications->shown.first().body, QStringLiteral("ms up early"));

        // Now the complete 15m candle is served. It closed at 12:30:00, and the run at 12:30:03
        // finds the same signal by the regular path.
        klines["15m"] = divergenceJobRows(columns, n, signal, period);
        now = QDateTime::fromMSecsSinceEpoch(divergenceJobMs(12, 30, 3), Qt::UTC);
        QCOMPARE(runDivergenceJob(), false);
        const auto triggers = backend->requestsTo(kDivergenceAlertsPath + QStringLiteral("/1/trigger"));
        // One trigger from the early run and one from the regular run. Both carry the opening time
        // 12:15:00 as signal_ms, which is what lets them be recognised as one signal.
        QCOMPARE(triggers.size(), 2);
        for (const testsupport::RecordedRequest &r : triggers) {
            QCOMPARE(r.body, QStringLiteral("{\"signal_ms\":%1,\"kind\":\"UP\"}").arg(signal).toUtf8());
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok1"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        }
        // The backend said notify both times, so it is the job that holds the second notification
        // back.
        QCOMPARE(notifications->shown.size(), 1);
    }

    void divergenceUnreadableCandleEndsTheRun()
    {
        serveDivergenceAlerts(priceJobJson("[{'id': 1, 'symbol': 'BTC', 'timeframe': '1h', 'enabled': true},"
                                           "{'id': 2, 'symbol': 'ETH', 'timeframe': '1h', 'enabled': true}]"));
        now = QDateTime::fromMSecsSinceEpoch(divergenceJobMs(10, 0, 3), Qt::UTC);
        // The text "high" stands where the high price belongs, in the candle opening at 09:00, the
        // last closed one at 10:00:03.
        klines["1h"] = QStringLiteral("[[%1,\"1\",\"high\",\"1\",\"1\"]]").arg(divergenceJobMs(9, 0, 0)).toLatin1();
        QTest::ignoreMessage(QtWarningMsg, "Background RSI divergence check failed: Invalid double");
        QCOMPARE(runDivergenceJob(), false);
        // The second alert waits for the next cycle.
        QCOMPARE(klineRequests("1h").size(), 1);
        // A failed run must release the flag here too.
        QVERIFY(!divergenceState.busy);
    }

    // The installed jobs keep their lists for 60 s; leaving the front forgets both at once.
    void installedJobsForgetTheirListsTogether()
    {
        serveDivergenceAlerts("[]");
        services::DataSyncService::Setup setup;
        // The dependencies have to be in place before the jobs are installed. The installed jobs
        // do not get the fixture's state objects, so only request counts can show what they
        // remember.
        setup.deps = deps();
        services::installBackgroundAlertJobs(setup, {}, {});
        QCOMPARE(testsupport::run(setup.priceAlertJob()), false);
        QCOMPARE(testsupport::run(setup.rsiDivergenceJob()), false);
        now = now.addSecs(30);
        QCOMPARE(testsupport::run(setup.priceAlertJob()), false);
        QCOMPARE(testsupport::run(setup.rsiDivergenceJob()), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts")), 1);
        QCOMPARE(backend->countOf(kDivergenceAlertsPath), 1);
        // Only 30 s have passed since the lists were loaded, so without this call both would be
        // reused. The second request on each route can therefore only come from forgetting.
        setup.forgetAlertLists();
        QCOMPARE(testsupport::run(setup.priceAlertJob()), false);
        QCOMPARE(testsupport::run(setup.rsiDivergenceJob()), false);
        QCOMPARE(backend->countOf(QStringLiteral("/users/me/price-alerts")), 2);
        QCOMPARE(backend->countOf(kDivergenceAlertsPath), 2);
    }

    void divergenceRefusedListAsksTheSessionRecord()
    {
        backend->onJson("GET", kDivergenceAlertsPath, 403, "{}");
        // A 403 counts as a refusal just like a 401: the stored token is the refused one, so the
        // service is to stop, the record is removed and no load time is kept.
        QCOMPARE(runDivergenceJob(), true);
        QVERIFY(!divergenceState.lastLoadedAt);
        QVERIFY(!secure.values.contains(QString::fromLatin1(services::kDataSyncSessionKey)));
    }
};

QV_TEST_CLASS(BackgroundAlertJobsTest)
#include "background_price_alert_job_test.moc"
