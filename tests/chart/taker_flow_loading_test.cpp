// Loading the taker flow against the fake exchange: the futures and spot requests of a range, the
// custom periods, incomplete loads and the retry timer, the rate-limit back-off and the used weight.
#include "chart_state_rig.h"
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "chart/state/derivatives_loading.h"
#include "chart/state/taker_flow_loading.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/kline_client.h"

#include <QTest>
#include <QDateTime>
#include <QTimeZone>

using namespace chart;
using namespace testsupport;

namespace {

constexpr qint64 kFlowLoadMin = 60000;
constexpr qint64 kFlowLoadQuarter = 15 * kFlowLoadMin;
constexpr qint64 kFlowLoadDay = 86400000;
constexpr qint64 kFlowLoadFirst = 1704067200000;  // 2024-01-01 00:00 UTC
const QString kFuturesKlines = QStringLiteral("/fapi/v1/klines");
const QString kSpotKlines = QStringLiteral("/api/v3/klines");

// Rows answering a request: one per open time from startTime every `step` up to endTime, each
// with quote `quote`, taker-buy `buy` and `trades` trades.
FakeResponse klineAnswer(const RecordedRequest &r, qint64 step, double quote, double buy, int trades)
{
    // A query parameter that is absent converts to 0, so a request without a limit gets an empty
    // list rather than an unbounded one.
    const qint64 start = r.query.queryItemValue(QStringLiteral("startTime")).toLongLong();
    const qint64 end = r.query.queryItemValue(QStringLiteral("endTime")).toLongLong();
    const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt();
    json::Array rows;
    // The end time is inclusive and the limit caps the list. With start at candle 500, a step of
    // 15 minutes and an end one millisecond before candle 1500 would open, the last row is candle
    // 1499, which makes exactly 1000 rows.
    for (qint64 t = start; t <= end && int(rows.size()) < limit; t += step) {
        // The values of a row are told apart by position only, so the order of the pushes matters:
        // quote lands at index 7, trades at 8 and buy at 10. The other entries are filler that
        // keeps these places.
        json::Array row;
        row.push_back(t);
        for (const char *v : {"1", "2", "0.5", "1.5", "10"})
            row.push_back(v);
        row.push_back(t + step - 1);
        row.push_back(json::str(QString::number(quote)));
        row.push_back(trades);
        row.push_back("4");
        row.push_back(json::str(QString::number(buy)));
        row.push_back("0");
        rows.push_back(std::move(row));
    }
    FakeResponse response = FakeResponse::json(200, json::encode(json::Value(std::move(rows))));
    // The fixed weight of 42 is what the first test expects to read back from the client's
    // lastUsedWeight().
    response.headers.append(qMakePair(QByteArray("x-mbx-used-weight-1m"), QByteArray("42")));
    return response;
}

// Holds a TakerFlowData with everything it depends on, driven by a clock that moves only when a
// test moves it. The order of use is start(), then setCandles() or setCandleOpens(), then the
// answers for both paths, then load(). The host callbacks capture this and read the fields at call
// time, so a test changes the payload, the shown panels or the clock by assigning the field. For
// the same reason a rig must not be copied or moved once start() has run.
struct TakerRig {
    FakeExchange exchange;
    // 3000 days after the first candle, so every candle these tests build has already closed: the
    // longest run, 1500 quarter hours, covers less than 16 days.
    qint64 now = kFlowLoadFirst + 3000 * kFlowLoadDay;
    indicators::IndicatorCache cache;
    // One back-off value is handed to both data objects, so a test can set it to simulate a limit
    // or read it to see what an answer did to it.
    std::optional<qint64> backoffUntil;
    CandlePayloadPtr payload;
    QStringList shown{QStringLiteral("takerFlow")};
    // Non-owning pointer to the timer made last by the factory in start(). It stays null until a
    // timer is asked for, so tests check it before use.
    ManualTimer *retry = nullptr;
    int stateChanges = 0;
    market::BinanceAvailability availability;
    market::FallbackTickerCache tickers{availability};
    std::shared_ptr<market::KlineClient> client = std::make_shared<market::KlineClient>(tickers);
    std::unique_ptr<DerivativesData> derivatives;
    std::unique_ptr<TakerFlowData> data;

    bool start()
    {
        if (!exchange.start())
            return false;
        // Both services point at the same server, whose address is taken after it has started. The
        // futures and spot requests are still told apart, because their paths differ.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::SpotRest, exchange.baseUrl());
        DerivativesHost host;
        host.payload = [this] { return payload; };
        host.enabledIndicators = [this] { return shown; };
        host.stateChanged = [this] { ++stateChanges; };
        host.clock = [this] { return now; };
        // A constant in place of a random number makes any delay derived from it the same in every
        // run.
        host.random = [] { return 0.5; };
        host.retryTimer = [this] {
            // The timer gets the address of the rig's clock, so its deadline is measured on the
            // same time that the hosts report.
            auto timer = std::make_unique<ManualTimer>(&now);
            // The raw pointer has to be taken before the move, which leaves the local owner empty.
            retry = timer.get();
            return std::unique_ptr<timing::OneShotTimer>(std::move(timer));
        };
        derivatives = std::make_unique<DerivativesData>(std::move(host), backoffUntil, cache);
        TakerFlowHost flowHost;
        flowHost.payload = [this] { return payload; };
        flowHost.panelShown = [this](const QString &id) { return shown.contains(id); };
        flowHost.stateChanged = [this] { ++stateChanges; };
        flowHost.clock = [this] { return now; };
        flowHost.klineClient = [this] { return client; };
        data = std::make_unique<TakerFlowData>(std::move(flowHost), *derivatives, backoffUntil, cache);
        return true;
    }
    ~TakerRig()
    {
        // The flow data was built with a reference to the derivatives data, so it goes first. Both
        // are gone before the overrides are cleared, and clearing them keeps this server's address
        // from leaking into the next test. After a failed start() both pointers are null and the
        // resets do nothing.
        data.reset();
        derivatives.reset();
        endpoints::clearTestOverrides();
    }
    void setCandles(int count, qint64 step, const QString &timeframe, qint64 first = kFlowLoadFirst)
    {
        json::Object o;
        o["symbol"] = "BTC/USDT";
        o["timeframe"] = json::str(timeframe);
        o["data"] = charttest::candleMaps(count, first, step);
        payload = CandlePayload::fromObject(std::move(o));
        // Entries cached for the previous payload must not answer for the new candles.
        cache.clear();
    }
    void setCandleOpens(const std::vector<qint64> &opens, const QString &timeframe)
    {
        // Takes explicit open times because some periods have no constant step: a year lasts 365
        // or 366 days. The timestamp text is the same for every candle, so only open_time_ms tells
        // them apart.
        json::Array list;
        for (qint64 t : opens) {
            json::Object c;
            c["open_time_ms"] = t;
            c["timestamp"] = "2024-01-01 00:00:00";
            c["close"] = 1.0;
            list.push_back(std::move(c));
        }
        json::Object o;
        o["symbol"] = "BTC/USDT";
        o["timeframe"] = json::str(timeframe);
        o["data"] = std::move(list);
        payload = CandlePayload::fromObject(std::move(o));
        cache.clear();
    }
    const CandleList &candles() const { return *payload->data(); }
    void serve(const QString &path, qint64 step, double quote, double buy, int trades)
    {
        // The handler runs later, from the event loop, so it captures its arguments by value. The
        // tests depend on a later registration for the same path taking over from the earlier one.
        exchange.onHandler("GET", path, [=](const RecordedRequest &r) { return klineAnswer(r, step, quote, buy, trades); });
    }
    bool load()
    {
        // Starts a load and runs the event loop until it is over, for at most 10 seconds. True
        // means only that nothing is loading any more: it is also the result when no request was
        // sent or when the answers were errors, so callers check the outcome separately.
        data->ensureTakerFlowLoaded(candles());
        return QTest::qWaitFor([this] { return !data->takerFlowLoading(); }, 10000);
    }
    int requests() const { return exchange.countOf(kFuturesKlines) + exchange.countOf(kSpotKlines); }
};

} // namespace

class TakerFlowLoadingTest : public QObject {
    Q_OBJECT
private slots:
    void rangeOfTheLastThousandCandlesOnBothMarkets()
    {
        TakerRig rig;
        QVERIFY(rig.start());
        rig.setCandles(1500, kFlowLoadQuarter, QStringLiteral("15m"));
        rig.serve(kFuturesKlines, kFlowLoadQuarter, 300, 100, 7);
        rig.serve(kSpotKlines, kFlowLoadQuarter, 30, 10, 500);
        QVERIFY(rig.load());
        // Of 1500 candles the last 1000 are asked for, so the range starts at index 500. It ends
        // one millisecond before the candle after the last would open.
        const qint64 start = kFlowLoadFirst + 500 * kFlowLoadQuarter;
        const qint64 end = kFlowLoadFirst + 1500 * kFlowLoadQuarter - 1;
        for (const QString &path : {kFuturesKlines, kSpotKlines}) {
            const QList<RecordedRequest> sent = rig.exchange.requestsTo(path);
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent[0].query.toString(), QStringLiteral("symbol=BTCUSDT&interval=15m&limit=1000&startTime=%1&endTime=%2")
                                                   .arg(start)
                                                   .arg(end));
        }
        const TakerFlowKlines *buckets = rig.data->currentBuckets();
        QVERIFY(buckets);
        QCOMPARE(buckets->size(), size_t(1000));
        // Buy volume is the sum of both markets, 100 + 10 = 110. Sell volume is the rest of the
        // quote volume, 300 + 30 - 110 = 220. The trade count is the futures one alone: the 500
        // spot trades are left out.
        QCOMPARE(buckets->front(), (TakerFlowKline{start, 110, 220, 7}));
        QVERIFY(!rig.data->takerFlowIncomplete());
        QCOMPARE(rig.data->takerFlowForKey(), std::optional<QString>(QStringLiteral("BTC/USDT|15m")));
        QCOMPARE(rig.client->lastUsedWeight(), std::optional<qint64>(42));
        // The same range again sends nothing.
        QVERIFY(rig.load());
        QCOMPARE(rig.requests(), 2);
    }

    void customPeriods_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("buckets");
        QTest::addColumn<double>("firstBuy");
        // Ten candles of twelve months need 120 rows, and ten candles of two days need 20. Each
        // row carries a taker-buy value of 1 and spot adds nothing, so the first bucket's buy
        // volume equals the number of rows merged into it, 12 or 2.
        QTest::newRow("1y of months") << QStringLiteral("1y") << QStringLiteral("1M") << 120 << 10 << 12.0;
        QTest::newRow("2d of days") << QStringLiteral("2d") << QStringLiteral("1d") << 20 << 10 << 2.0;
    }
    void customPeriods()
    {
        QFETCH(QString, timeframe);
        QFETCH(QString, interval);
        QFETCH(int, limit);
        QFETCH(int, buckets);
        QFETCH(double, firstBuy);
        TakerRig rig;
        QVERIFY(rig.start());
        const bool years = timeframe == QLatin1String("1y");
        std::vector<qint64> opens;
        for (int i = 0; i < 10; ++i)
            opens.push_back(years ? QDateTime(QDate(2014 + i, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch()
                                  : kFlowLoadFirst + i * 2 * kFlowLoadDay);
        rig.setCandleOpens(opens, timeframe);
        // Monthly rows: every calendar month in the range; daily rows: every day.
        rig.exchange.onHandler("GET", kFuturesKlines, [years](const RecordedRequest &r) {
            const qint64 start = r.query.queryItemValue(QStringLiteral("startTime")).toLongLong();
            const qint64 end = r.query.queryItemValue(QStringLiteral("endTime")).toLongLong();
            json::Array rows;
            QDateTime t = QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc());
            // Rows are produced up to the end time without regard to the limit, which is checked
            // on its own below. Buckets of the right size therefore depend on the requested range.
            while (t.toMSecsSinceEpoch() <= end) {
                json::Array row;
                row.push_back(t.toMSecsSinceEpoch());
                for (const char *v : {"1", "2", "0.5", "1.5", "10"})
                    row.push_back(v);
                row.push_back(0);
                row.push_back("3");
                row.push_back(1);
                row.push_back("4");
                row.push_back("1");
                row.push_back("0");
                rows.push_back(std::move(row));
                // Calendar months differ in length, so a fixed step would drift away from the
                // first of the month.
                t = years ? t.addMonths(1) : t.addDays(1);
            }
            return FakeResponse::json(200, json::encode(json::Value(std::move(rows))));
        });
        rig.exchange.on("GET", kSpotKlines, FakeResponse::json(200, "[]"));
        QVERIFY(rig.load());
        const QList<RecordedRequest> sent = rig.exchange.requestsTo(kFuturesKlines);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("interval")), interval);
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("limit")), QString::number(limit));
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("startTime")), QString::number(opens.front()));
        const TakerFlowKlines *stored = rig.data->currentBuckets();
        QVERIFY(stored);
        QCOMPARE(int(stored->size()), buckets);
        QCOMPARE(stored->front().openTimeMs, opens.front());
        QCOMPARE(stored->front().buyVolume, firstBuy);
        QCOMPARE(stored->back().openTimeMs, opens.back());
    }

    void oneMarketFailing_data()
    {
        QTest::addColumn<bool>("futuresFails");
        QTest::addColumn<bool>("withData");
        QTest::addColumn<bool>("incomplete");
        QTest::addColumn<double>("firstBuy");
        QTest::addColumn<qint64>("firstTrades");
        // Losing spot still counts as a complete load, with the futures values stored alone.
        // Losing futures makes it incomplete: a fresh load then keeps the spot volume of 10 with
        // no trades, while a load over existing data leaves the earlier merged bucket of 100 + 10
        // with its 7 trades.
        QTest::newRow("spot fails, fresh") << false << false << false << 100.0 << qint64(7);
        QTest::newRow("futures fails, fresh") << true << false << true << 10.0 << qint64(0);
        QTest::newRow("futures fails, with data") << true << true << true << 110.0 << qint64(7);
    }
    void oneMarketFailing()
    {
        QFETCH(bool, futuresFails);
        QFETCH(bool, withData);
        QFETCH(bool, incomplete);
        QFETCH(double, firstBuy);
        QFETCH(qint64, firstTrades);
        TakerRig rig;
        QVERIFY(rig.start());
        rig.setCandles(20, kFlowLoadQuarter, QStringLiteral("15m"));
        rig.serve(kFuturesKlines, kFlowLoadQuarter, 300, 100, 7);
        rig.serve(kSpotKlines, kFlowLoadQuarter, 30, 10, 500);
        if (withData) {
            QVERIFY(rig.load());
            rig.setCandles(21, kFlowLoadQuarter, QStringLiteral("15m"));  // a new candle: a new key
        }
        // Replaces the good answer registered above, so the load before it succeeded on both
        // markets and the next one fails on one.
        rig.exchange.on("GET", futuresFails ? kFuturesKlines : kSpotKlines, FakeResponse::json(500, "{}"));
        QVERIFY(rig.load());
        QCOMPARE(rig.data->takerFlowIncomplete(), incomplete);
        const TakerFlowKlines *stored = rig.data->currentBuckets();
        QVERIFY(stored);
        QCOMPARE(stored->front().buyVolume, firstBuy);
        QCOMPARE(stored->front().tradeCount, firstTrades);
        // The retry timer runs exactly when the load is incomplete. A timer that was never created
        // counts as not running.
        QCOMPARE(rig.retry && rig.retry->isActive(), incomplete);
        if (!incomplete)
            return;
        // The retry clears the key and the next build asks again.
        const int before = rig.requests();
        // Moving to the deadline only drops the requested key. No request goes out until the next
        // load, which then asks both markets again and not just the one that failed.
        rig.retry->advanceTo(rig.retry->deadline());
        QVERIFY(!rig.data->takerFlowRequestedKey());
        QVERIFY(rig.load());
        QCOMPARE(rig.requests(), before + 2);
    }

    void rateLimitKeepsTheKeyUntilItChanges()
    {
        TakerRig rig;
        QVERIFY(rig.start());
        rig.setCandles(20, kFlowLoadQuarter, QStringLiteral("15m"));
        FakeResponse limited = FakeResponse::json(429, "{}");
        limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("20")));
        rig.exchange.on("GET", kFuturesKlines, limited);
        rig.serve(kSpotKlines, kFlowLoadQuarter, 30, 10, 500);
        const int changes = rig.stateChanges;
        QVERIFY(rig.load());
        // The header gives 20 seconds, stored as a point in time in milliseconds. The comparison
        // can be exact because the clock stands still during the load.
        QCOMPARE(rig.backoffUntil, std::optional<qint64>(rig.now + 20000));
        QCOMPARE(rig.stateChanges, changes);  // nothing stored, no flag
        QVERIFY(!rig.data->takerFlowIncomplete());
        QVERIFY(!rig.retry || !rig.retry->isActive());
        QVERIFY(rig.data->takerFlowRequestedKey());
        rig.serve(kFuturesKlines, kFlowLoadQuarter, 300, 100, 7);
        // 21 seconds carry the clock past the 20 second back-off. From here on only the kept key
        // can explain why no request is sent.
        rig.now += 21000;
        QVERIFY(rig.load());
        QCOMPARE(rig.requests(), 2);  // the same range is not asked again
        // One more candle changes the key, so both markets are asked again and the total goes from
        // 2 to 4.
        rig.setCandles(21, kFlowLoadQuarter, QStringLiteral("15m"));
        QVERIFY(rig.load());
        QCOMPARE(rig.requests(), 4);
        QVERIFY(rig.data->currentBuckets());
    }

    void nothingWhilePanelsAreOffOrInBackoff()
    {
        TakerRig rig;
        QVERIFY(rig.start());
        rig.setCandles(20, kFlowLoadQuarter, QStringLiteral("15m"));
        rig.shown = {QStringLiteral("rsi")};
        // Called directly instead of through load(), which would wait for a started request to
        // finish and so hide that it had started.
        rig.data->ensureTakerFlowLoaded(rig.candles());
        QVERIFY(!rig.data->takerFlowLoading());
        // The trade count panel needs the flow data too, so this call gets past the panel check
        // and is stopped by the back-off alone.
        rig.shown = {QStringLiteral("tradeCount")};
        rig.backoffUntil = rig.now + 5000;
        rig.data->ensureTakerFlowLoaded(rig.candles());
        QVERIFY(!rig.data->takerFlowLoading());
        QVERIFY(rig.retry && rig.retry->isActive());  // the retry timer keeps going
        // Running the event loop for a moment gives a request sent by mistake time to reach the
        // server before the count is read.
        QTest::qWait(50);
        QCOMPARE(rig.requests(), 0);
    }
};

QV_TEST_CLASS(TakerFlowLoadingTest)
#include "taker_flow_loading_test.moc"
