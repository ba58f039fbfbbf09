/*
 * Runs the divergence monitor against a fake backend and a fake exchange on a clock set by the
 * tests. A tick makes the monitor fetch candles from the exchange; a divergence it finds is posted
 * to the backend's trigger path, and the reply says whether to announce it. The rig's single `now`
 * feeds the monitor and its market data, so a test sets the time and the candle rows first, then
 * calls tick() and compares requests, announcements and the monitor's state. Servers and handlers
 * have to be set up with start() before startFor() signs the monitor in.
 */
#include "support/test_registry.h"

#include "alerts/rsi_divergence_monitor.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "support/candle_generators.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/fake_exchange.h"
#include "support/widget_helpers.h"

#include <QSignalSpy>
#include <QTest>

#include <map>

using alerts::RsiDivergenceAlert;
using alerts::RsiDivergenceMonitor;
using testsupport::FakeBackend;
using testsupport::FakeExchange;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;

namespace {

const QString kRsiAlertsPath = QStringLiteral("/users/me/rsi-divergence-alerts");
const QString kKlinesPath = QStringLiteral("/fapi/v1/klines");

// Milliseconds since the epoch on a fixed UTC day; hours such as 12:00 and 16:00 lie on the edge
// of every timeframe used here, from 5m to 4h.
qint64 utcMs(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(h, m, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// Binance candle rows of `columns` from index 0 to `count` - 1, the last one opening at `lastOpen`.
QByteArray klineRows(const testsupport::CandleColumns &columns, int count, qint64 lastOpen, qint64 period)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        // Opens are counted back from the last row: with count 3, a 15 minute period and lastOpen
        // 12:00 the rows open at 11:30, 11:45 and 12:00. `columns` must have at least `count`
        // entries. A row's close time is 1 ms before the next open.
        const qint64 open = lastOpen - qint64(count - 1 - i) * period;
        if (i > 0)
            out += ',';
        out += QStringLiteral("[%1,\"%2\",\"%3\",\"%4\",\"%5\",\"%6\",%7,\"0\",1,\"0\",\"0\",\"0\"]")
                   .arg(open)
                   .arg(columns.open[size_t(i)], 0, 'f', 2)
                   .arg(columns.high[size_t(i)], 0, 'f', 2)
                   .arg(columns.low[size_t(i)], 0, 'f', 2)
                   .arg(columns.close[size_t(i)], 0, 'f', 2)
                   .arg(columns.volume[size_t(i)], 0, 'f', 2)
                   .arg(open + period - 1)
                   .toLatin1();
    }
    return out + "]";
}

// The backend's divergence alerts: triggers are kept per alert by signal_ms, and only a new
// signal_ms is to be notified.
struct RsiStore {
    // Kept as raw JSON so that a test can give a record a field of the wrong type or add trigger
    // fields; the map lists them by ascending id.
    std::map<qint64, json::Object> alerts;
    std::map<qint64, QList<qint64>> signalTimes;

    void add(qint64 id, const QString &symbol, const QString &timeframe, bool enabled = true)
    {
        json::Object a;
        a["id"] = id;
        a["symbol"] = json::str(symbol);
        a["timeframe"] = json::str(timeframe);
        a["enabled"] = enabled;
        alerts[id] = a;
    }
    QByteArray list() const
    {
        json::Array items;
        for (const auto &[id, a] : alerts)
            items.push_back(a);
        json::Object reply;
        reply["alerts"] = items;
        reply["limit"] = 50;
        return json::encode(json::Value(reply));
    }
    void serve(FakeBackend &backend)
    {
        backend.onHandler("GET", kRsiAlertsPath, [this](const RecordedRequest &) { return FakeResponse::json(200, list()); });
        backend.onHandler("POST", kRsiAlertsPath + "/*", [this](const RecordedRequest &r) {
            // A path such as /users/me/rsi-divergence-alerts/1/trigger starts with an empty part,
            // so the parts are "", users, me, rsi-divergence-alerts, 1, trigger, and the id is at
            // index 4.
            const qint64 id = r.path.split(QLatin1Char('/')).value(4).toLongLong();
            const json::Value body = json::decode(r.body);
            const qint64 signalMs = body.at("signal_ms").to_number<qint64>();
            // A repeated time is answered with notify false, yet the alert's last signal and kind
            // are written in both cases.
            const bool fresh = !signalTimes[id].contains(signalMs);
            if (fresh)
                signalTimes[id].append(signalMs);
            json::Object &a = alerts.at(id);
            a["last_signal_ms"] = signalMs;
            a["last_kind"] = body.at("kind");
            json::Object reply;
            reply["alert"] = a;
            reply["notify"] = fresh;
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
    }
};

struct Announced {
    qint64 id;
    bool isUp;
    qint64 signalMs;
    bool early;
    bool operator==(const Announced &) const = default;
};

struct RsiRig : testsupport::ScreenFixture {
    RsiRig() : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(640, 480), false)) {}
    FakeExchange exchange;
    market::BinanceAvailability availability;
    market::FallbackTickerCache cache{availability};
    RsiDivergenceMonitor monitor{cache};
    RsiStore store;
    // Read by the clocks of the availability, the cache and the monitor, so one assignment moves
    // all three.
    qint64 now = utcMs(12, 0, 0);
    QList<Announced> announced;
    std::map<QString, QByteArray> klines;  // interval -> rows

    bool start()
    {
        if (!exchange.start())
            return false;
        testsupport::pointExchangesAt(exchange);
        availability.setClock([this] { return now; });
        cache.setClock([this] { return now; });
        monitor.setClock([this] { return now; });
        monitor.onSignalFired = [this](const RsiDivergenceAlert &a, bool up, qint64 ms, bool early) {
            announced.append({a.id, up, ms, early});
        };
        store.serve(backend);
        exchange.onHandler("GET", kKlinesPath, [this](const RecordedRequest &r) {
            // An interval without rows gets an empty array. The symbol and other parameters are
            // ignored, so alerts for different coins on one timeframe see the same candles.
            const auto found = klines.find(r.query.queryItemValue("interval"));
            return FakeResponse::json(200, found == klines.end() ? QByteArray("[]") : found->second);
        });
        return true;
    }
    // Needs at least one readable alert in the store: an empty list never satisfies the wait, and
    // the call returns false after 5 s.
    bool startFor(const QString &token)
    {
        monitor.startRsiDivergenceMonitor(token);
        return QTest::qWaitFor([&] { return !monitor.alerts().isEmpty(); }, 5000);
    }
    int klineRequests(const char *interval) const
    {
        int n = 0;
        for (const RecordedRequest &r : exchange.requests())
            n += r.path == kKlinesPath && r.query.queryItemValue("interval") == QLatin1String(interval);
        return n;
    }
    // checkRsiDivergences can return while its requests are still running. The wait for every
    // alert to leave the in-flight state lets the caller compare requests and announcements at
    // once.
    void tick()
    {
        monitor.checkRsiDivergences();
        QTRY_VERIFY(std::none_of(monitor.alerts().cbegin(), monitor.alerts().cend(),
                                 [this](const RsiDivergenceAlert &a) { return monitor.isInFlight(a.id); }));
    }
};

} // namespace

class RsiDivergenceMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesAlerts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        // A fractional id is cut, not rounded: 3.7 is read as 3.
        QTest::newRow("full") << QByteArray(R"({"id":3.7,"symbol":"BTC","timeframe":"1h","enabled":true,"last_signal_ms":5,"last_kind":"UP","trigger_count":2})") << true;
        // Null counts as absent for the last signal and its kind; the missing symbol is read as
        // the text "null", and the missing timeframe does not make the record unreadable.
        QTest::newRow("sparse") << QByteArray(R"({"id":3,"last_signal_ms":null,"last_kind":null})") << true;
        QTest::newRow("no id") << QByteArray(R"({"symbol":"BTC"})") << false;
        QTest::newRow("signal a text") << QByteArray(R"({"id":3,"last_signal_ms":"5"})") << false;
        QTest::newRow("kind a number") << QByteArray(R"({"id":3,"last_kind":1})") << false;
        QTest::newRow("count a text") << QByteArray(R"({"id":3,"trigger_count":"2"})") << false;
        QTest::newRow("id a text") << QByteArray(R"({"id":"7"})") << false;
        // 1e300 fits no 64-bit integer; the record is refused instead of getting some other
        // number.
        QTest::newRow("signal 1e300") << QByteArray(R"({"id":3,"last_signal_ms":1e300})") << false;
        QTest::newRow("count 1e300") << QByteArray(R"({"id":3,"trigger_count":1e300})") << false;
    }
    void parsesAlerts()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        const json::Object object = json::decode(body).as_object();
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, alerts::parseRsiDivergenceAlert(object));
            return;
        }
        const RsiDivergenceAlert a = alerts::parseRsiDivergenceAlert(object);
        QCOMPARE(a.id, 3);
        if (a.symbol == QLatin1String("BTC")) {
            QVERIFY(a.enabled);
            QCOMPARE(a.lastSignalMs, std::optional<qint64>(5));
            QCOMPARE(a.lastKind, std::optional<QString>("UP"));
        } else {
            QCOMPARE(a.symbol, QStringLiteral("null"));
            QVERIFY(!a.lastSignalMs && !a.lastKind);
        }
    }

    // Which candle a tick counts as the last closed one: 3 s after its close.
    // A record that cannot be read is left out and the readable alerts are kept (and checked);
    // the monitor says so once while it runs for one token.
    void oneUnreadableRecordIsLeftOut()
    {
        RsiRig rig;
        QVERIFY(rig.start());
        QSignalSpy told(&rig.monitor, &RsiDivergenceMonitor::unreadableAlertSkipped);
        rig.store.add(1, "BTC", "1h");
        rig.store.add(2, "ETH", "1h");
        rig.store.add(3, "SOL", "4h");
        rig.store.alerts[2]["last_kind"] = 1;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^RSI divergence alert not read: "));
        QVERIFY(rig.startFor("tok-a"));
        QCOMPARE(rig.monitor.alerts().size(), qsizetype(2));
        QCOMPARE(rig.monitor.alerts().at(0).id, qint64(1));
        QCOMPARE(rig.monitor.alerts().at(1).id, qint64(3));
        QCOMPARE(told.size(), 1);
        rig.tick();
        // One request for BTC and, below, one for SOL; the ETH record would have made it two on
        // 1h.
        QCOMPARE(rig.klineRequests("1h"), 1);
        QCOMPARE(rig.klineRequests("4h"), 1);
        // The same token and the same bad record: the debug line is written again, but the signal
        // is not sent a second time.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^RSI divergence alert not read: "));
        rig.monitor.applyRsiDivergenceAlerts(QStringLiteral("tok-a"), json::decode(rig.store.list()).as_object());
        QCOMPARE(rig.monitor.alerts().size(), qsizetype(2));
        QCOMPARE(told.size(), 1);
    }

    void closedCandleTiming_data()
    {
        // `closed` is the open time of the expected candle: take 3 s off `now`, round down to the
        // period and go back one period. 12:15:02 becomes 12:14:59, then 12:00, then 11:45; one
        // second later, 12:15:03 becomes 12:15:00 and the answer is 12:00.
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("closed");
        QTest::newRow("15m at 12:15:02") << "15m" << utcMs(12, 15, 2) << utcMs(11, 45, 0);
        QTest::newRow("15m at 12:15:03") << "15m" << utcMs(12, 15, 3) << utcMs(12, 0, 0);
        QTest::newRow("1h at 13:00:02.999") << "1h" << utcMs(13, 0, 2, 999) << utcMs(11, 0, 0);
        QTest::newRow("4h at 16:00:03") << "4h" << utcMs(16, 0, 3) << utcMs(12, 0, 0);
    }
    void closedCandleTiming()
    {
        QFETCH(QString, timeframe);
        QFETCH(qint64, now);
        QFETCH(qint64, closed);
        RsiRig rig;
        QVERIFY(rig.start());
        rig.store.add(1, "BTC", timeframe);
        rig.store.add(2, "BTC", "5m");  // loaded, never checked
        rig.now = now;
        const qint64 period = alerts::divergenceTimeframe(timeframe)->periodMs;
        const testsupport::CandleColumns flat = testsupport::divergenceCandles(testsupport::DivergenceDirection::bullish, 24, 8, 0);
        // The exchange already has the candle that is still open at `closed` + period.
        rig.klines[timeframe] = klineRows(flat, 30, closed + period, period);
        QVERIFY(rig.startFor("tok-a"));
        rig.tick();
        QCOMPARE(rig.monitor.lastCheckedClose(1), std::optional<qint64>(closed));
        QVERIFY(!rig.monitor.lastCheckedClose(2));
        QCOMPARE(rig.klineRequests("5m"), 0);
        // The same candle is not fetched again.
        const int asked = rig.klineRequests(timeframe.toLatin1().constData());
        rig.tick();
        QCOMPARE(rig.klineRequests(timeframe.toLatin1().constData()), asked);
    }

    // An early check runs once per lower candle that closes inside the running candle, never for
    // the one that closes with it.
    void earlyWindows_data()
    {
        // `earlyChecks` is the number of lower candles in the period less the last one, which
        // closes with it: 15 / 5 - 1 = 2, 30 / 5 - 1 = 5, 60 / 30 - 1 = 1 and 240 / 60 - 1 = 3.
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<int>("earlyChecks");
        QTest::newRow("15m: two 5m candles") << "15m" << 2;
        QTest::newRow("30m: five 5m candles") << "30m" << 5;
        QTest::newRow("1h: one 30m candle") << "1h" << 1;
        QTest::newRow("4h: three 1h candles") << "4h" << 3;
    }
    void earlyWindows()
    {
        QFETCH(QString, timeframe);
        QFETCH(int, earlyChecks);
        const alerts::DivergenceTimeframe tf = *alerts::divergenceTimeframe(timeframe);
        RsiRig rig;
        QVERIFY(rig.start());
        rig.store.add(1, "BTC", timeframe);
        // A pivot candidate at the closed candle, but no lower close completes it.
        const testsupport::CandleColumns columns = testsupport::divergenceCandles(testsupport::DivergenceDirection::bullish, 24, 8, 4);
        // 16:00 starts a candle in all four timeframes. The rows end with the candle that closed
        // at this moment, which the first tick records as checked.
        const qint64 open = utcMs(16, 0, 0);
        rig.klines[timeframe] = klineRows(columns, columns.size(), open - tf.periodMs, tf.periodMs);
        rig.now = open + 3000;
        QVERIFY(rig.startFor("tok-a"));
        rig.tick();
        QCOMPARE(rig.monitor.lastCheckedClose(1), std::optional<qint64>(open - tf.periodMs));
        const QByteArray lower = tf.earlyTimeframe.toLatin1();
        int lowerCloses = 0;
        // Steps through the running candle every 10 s, the monitor's own check interval. A lower
        // candle that closes at 16:05:00 is first seen by the tick at 16:05:03.
        for (qint64 at = open + 3000; at < open + tf.periodMs; at += 10000) {
            rig.now = at;
            // The 3 s wait applies to the lower candles too: at 16:05:03 with 5m this gives
            // 16:05:00 less one period, so the candle opened at 16:00.
            const qint64 lowerClosed = ((at - 3000) / tf.earlyPeriodMs) * tf.earlyPeriodMs - tf.earlyPeriodMs;
            // The lower candle that just closed, at a price that completes nothing.
            testsupport::CandleColumns one;
            one.append(1, 1.5, 0.5, 1, 1);
            rig.klines[tf.earlyTimeframe] = klineRows(one, 1, lowerClosed, tf.earlyPeriodMs);
            rig.tick();
            // A running total over all ticks, so a second fetch of the same lower candle would
            // push it above the expected number.
            lowerCloses = rig.klineRequests(lower.constData());
        }
        QCOMPARE(lowerCloses, earlyChecks);
        QVERIFY(rig.announced.isEmpty());
    }

    // The pivot confirmed early from a lower close and again at the candle's close: two reports
    // with one signal time, one announcement.
    void earlyThenRegularConfirmation()
    {
        RsiRig rig;
        QVERIFY(rig.start());
        rig.store.add(1, "BTC", "15m");
        const testsupport::CandleColumns columns = testsupport::divergenceCandles(testsupport::DivergenceDirection::bullish, 24, 8, 5);
        const int n = columns.size();
        const qint64 period = 900000;
        const qint64 closed = utcMs(12, 0, 0);
        // Leaves out the last candle, which is the one that confirms the pivot; the first check
        // therefore announces nothing.
        rig.klines["15m"] = klineRows(columns, n - 1, closed, period);
        rig.now = utcMs(12, 15, 3);
        QVERIFY(rig.startFor("tok-a"));
        rig.tick();
        QCOMPARE(rig.monitor.lastCheckedClose(1), std::optional<qint64>(closed));
        QVERIFY(rig.announced.isEmpty());

        // 12:20: the first 5m candle of the 12:15 candle closed at the confirming close.
        testsupport::CandleColumns lower;
        // Uses the values of the confirming candle, so the early check sees the same close that
        // the full 15m candle brings later.
        lower.append(columns.open.back(), columns.high.back(), columns.low.back(), columns.close.back(), 1);
        rig.klines["5m"] = klineRows(lower, 1, utcMs(12, 15, 0), 300000);
        rig.now = utcMs(12, 20, 3);
        rig.tick();
        const qint64 signal = utcMs(12, 15, 0);
        QCOMPARE(rig.announced, (QList<Announced>{{1, true, signal, true}}));

        // 12:30: the candle closed; the regular check confirms the same pivot.
        rig.klines["15m"] = klineRows(columns, n, signal, period);
        rig.now = utcMs(12, 30, 3);
        rig.tick();
        // The second report carries a time the store already knows, so its reply has notify false
        // and the list of announcements stays at one entry.
        QCOMPARE(rig.backend.countOf(kRsiAlertsPath + "/1/trigger"), 2);
        for (const RecordedRequest &r : rig.backend.requestsTo(kRsiAlertsPath + "/1/trigger"))
            QCOMPARE(json::decode(r.body).at("signal_ms").to_number<qint64>(), signal);
        QCOMPARE(rig.announced.size(), 1);
        QCOMPARE(rig.monitor.alerts().first().lastSignalMs, std::optional<qint64>(signal));
    }

    // Sign-out and sign-in in one run: nothing is announced twice, the recent list is seeded
    // again from the alerts' last triggers, and a list reply for another user is dropped.
    void seedingAndUsers()
    {
        RsiRig rig;
        QVERIFY(rig.start());
        rig.now = utcMs(12, 0, 0);
        rig.store.add(1, "BTC", "1h");
        rig.store.add(2, "ETH", "1h");
        rig.store.alerts[1]["last_signal_ms"] = utcMs(11, 0, 0);
        rig.store.alerts[1]["last_kind"] = json::str("UP");
        // At 12:00 this trigger is 29 minutes old and enters the recent list; the one of alert 2,
        // at 11:29:59.999, is 1 ms past 30 minutes old and stays out.
        rig.store.alerts[1]["last_triggered_at"] = json::str("2026-03-02T11:31:00Z");
        rig.store.alerts[2]["last_signal_ms"] = utcMs(10, 0, 0);
        rig.store.alerts[2]["last_triggered_at"] = json::str("2026-03-02T11:29:59.999Z");
        QSignalSpy recentChanged(&rig.monitor, &RsiDivergenceMonitor::recentSignalsChanged);
        QVERIFY(rig.startFor("tok-a"));
        QCOMPARE(rig.monitor.recentSignals().size(), 1);
        QCOMPARE(rig.monitor.recentSignals().first().key(), alerts::rsiDivergenceKey(1, utcMs(11, 0, 0)));
        QVERIFY(rig.monitor.recentSignals().first().isUp);
        // A seeded signal is not live and its key already counts as notified, which keeps a stored
        // trigger from being announced after a sign-in.
        QVERIFY(!rig.monitor.recentSignals().first().live);
        QVERIFY(rig.monitor.isNotified(alerts::rsiDivergenceKey(1, utcMs(11, 0, 0))));
        QVERIFY(rig.announced.isEmpty());

        rig.monitor.stopRsiDivergenceMonitor();
        QVERIFY(rig.monitor.recentSignals().isEmpty());
        // A's list reply is slow; B starts meanwhile and gets its own (empty) list.
        rig.backend.onHandler("GET", kRsiAlertsPath, [&rig](const RecordedRequest &r) {
            const bool b = r.header("Authorization") == "Bearer tok-b";
            FakeResponse reply = FakeResponse::json(200, b ? QByteArray("{\"alerts\":[]}") : rig.store.list());
            reply.delayMs = b ? 0 : 300;
            return reply;
        });
        rig.monitor.startRsiDivergenceMonitor("tok-a");
        // Counts the GET of the first sign-in too, so 2 means that the second request for tok-a
        // has arrived. B must start after that, or there would be no late reply to drop.
        QVERIFY(rig.backend.waitForRequest(kRsiAlertsPath, 2));
        rig.monitor.startRsiDivergenceMonitor("tok-b");
        QVERIFY(rig.backend.waitForRequest(kRsiAlertsPath, 3));
        QTest::qWait(500);  // lets A's held reply arrive (not a timing assertion)
        // The store still has two alerts, so taking the late reply would leave entries here.
        QVERIFY(rig.monitor.alerts().isEmpty());
        QVERIFY(rig.monitor.recentSignals().isEmpty());
    }

    void replacedFromOutside()
    {
        RsiRig rig;
        QVERIFY(rig.start());
        // start() only prepared the servers; while the monitor runs for no token, a replacement is
        // a logic error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, rig.monitor.replaceRsiDivergenceAlert(json::Object{{"id", 1}}));
        rig.store.add(1, "BTC", "1h");
        rig.store.add(2, "ETH", "1h");
        QVERIFY(rig.startFor("tok-a"));
        QSignalSpy notified(&rig.monitor, &ui::Notifier::changed);
        rig.monitor.replaceRsiDivergenceAlert(json::decode(R"({"id":1,"symbol":"BTC","timeframe":"4h","enabled":false})").as_object());
        QCOMPARE(notified.size(), 1);
        QCOMPARE(rig.monitor.alerts().size(), 2);
        // The replaced record moves to the end: alert 1 was first and is now last.
        QCOMPARE(rig.monitor.alerts().last().timeframe, QStringLiteral("4h"));
        // A reply without an id is ignored here, with no exception and no notification, unlike in
        // parseRsiDivergenceAlert.
        rig.monitor.replaceRsiDivergenceAlert(json::decode(R"({"ok":true})").as_object());
        QCOMPARE(notified.size(), 1);
    }
};

QV_TEST_CLASS(RsiDivergenceMonitorTest)
#include "rsi_divergence_monitor_test.moc"
