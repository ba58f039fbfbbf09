/*
 * Checks how price alerts are parsed and how the monitor fires, re-arms, backs off and remembers
 * them. The monitor tests build a PriceRig, which joins a fake backend, a fake exchange and an
 * in-memory alert store. Alerts flow from the store through the list reply into the monitor; a
 * check compares them with the exchange's prices and posts triggers or rearms, and the reply
 * replaces the monitor's alert and may lead to a notice. Time stands still unless a test moves the
 * rig's clock. Apart from the test that pushes recent entries directly, a rig is started first,
 * then filled, and then signed in with a token.
 */
#include "support/test_registry.h"

#include "alerts/price_alert_monitor.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/fake_exchange.h"
#include "support/widget_helpers.h"

#include <QSignalSpy>

#include <algorithm>
#include <QTest>

#include <map>

using alerts::PriceAlert;
using alerts::PriceAlertFrequency;
using alerts::PriceAlertMonitor;
using testsupport::FakeBackend;
using testsupport::FakeExchange;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;

namespace {

const QString kAlertsPath = QStringLiteral("/users/me/price-alerts");
const QString kPricesPath = QStringLiteral("/fapi/v1/ticker/price");

// The backend's price alert store: a trigger of an armed alert counts a firing and applies the
// frequency (ONE_TIME switches off, DAILY and EVERY_TIME disarm); a rearm arms again.
struct AlertStore {
    // Ordered by id, so list() serves the alerts in ascending id order whatever the order in which
    // they were added.
    std::map<qint64, json::Object> alerts;
    // Copied into the trigger replies; a test sets it to false to have a firing counted but not
    // announced.
    bool notify = true;

    // Adding an id again replaces the stored alert. The symbol is stored exactly as given, so a
    // test can have the backend serve "btc" in lower case. The last_triggered fields are left out,
    // and a test that needs them writes them into the map.
    void add(qint64 id, const QString &symbol, bool up, const QString &target, const QString &frequency,
             bool armed = true, bool enabled = true)
    {
        json::Object a;
        a["id"] = id;
        a["symbol"] = json::str(symbol);
        a["direction"] = json::str(up ? "UP" : "DOWN");
        a["target_price"] = json::str(target);
        a["frequency"] = json::str(frequency);
        a["enabled"] = enabled;
        a["armed"] = armed;
        a["trigger_count"] = 0;
        alerts[id] = a;
    }
    QByteArray list() const
    {
        json::Array items;
        for (const auto &[id, a] : alerts)
            items.push_back(a);
        json::Object reply;
        reply["alerts"] = items;
        reply["limit_per_symbol"] = 5;
        return json::encode(json::Value(reply));
    }
    // Counts whatever is posted without looking at enabled or armed, so a trigger the monitor
    // should have held back shows up as a wrong count. Example: a new ONE_TIME alert goes to count
    // 1, disabled and disarmed, while an EVERY_TIME alert goes to count 1 and disarmed but stays
    // enabled.
    FakeResponse trigger(qint64 id)
    {
        // at() throws on an unknown id, where [] would quietly add an empty alert. The reference
        // makes the changes below land in the store.
        json::Object &a = alerts.at(id);
        a["trigger_count"] = a["trigger_count"].as_int64() + 1;
        const QString frequency = json::toQString(a["frequency"].as_string());
        if (frequency == QLatin1String("ONE_TIME"))
            a["enabled"] = false;
        a["armed"] = false;
        json::Object reply;
        // Copied after the changes, because the monitor takes over the alert from this reply: it
        // has to carry the new count and the switched-off state.
        reply["alert"] = a;
        reply["notify"] = notify;
        return FakeResponse::json(200, json::encode(json::Value(reply)));
    }
    // Answers with the bare alert, unlike trigger(), which wraps it in "alert" next to "notify".
    // The count stays as it was, so the next firing goes on from it.
    FakeResponse rearm(qint64 id)
    {
        json::Object &a = alerts.at(id);
        a["armed"] = true;
        return FakeResponse::json(200, json::encode(json::Value(a)));
    }
    // The handlers keep a pointer to this store and read it when a request comes in, so alerts
    // added or edited later appear in the next reply. Calling it again puts these handlers back
    // after a test has overridden one of the paths.
    void serve(FakeBackend &backend)
    {
        backend.onHandler("GET", kAlertsPath, [this](const RecordedRequest &) { return FakeResponse::json(200, list()); });
        backend.onHandler("POST", kAlertsPath + "/*", [this](const RecordedRequest &r) {
            // "/users/me/price-alerts/1/trigger" starts with a slash, so part 0 is empty, part 4
            // is the id "1" and part 5 is the action. An action other than "trigger" is taken as a
            // rearm.
            const QStringList parts = r.path.split(QLatin1Char('/'));
            const qint64 id = parts.value(4).toLongLong();
            return parts.value(5) == QLatin1String("trigger") ? trigger(id) : rearm(id);
        });
    }
};

// Builds the exchange's reply, with prices as texts: {"BTCUSDT", "101"} gives
// [{"symbol":"BTCUSDT","price":"101"}], and an empty map gives []. Nothing is escaped, so symbols
// and prices must be plain characters.
QByteArray priceList(const std::map<QString, QString> &prices)
{
    QByteArray out = "[";
    for (const auto &[symbol, price] : prices) {
        // More than the opening bracket means an entry is already there and needs a comma after
        // it.
        if (out.size() > 1)
            out += ',';
        out += "{\"symbol\":\"" + symbol.toLatin1() + "\",\"price\":\"" + price.toLatin1() + "\"}";
    }
    return out + "]";
}

// The order of the members matters: the cache is built from availability and the monitor from the
// cache, so each has to be declared after what it uses.
struct PriceRig : testsupport::ScreenFixture {
    PriceRig() : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(640, 480), false)) {}
    FakeExchange exchange;
    market::BinanceAvailability availability;
    market::FallbackTickerCache cache{availability};
    PriceAlertMonitor monitor{cache};
    AlertStore store;
    // A fixed local time that the three clocks set in start() read through this member. Assigning
    // to it moves them together.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0));
    QList<std::pair<qint64, qint64>> notified;  // alert id, trigger count

    // Has to succeed before a test signs in, because it puts the clocks, the firing callback and
    // the backend handlers in place. The callback runs for firings that the monitor announces, so
    // notified can be shorter than the list of posted triggers.
    bool start()
    {
        if (!exchange.start())
            return false;
        testsupport::pointExchangesAt(exchange);
        availability.setClock([this] { return now.toMSecsSinceEpoch(); });
        cache.setClock([this] { return now.toMSecsSinceEpoch(); });
        monitor.setClock([this] { return now; });
        monitor.onPriceAlertFired = [this](const PriceAlert &a, double, qint64 count) { notified.append({a.id, count}); };
        store.serve(backend);
        return true;
    }
    // Replaces the whole price list. A coin left out has no price at the next check.
    void prices(const std::map<QString, QString> &p) { exchange.onJson("GET", kPricesPath, 200, priceList(p)); }
    // Signs in and waits until the alerts have been loaded. The store must hold at least one
    // readable alert, otherwise the wait runs out after 5 seconds and the result is false.
    bool startFor(const QString &token)
    {
        // Counted before the start, so that a list request from an earlier sign-in does not
        // satisfy the wait.
        const int before = backend.countOf(kAlertsPath);
        monitor.startPriceAlertMonitor(token);
        return backend.waitForRequest(kAlertsPath, before + 1) && QTest::qWaitFor([&] { return monitor.token() && !monitor.alerts().isEmpty(); }, 5000);
    }
    // One check, then every request it started has come back.
    void checkOnce()
    {
        // The check can end while its trigger and rearm requests are still open, hence the second
        // wait until no alert is in flight.
        testsupport::run(monitor.checkPriceAlerts());
        QTRY_VERIFY(monitor.alerts().isEmpty() || std::none_of(monitor.alerts().cbegin(), monitor.alerts().cend(),
                                                               [this](const PriceAlert &a) { return monitor.isInFlight(a.id); }));
    }
    // Counts over the whole life of the rig, not since the last check. The tail should include the
    // id with its leading slash: "/1/trigger" does not match a path ending in "/11/trigger".
    int posts(const char *tail) const
    {
        int n = 0;
        for (const RecordedRequest &r : backend.requests())
            n += r.method == "POST" && r.path.endsWith(QLatin1String(tail));
        return n;
    }
};

} // namespace

class PriceAlertMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesRecords_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("lastPrice");  // -1: none
        // A fractional count is cut off, not rounded: 2.7 becomes 2.
        QTest::newRow("full") << QByteArray(R"({"id":7,"symbol":"BTC","direction":"UP","target_price":"65000.50","frequency":"EVERY_TIME","enabled":true,"armed":true,"trigger_count":2.7,"last_triggered_price":1.5})")
                              << true << true << "65000.50" << int(PriceAlertFrequency::everyTime) << 2 << 1.5;
        // Lenient fields: "up" in lower case is not "UP" and reads as falling, an unknown
        // frequency falls back to once, a numeric target becomes text, a price given as text is
        // accepted, and an unreadable time gives none.
        QTest::newRow("numbers as they come") << QByteArray(R"({"id":7.9,"direction":"up","target_price":65000,"frequency":"WEEKLY","last_triggered_price":"1.5","last_triggered_at":"soon"})")
                                              << true << false << "65000" << int(PriceAlertFrequency::once) << 0 << 1.5;
        // A null count reads as 0, whereas a count of the wrong type makes the record unreadable,
        // as the rows further down show.
        QTest::newRow("no direction, daily") << QByteArray(R"({"id":1,"frequency":"DAILY","trigger_count":null})")
                                             << true << false << "" << int(PriceAlertFrequency::daily) << 0 << -1.0;
        QTest::newRow("id missing") << QByteArray(R"({"symbol":"BTC"})") << false << false << "" << 0 << 0 << -1.0;
        QTest::newRow("id a word") << QByteArray(R"({"id":"seven"})") << false << false << "" << 0 << 0 << -1.0;
        QTest::newRow("count a word") << QByteArray(R"({"id":1,"trigger_count":"x"})") << false << false << "" << 0 << 0 << -1.0;
        // Even a text that looks like a number is refused for the id and the count, though it is
        // accepted for the last price.
        QTest::newRow("id a text") << QByteArray(R"({"id":"7"})") << false << false << "" << 0 << 0 << -1.0;
        QTest::newRow("count a text") << QByteArray(R"({"id":1,"trigger_count":"3"})") << false << false << "" << 0 << 0 << -1.0;
        // The value is a valid JSON number but far outside the 64-bit integer range, so the record
        // is refused instead of being converted.
        QTest::newRow("count 1e300") << QByteArray(R"({"id":1,"trigger_count":1e300})") << false << false << "" << 0 << 0 << -1.0;
    }
    void parsesRecords()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        const json::Value v = json::decode(body);
        // For these rows the remaining columns are fillers; the exception is the whole result.
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, alerts::parsePriceAlert(v.as_object()));
            return;
        }
        const PriceAlert a = alerts::parsePriceAlert(v.as_object());
        QTEST(a.isUp, "up");
        QTEST(a.targetPrice, "target");
        QTEST(int(a.frequency), "frequency");
        QTEST(int(a.triggerCount), "count");
        QFETCH(double, lastPrice);
        // Maps a missing price to the -1 that the table uses for "none".
        QCOMPARE(a.lastTriggeredPrice.value_or(-1), lastPrice);
        // Holds for the readable rows because they have either no time or one that is not a date.
        QVERIFY(!a.lastTriggeredAt);
    }

    void parsesLists_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("unreadable");
        // The bare 3 is not an object, so it is passed over without being counted as unreadable.
        // Without a limit in the reply, 10 applies.
        QTest::newRow("no limit") << QByteArray(R"({"alerts":[{"id":1},3,{"id":2}]})") << 2 << 10 << 0;
        QTest::newRow("limit 3.9") << QByteArray(R"({"alerts":[],"limit_per_symbol":3.9})") << 0 << 3 << 0;
        // An object where the array is expected gives an empty list instead of an error.
        QTest::newRow("alerts an object") << QByteArray(R"({"alerts":{"id":1}})") << 0 << 10 << 0;
        // Three of the five records fail: an id that is a word, a count given as text and a
        // missing id. Alerts 1 and 3 remain, so one bad record does not cost the others.
        QTest::newRow("unreadable records left out")
            << QByteArray(R"({"alerts":[{"id":1},{"id":"x"},{"id":2,"trigger_count":"3"},{"symbol":"BTC"},{"id":3}]})") << 2 << 10 << 3;
    }
    void parsesLists()
    {
        QFETCH(QByteArray, body);
        const alerts::PriceAlertList list = alerts::parsePriceAlertList(json::decode(body).as_object());
        QTEST(int(list.alerts.size()), "alerts");
        QTEST(list.limitPerSymbol, "limit");
        QTEST(int(list.unreadable.size()), "unreadable");
    }

    void priceTexts_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        // A whole number keeps one decimal, "65000.0".
        QTest::newRow("integral") << 65000.0 << "65000.0";
        QTest::newRow("half") << 65000.5 << "65000.5";
        // Written out in full, without an exponent.
        QTest::newRow("tiny") << 0.00000015 << "0.00000015";
        // A price too small for the decimals in use becomes a plain "0", without the ".0" that
        // other whole numbers get.
        QTest::newRow("rounds to zero") << 1e-14 << "0";
        QTest::newRow("shortest") << 0.1 << "0.1";
    }
    void priceTexts()
    {
        QFETCH(double, price);
        QTEST(alerts::priceAlertPriceText(price), "text");
    }

    // One check against one price: whether the alert is reported as fired or re-armed.
    void fireAndRearmBoundaries_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("triggers");
        QTest::addColumn<int>("rearms");
        // The target is 100 in every row. Reaching it exactly is enough to fire, in either
        // direction.
        QTest::newRow("rising at the target") << true << "ONE_TIME" << true << true << "100" << 1 << 0;
        QTest::newRow("rising below") << true << "ONE_TIME" << true << true << "99.99" << 0 << 0;
        QTest::newRow("falling at the target") << false << "DAILY" << true << true << "100" << 1 << 0;
        QTest::newRow("falling above") << false << "DAILY" << true << true << "100.01" << 0 << 0;
        // Re-arming needs an enabled, disarmed EVERY_TIME alert and a price strictly on the other
        // side of the target: 99.99 for a rising alert, 100.01 for a falling one.
        QTest::newRow("every time, rising, moved back") << true << "EVERY_TIME" << false << true << "99.99" << 0 << 1;
        // At exactly 100 a disarmed alert stays as it is. If it were re-armed here, a price
        // resting on the target would fire it again and again.
        QTest::newRow("every time, rising, still at") << true << "EVERY_TIME" << false << true << "100" << 0 << 0;
        QTest::newRow("every time, falling, moved back") << false << "EVERY_TIME" << false << true << "100.01" << 0 << 1;
        QTest::newRow("every time, falling, still at") << false << "EVERY_TIME" << false << true << "100" << 0 << 0;
        // The price of 50 is well back below the target, so the frequency alone is what prevents
        // the rearm.
        QTest::newRow("daily disarmed never re-armed") << true << "DAILY" << false << true << "50" << 0 << 0;
        QTest::newRow("once disarmed never re-armed") << true << "ONE_TIME" << false << true << "50" << 0 << 0;
        // The price is far past the target and the alert is armed, so being switched off is the
        // one thing that holds it back.
        QTest::newRow("switched off, armed") << true << "EVERY_TIME" << true << false << "150" << 0 << 0;
        QTest::newRow("switched off, disarmed") << true << "EVERY_TIME" << false << false << "50" << 0 << 0;
    }
    void fireAndRearmBoundaries()
    {
        QFETCH(bool, up);
        QFETCH(QString, frequency);
        QFETCH(bool, armed);
        QFETCH(bool, enabled);
        QFETCH(QString, price);
        PriceRig rig;
        QVERIFY(rig.start());
        // Stored in lower case while the exchange lists "BTCUSDT", so the row passes only if the
        // monitor brings both to the same form.
        rig.store.add(1, "btc", up, "100", frequency, armed, enabled);
        rig.store.add(2, "OTHER", true, "1", "ONE_TIME");  // keeps a check going when alert 1 is off
        rig.prices({{"BTCUSDT", price}});
        QVERIFY(rig.startFor("tok-a"));
        rig.checkOnce();
        QTEST(rig.posts("/1/trigger"), "triggers");
        QTEST(rig.posts("/1/rearm"), "rearms");
        QCOMPARE(rig.posts("/2/trigger"), 0);  // no price for it: never fires
        if (rig.posts("/1/trigger") == 1) {
            const RecordedRequest sent = rig.backend.requestsTo(kAlertsPath + "/1/trigger").first();
            QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-a"));
            // The quoted price is sent, in the form priceAlertPriceText gives it: "100" from the
            // exchange becomes "100.0".
            QCOMPARE(json::decode(sent.body).at("price").as_string(), "100.0");
        } else if (rig.posts("/1/rearm") == 1) {
            const RecordedRequest sent = rig.backend.requestsTo(kAlertsPath + "/1/rearm").first();
            // A rearm has nothing to send, so it carries neither a body nor a content type.
            QVERIFY(sent.body.isEmpty());
            QVERIFY(sent.header("Content-Type").isEmpty());
        }
    }

    // The backend's trigger semantics drive what is notified and shown, across repeated checks.
    void firingsAcrossChecks()
    {
        PriceRig rig;
        QVERIFY(rig.start());
        rig.store.add(1, "BTC", true, "100", "EVERY_TIME");
        rig.store.add(2, "ETH", false, "10", "ONE_TIME");
        rig.store.add(3, "SOL", true, "not a number", "ONE_TIME");
        // 101 is past BTC's rising target of 100 and 9 is past ETH's falling target of 10, so both
        // fire at the first check.
        rig.prices({{"BTCUSDT", "101"}, {"ETHUSDT", "9"}, {"SOLUSDT", "1000"}});
        QVERIFY(rig.startFor("tok-a"));
        // Attached after sign-in, so changes made while loading the first list are not counted.
        QSignalSpy recentChanged(&rig.monitor, &PriceAlertMonitor::recentFiredAlertsChanged);
        rig.checkOnce();
        // The unreadable target fires nothing and the others still fire. Both reports are in
        // flight at once, so their replies (and the notices) come in either order.
        QCOMPARE(rig.posts("/3/trigger"), 0);
        QList<std::pair<qint64, qint64>> firstFirings = rig.notified;
        std::sort(firstFirings.begin(), firstFirings.end());
        QCOMPARE(firstFirings, (QList<std::pair<qint64, qint64>>{{1, 1}, {2, 1}}));
        // The lookup accepts any form of the coin: "eth/usdt" finds the price that came in under
        // "ETHUSDT".
        QCOMPARE(rig.monitor.lastCheckedPriceOf("eth/usdt"), std::optional<double>(9));
        QVERIFY(!rig.monitor.checking());
        // The replies replaced the alerts: 1 waits to be re-armed, 2 is off.
        rig.checkOnce();
        QCOMPARE(rig.posts("/1/trigger"), 1);
        QCOMPARE(rig.posts("/1/rearm"), 0);
        QCOMPARE(rig.posts("/2/trigger"), 1);
        // 99 is back below 100, so alert 1 is re-armed. It does not fire in the same check.
        rig.prices({{"BTCUSDT", "99"}, {"ETHUSDT", "9"}});
        rig.checkOnce();
        QCOMPARE(rig.posts("/1/rearm"), 1);
        // Now armed again, alert 1 fires at exactly 100 with count 2. That makes three notices in
        // all: {1, 1}, {2, 1} and {1, 2}.
        rig.prices({{"BTCUSDT", "100"}});
        rig.checkOnce();
        QCOMPARE(rig.notified.size(), 3);
        QCOMPARE(rig.notified.last(), (std::pair<qint64, qint64>{1, 2}));

        // The notify flag is the backend's word.
        rig.store.notify = false;
        rig.prices({{"BTCUSDT", "99"}});
        rig.checkOnce();
        // The firing is still posted as the third trigger, but the reply says not to notify, so
        // the notices stay at three.
        rig.prices({{"BTCUSDT", "100"}});
        rig.checkOnce();
        QCOMPARE(rig.posts("/1/trigger"), 3);
        QCOMPARE(rig.notified.size(), 3);
        QCOMPARE(recentChanged.size(), 0);  // only the root's handler records firings
    }

    // One record without a readable id or trigger count is left out; every readable alert is kept
    // and checked, from the first list after sign-in on, and the monitor says so once per token.
    void oneUnreadableRecordIsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("id a text") << QByteArray("id") << QByteArray("\"7\"");
        // An empty value stands for removing the field altogether.
        QTest::newRow("id missing") << QByteArray("id") << QByteArray();
        QTest::newRow("trigger_count a text") << QByteArray("trigger_count") << QByteArray("\"3\"");
        QTest::newRow("trigger_count 1e300") << QByteArray("trigger_count") << QByteArray("1e300");
    }
    void oneUnreadableRecordIsLeftOut()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, value);
        PriceRig rig;
        QVERIFY(rig.start());
        QSignalSpy told(&rig.monitor, &PriceAlertMonitor::unreadableAlertSkipped);
        rig.store.add(1, "BTC", true, "100", "ONE_TIME");
        rig.store.add(2, "SOL", true, "5", "ONE_TIME");
        rig.store.add(3, "ETH", false, "10", "ONE_TIME");
        // Other values are JSON source and are decoded first, so the text "\"7\"" is stored as the
        // string 7 and not as a number.
        if (value.isEmpty())
            rig.store.alerts[2].erase(std::string(field.constData()));
        else
            rig.store.alerts[2][std::string(field.constData())] = json::decode(value);
        // SOL at 6 is past its target of 5, so alert 2 would fire and show up in the notices if it
        // had been kept.
        rig.prices({{"BTCUSDT", "120"}, {"ETHUSDT", "9"}, {"SOLUSDT", "6"}});
        // Has to be set before the list is read. It also works as a check: the test fails if no
        // such message arrives.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Price alert not read: "));
        QVERIFY(rig.startFor("tok-a"));
        QCOMPARE(rig.monitor.alerts().size(), qsizetype(2));
        QCOMPARE(rig.monitor.alerts().at(0).id, qint64(1));
        QCOMPARE(rig.monitor.alerts().at(1).id, qint64(3));
        QCOMPARE(told.size(), 1);
        rig.checkOnce();
        std::sort(rig.notified.begin(), rig.notified.end());
        QCOMPARE(rig.notified, (QList<std::pair<qint64, qint64>>{{1, 1}, {3, 1}}));
        // The next lists leave it out again without saying it again; another token says it anew.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Price alert not read: "));
        // The message is logged again for the reload, but the signal is not: it is tied to the
        // token, which has not changed.
        testsupport::run(rig.monitor.reloadPriceAlerts());
        QCOMPARE(rig.monitor.alerts().size(), qsizetype(2));
        QCOMPARE(told.size(), 1);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Price alert not read: "));
        QVERIFY(rig.startFor("tok-b"));
        QCOMPARE(told.size(), 2);
    }

    void triggerReplyFailureTriesAgain()
    {
        PriceRig rig;
        QVERIFY(rig.start());
        rig.store.add(1, "BTC", true, "100", "ONE_TIME");
        rig.prices({{"BTCUSDT", "100"}});
        QVERIFY(rig.startFor("tok-a"));
        // Overrides the store's handler for this one path, so the store neither counts nor disarms
        // the alert while the error is served.
        rig.backend.on("POST", kAlertsPath + "/1/trigger", FakeResponse::json(500, "{}"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Price alert 1 not reported: "));
        rig.checkOnce();
        QVERIFY(rig.notified.isEmpty());
        // The failed report has to clear the in-flight mark, or the next check would skip the
        // alert.
        QVERIFY(!rig.monitor.isInFlight(1));
        // Puts the working handler back. The alert is still armed, so the next check at the same
        // price reports it again.
        rig.store.serve(rig.backend);
        rig.checkOnce();
        QCOMPARE(rig.notified.size(), 1);
    }

    void inFlightAlertIsSkipped()
    {
        PriceRig rig;
        QVERIFY(rig.start());
        rig.store.add(1, "BTC", true, "100", "ONE_TIME");
        rig.prices({{"BTCUSDT", "120"}});
        QVERIFY(rig.startFor("tok-a"));
        // The reply never comes, so the alert stays in flight for the rest of the test.
        rig.backend.on("POST", kAlertsPath + "/1/trigger", FakeResponse::never());
        // Runs the check directly: checkOnce() would wait for the open request and fail.
        testsupport::run(rig.monitor.checkPriceAlerts());
        QTRY_COMPARE(rig.posts("/1/trigger"), 1);
        QVERIFY(rig.monitor.isInFlight(1));
        testsupport::run(rig.monitor.checkPriceAlerts());
        testsupport::run(rig.monitor.checkPriceAlerts());
        QCOMPARE(rig.posts("/1/trigger"), 1);
    }

    void nothingToCheckMakesNoRequest()
    {
        PriceRig rig;
        QVERIFY(rig.start());
        // Enabled is false, so the list has an alert but the check has nothing to look up.
        rig.store.add(1, "BTC", true, "100", "ONE_TIME", true, false);
        rig.prices({{"BTCUSDT", "120"}});
        rig.monitor.startPriceAlertMonitor("tok-a");
        QTRY_COMPARE(rig.monitor.alerts().size(), 1);
        testsupport::run(rig.monitor.checkPriceAlerts());
        QCOMPARE(rig.exchange.countOf(kPricesPath), 0);
        // A screen watching a coin checks at once; unwatching an unknown coin changes nothing.
        rig.monitor.unwatchAlertSymbol("ETH");
        // "btc" and "BTCUSDT" name the same coin, so these two lines make two watches on it.
        rig.monitor.watchAlertSymbol("btc");
        rig.monitor.watchAlertSymbol("BTCUSDT");
        QTRY_COMPARE(rig.monitor.lastCheckedPriceOf("BTC"), std::optional<double>(120));
        // Takes away one of the two watches, again under another form of the name, so the next
        // check still asks for prices.
        rig.monitor.unwatchAlertSymbol("BTC/USDT");
        const int before = rig.exchange.countOf(kPricesPath);
        testsupport::run(rig.monitor.checkPriceAlerts());
        QCOMPARE(rig.exchange.countOf(kPricesPath), before + 1);  // still watched once
        // The last watch is gone and the alert is switched off, so the count of price requests
        // stands still.
        rig.monitor.unwatchAlertSymbol("BTC");
        testsupport::run(rig.monitor.checkPriceAlerts());
        QCOMPARE(rig.exchange.countOf(kPricesPath), before + 1);
    }

    void rateLimitBacksOff_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<int>("seconds");  // 0: no back-off
        // A readable Retry-After sets the length of the pause. Without one, or with a word in it,
        // the status decides: 60 seconds for 429 and 300 for 418.
        QTest::newRow("429 retry-after 15") << 429 << QByteArray("15") << false << 15;
        QTest::newRow("429 without header") << 429 << QByteArray() << false << 60;
        QTest::newRow("418 without header") << 418 << QByteArray() << false << 300;
        QTest::newRow("418 retry-after a word") << 418 << QByteArray("soon") << false << 300;
        QTest::newRow("429 with fall-back tickers") << 429 << QByteArray("15") << true << 0;
    }
    void rateLimitBacksOff()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(bool, fallback);
        QFETCH(int, seconds);
        PriceRig rig;
        QVERIFY(rig.start());
        rig.store.add(1, "BTC", true, "100", "ONE_TIME");
        QVERIFY(rig.startFor("tok-a"));
        FakeResponse limited = FakeResponse::json(status, "{}");
        if (!retryAfter.isEmpty())
            limited.headers.append({"Retry-After", retryAfter});
        // Replaces the price reply; the back-off rows leave it as the only source of a price.
        rig.exchange.on("GET", kPricesPath, limited);
        if (fallback) {
            json::Value v = json::decode(FakeExchange::sharedFixture("okx_api_v5_market_tickers_swap.json"));
            // The references reach into v, so the edits below change what is encoded and served.
            json::Object &first = v.at("data").as_array().at(0).as_object();
            first["instId"] = json::str("BTC-USDT-SWAP");
            // 150 is past the target of 100, so the trigger proves that the fall-back price was
            // used.
            first["last"] = json::str("150");
            rig.exchange.onJson("GET", "/api/v5/market/tickers", 200, json::encode(v));
        }
        rig.checkOnce();
        QVERIFY(!rig.monitor.checking());
        if (seconds == 0) {
            QVERIFY(!rig.monitor.backoffUntil());
            QCOMPARE(rig.posts("/1/trigger"), 1);  // the fall-back price fired it
            return;
        }
        // An exact comparison works because the clock does not move between the check and this
        // line.
        QCOMPARE(rig.monitor.backoffUntil(), std::optional<QDateTime>(rig.now.addSecs(seconds)));
        const int asked = rig.exchange.countOf(kPricesPath);
        // One second before the end no price request goes out. At the end itself it does, so for
        // 15 seconds the check is held at 14 and runs at 15.
        rig.now = rig.now.addSecs(seconds - 1);
        testsupport::run(rig.monitor.checkPriceAlerts());
        QCOMPARE(rig.exchange.countOf(kPricesPath), asked);
        rig.now = rig.now.addSecs(1);
        // A price of 1 is far below the target, so this check asks the exchange without firing
        // anything.
        rig.prices({{"BTCUSDT", "1"}});
        rig.checkOnce();
        QCOMPARE(rig.exchange.countOf(kPricesPath), asked + 1);
    }

    // User A's replies that come back after user B's start reach nobody.
    void repliesNeverCrossUsers()
    {
        PriceRig rig;
        QVERIFY(rig.start());
        rig.store.add(1, "BTC", true, "100", "ONE_TIME");
        rig.prices({{"BTCUSDT", "120"}});
        QVERIFY(rig.startFor("tok-a"));
        // A's trigger is held back until B runs.
        rig.backend.onHandler("POST", kAlertsPath + "/1/trigger", [&rig](const RecordedRequest &r) {
            // The store counts the firing when the request comes in; the delay holds back just the
            // reply to A.
            FakeResponse reply = rig.store.trigger(1);
            if (r.header("Authorization") == "Bearer tok-a")
                reply.delayMs = 300;
            return reply;
        });
        testsupport::run(rig.monitor.checkPriceAlerts());
        QTRY_COMPARE(rig.posts("/1/trigger"), 1);
        // B's list is slow too, and A's late list reply must not fill B's monitor.
        rig.backend.onHandler("GET", kAlertsPath, [&rig](const RecordedRequest &r) {
            FakeResponse reply = FakeResponse::json(200, r.header("Authorization") == "Bearer tok-b" ? QByteArray("{\"alerts\":[]}") : rig.store.list());
            // A's list comes 400 ms late and holds one alert, B's empty list comes at once. If A's
            // late reply were accepted, alerts() would not be empty at the end.
            reply.delayMs = r.header("Authorization") == "Bearer tok-b" ? 0 : 400;
            return reply;
        });
        rig.monitor.stopPriceAlertMonitor();
        // Signing in as A again starts another list load, which B's start on the next line
        // overtakes.
        rig.monitor.startPriceAlertMonitor("tok-a");
        rig.monitor.startPriceAlertMonitor("tok-b");
        QTest::qWait(700);  // lets every held reply arrive (not a timing assertion)
        QVERIFY(rig.notified.isEmpty());
        QVERIFY(rig.monitor.alerts().isEmpty());
        QCOMPARE(rig.monitor.token(), std::optional<QString>("tok-b"));
    }

    void recentListFromListReplies()
    {
        PriceRig rig;
        QVERIFY(rig.start());
        // Fired elsewhere 29 minutes ago (count 3) and 31 minutes ago (count 4).
        rig.store.add(1, "BTC", true, "100", "DAILY", false);
        rig.store.add(2, "ETH", true, "100", "DAILY", false);
        rig.store.alerts[1]["trigger_count"] = 3;
        // The rig's clock is local time, so it is converted to UTC and the text names the same
        // moment in any time zone.
        rig.store.alerts[1]["last_triggered_at"] = json::str(rig.now.addSecs(-29 * 60).toUTC().toString(Qt::ISODate));
        rig.store.alerts[1]["last_triggered_price"] = json::str("101.5");
        rig.store.alerts[2]["trigger_count"] = 4;
        rig.store.alerts[2]["last_triggered_at"] = json::str(rig.now.addSecs(-31 * 60).toUTC().toString(Qt::ISODate));
        QSignalSpy notified(&rig.monitor, &ui::Notifier::changed);
        QVERIFY(rig.startFor("tok-a"));
        // The window is 30 minutes: 29 is inside it and 31 is not.
        QCOMPARE(rig.monitor.recentFiredAlerts().size(), 1);
        const alerts::FiredPriceAlert entry = rig.monitor.recentFiredAlerts().first();
        QCOMPARE(entry.key(), QStringLiteral("price-alert:1:3"));
        // An entry taken from a list reply is not live, in contrast to a firing that this monitor
        // reported itself.
        QVERIFY(!entry.live);
        QCOMPARE(entry.price, 101.5);
        // The key here is "id:count" without the "price-alert:" prefix. The entry counts as
        // notified although the callback did not run, as the last check shows.
        QVERIFY(rig.monitor.isNotified("1:3"));
        QVERIFY(!rig.monitor.isNotified("2:4"));
        QVERIFY(rig.notified.isEmpty());
    }

    void recentListBounds()
    {
        PriceRig rig;
        // Entries are pushed in directly and no request is made, so the rig is not started and
        // just the monitor's clock is set.
        rig.monitor.setClock([&rig] { return rig.now; });
        PriceAlert a;
        // Pushes ids 0 to 24. The newest stands first and the list holds 20, so 5 to 24 remain.
        for (int i = 0; i < 25; ++i) {
            a.id = i;
            rig.monitor.pushRecentFiredAlert(a, 1, true, 1.0);
        }
        QCOMPARE(rig.monitor.recentFiredAlerts().size(), 20);
        QCOMPARE(rig.monitor.recentFiredAlerts().first().alert.id, 24);
        // Id 10 with count 1 is already in the list, so the new push replaces that entry and moves
        // it to the front with the new price.
        a.id = 10;
        rig.monitor.pushRecentFiredAlert(a, 1, true, 2.0);
        QCOMPARE(rig.monitor.recentFiredAlerts().size(), 20);
        QCOMPARE(rig.monitor.recentFiredAlerts().first().price, 2.0);
        QCOMPARE(std::count_if(rig.monitor.recentFiredAlerts().cbegin(), rig.monitor.recentFiredAlerts().cend(),
                               [](const alerts::FiredPriceAlert &f) { return f.alert.id == 10; }), 1);
        // Ages: 1,799,999 ms is kept, 1,800,000 ms is not.
        a.id = 99;
        // Exactly 30 minutes old is too old: the front entry is still the one with price 2.0.
        rig.monitor.pushRecentFiredAlert(a, 1, false, 1.0, rig.now.addMSecs(-1800000));
        QCOMPARE(rig.monitor.recentFiredAlerts().first().price, 2.0);
        // One millisecond younger is accepted. It goes to the front although it fired earlier than
        // the others, so the order follows the pushes and not the firing times.
        rig.monitor.pushRecentFiredAlert(a, 1, false, 3.0, rig.now.addMSecs(-1799999));
        QCOMPARE(rig.monitor.recentFiredAlerts().first().price, 3.0);
        // Moves entry 99 to exactly 30 minutes of age. The next push drops it, and with the new
        // entry 100 in its place the size is 20 again.
        rig.now = rig.now.addMSecs(1);
        a.id = 100;
        rig.monitor.pushRecentFiredAlert(a, 1, true, 4.0);
        QCOMPARE(rig.monitor.recentFiredAlerts().size(), 20);
        QVERIFY(std::none_of(rig.monitor.recentFiredAlerts().cbegin(), rig.monitor.recentFiredAlerts().cend(),
                             [](const alerts::FiredPriceAlert &f) { return f.alert.id == 99; }));
    }
};

QV_TEST_CLASS(PriceAlertMonitorTest)
#include "price_alert_monitor_test.moc"
