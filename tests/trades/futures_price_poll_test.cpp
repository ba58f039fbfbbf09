/*
 * Runs market::FuturesPricePoll against a local fake exchange and checks when it asks for a price,
 * which replies it accepts and what makes it stop. A test scripts the ticker path, calls choose()
 * with a pair and waits for the poll's state to change. HTTP runs in real time and is awaited with
 * QTRY macros, while the repeat delay runs on a ManualClock that the test advances by hand.
 * clock.pending() therefore shows whether another poll is scheduled. init() redirects the futures
 * endpoint to the fake before a poll is made.
 */
#include "support/fake_backend.h"
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/short_time_limits.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "core/endpoints.h"
#include "market_data/futures_price_poll.h"
#include "trades/book/trade_targets.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

class FuturesPricePollTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeExchange> exchange;
    ManualClock clock;
    const QString path = QStringLiteral("/fapi/v2/ticker/price");

    std::unique_ptr<market::FuturesPricePoll> makePoll()
    {
        // The lambda reads the clock member through this. Each poll is a local of its test, so it
        // is gone before cleanup() drops the exchange and before init() replaces the clock.
        return std::make_unique<market::FuturesPricePoll>([this] { return clock.makeTimer(); });
    }
    static QByteArray priceBody(const char *symbol, const char *price)
    {
        // The price is a JSON string, so a row such as "abc" is still valid JSON and fails on its
        // price alone.
        return QByteArray("{\"symbol\":\"") + symbol + "\",\"price\":\"" + price + "\",\"time\":1700000000000}";
    }

private Q_SLOTS:
    void init()
    {
        exchange = std::make_unique<FakeExchange>();
        QVERIFY(exchange->start());
        // The override is set through a free function and would outlast the test, so cleanup() has
        // to clear it.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange->baseUrl());
        clock = ManualClock();
    }
    void cleanup()
    {
        endpoints::clearTestOverrides();
        exchange.reset();
    }

    void pollsAndRepeatsAfterSuccess()
    {
        exchange->onJson("GET", path, 200, priceBody("BTCUSDT", "67123.50"));
        auto poll = makePoll();
        poll->choose(QStringLiteral("BTC/USDT"));
        // Loading is reported as soon as choose() returns, before any reply can be handled.
        QVERIFY(poll->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(poll->livePrice().has_value(), 10000);
        // The price is held as a number, so the trailing zero of "67123.50" is gone when it is
        // formatted.
        QCOMPARE(trades::formatTradePrice(*poll->livePrice()), QStringLiteral("67123.5"));
        QVERIFY(!poll->isLoading());
        QVERIFY(!poll->isUnavailable());
        const RecordedRequest first = exchange->requestsTo(path).first();
        // The exchange gets the pair without its slash, and the request carries no Authorization
        // header.
        QCOMPARE(first.query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
        QVERIFY(first.header("Authorization").isEmpty());
        // The next poll is due 15 s after the success, not before.
        QCOMPARE(clock.pending(), 1);
        clock.advance(14999);
        QCOMPARE(exchange->countOf(path), 1);
        clock.advance(1);
        QVERIFY(exchange->waitForRequest(path, 2, 10000));
    }

    void failureStopsUntilRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error status") << 503 << QByteArray("{\"code\":-1001,\"msg\":\"down\"}");
        QTest::newRow("unauthorised") << 401 << QByteArray("{\"code\":-2015,\"msg\":\"no\"}");
        QTest::newRow("zero price") << 200 << priceBody("BTCUSDT", "0");
        QTest::newRow("negative price") << 200 << priceBody("BTCUSDT", "-1");
        QTest::newRow("not numeric") << 200 << priceBody("BTCUSDT", "abc");
        QTest::newRow("missing price") << 200 << QByteArray("{\"symbol\":\"BTCUSDT\"}");
        // The list holds a usable price, but the reply must be an object, so it counts as a
        // failure.
        QTest::newRow("a list") << 200 << QByteArray("[{\"price\":\"1\"}]");
    }
    void failureStopsUntilRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The backend's hooks stay untouched by the exchange's failures.
        int sessionExpired = 0;
        // Both counters cover the retry as well and must stay 0 even for the 401 and 503 rows.
        int serverTrouble = 0;
        api::setSessionExpiredHook([&] { ++sessionExpired; });
        api::setServerTroubleHook([&] { ++serverTrouble; });
        exchange->onJson("GET", path, status, body);
        auto poll = makePoll();
        // Lower case and a trailing blank still make a usable symbol: one request goes out.
        poll->choose(QStringLiteral("btc/usdt "));
        QTRY_VERIFY_WITH_TIMEOUT(poll->isUnavailable(), 10000);
        QVERIFY(!poll->livePrice());
        QVERIFY(!poll->isLoading());
        QCOMPARE(clock.pending(), 0);
        // 60 s is four times the repeat delay, so a poll that was still scheduled would show as a
        // second request.
        clock.advance(60000);
        QCOMPARE(exchange->countOf(path), 1);
        // Retry polls again and a success resumes the repeat.
        exchange->onJson("GET", path, 200, priceBody("BTCUSDT", "1.25"));
        poll->retry();
        QTRY_VERIFY_WITH_TIMEOUT(poll->livePrice().has_value(), 10000);
        QCOMPARE(*poll->livePrice(), 1.25);
        QCOMPARE(clock.pending(), 1);
        QCOMPARE(sessionExpired, 0);
        QCOMPARE(serverTrouble, 0);
        api::setSessionExpiredHook({});
        api::setServerTroubleHook({});
    }

    void timeOutIsUnavailable()
    {
        exchange->on("GET", path, FakeResponse::never());
        auto poll = makePoll();
        {
            // The request's own limit is 8 s of real time; this one gets a fraction of it.
            testsupport::ShortTimeLimits shortLimits;
            // The request has to start while shortLimits is alive, so the wait for its arrival is
            // inside the scope too.
            poll->choose(QStringLiteral("ETH/USDT"));
            QTRY_COMPARE(exchange->requestsTo(path).size(), qsizetype(1));
        }
        QTRY_VERIFY_WITH_TIMEOUT(poll->isUnavailable(), 30000);
        QCOMPARE(clock.pending(), 0);
    }

    void unusableSymbolSendsNothing_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::newRow("blanks") << "   ";
        QTest::newRow("inner blank") << "BTC USDT";
        QTest::newRow("only a slash") << "/";
    }
    void unusableSymbolSendsNothing()
    {
        QFETCH(QString, symbol);
        // A good reply is ready, so isUnavailable() can only come from the symbol itself being
        // refused.
        exchange->onJson("GET", path, 200, priceBody("BTCUSDT", "1"));
        auto poll = makePoll();
        poll->choose(symbol);
        QTRY_VERIFY_WITH_TIMEOUT(poll->isUnavailable(), 10000);
        QCOMPARE(exchange->countOf(path), 0);
    }

    void symbolSwitchDropsDelayedReply()
    {
        exchange->onHandler("GET", path, [](const RecordedRequest &r) {
            const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"));
            FakeResponse reply = FakeResponse::json(200, symbol == QLatin1String("BTCUSDT")
                                                             ? QByteArray("{\"price\":\"67000\"}")
                                                             : QByteArray("{\"price\":\"3000\"}"));
            if (symbol == QLatin1String("BTCUSDT"))
                reply.delayMs = 600;
            return reply;
        });
        auto poll = makePoll();
        poll->choose(QStringLiteral("BTC/USDT"));
        // BTC must be in flight before the switch, or there would be no late reply to drop.
        QVERIFY(exchange->waitForRequest(path, 1, 10000));
        poll->choose(QStringLiteral("ETH/USDT"));
        QTRY_VERIFY_WITH_TIMEOUT(poll->livePrice().has_value(), 10000);
        QCOMPARE(*poll->livePrice(), 3000.0);
        // The late BTC reply arrives and changes nothing.
        pump(1200);
        // 1200 ms is twice the BTC delay. One pending timer means that only the ETH poll repeats;
        // an accepted BTC reply would also have changed the price to 67000.
        QCOMPARE(*poll->livePrice(), 3000.0);
        QCOMPARE(clock.pending(), 1);
    }

    void endedPollDropsReply()
    {
        FakeResponse slow = FakeResponse::json(200, priceBody("BTCUSDT", "5"));
        slow.delayMs = 300;
        exchange->on("GET", path, slow);
        auto poll = makePoll();
        poll->choose(QStringLiteral("BTC/USDT"));
        QVERIFY(exchange->waitForRequest(path, 1, 10000));
        poll->clear();
        QVERIFY(!poll->isLoading());
        pump(800);
        QVERIFY(!poll->livePrice());
        QCOMPARE(clock.pending(), 0);
        // Destroying a poll with a request in flight is safe too.
        poll->choose(QStringLiteral("BTC/USDT"));
        // The 300 ms reply is still outstanding here, and pumping 800 ms takes the event loop past
        // its arrival.
        poll.reset();
        pump(800);
        QCOMPARE(clock.pending(), 0);
    }
};

QV_TEST_CLASS(FuturesPricePollTest)
#include "futures_price_poll_test.moc"
