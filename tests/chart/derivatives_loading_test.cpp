// Loading the derivatives data: request keys, `_for` tags, loading flags, the shared back-off, the
// retry timer and the backend loads, against the fake exchange and backend; and the "Fix
// connection" button with its dialog.
#include "chart_state_rig.h"
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "chart/panels/derivatives_connection_help.h"
#include "chart/state/derivatives_loading.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "ui/after_frame.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace chart;
using namespace testsupport;

namespace {

constexpr qint64 kLoadHour = 3600000;
// Candle i of the rig's one-hour payload opens at kLoadFirstOpen + i * kLoadHour and closes an
// hour later, so a point stamped at hour 10 sits on the close of candle 9.
constexpr qint64 kLoadFirstOpen = 1700000000000;
// Ten seconds into a 5-minute bucket, 400 hours after the first candle.
constexpr qint64 kLoadNow = (kLoadFirstOpen + 400 * kLoadHour) / 300000 * 300000 + 10000;

const QString kGlobal = QStringLiteral("/futures/data/globalLongShortAccountRatio");
const QString kTopAccounts = QStringLiteral("/futures/data/topLongShortAccountRatio");
const QString kTopPositions = QStringLiteral("/futures/data/topLongShortPositionRatio");
const QString kBasis = QStringLiteral("/futures/data/basis");
const QString kPremium = QStringLiteral("/fapi/v1/premiumIndex");
const QString kHistoryPath = QStringLiteral("/dashboard/market-history");
const QString kDerivativesPath = QStringLiteral("/dashboard/price-derivatives");

// The single point lies ten hours after the first open, which is the close of candle 9; that is
// why the tests read index 9 of the merged series.
QByteArray ratioRows(double value)
{
    return QStringLiteral("[{\"longShortRatio\":\"%1\",\"timestamp\":\"%2\"}]")
        .arg(value)
        .arg(kLoadFirstOpen + 10 * kLoadHour)
        .toUtf8();
}

// The basis is an amount against an index price of 100, so 0.05 is stored as the fraction 0.05 /
// 100 = 0.0005 and shows up as 0.05 in the percent series.
QByteArray basisRows(double basis)
{
    return QStringLiteral("[{\"basis\":\"%1\",\"indexPrice\":\"100\",\"timestamp\":%2}]")
        .arg(basis)
        .arg(kLoadFirstOpen + 10 * kLoadHour)
        .toUtf8();
}

// Wires one DerivativesData to a fake exchange, a fake backend and a clock that moves only when a
// test moves it. The host callbacks read the rig's fields at call time, so a test steers the
// loader by assigning to now, enabled, token or payload between calls. They capture this, so the
// rig has to stay where it was built.
struct LoadRig : testsupport::ScreenFixture {
    LoadRig() : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(640, 480), false)) {}
    FakeExchange exchange;
    qint64 now = kLoadNow;
    indicators::IndicatorCache cache;
    // The shared back-off deadline belongs to the rig and the loader writes to it, so a test can
    // still read it after the loader has been destroyed.
    std::optional<qint64> backoffUntil;
    CandlePayloadPtr payload;
    QStringList enabled{QStringLiteral("lsr"), QStringLiteral("basis")};
    QString token = QStringLiteral("tok-1");
    api::ApiClient client{[this] { return token; }};  // bound to the rig's session
    // Not owned: the loader holds the timer. It is null until the loader asks the factory for a
    // timer, and must not be used once data has been reset.
    ManualTimer *retry = nullptr;
    int stateChanges = 0;
    // Declared last because it works with the members above, among them the client, the cache and
    // the back-off deadline, which therefore outlive it.
    std::unique_ptr<DerivativesData> data;

    // Has to succeed before anything else in the rig is used, since it creates the loader and the
    // first payload. The exchange starts first because the endpoints are then pointed at the
    // running server.
    bool start()
    {
        if (!exchange.start())
            return false;
        testsupport::pointExchangesAt(exchange);
        api::clearApiBaseUrlOverride();
        DerivativesHost host;
        host.payload = [this] { return payload; };
        host.enabledIndicators = [this] { return enabled; };
        host.backend = &client;
        host.signedIn = [this] { return !token.isEmpty(); };
        host.stateChanged = [this] { ++stateChanges; };
        // The loader's clock and the manual timer both use the rig's now, so deadlines and
        // 5-minute buckets are measured on the same time line.
        host.clock = [this] { return now; };
        host.random = [] { return 0.5; };  // no jitter
        host.retryTimer = [this] {
            auto timer = std::make_unique<ManualTimer>(&now);
            // The raw pointer is taken before ownership moves to the loader; after the move the
            // local unique_ptr is empty.
            retry = timer.get();
            return std::unique_ptr<timing::OneShotTimer>(std::move(timer));
        };
        data = std::make_unique<DerivativesData>(std::move(host), backoffUntil, cache);
        setPayload(QStringLiteral("BTC/USDT"));
        return true;
    }
    // The loader goes first, while the callbacks it holds still have a live rig behind them and
    // before the API hooks are cleared.
    ~LoadRig()
    {
        data.reset();
        api::clearHooks();
    }

    // Every payload has 300 candles from the same first open, so charts of two symbols differ in
    // name but not in candle times. Call candles() again after a switch, because an earlier
    // reference belongs to the old payload.
    void setPayload(const QString &symbol, const QString &timeframe = QStringLiteral("1h"))
    {
        json::Object o;
        o["symbol"] = json::str(symbol);
        o["timeframe"] = json::str(timeframe);
        o["data"] = charttest::candleMaps(300, kLoadFirstOpen);
        payload = CandlePayload::fromObject(std::move(o));
        cache.clear();  // a new candle list empties the cache
    }
    const CandleList &candles() const { return *payload->data(); }

    // Sets good answers for the four statistics paths, and also serves to bring them back after a
    // test made them fail. The delay applies to all four, which leaves time to act while a load is
    // in flight.
    void serveExchange(int delayMs = 0)
    {
        for (const QString &path : {kGlobal, kTopAccounts, kTopPositions}) {
            FakeResponse r = FakeResponse::json(200, ratioRows(1.25));
            r.delayMs = delayMs;
            exchange.on("GET", path, r);
        }
        FakeResponse b = FakeResponse::json(200, basisRows(0.05));
        b.delayMs = delayMs;
        exchange.on("GET", kBasis, b);
    }
    // A running total of requests that reached the exchange. One complete load adds 4, three
    // ratios and the basis, so later checks compare against an earlier total.
    int statisticsRequests() const
    {
        return exchange.countOf(kGlobal) + exchange.countOf(kTopAccounts) + exchange.countOf(kTopPositions)
            + exchange.countOf(kBasis);
    }
    // Also returns true at once when the call started no load, because the loading flag is then
    // already down. A test that cares whether anything was sent must compare statisticsRequests()
    // as well. False means the load was still running after 5 seconds.
    bool loadLongShort()
    {
        data->ensureLongShortAndBasisLoaded(candles());
        return QTest::qWaitFor([this] { return !data->longShortBasisLoading(); }, 5000);
    }
    // Milliseconds left until the retry fires, or -1 when no timer has been made yet or it is
    // idle. The null check comes first because the factory may not have run.
    qint64 retryWait() const { return retry && retry->isActive() ? retry->deadline() - now : -1; }
};

} // namespace

// The loading tests make a fresh rig each, so no key, back-off or stored reply passes from one to
// the next. The usual pattern is to call an ensure method, wait for its loading flag to fall, then
// compare request counts and stored data.
class DerivativesLoadingTest : public QObject {
    Q_OBJECT
private slots:
    // The trigger sends nothing itself: the load starts after the frame; the same key never twice.
    void loadsAfterTheFrameOncePerKey()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        rig.serveExchange();
        rig.data->ensureLongShortAndBasisLoaded(rig.candles());
        // The flag rises inside the call, before any request is sent, so a second build in the
        // same frame already sees a load under way.
        QVERIFY(rig.data->longShortBasisLoading());
        QVERIFY(rig.data->longShortBasisRequestedKey()->startsWith(QStringLiteral("BTC/USDT|1h|")));
        // The key ends with two flags, both true here with the long/short and basis panels
        // switched on.
        QVERIFY(rig.data->longShortBasisRequestedKey()->endsWith(QStringLiteral("|true|true")));
        QVERIFY(ui::pendingAfterFrameCallbacks() > 0);
        // The event loop has not run since the trigger, so the posted callback is still waiting
        // and the exchange has seen nothing.
        QCOMPARE(rig.statisticsRequests(), 0);
        QTRY_VERIFY(!rig.data->longShortBasisLoading());
        QCOMPARE(rig.statisticsRequests(), 4);
        QCOMPARE(rig.exchange.requestsTo(kGlobal).constFirst().query.queryItemValue("period"), QStringLiteral("1h"));

        const std::optional<LongShortBasisData> &stored = rig.data->longShortBasisData();
        QVERIFY(stored);
        QCOMPARE(stored->forTag, QStringLiteral("BTC/USDT|1h"));
        QVERIFY(stored->ratios && stored->basis);
        QVERIFY(!rig.data->longShortFailed() && !rig.data->basisFailed());
        QVERIFY(!rig.data->retryTimerActive());
        const MarketStatsSeries &stats = rig.data->marketStatsSeriesOf(rig.candles());
        QCOMPARE(stats.globalAccounts[9], 1.25);  // the candle closing at the point
        QCOMPARE(stats.basisPercent[9], 0.05);

        // Rebuilds in the same 5-minute bucket ask for nothing more; the next bucket asks again.
        QVERIFY(rig.loadLongShort());
        // loadLongShort() succeeded without loading, so the unchanged total of 4 is the real proof
        // that the key blocked a repeat.
        QCOMPARE(rig.statisticsRequests(), 4);
        // The clock started 10 seconds into a bucket, so adding 300000 ms lands 10 seconds into
        // the next one and yields a new key.
        rig.now += 300000;
        QVERIFY(rig.loadLongShort());
        QCOMPARE(rig.statisticsRequests(), 8);

        // A panel that is off never loads.
        rig.enabled = {QStringLiteral("ma")};
        // Moving to a fresh bucket rules out the old key as the cause of the silence; only the
        // list of enabled panels is left to explain it.
        rig.now += 300000;
        rig.data->ensureLongShortAndBasisLoaded(rig.candles());
        QVERIFY(!rig.data->longShortBasisLoading());
    }

    // A BTC reply that lands after the switch to ETH keeps its BTC tag and is not drawn on ETH; the
    // ETH request goes out on the first build after the BTC load ended.
    void symbolSwitchWithARequestInFlight()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        rig.serveExchange(300);
        rig.data->ensureLongShortAndBasisLoaded(rig.candles());
        // Waits until a request has reached the exchange, so the BTC load is truly in flight
        // before the symbol changes.
        QTRY_VERIFY(rig.statisticsRequests() > 0);
        rig.setPayload(QStringLiteral("ETH/USDT"));
        rig.data->ensureLongShortAndBasisLoaded(rig.candles());  // still loading: nothing
        QTRY_VERIFY(!rig.data->longShortBasisLoading());
        // The tag comes from the chart the request was made for, not from the one showing when the
        // reply lands.
        QCOMPARE(rig.data->longShortBasisData()->forTag, QStringLiteral("BTC/USDT|1h"));
        // Both charts have identical candle times, so the BTC points would line up with the ETH
        // candles. The tag alone keeps them out, and every entry must stay absent.
        const MarketStatsSeries &eth = rig.data->marketStatsSeriesOf(rig.candles());
        QVERIFY(std::all_of(eth.globalAccounts.begin(), eth.globalAccounts.end(), plot::isAbsent));
        QVERIFY(std::all_of(eth.basisPercent.begin(), eth.basisPercent.end(), plot::isAbsent));
        for (const RecordedRequest &r : rig.exchange.requestsTo(kGlobal))
            QCOMPARE(r.query.queryItemValue("symbol"), QStringLiteral("BTCUSDT"));

        // The ETH key differs from the BTC one, so this build loads even though the clock has not
        // moved.
        QVERIFY(rig.loadLongShort());
        QCOMPARE(rig.exchange.requestsTo(kGlobal).constLast().query.queryItemValue("symbol"), QStringLiteral("ETHUSDT"));
        QCOMPARE(rig.data->longShortBasisData()->forTag, QStringLiteral("ETH/USDT|1h"));
    }

    // Ratios fine, basis nothing: the ratios are stored, the previous basis of the same chart
    // stays, the basis panel is marked failed and a retry waits about 15 s.
    void partialResultKeepsThePreviousBasis()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        rig.serveExchange();
        QVERIFY(rig.loadLongShort());
        // A ratio other than the first load's 1.25 shows that the new ratios were stored and not
        // merely kept.
        rig.exchange.on("GET", kGlobal, FakeResponse::json(200, ratioRows(2.5)));
        rig.exchange.on("GET", kBasis, FakeResponse::json(500, "{}"));
        // Without a new bucket the key of the complete first load would hold and nothing would be
        // sent.
        rig.now += 300000;
        QVERIFY(rig.loadLongShort());
        QVERIFY(rig.data->basisFailed());
        QVERIFY(!rig.data->longShortFailed());
        QCOMPARE(rig.data->longShortBasisData()->ratios->globalAccounts.constFirst().value, 2.5);
        QVERIFY(rig.data->longShortBasisData()->basis);
        // The first load's basis of 0.05 on an index price of 100, kept as the fraction 0.0005.
        QCOMPARE(rig.data->longShortBasisData()->basis->constFirst().value, 0.05 / 100);
        // The exact comparison works because the host's random source returns a fixed 0.5, which
        // leaves the wait without jitter.
        QCOMPARE(rig.retryWait(), qint64(15000));

        // The retry clears the key, so the next build asks again at once.
        const int before = rig.statisticsRequests();
        // Firing the timer only clears the key. The load itself waits for the next call to
        // ensureLongShortAndBasisLoaded().
        rig.retry->advanceTo(rig.retry->deadline());
        QCOMPARE(rig.data->longShortBasisRequestedKey(), std::nullopt);
        rig.serveExchange();
        QVERIFY(rig.loadLongShort());
        // A retry asks for all four series again, not just for the basis that failed.
        QCOMPARE(rig.statisticsRequests(), before + 4);
        QVERIFY(!rig.data->basisFailed());
    }

    // Five failed loads wait 15, 30, 60, 120 and 120 s; a complete load starts again at 15 s.
    void failuresWaitLongerUntilACompleteLoad()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        // The test needs the latest registration to win, whether it is a wildcard or an exact
        // path, as it switches between the two in both directions.
        rig.exchange.onJson("GET", "/futures/data/*", 503, "{}");
        // The wait doubles from 15 s and is capped at 120 s, hence the repeated last value. The
        // loop never steps the bucket itself, because each fired timer clears the key and lets the
        // next round load.
        for (const qint64 wait : {15000, 30000, 60000, 120000, 120000}) {
            QVERIFY(rig.loadLongShort());
            QVERIFY(rig.data->longShortFailed() && rig.data->basisFailed());
            QCOMPARE(rig.retryWait(), wait);
            rig.retry->advanceTo(rig.retry->deadline());
        }
        rig.serveExchange();
        QVERIFY(rig.loadLongShort());
        QVERIFY(!rig.data->longShortFailed());
        // The complete load resets the attempt count, which is what brings the next failure back
        // to 15 s instead of another 120 s.
        QCOMPARE(rig.data->derivativesBackoff().attempts(), 0);
        rig.exchange.onJson("GET", "/futures/data/*", 503, "{}");
        // A complete load leaves its key in place, so a new bucket is needed before the failing
        // answers can be reached.
        rig.now += 300000;
        QVERIFY(rig.loadLongShort());
        QCOMPARE(rig.retryWait(), qint64(15000));
    }

    // A 429 with retry-after 30 holds back the ratios and the premium index; the key stays, so the
    // ratios go out again only with a new key after the deadline.
    void rateLimitHoldsBackExchangeRequests()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        rig.serveExchange();
        // Only one of the four statistics paths is limited, yet the deadline it sets is shared by
        // the whole load and by the premium index.
        FakeResponse limited = FakeResponse::json(429, "{}");
        limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("30")));
        rig.exchange.on("GET", kTopAccounts, limited);
        const int changesBefore = rig.stateChanges;
        QVERIFY(rig.loadLongShort());
        // The clock has not moved since the start, so the header's 30 seconds give exactly
        // kLoadNow + 30000.
        QCOMPARE(rig.backoffUntil, std::optional<qint64>(kLoadNow + 30000));
        QCOMPARE(rig.stateChanges, changesBefore);
        // A rate limit is not treated as a failure: the panel is not marked, no retry is scheduled
        // and the key stays. The shared deadline does the waiting instead.
        QVERIFY(!rig.data->longShortFailed());
        QVERIFY(!rig.data->retryTimerActive());
        QVERIFY(rig.data->longShortBasisRequestedKey());

        // The premium index would be answered properly, so the back-off is the only thing that can
        // stop this load from starting.
        rig.exchange.on("GET", kPremium, FakeResponse::json(200, FakeExchange::sharedFixture("binance_fapi_v1_premiumIndex.json")));
        rig.data->ensurePremiumIndexLoaded();
        QVERIFY(!rig.data->premiumIndexLoading());
        const int sent = rig.statisticsRequests();
        QVERIFY(rig.loadLongShort());  // during the back-off, with the key in place: nothing
        QVERIFY(!rig.data->retryTimerActive());

        // Past the deadline but in the same bucket: the same key, still nothing.
        rig.now = kLoadNow + 31000;
        // The limited path answers normally from here on, so the load in the next bucket can send
        // its full set of four.
        rig.exchange.on("GET", kTopAccounts, FakeResponse::json(200, ratioRows(1.25)));
        QVERIFY(rig.loadLongShort());
        QCOMPARE(rig.statisticsRequests(), sent);
        rig.now = kLoadNow + 300000;
        QVERIFY(rig.loadLongShort());
        QCOMPARE(rig.statisticsRequests(), sent + 4);
    }

    // Only when a retry already cleared the key does a build during a back-off start the timer.
    void backoffWithAClearedKeyStartsTheTimer()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        // The first failure schedules a retry, and firing it leaves the loader with no key and one
        // failed attempt on record. The rest of the test depends on both.
        rig.exchange.onJson("GET", "/futures/data/*", 503, "{}");
        QVERIFY(rig.loadLongShort());
        rig.retry->advanceTo(rig.retry->deadline());
        QCOMPARE(rig.data->longShortBasisRequestedKey(), std::nullopt);

        // This answer carries no Retry-After header, so the loader falls back to a back-off of 300
        // seconds.
        FakeResponse limited = FakeResponse::json(418, "{}");
        rig.exchange.on("GET", kPremium, limited);
        // Has to be registered before the load. Qt Test also fails the test if the announced
        // message never arrives, so this checks the report as well.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error loading the premium index: .+"));
        rig.data->ensurePremiumIndexLoaded();
        QTRY_VERIFY(!rig.data->premiumIndexLoading());
        QCOMPARE(rig.backoffUntil, std::optional<qint64>(rig.now + 300000));

        const int sent = rig.statisticsRequests();
        rig.data->ensureLongShortAndBasisLoaded(rig.candles());
        QVERIFY(!rig.data->longShortBasisLoading());
        // The second step of the 15, 30, 60 series, since the earlier failure still counts. The
        // wait follows the retry schedule and not the 300 seconds left of the back-off.
        QCOMPARE(rig.retryWait(), qint64(30000));
        QVERIFY(rig.data->longShortRetryPending());
        QCOMPARE(rig.statisticsRequests(), sent);
    }

    // The premium index has its own interval: a second call at the same clock time stays silent,
    // and one 60000 ms later loads again. The request uses the exchange's form BTCUSDT, while the
    // stored symbol has the chart's form BTC/USDT.
    void premiumIndexOncePerMinute()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        rig.enabled = {QStringLiteral("fr")};
        rig.exchange.on("GET", kPremium, FakeResponse::json(200, FakeExchange::sharedFixture("binance_fapi_v1_premiumIndex.json")));
        rig.data->ensurePremiumIndexLoaded();
        QVERIFY(rig.data->premiumIndexLoading());
        QTRY_VERIFY(rig.data->premiumIndex().has_value());
        QCOMPARE(rig.data->premiumIndex()->symbol, QStringLiteral("BTC/USDT"));
        QCOMPARE(rig.data->premiumIndex()->nextFundingTime, qint64(1597392000000));
        QCOMPARE(rig.exchange.requestsTo(kPremium).constFirst().query.queryItemValue("symbol"), QStringLiteral("BTCUSDT"));
        QTRY_VERIFY(!rig.data->premiumIndexLoading());
        rig.data->ensurePremiumIndexLoaded();
        QVERIFY(!rig.data->premiumIndexLoading());
        rig.now += 60000;
        rig.data->ensurePremiumIndexLoaded();
        QVERIFY(rig.data->premiumIndexLoading());
        QTRY_COMPARE(rig.exchange.countOf(kPremium), 2);
    }

    // Signed out the market history is not asked for; signed in it is, with the bearer token and
    // the query in its order; a failure is not retried within the same bucket.
    void marketHistoryFromTheBackend()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        // The point lies at hour 20, the close of candle 19. Its basis_rate of 0.0003 is a
        // fraction and becomes 0.03 in the percent series.
        const QByteArray history = QStringLiteral("{\"hourly\":[{\"time_ms\":%1,\"ls_accounts\":0.7,\"basis_rate\":0.0003}]}")
                                       .arg(kLoadFirstOpen + 20 * kLoadHour)
                                       .toUtf8();
        rig.backend.onJson("GET", kHistoryPath, 200, history);
        rig.token.clear();
        rig.data->ensureMarketHistoryLoaded(rig.candles());
        QTRY_VERIFY(!rig.data->marketHistoryLoading());
        QCOMPARE(rig.backend.countOf(kHistoryPath), 0);

        rig.token = QStringLiteral("tok-1");
        // A fresh bucket makes sure that no key left by the signed-out call can hold back the
        // signed-in one.
        rig.now += 300000;
        rig.data->ensureMarketHistoryLoaded(rig.candles());
        QTRY_VERIFY(rig.data->marketHistory().has_value());
        const RecordedRequest sent = rig.backend.requestsTo(kHistoryPath).constFirst();
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok-1"));
        // Comparing lists of pairs fixes the order of the parameters as well as their values. The
        // range runs from the first candle's open to the close of the 300th, 300 hours later.
        const QList<QPair<QString, QString>> expected{
            {"symbol", "BTC/USDT"},
            {"timeframe", "1h"},
            {"from_ms", QString::number(kLoadFirstOpen)},
            {"to_ms", QString::number(kLoadFirstOpen + 300 * kLoadHour)}};
        QCOMPARE(sent.query.queryItems(QUrl::FullyDecoded), expected);
        const MarketStatsSeries &stats = rig.data->marketStatsSeriesOf(rig.candles());
        QCOMPARE(stats.globalAccounts[19], 0.7);  // the backend fills in without exchange data
        QCOMPARE(stats.basisPercent[19], 0.03);

        rig.backend.onJson("GET", kHistoryPath, 500, "{}");
        rig.now += 300000;
        rig.data->ensureMarketHistoryLoaded(rig.candles());
        QTRY_VERIFY(!rig.data->marketHistoryLoading());
        QCOMPARE(rig.backend.countOf(kHistoryPath), 2);
        QVERIFY(rig.data->marketHistory().has_value());  // the previous reply stays
        // The failed request keeps its key, so this call in the same bucket sends nothing and the
        // count stays at 2.
        rig.data->ensureMarketHistoryLoaded(rig.candles());
        QTRY_VERIFY(!rig.data->marketHistoryLoading());
        QCOMPARE(rig.backend.countOf(kHistoryPath), 2);
    }

    // A failed backend load is printed with its fixed prefix, ends its loading flag and keeps the
    // stored reply; its key holds, so the same range is not asked again within the bucket.
    void aFailedLoadIsReportedAndKeepsWhatWasStored_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("prefix");
        const QString history = QStringLiteral("Error loading market history: ");
        const QString derivatives = QStringLiteral("Error loading price derivatives: ");
        QTest::newRow("market history, server error") << kHistoryPath << 500 << QByteArray("{}") << history;
        QTest::newRow("market history, session expired")
            << kHistoryPath << 401 << QByteArray("{\"detail\":\"expired\"}") << history;
        QTest::newRow("price derivatives, refused")
            << kDerivativesPath << 400 << QByteArray("{\"error\":{\"code\":\"bad_range\"}}") << derivatives;
        // Here the status is fine and the body is valid JSON, but an array at the top level is
        // still a failed load.
        QTest::newRow("price derivatives, not an object") << kDerivativesPath << 200 << QByteArray("[1]") << derivatives;
    }
    void aFailedLoadIsReportedAndKeepsWhatWasStored()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, prefix);
        LoadRig rig;
        QVERIFY(rig.start());
        // Both panels are on so that either loader runs, whichever path the row names.
        rig.enabled = {QStringLiteral("lsr"), QStringLiteral("fr")};
        const bool history = path == kHistoryPath;
        const auto load = [&] {
            if (history)
                rig.data->ensureMarketHistoryLoaded(rig.candles());
            else
                rig.data->ensureDerivativesSnapshotLoaded(rig.candles());
        };
        const auto loading = [&] { return history ? rig.data->marketHistoryLoading() : rig.data->derivativesLoading(); };
        // Returns a copy of the current value at each call, so the checks after the failure see
        // the loader's state at that moment.
        const auto stored = [&] { return history ? rig.data->marketHistory() : rig.data->derivativesSnapshot(); };
        // One body suits both loaders because it carries both keys with empty lists. This good
        // load gives the failing one something to keep.
        rig.backend.onJson("GET", path, 200, "{\"hourly\":[],\"funding\":[]}");
        load();
        QTRY_VERIFY(stored().has_value());
        QTRY_VERIFY(!loading());
        // Counted after the good load has ended, so a difference later could come only from the
        // failing one.
        const int changes = rig.stateChanges;

        rig.backend.onJson("GET", path, status, body);
        rig.now += 300000;  // a new bucket asks again
        // The prefix is escaped so that it matches literally, and the trailing .+ demands that
        // some reason follows it.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix) + ".+"));
        load();
        QVERIFY(loading());
        QTRY_VERIFY(!loading());
        QCOMPARE(rig.backend.countOf(path), 2);
        QCOMPARE(rig.stateChanges, changes);
        QVERIFY(stored().has_value());
        load();
        QVERIFY(!loading());
        // Gives a request sent by mistake time to reach the backend; without the pause the count
        // could pass too early.
        pump(30);
        QCOMPARE(rig.backend.countOf(path), 2);
    }

    // The price derivatives of at most 1400 intervals; a 401 fails silently.
    void priceDerivativesFromTheBackend()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        rig.enabled = {QStringLiteral("fr")};
        // The two points are one hour apart, from which the loader derives a funding interval of 1
        // hour.
        const QByteArray reply = QStringLiteral("{\"funding\":[{\"time_ms\":%1,\"rate\":0.0001},{\"time_ms\":%2,\"rate\":0.0002}]}")
                                     .arg(kLoadFirstOpen + 2 * kLoadHour)
                                     .arg(kLoadFirstOpen + 3 * kLoadHour)
                                     .toUtf8();
        rig.backend.onJson("GET", kDerivativesPath, 200, reply);
        rig.data->ensureDerivativesSnapshotLoaded(rig.candles());
        QTRY_VERIFY(rig.data->derivativesSnapshot().has_value());
        const RecordedRequest sent = rig.backend.requestsTo(kDerivativesPath).constFirst();
        // This range starts one hour after the first open, at the close of the first candle,
        // whereas the market history starts at the open itself.
        QCOMPARE(sent.query.queryItemValue("from_ms").toLongLong(), kLoadFirstOpen + kLoadHour);
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(rig.data->fundingIntervalHours(), 1);
        // The point at hour 3 falls on the close of candle 2, and its rate of 0.0002 is 0.02
        // percent.
        QCOMPARE(rig.data->derivativesSeriesOf(rig.candles()).funding[2], 0.02);

        rig.backend.onJson("GET", kDerivativesPath, 401, "{\"detail\":\"expired\"}");
        rig.now += 300000;
        rig.data->ensureDerivativesSnapshotLoaded(rig.candles());
        QTRY_COMPARE(rig.backend.countOf(kDerivativesPath), 2);
        QTRY_VERIFY(!rig.data->derivativesLoading());
        // Still derived from the first reply, as the refused load does not replace the stored
        // snapshot.
        QCOMPARE(rig.data->fundingIntervalHours(), 1);
    }

    // A chart that goes away during its loads is left alone by their late replies.
    void goneDuringTheLoadsAppliesNothing()
    {
        LoadRig rig;
        QVERIFY(rig.start());
        rig.enabled << QStringLiteral("fr");
        rig.serveExchange(300);
        FakeResponse slow = FakeResponse::json(200, "{\"funding\":[]}");
        slow.delayMs = 300;
        rig.backend.on("GET", kDerivativesPath, slow);
        rig.exchange.on("GET", kPremium, slow);
        rig.data->ensureLongShortAndBasisLoaded(rig.candles());
        rig.data->ensureDerivativesSnapshotLoaded(rig.candles());
        rig.data->ensurePremiumIndexLoaded();
        // The loader is destroyed only after requests have gone out; otherwise there would be no
        // late replies to test.
        QTRY_VERIFY(rig.statisticsRequests() > 0 && rig.backend.countOf(kDerivativesPath) == 1);
        const int changes = rig.stateChanges;
        // Only the loader goes. The client, both servers and the rig live on, so the delayed
        // replies still arrive with nobody to receive them.
        rig.data.reset();
        // Well beyond the 300 ms delay of the answers, so they have landed before the checks.
        pump(700);
        QCOMPARE(rig.stateChanges, changes);
        QCOMPARE(rig.backoffUntil, std::nullopt);
    }

    // The chart's own state carries the loader: its retry timer ends with the chart.
    void theChartStateDisposesTheRetry()
    {
        charttest::ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &state = rig.makeChart();
        // Starts the retry directly, so the test needs no failed load to get a running timer.
        state.derivatives().scheduleDerivativesRetry(true);
        QVERIFY(state.timerActive(ChartTimer::DerivativesRetry));
        state.dispose();
        QVERIFY(!state.timerActive(ChartTimer::DerivativesRetry));
    }
};

// Covers the help button and its dialog. Both depend on the current locale and on the open modal
// dialogs, which are shared across tests, so cleanup() has to put them back.
class BinanceHelpTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, including failed ones, so a
    // test that stops half way leaves neither a foreign locale nor an open dialog behind.
    void cleanup()
    {
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        // Closes the topmost dialog until none is left. The loop relies on popDialog() taking the
        // dialog off at once.
        while (QWidget *modal = ui::currentModal())
            ui::popDialog(modal);
    }

    // The button is there only while the panel's failed flag is set, keyed with its panel id.
    void buttonFollowsTheFailedFlag()
    {
        QVERIFY(!binanceHelpAccessory(false, QStringLiteral("basis"), {}));
        // The caller owns the button until it is placed in a layout.
        std::unique_ptr<QPushButton> button(binanceHelpAccessory(true, QStringLiteral("basis"), {}));
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("price-basis-binance-help"));
        QCOMPARE(button->text(), QStringLiteral("Fix connection"));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh_Hant"));
        // The same button changes its text when the locale changes; it is not built again.
        QCOMPARE(button->text(), QStringLiteral("修復連線"));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));

        // At the end of a header row, as the panel shows it.
        QWidget header;
        header.resize(640, 32);
        auto *row = new QHBoxLayout(&header);
        row->addWidget(ui::label(ui::TextRole::Caption, QStringLiteral("BASIS: No data")));
        row->addStretch(1);
        // Ownership passes to the header through its layout. Keeping it in the unique_ptr too
        // would delete the button twice.
        row->addWidget(button.release());
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        pump(20);
        saveScreenshot(&header, QStringLiteral("binance_help_button"));
    }

    void dialogExplainsTheResolver_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("width");
        QTest::newRow("en 1280") << "en" << 1280;
        QTest::newRow("en 480") << "en" << 480;
        QTest::newRow("zh 1280") << "zh" << 1280;
        QTest::newRow("zh 480") << "zh" << 480;
    }
    void dialogExplainsTheResolver()
    {
        QFETCH(QString, locale);
        QFETCH(int, width);
        // setLocale() always runs; a false result is accepted for English only, so a Chinese
        // catalogue that cannot be set fails the test here.
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(locale) || locale == QStringLiteral("en"));
        QWidget window;
        window.resize(width, width < 600 ? 640 : 720);
        auto *layout = new QVBoxLayout(&window);
        // The name comes from a callback, and the check below expects to find it in the dialog's
        // text.
        QPushButton *button = buildBinanceHelpButton(QStringLiteral("lsr"), [] { return QStringLiteral("Acme Desk"); });
        layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        click(button);
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(kBinanceHelpDialogKey)));
        auto *dialog = require<QWidget>(nullptr, QString::fromLatin1(kBinanceHelpDialogKey));
        // All labels are joined into one text, so the checks do not depend on which label holds
        // which sentence.
        QStringList paragraphs;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            paragraphs << l->text();
        const QString all = paragraphs.join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("Acme Desk")));
        const QString android = require<QLabel>(nullptr, QString::fromLatin1(kBinanceAndroidDnsKey))->text();
        if (locale == QStringLiteral("en")) {
            // The sentence must end with the two host names joined by the locale's own word for
            // "or", which shows that they were filled into the translated text.
            QVERIFY(android.endsWith(QStringLiteral(" then enter dns.google or one.one.one.one.")));
            QVERIFY(all.contains(QStringLiteral("Manual Wi-Fi DNS: use 8.8.8.8 and 1.1.1.1. On iPhone")));
        } else {
            QVERIFY(android.endsWith(QStringLiteral("然后输入 dns.google 或 one.one.one.one。")));
            QVERIFY(all.contains(QStringLiteral("使用 8.8.8.8 和 1.1.1.1。在 iPhone")));
        }
        // Lets the layout settle before widths are measured.
        pump(50);
        auto *scroll = dialog->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Two separate limits: the content never exceeds its maximum width, and the dialog never
        // gets wider than the window that opened it, which matters most in the 480 rows.
        QVERIFY(scroll->widget()->width() <= kBinanceHelpMaxWidth);
        QVERIFY(dialog->window()->width() <= width);
        saveScreenshot(dialog->window(), QStringLiteral("binance_help_dialog_%1_%2").arg(locale).arg(width));

        click(require<QPushButton>(nullptr, QString::fromLatin1(kBinanceHelpCloseKey)));
        QTRY_VERIFY(!isShown(nullptr, QString::fromLatin1(kBinanceHelpDialogKey)));
    }
};

// Both classes declare Q_OBJECT in a source file, so the generated .moc file has to be included
// after them.
QV_TEST_CLASS(DerivativesLoadingTest)
QV_TEST_CLASS(BinanceHelpTest)
#include "derivatives_loading_test.moc"
