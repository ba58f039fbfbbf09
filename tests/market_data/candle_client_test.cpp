// Candles, prices and fall-back tickers against the fake exchange on loopback.
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/binance_access.h"
#include "market_data/kline_client.h"
#include "market_data/stream_fields.h"

#include <QTest>

#include <charconv>
#include <cstring>

using namespace market;
using namespace testsupport;

namespace {

// One fake exchange serving Binance, Bybit and OKX, with fresh shared objects.
struct ExchangeRig {
    // Members are built in this order and destroyed in reverse. The cache is constructed from the
    // availability object and the client from the cache, so each must be declared after what it is
    // built from.
    FakeExchange exchange;
    BinanceAvailability availability;
    FallbackTickerCache cache{availability};
    KlineClient client{cache};
    // Time in milliseconds as both shared objects see it. It stands still unless a test adds to
    // it, so expiry and probe times can be checked exactly and without waiting.
    qint64 now = 1700000000000;

    // Has to succeed before a test sends any request: until then the endpoints are not redirected
    // and the shared objects do not read `now`.
    bool start()
    {
        if (!exchange.start())
            return false;
        // All three services get the same base URL, so only the request path tells which exchange
        // was asked. That is why the tests count requests by path.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Bybit, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Okx, exchange.baseUrl());
        // The lambdas hold the rig's address and read `now` at each call, so a later change to
        // `now` takes effect at once. For the same reason a started rig must not be copied or
        // moved.
        availability.setClock([this] { return now; });
        cache.setClock([this] { return now; });
        return true;
    }
    // The overrides live outside the rig, so without this the next test would inherit the address
    // of a server that no longer exists.
    ~ExchangeRig() { endpoints::clearTestOverrides(); }
    // Two failures in a row are what it takes to switch to the fall-backs; after one,
    // usingFallback() is still false, as secondFailureSwitchesAndProbeComesBack shows.
    void binanceDown()
    {
        availability.recordBinanceFailure();
        availability.recordBinanceFailure();
    }
};

// Two OKX candles, newest first, as the exchange sends them. `lastClose` becomes the close (item
// 4) of the newer row, whose item 6 is 22. A client that kept the order would end on 3.708 instead
// of `lastClose`.
QByteArray okxCandles(double lastClose)
{
    return QStringLiteral(R"({"code":"0","msg":"","data":[["1597026443085","3.7","3.8","3.6","%1","8","22","12","1"],)"
                          R"(["1597026383085","3.721","3.743","3.677","3.708","8422410","22698348.04828491","12698348.04828491","1"]]})")
        .arg(lastClose)
        .toUtf8();
}

// The OKX documentation's swap tickers, with the first one turned into a USDT swap of `coin`.
QByteArray okxTickersListing(const QString &coin, double last = 9999.99)
{
    // Only the name and last price of the first ticker change. Its other values stay as in the
    // fixture, and mergesExchangesAndDropsImplausiblePrices relies on them for the open price and
    // the volume.
    json::Value v = json::decode(FakeExchange::sharedFixture("okx_api_v5_market_tickers_swap.json"));
    json::Object &first = v.at("data").as_array().at(0).as_object();
    first["instId"] = json::str(coin + "-USDT-SWAP");
    // QString::number keeps six significant digits by default. The default 9999.99 just fits; a
    // longer price would reach the client rounded and fail an exact comparison.
    first["last"] = json::str(QString::number(last));
    return json::encode(v);
}

// Builds a successful Bybit reply from pairs of symbol and last price. Open, high and low are
// fixed fractions of the last price, so 100 gives 90, 110 and 80; a last price of 0 makes them all
// 0.
QByteArray bybitTickers(const QList<QPair<QString, double>> &items)
{
    json::Array list;
    for (const auto &[symbol, last] : items) {
        json::Object o;
        o["symbol"] = json::str(symbol);
        o["lastPrice"] = json::str(QString::number(last));
        o["prevPrice24h"] = json::str(QString::number(last * 0.9));
        o["highPrice24h"] = json::str(QString::number(last * 1.1));
        o["lowPrice24h"] = json::str(QString::number(last * 0.8));
        // The same turnover for every symbol; it comes back as a quoteVolume of 1000.
        o["turnover24h"] = json::str("1000");
        list.push_back(o);
    }
    json::Object result;
    result["category"] = "linear";
    result["list"] = list;
    json::Object reply;
    reply["retCode"] = 0;
    reply["retMsg"] = "OK";
    reply["result"] = result;
    return json::encode(reply);
}

// The same constants register a reply and count the requests, so a route and its check cannot
// drift apart.
const QString kKlines = QStringLiteral("/fapi/v1/klines");
const QString kOkxCandles = QStringLiteral("/api/v5/market/candles");
const QString kBybitKline = QStringLiteral("/v5/market/kline");
const QString kOkxTickers = QStringLiteral("/api/v5/market/tickers");
const QString kBybitTickers = QStringLiteral("/v5/market/tickers");

} // namespace

// Every test here builds its own ExchangeRig, so request counts, failure counts and reference
// prices start empty, also for each row of a data-driven test.
class KlineClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Three spellings of the same pair, which must all go out as BTCUSDT. An end time of -1 stands
    // for none, since the column type has no empty value.
    void binancePage_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<qint64>("endTime");
        QTest::newRow("slash pair") << "btc/usdt" << qint64(-1);
        QTest::newRow("blanks") << " BTC " << qint64(-1);
        QTest::newRow("pair with end time") << "BTCUSDT" << qint64(1499040000000);
    }
    void binancePage()
    {
        QFETCH(QString, symbol);
        QFETCH(qint64, endTime);
        ExchangeRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", kKlines, 200, FakeExchange::sharedFixture("binance_fapi_v1_klines.json"));
        // Starts from one failure so that the zero checked at the end proves that a good page
        // resets the count.
        rig.availability.recordBinanceFailure();

        // Turns the negative marker into an absent value, so the client is really called without
        // an end time.
        const std::optional<qint64> end = endTime < 0 ? std::nullopt : std::optional<qint64>(endTime);
        const KlineResult result = run(rig.client.fetchKlines(symbol, "1h", 300, end));
        QVERIFY(result);
        QCOMPARE(result->size(), 1);
        const Kline &k = result->front();
        QCOMPARE(k.openTimeMs, qint64(1499040000000));
        QCOMPARE(k.open, 0.01634790);
        QCOMPARE(k.high, 0.8);
        QCOMPARE(k.low, 0.01575800);
        QCOMPARE(k.close, 0.01577100);
        QCOMPARE(k.volume, 148976.11427815);

        const RecordedRequest request = rig.exchange.requestsTo(kKlines).front();
        QCOMPARE(request.query.queryItemValue("symbol"), QStringLiteral("BTCUSDT"));
        QCOMPARE(request.query.queryItemValue("interval"), QStringLiteral("1h"));
        QCOMPARE(request.query.queryItemValue("limit"), QStringLiteral("300"));
        // Without an end time the parameter must be missing altogether, not sent empty or as -1.
        QCOMPARE(request.query.hasQueryItem("endTime"), bool(end));
        if (end)
            QCOMPARE(request.query.queryItemValue("endTime"), QString::number(*end));
        QCOMPARE(rig.availability.failureCount(), 0);
        // Fetching candles has a side effect: the close of the page is remembered as the pair's
        // reference price, against which fall-back prices are later judged.
        QCOMPARE(rig.cache.referencePrice("BTCUSDT"), std::optional<double>(0.01577100));
    }

    // If this symbol were pasted into the URL, it would add a query parameter of its own. It is
    // refused before any request, and the refusal does not count as a Binance failure, so bad
    // input cannot cause a switch to the fall-backs.
    void invalidSymbolSendsNothing()
    {
        ExchangeRig rig;
        QVERIFY(rig.start());
        QVERIFY(!run(rig.client.fetchKlines("BTC&limit=1", "1h")));
        QCOMPARE(rig.exchange.countOf(kKlines), 0);
        QCOMPARE(rig.availability.failureCount(), 0);
    }

    // Intervals that are put together from smaller candles. For 300 results the limits fit one
    // extra group: (300 + 1) × 2 = 602 for 2d and (300 + 1) × 3 = 903 for 3M. By the same sum 5d
    // needs 1505 and 1y needs 3612, and both stop at 1500.
    void derivedIntervalAsksForBaseCandles_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("baseLimit");
        QTest::newRow("5d") << "5d" << "1d" << 1500;
        QTest::newRow("2d") << "2d" << "1d" << 602;
        QTest::newRow("1y") << "1y" << "1M" << 1500;
        QTest::newRow("3M") << "3M" << "1M" << 903;
    }
    void derivedIntervalAsksForBaseCandles()
    {
        QFETCH(QString, interval);
        QFETCH(QString, base);
        QFETCH(int, baseLimit);
        ExchangeRig rig;
        QVERIFY(rig.start());
        // An empty array is a valid page: the result must be present but hold no candles, unlike
        // the unusable pages below, which give no result.
        rig.exchange.onJson("GET", kKlines, 200, "[]");
        const KlineResult result = run(rig.client.fetchKlines("BTC", interval, 300));
        QVERIFY(result && result->isEmpty());
        const RecordedRequest request = rig.exchange.requestsTo(kKlines).front();
        QCOMPARE(request.query.queryItemValue("interval"), base);
        QCOMPARE(request.query.queryItemValue("limit"), QString::number(baseLimit));
    }

    // Replies that arrive but cannot be used. The short row lacks the volume, and the open time
    // must be a number although the prices are texts. One bad value is enough to reject the page.
    void unusablePageGivesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object") << 200 << QByteArray(R"({"code":-1121})");
        QTest::newRow("short row") << 200 << QByteArray(R"([[1499040000000,"1","2","0.5","1.5"]])");
        QTest::newRow("text open time") << 200 << QByteArray(R"([["1499040000000","1","2","0.5","1.5","9"]])");
        QTest::newRow("unparsable value") << 200 << QByteArray(R"([[1499040000000,"1","2","x","1.5","9"]])");
        QTest::newRow("malformed json") << 200 << QByteArray("[[1499040000000,");
        QTest::newRow("not found") << 404 << QByteArray(R"({"code":-1121,"msg":"Invalid symbol."})");
    }
    void unusablePageGivesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ExchangeRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", kKlines, status, body);
        // Starting from one failure separates the outcomes: a success would leave 0, another
        // failure 2, and only a reply that counts as neither leaves 1.
        rig.availability.recordBinanceFailure();
        QVERIFY(!run(rig.client.fetchKlines("BTC", "1h")));
        QCOMPARE(rig.availability.failureCount(), 1);  // neither success nor failure
        // Such a reply means Binance did answer, so no other exchange is asked for the candles.
        QCOMPARE(rig.exchange.countOf(kOkxCandles) + rig.exchange.countOf(kBybitKline), 0);
    }

    // A reference of 0 means that none is remembered, and an empty winner means that no candles
    // are returned. `okxAsked` is separate from the winner because OKX can be asked and still
    // lose, by refusing, by having no candles or by an implausible price.
    void fallbackOrderAndPlausibility_data()
    {
        QTest::addColumn<QByteArray>("okx");
        QTest::addColumn<bool>("bybitListsPair");
        QTest::addColumn<double>("reference");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<bool>("okxAsked");
        const QByteArray okxOk = okxCandles(3.72);
        // The refusal comes with HTTP status 200, so the client has to look at the code in the
        // body to notice it.
        const QByteArray okxRefused = R"({"code":"51001","msg":"Instrument ID does not exist","data":[]})";
        QTest::newRow("okx first") << okxOk << false << 0.0 << "okx" << true;
        QTest::newRow("okx refuses, bybit next") << okxRefused << false << 0.0 << "bybit" << true;
        QTest::newRow("okx empty, bybit next") << QByteArray(R"({"code":"0","msg":"","data":[]})") << false << 0.0
                                               << "bybit" << true;
        // Bybit lists the pair here while no OKX ticker reply is set up, so Bybit is the known
        // home of the pair and OKX is skipped, although it would have had candles.
        QTest::newRow("bybit ticker, bybit only") << okxOk << true << 0.0 << "bybit" << false;
        // The candles close at 3.72. Against 3.6 that is 0.12 / 3.6, about 3.3 %, and accepted;
        // against 3.5 in the next row it is 0.22 / 3.5, about 6.3 %, and refused.
        QTest::newRow("within 5 %") << okxOk << false << 3.6 << "okx" << true;
        QTest::newRow("beyond 5 %") << okxOk << false << 3.5 << "" << true;
    }
    void fallbackOrderAndPlausibility()
    {
        QFETCH(QByteArray, okx);
        QFETCH(bool, bybitListsPair);
        QFETCH(double, reference);
        QFETCH(QString, winner);
        QFETCH(bool, okxAsked);
        ExchangeRig rig;
        QVERIFY(rig.start());
        // The 503 counts as one failure, and the same call goes on to the fall-backs; it does not
        // wait for the second failure that switches Binance off.
        rig.exchange.onJson("GET", kKlines, 503, "");
        rig.exchange.onJson("GET", kOkxCandles, 200, okx);
        rig.exchange.onJson("GET", kBybitKline, 200, FakeExchange::sharedFixture("bybit_v5_market_kline_linear.json"));
        if (bybitListsPair)
            rig.exchange.onJson("GET", kBybitTickers, 200, bybitTickers({{"BTCUSDT", 26000}}));
        // Must be stored before the fetch, because the fall-back candles are compared with it as
        // they arrive.
        if (reference > 0)
            rig.cache.rememberReferencePrice("BTCUSDT", reference);

        const KlineResult result = run(rig.client.fetchKlines("BTC", "1h"));
        QCOMPARE(rig.availability.failureCount(), 1);
        QCOMPARE(rig.exchange.countOf(kOkxCandles), okxAsked ? 1 : 0);
        if (winner.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(rig.exchange.countOf(kBybitKline), 0);  // no further exchange after the 5 % check
            return;
        }
        QVERIFY(result);
        const FallbackExchange expected = winner == "okx" ? FallbackExchange::okx : FallbackExchange::bybit;
        // Just the exchange that delivered is recorded as a source, not one that was asked and had
        // nothing.
        QCOMPARE(rig.availability.fallbackSources(), QSet<FallbackExchange>{expected});
        // The last candle must be the newest. Both OKX values come from the first row of
        // okxCandles, so they also prove that the order was turned round.
        if (expected == FallbackExchange::okx) {
            QCOMPARE(result->constLast().close, 3.72);
            QCOMPARE(result->constLast().volume, 22.0);  // item 6
        } else {
            QCOMPARE(result->size(), 3);
            QCOMPARE(result->constFirst().openTimeMs, qint64(1694476800000));  // sorted oldest first
            QCOMPARE(result->constLast().close, 26268.2);
        }
    }

    // No candle replies are set up, so both exchanges are asked in one call and neither delivers.
    // That lets one call show the request forms of both.
    void fallbackRequestsUseEachExchangesForms()
    {
        ExchangeRig rig;
        QVERIFY(rig.start());
        rig.binanceDown();
        QVERIFY(!run(rig.client.fetchKlines("eth/usdt", "1d", 1200, qint64(1694649600000))));
        QCOMPARE(rig.exchange.countOf(kKlines), 0);  // no probe due
        const QUrlQuery okx = rig.exchange.requestsTo(kOkxCandles).front().query;
        QCOMPARE(okx.queryItemValue("instId"), QStringLiteral("ETH-USDT-SWAP"));
        // The same "1d" is written differently for each exchange, and the 1200 candles asked for
        // are cut to each one's own limit: 300 for OKX, 1000 for Bybit.
        QCOMPARE(okx.queryItemValue("bar"), QStringLiteral("1Dutc"));
        QCOMPARE(okx.queryItemValue("limit"), QStringLiteral("300"));
        // OKX returns candles strictly older than `after`, so one millisecond is added to keep a
        // candle that opens exactly at the end time. Bybit's `end` includes that moment and is
        // sent unchanged.
        QCOMPARE(okx.queryItemValue("after"), QStringLiteral("1694649600001"));
        const QUrlQuery bybit = rig.exchange.requestsTo(kBybitKline).front().query;
        QCOMPARE(bybit.queryItemValue("category"), QStringLiteral("linear"));
        QCOMPARE(bybit.queryItemValue("symbol"), QStringLiteral("ETHUSDT"));
        QCOMPARE(bybit.queryItemValue("interval"), QStringLiteral("D"));
        QCOMPARE(bybit.queryItemValue("limit"), QStringLiteral("1000"));
        QCOMPARE(bybit.queryItemValue("end"), QStringLiteral("1694649600000"));

        // Forgets the two requests above so that the sum below counts those for 8h and 3d alone.
        // For these intervals neither exchange is asked.
        rig.exchange.clearRequests();
        QVERIFY(!run(rig.client.fetchKlines("BTC", "8h")));
        QVERIFY(!run(rig.client.fetchKlines("BTC", "3d")));
        QCOMPARE(rig.exchange.countOf(kOkxCandles) + rig.exchange.countOf(kBybitKline), 0);
    }

    // A Retry-After that is a number is used as it is. Without a usable one the wait depends on
    // the status: 60 seconds for 429 and 300 for 418. The 0 in the last row is never compared,
    // because no error is expected there.
    void rateLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<bool>("fallbackHasData");
        QTest::addColumn<int>("seconds");
        QTest::newRow("429 retry-after 7") << 429 << QByteArray("7") << false << 7;
        QTest::newRow("429 word") << 429 << QByteArray("later") << false << 60;
        QTest::newRow("418 none") << 418 << QByteArray() << false << 300;
        QTest::newRow("429 with fall-back data") << 429 << QByteArray("7") << true << 0;
    }
    void rateLimit()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(bool, fallbackHasData);
        QFETCH(int, seconds);
        ExchangeRig rig;
        QVERIFY(rig.start());
        FakeResponse limited = FakeResponse::json(status, R"({"code":-1003,"msg":"Too many requests"})");
        if (!retryAfter.isEmpty())
            limited.headers.append({"Retry-After", retryAfter});
        // Both Binance routes get the same refusal, since the loop below tries candles first and
        // prices second.
        rig.exchange.on("GET", kKlines, limited);
        rig.exchange.on("GET", "/fapi/v1/ticker/price", limited);
        if (fallbackHasData) {
            rig.exchange.onJson("GET", kOkxCandles, 200, okxCandles(3.72));
            rig.exchange.onJson("GET", kOkxTickers, 200, okxTickersListing("BTC"));
        }
        // The try block sits inside the loop so that an error from the candle call does not keep
        // the price call from running.
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0) {
                    const KlineResult result = run(rig.client.fetchKlines("BTC", "1h"));
                    // Getting here means that nothing was thrown, which is right only when a
                    // fall-back had data. A silent empty result would fail here.
                    QVERIFY(fallbackHasData && result);
                } else {
                    // Clears what the first call left behind, so that the price call asks Binance
                    // again and meets the limit itself.
                    rig.availability.recordBinanceSuccess();
                    const std::optional<PriceMap> prices = run(rig.client.fetchAllFuturesPrices());
                    QVERIFY(fallbackHasData && prices);
                    QCOMPARE(prices->value("BTCUSDT"), 9999.99);
                }
            } catch (const RateLimitBackoffError &e) {
                // The back-off error is a last resort: it may reach the caller only when the
                // fall-backs could not answer either.
                QVERIFY(!fallbackHasData);
                QCOMPARE(e.retryAfter().count(), qint64(seconds));
            }
        }
    }

    // No fall-back has candles here, so the calls return nothing until Binance recovers, and the
    // request count shows which calls reached it.
    void secondFailureSwitchesAndProbeComesBack()
    {
        ExchangeRig rig;
        QVERIFY(rig.start());
        // One reply for each request that reaches Binance. The third call takes none, so the good
        // page is still waiting when the probe comes.
        rig.exchange.onSequence("GET", kKlines,
                                {FakeResponse::json(500, "{}"), FakeResponse::json(502, "{}"),
                                 FakeResponse::json(200, FakeExchange::sharedFixture("binance_fapi_v1_klines.json"))});
        QVERIFY(!run(rig.client.fetchKlines("BTC", "1h")));
        QVERIFY(!rig.availability.usingFallback());
        QVERIFY(!run(rig.client.fetchKlines("BTC", "1h")));
        QVERIFY(rig.availability.usingFallback());
        QVERIFY(!run(rig.client.fetchKlines("BTC", "1h")));
        QCOMPARE(rig.exchange.countOf(kKlines), 2);  // the third went to the fall-backs only
        // After 30 seconds the next call is allowed to try Binance again. Its success ends the
        // fall-back state at once; no second good reply is needed.
        rig.now += 30000;
        QVERIFY(run(rig.client.fetchKlines("BTC", "1h")));
        QCOMPARE(rig.exchange.countOf(kKlines), 3);
        QVERIFY(!rig.availability.usingFallback());
    }

    void unreachableBinanceFallsBack()
    {
        ExchangeRig rig;
        QVERIFY(rig.start());
        // The listing names the pair SOL-USDT-SWAP, but the price map must use the Binance form
        // SOLUSDT. The override below has to follow rig.start(), which would otherwise set the
        // address back to the fake exchange.
        rig.exchange.onJson("GET", kOkxTickers, 200, okxTickersListing("SOL", 150));
        // Closed port: the request fails at once.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, "http://127.0.0.1:1");
        const std::optional<PriceMap> prices = run(rig.client.fetchAllFuturesPrices());
        QVERIFY(prices);
        QCOMPARE(prices->value("SOLUSDT"), 150.0);
        // A failed connection counts just like a server error: one failure.
        QCOMPARE(rig.availability.failureCount(), 1);
    }

    void allFuturesPricesFillReferences()
    {
        ExchangeRig rig;
        QVERIFY(rig.start());
        const QByteArray one = FakeExchange::sharedFixture("binance_fapi_v1_ticker_price.json");
        // One good entry, one with a price that is not a number and one whose symbol is not a
        // text. Unlike a candle page, a price list survives bad entries: they are left out and the
        // rest is kept.
        rig.exchange.onJson("GET", "/fapi/v1/ticker/price", 200,
                            "[" + one + R"(,{"symbol":"ETHUSDT","price":"n/a"},{"symbol":7,"price":"1"}])");
        rig.availability.recordBinanceFailure();
        const std::optional<PriceMap> prices = run(rig.client.fetchAllFuturesPrices());
        QVERIFY(prices);
        QCOMPARE(*prices, (PriceMap{{"BTCUSDT", 6000.01}}));
        QCOMPARE(rig.cache.referencePrice("BTCUSDT"), std::optional<double>(6000.01));
        QCOMPARE(rig.availability.failureCount(), 0);

        // Replaces the earlier reply. The good list set the count back to 0, so this 503 brings it
        // to exactly 1.
        rig.exchange.onJson("GET", "/fapi/v1/ticker/price", 503, "{}");
        QVERIFY(!run(rig.client.fetchAllFuturesPrices()));  // no fall-back prices either
        QCOMPARE(rig.availability.failureCount(), 1);
    }
};

// Covers the shared fall-back tickers together with the parsing of ticker messages and decimal
// texts. The parsing tests need no server; the others build a rig of their own.
class FallbackTickerCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both the short stream names and the long REST names are understood. Last and open price are
    // required. A missing high takes the last price, here 5, and a missing volume becomes 0.
    void parseMiniTicker_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("quoteVolume");
        QTest::newRow("stream message") << FakeExchange::sharedFixture("binance_ws_miniTicker.json") << true << 0.0025 << 18.0;
        QTest::newRow("rest item") << FakeExchange::sharedFixture("binance_fapi_v1_ticker_24hr.json") << true << 100.0 << 15.3;
        QTest::newRow("high and volume missing") << QByteArray(R"({"c":"5","o":4})") << true << 5.0 << 0.0;
        QTest::newRow("open missing") << QByteArray(R"({"c":"5","h":"6"})") << false << 0.0 << 0.0;
        QTest::newRow("last unparsable") << QByteArray(R"({"c":"","o":"4"})") << false << 0.0 << 0.0;
    }
    void parseMiniTicker()
    {
        QFETCH(QByteArray, item);
        QFETCH(bool, parsed);
        QFETCH(double, high);
        QFETCH(double, quoteVolume);
        // The namespace is needed: inside this class the plain name finds the test method, which
        // hides the function. The same holds for parseMiniTickerMessage and fetch24hTickers below.
        const auto ticker = market::parseMiniTicker(json::decode(item).as_object());
        QCOMPARE(ticker.has_value(), parsed);
        if (parsed) {
            QCOMPARE(ticker->highPrice, high);
            QCOMPARE(ticker->quoteVolume, quoteVolume);
        }
    }

    // A socket message read while parsing gives what the decoded document gives: the event
    // object (the envelope's data when it is an object), its ticker and its text symbol.
    void parseMiniTickerMessage_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("parsed");
        // Trimmed so that the message can be placed inside other JSON and so that its first
        // character is the opening brace, which the next line cuts off.
        const QByteArray fixture = FakeExchange::sharedFixture("binance_ws_miniTicker.json").trimmed();
        // Putting other members in front of `body` gives a message where they come before the
        // documented ones, for example one with `c` twice, first "7" and then the documented
        // value.
        const QByteArray body = fixture.mid(1);  // the members after the opening brace
        QTest::newRow("documented message") << fixture << true;
        QTest::newRow("combined-stream envelope") << QByteArray("{\"stream\":\"btcusdt@miniTicker\",\"data\":" + fixture + "}") << true;
        QTest::newRow("rest item, no s") << FakeExchange::sharedFixture("binance_fapi_v1_ticker_24hr.json") << true;
        QTest::newRow("c absent: lastPrice") << QByteArray("{\"lastPrice\":\"5\",\"o\":\"4\",\"s\":\"btcusdt\"}") << true;
        // A member that is present but null still counts as present, so lastPrice is not
        // consulted. Only a missing `c`, as in the row above, leads to it.
        QTest::newRow("c null: no fall back") << QByteArray("{\"c\":null,\"lastPrice\":\"5\",\"o\":\"4\"}") << false;
        QTest::newRow("c an object") << QByteArray("{\"c\":{\"v\":1},\"o\":\"4\"}") << false;
        // The volume is 2^64 - 1, too large for a signed 64-bit integer, and must still be read as
        // a number.
        QTest::newRow("numbers, not texts") << QByteArray("{\"c\":5,\"o\":4.5,\"h\":-1,\"q\":18446744073709551615}") << true;
        QTest::newRow("padded, signed, exponent") << QByteArray("{\"c\":\" 5 \",\"o\":\"+4\",\"h\":\"1e3\",\"l\":\".5\"}") << true;
        QTest::newRow("non-ASCII space around a number") << QByteArray("{\"c\":\"\\u00a05\\u2003\",\"o\":\"4\"}") << true;
        // Many number readers accept "nan", "inf" or hexadecimal texts. Here they count as not
        // numeric, so the optional fields take their substitutes and the message stays valid.
        QTest::newRow("not numbers: high and volume fall back") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"h\":\"nan\",\"l\":\"0x10\",\"q\":\"inf\"}") << true;
        QTest::newRow("last empty") << QByteArray("{\"c\":\"\",\"o\":\"4\"}") << false;
        QTest::newRow("a repeated member: the last counts") << QByteArray("{\"c\":\"7\"," + body) << true;
        // The second `data` replaces the first, and since it is not an object, the outer members
        // are the event: last price 9 and open price 8.
        QTest::newRow("the last data member counts") << QByteArray("{\"c\":\"9\",\"o\":\"8\",\"data\":" + fixture + ",\"data\":1}") << true;
        QTest::newRow("data that is an array") << QByteArray("{\"data\":[" + fixture + "]," + body) << true;
        QTest::newRow("members of nested objects are not read") << QByteArray("{\"x\":{\"c\":\"9\",\"s\":\"X\"}," + body) << true;
        QTest::newRow("escaped key and symbol") << QByteArray("{\"\\u0063\":\"5\",\"o\":\"4\",\"s\":\"b\\u0074cusdt\"}") << true;
        QTest::newRow("symbol not a text") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"s\":5}") << true;
        QTest::newRow("not JSON") << QByteArray("{\"c\":\"5\",") << false;
        QTest::newRow("an array") << QByteArray("[" + fixture + "]") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("bytes that are not UTF-8") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"s\":\"\xff\"}") << false;
        // Texts near the edges of the quick reading of plain messages.
        QTest::newRow("white space everywhere") << QByteArray(" {\t\"c\" :\"5\" ,\n\"o\":\r\"4\" , \"data\" : 7 }\n") << true;
        QTest::newRow("true, false and null members") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"m\":true,\"M\":false,\"h\":null}") << true;
        QTest::newRow("a cut word") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"m\":tru}") << false;
        // The value of `E` is above the signed 64-bit maximum of 9223372036854775807. It must not
        // make the message unreadable.
        QTest::newRow("large, negative and fractional integers") << QByteArray("{\"c\":\"5\",\"o\":4,\"E\":12345678901234567890,\"h\":-0,\"q\":1.0}") << true;
        QTest::newRow("a leading zero") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"E\":012}") << false;
        QTest::newRow("a letter after a number") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"E\":12x}") << false;
        QTest::newRow("a comma before the brace") << QByteArray("{\"c\":\"5\",\"o\":\"4\",}") << false;
        QTest::newRow("no colon") << QByteArray("{\"c\":\"5\",\"o\" \"4\"}") << false;
        QTest::newRow("text after the object") << QByteArray("{\"c\":\"5\",\"o\":\"4\"}x") << false;
        QTest::newRow("a second object after the first") << QByteArray("{\"c\":\"5\",\"o\":\"4\"}{}") << false;
        QTest::newRow("a raw tab in a text") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"s\":\"a\tb\"}") << false;
        QTest::newRow("an unclosed text") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"s\":\"ab}") << false;
        QTest::newRow("non-ASCII symbol") << QByteArray("{\"c\":\"5\",\"o\":\"4\",\"s\":\"b\xc3\xa9\"}") << true;
        // An empty `data` is still an object and is therefore taken as the event. It has no
        // prices, so nothing is read, although the outer members would be complete.
        QTest::newRow("an empty data object") << QByteArray("{\"data\":{}," + body) << false;
        QTest::newRow("objects three deep in data") << QByteArray("{\"data\":{\"x\":{\"c\":\"9\"},\"c\":\"5\",\"o\":\"4\"}}") << true;
        QTest::newRow("an empty message object") << QByteArray("{}") << false;
    }
    // Reads every message twice, once through a fully decoded document and once directly, and
    // compares the two. A change to either reading that the other does not share shows up here.
    void parseMiniTickerMessage()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, parsed);
        // The reading of the decoded document.
        std::optional<MiniTickerMessage> expected;
        if (const std::optional<json::Value> decoded = json::tryDecode(message); decoded && decoded->is_object()) {
            const json::Object *item = &decoded->get_object();
            // The envelope is opened only when `data` is an object; with any other type `item`
            // stays on the outer object.
            if (const json::Object *data = json::object(json::find(*item, QStringLiteral("data"))))
                item = data;
            // A missing symbol or one that is not a text becomes an empty string; it does not make
            // the message invalid.
            if (const std::optional<MarketTicker> ticker = market::parseMiniTicker(*item))
                expected = MiniTickerMessage{*ticker, json::string(json::find(*item, QStringLiteral("s"))).value_or(QString()).toStdString()};
        }
        // Checks the decoded reading against the table first, so that both readings being wrong in
        // the same way is noticed too.
        QCOMPARE(expected.has_value(), parsed);

        const std::optional<MiniTickerMessage> read = market::parseMiniTickerMessage(message);
        QCOMPARE(read.has_value(), parsed);
        // Past this point both optionals hold a value, which the comparisons below need.
        if (!parsed)
            return;
        QCOMPARE(read->ticker.lastPrice, expected->ticker.lastPrice);
        QCOMPARE(read->ticker.openPrice, expected->ticker.openPrice);
        QCOMPARE(read->ticker.highPrice, expected->ticker.highPrice);
        QCOMPARE(read->ticker.lowPrice, expected->ticker.lowPrice);
        QCOMPARE(read->ticker.quoteVolume, expected->ticker.quoteVolume);
        QCOMPARE(QString::fromStdString(read->symbol), QString::fromStdString(expected->symbol));
    }

    // A decimal text of a stream message reads as the shortest correctly rounded double, whether
    // it is short enough for the quick reading or not.
    void decimalTextRoundsAsFromChars_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Texts of 15 digits stand next to texts of 16, where a double starts to run out of exact
        // digits. 9007199254740993 is 2^53 + 1, which no double can hold, so it must round to
        // 9007199254740992. The last ones are exponents, bare points and texts that are not whole
        // numbers.
        for (const char *t : {"0.0025", "18", "-0", "0.0", "-12.5", "007", "0.1", "0.3", "123456789012345",
                              "12345678.9012345", "0.000000000000001", "999999999999999", "1234567890123456",
                              "0.1000000000000001", "9007199254740993", "1.7976931348623157", "4.35", "2.675",
                              "5.", ".5", "-.5", "1e3", "1.5e-7", "--1", "1..2", "1.2.3", "1-2", "0x10"})
            QTest::newRow(t) << QByteArray(t);
    }
    void decimalTextRoundsAsFromChars()
    {
        QFETCH(QByteArray, text);
        double expected = 0;
        const auto [ptr, ec] = std::from_chars(text.constData(), text.constData() + text.size(), expected);
        // from_chars is content with a valid beginning: of "0x10" it reads 0 and stops at the x.
        // Only when it used the whole text may decimalText return a value.
        const bool whole = ec == std::errc() && ptr == text.constData() + text.size();
        const std::optional<double> read = market::fields::decimalText(std::string_view(text.constData(), size_t(text.size())));
        QCOMPARE(read.has_value(), whole);
        // Compares the bytes because QCOMPARE allows doubles a small difference, and because -0
        // and 0 are equal by value. An error in the last bit or a lost sign would go unnoticed
        // otherwise.
        if (whole)
            QVERIFY2(std::memcmp(&*read, &expected, sizeof expected) == 0,
                     qPrintable(QString::number(*read, 'g', 17) + QLatin1String(" != ") + QString::number(expected, 'g', 17)));
    }

    // The second call comes while the first is still waiting for its replies, so both must share
    // one request to each exchange. Each exchange adds one pair, which gives the size of 2.
    void sharesOneFetchAndKeepsItFourSeconds()
    {
        ExchangeRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", kOkxTickers, 200, okxTickersListing("BTC"));
        rig.exchange.onJson("GET", kBybitTickers, 200, bybitTickers({{"ETHUSDT", 2000}}));
        ui::Future<FallbackTickerMap> first = rig.cache.getFallbackTickers();
        rig.now += 1000;
        ui::Future<FallbackTickerMap> second = rig.cache.getFallbackTickers();
        QCOMPARE(run(first).size(), 2);
        QCOMPARE(run(second).size(), 2);
        QCOMPARE(rig.exchange.countOf(kOkxTickers), 1);
        QCOMPARE(rig.exchange.countOf(kBybitTickers), 1);

        // The replies arrived with the clock at +1000, and the age counts from there, not from the
        // first call. At +4900 they are 3900 ms old and still served.
        rig.now += 3900;
        ui::Future<FallbackTickerMap> cached = rig.cache.getFallbackTickers();
        // Ready without running the event loop, so the answer came from the cache and not from a
        // quick new request.
        QVERIFY(cached.isReady());
        // Now the age is exactly 4000 ms, which is already too old: the next call fetches again.
        rig.now += 100;
        QCOMPARE(run(rig.cache.getFallbackTickers()).size(), 2);
        QCOMPARE(rig.exchange.countOf(kOkxTickers), 2);
    }

    void mergesExchangesAndDropsImplausiblePrices()
    {
        ExchangeRig rig;
        QVERIFY(rig.start());
        // References exist for A and B alone. C has none, so its price is accepted without a
        // comparison.
        rig.cache.rememberReferencePrice("AUSDT", 100);
        rig.cache.rememberReferencePrice("BUSDT", 100);
        // Against 100, a price of 104.9 is 4.9 % off and stays, while 105.1 is 5.1 % off and goes.
        // A price of 0 is dropped, and so is EPERP, which is not a USDT symbol.
        rig.exchange.onJson("GET", kBybitTickers, 200,
                            bybitTickers({{"AUSDT", 104.9}, {"BUSDT", 105.1}, {"CUSDT", 50}, {"DUSDT", 0}, {"EPERP", 3}}));
        rig.exchange.onJson("GET", kOkxTickers, 200, okxTickersListing("C", 2));  // volCcy24h 2222
        const FallbackTickerMap tickers = run(rig.cache.getFallbackTickers());
        QCOMPARE(QSet<QString>(tickers.keyBegin(), tickers.keyEnd()), (QSet<QString>{"AUSDT", "CUSDT"}));
        QCOMPARE(tickers["AUSDT"].exchange, FallbackExchange::bybit);
        QCOMPARE(tickers["AUSDT"].ticker.quoteVolume, 1000.0);
        const FallbackTicker &c = tickers["CUSDT"];
        // Both exchanges list C, Bybit at 50 and OKX at 2. The OKX entry wins as a whole; no
        // values are mixed.
        QCOMPARE(c.exchange, FallbackExchange::okx);
        QCOMPARE(c.ticker.lastPrice, 2.0);
        QCOMPARE(c.ticker.openPrice, 9000.0);
        // OKX gives this volume in coins, so it is multiplied by the last price: 2222 × 2 = 4444.
        QCOMPARE(c.ticker.quoteVolume, 4444.0);
    }

    // Unlike the candle and price calls, this one reports trouble by throwing: one error type for
    // a bad HTTP status, with the status in its text, and another for a body of the wrong shape.
    void fetch24hTickers()
    {
        ExchangeRig rig;
        QVERIFY(rig.start());
        const QString path = "/fapi/v1/ticker/24hr";
        rig.exchange.onJson("GET", path, 503, "{}");
        try {
            run(market::fetch24hTickers());
            QFAIL("no error");
        } catch (const MarketStateError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Binance 24hr 503"));
        }
        // A single ticker object is valid JSON and comes with status 200, but a list is expected,
        // so it has to be a format error.
        const QByteArray item = FakeExchange::sharedFixture("binance_fapi_v1_ticker_24hr.json");
        rig.exchange.onJson("GET", path, 200, item);
        try {
            run(market::fetch24hTickers());
            QFAIL("no error");
        } catch (const MarketFormatError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Binance 24hr"));
        }
        // Only the first entry is usable: the second has no open price and the third is not an
        // object. Both are skipped without an error, so one bad entry does not cost the whole
        // list.
        rig.exchange.onJson("GET", path, 200, "[" + item + R"(,{"symbol":"ethusdt","lastPrice":"1"},7])");
        const TickerMap list = run(market::fetch24hTickers());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list["BTCUSDT"].lastPrice, 4.000002);
        QCOMPARE(list["BTCUSDT"].openPrice, 99.0);
        QCOMPARE(list["BTCUSDT"].lowPrice, 0.1);
    }
};

// The classes above use Q_OBJECT inside a .cpp file, so the generated .moc file has to be included
// here, after their definitions; without it their meta-object code would be missing at link time.
QV_TEST_CLASS(KlineClientTest)
QV_TEST_CLASS(FallbackTickerCacheTest)
#include "candle_client_test.moc"
