// The backend's price candles: the address of a query, one backend request for identical
// requests within 10 s, and failed requests that are never shared.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/price_candles.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"

#include <QTest>

using namespace testsupport;

namespace {
const QString kPriceCandles = QStringLiteral("/dashboard/price-candles");
}

// Each test builds its own ApiClient and PriceCandlesApi against the fixture's fake backend, with
// the token and the clock supplied as lambdas. Both are read from the members below, so a test
// changes the caller's identity or the time simply by assigning to them between calls.
class PriceCandlesApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Points into the fixture that f owns, so it is valid only between init() and cleanup().
    FakeBackend *backend = nullptr;
    QString token = QStringLiteral("tok-1");
    // Milliseconds. init() does not reset it, so a test must rely on differences and not on this
    // starting value.
    qint64 now = 1700000000000;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        backend = &f->backend;
        api::clearApiBaseUrlOverride();
        token = QStringLiteral("tok-1");
    }

    void cleanup()
    {
        api::clearHooks();
        backend = nullptr;
        f.reset();
    }

    // The query is compared as one exact text, so the rows also fix the parameter order: limit,
    // symbol, timeframe, before_time_ms, timezone.
    void address_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("limit");  // < 0: none
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<qint64>("before");  // < 0: none
        QTest::addColumn<QString>("query");
        QTest::newRow("everything") << "BTC/USDT" << 300 << "1h" << qint64(1700000000000)
                                    << "limit=300&symbol=BTC%2FUSDT&timeframe=1h&before_time_ms=1700000000000&timezone=Asia%2FKuala_Lumpur";
        QTest::newRow("empty texts left out") << "" << 20 << "" << qint64(-1) << "limit=20&timezone=Asia%2FKuala_Lumpur";
        QTest::newRow("no limit") << "ETH/USDT" << -1 << "4h" << qint64(5)
                                  << "symbol=ETH%2FUSDT&timeframe=4h&before_time_ms=5&timezone=Asia%2FKuala_Lumpur";
        // A raw & or = in the symbol would split it into further parameters, and a raw + may be
        // read as a space.
        QTest::newRow("data is encoded") << "A+B&C=D" << 120 << "1M" << qint64(-1)
                                         << "limit=120&symbol=A%2BB%26C%3DD&timeframe=1M&timezone=Asia%2FKuala_Lumpur";
    }
    void address()
    {
        QFETCH(QString, symbol);
        QFETCH(int, limit);
        QFETCH(QString, timeframe);
        QFETCH(qint64, before);
        QFETCH(QString, query);
        api::PriceCandleQuery q;
        q.symbol = symbol;
        q.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        // Test columns hold plain numbers, so a negative value is turned into an absent optional
        // here.
        q.limit = limit < 0 ? std::nullopt : std::optional<int>(limit);
        q.timeframe = timeframe;
        q.beforeTimeMs = before < 0 ? std::nullopt : std::optional<qint64>(before);
        const QUrl url = api::PriceCandlesApi::addressOf(q);
        QCOMPARE(url.path(), kPriceCandles);
        // FullyEncoded keeps escapes such as %2F visible. The default form may decode some of them
        // and hide a missing escape.
        QCOMPARE(url.query(QUrl::FullyEncoded), query);
    }

    void identicalRequestsShareOneReply()
    {
        FakeResponse slow = FakeResponse::json(200, "{\"symbol\":\"BTC/USDT\",\"data\":[]}");
        // The delay keeps the first request running while the next two calls are made, so sharing
        // is tested before any reply exists.
        slow.delayMs = 100;
        backend->on("GET", kPriceCandles, slow);
        api::ApiClient client([this] { return token; });
        api::PriceCandlesApi candles(client);
        candles.setClock([this] { return now; });
        api::PriceCandleQuery q;
        q.symbol = QStringLiteral("BTC/USDT");
        q.limit = 300;

        ui::Future<net::HttpReply> first = candles.fetchPriceCandlesReply(q);
        ui::Future<net::HttpReply> whileRunning = candles.fetchPriceCandlesReply(q);
        // The decoding call must use the same shared reply as the raw calls, otherwise the count
        // of 1 below would be 2.
        const json::Object decoded = run(candles.fetchPriceCandles(q));
        QCOMPARE(json::toQString(decoded.at("symbol").as_string()), QStringLiteral("BTC/USDT"));
        QCOMPARE(run(first).status, 200);
        QCOMPARE(run(whileRunning).status, 200);
        now += 9000;
        run(candles.fetchPriceCandlesReply(q));  // answered already, still within 10 s
        QCOMPARE(backend->countOf(kPriceCandles), 1);
        QCOMPARE(backend->requests().front().header("Authorization"), QByteArray("Bearer tok-1"));

        token = QStringLiteral("tok-2");  // another token is another request
        run(candles.fetchPriceCandlesReply(q));
        QCOMPARE(backend->countOf(kPriceCandles), 2);
        token = QStringLiteral("tok-1");
        // 9000 + 1001 = 10001 ms. The reuse at 9000 ms did not extend the life of the first reply.
        now += 1001;  // 10.001 s after the first
        run(candles.fetchPriceCandlesReply(q));
        QCOMPARE(backend->countOf(kPriceCandles), 3);
        // What remains is the tok-2 entry, 1001 ms old, and the new tok-1 entry. The expired one
        // no longer counts.
        QCOMPARE(candles.rememberedRequestCount(), 2);
    }

    void aFailedRequestIsForgotten()
    {
        // The second reply is a success on purpose: if b sent a request of its own it would get
        // the 200 and its failure check would not hold.
        backend->onSequence("GET", kPriceCandles,
                            {FakeResponse::json(500, "{\"detail\":\"down\"}"), FakeResponse::json(200, "{\"data\":[]}")});
        api::ApiClient client([this] { return token; });
        api::PriceCandlesApi candles(client);
        candles.setClock([this] { return now; });
        api::PriceCandleQuery q;
        q.symbol = QStringLiteral("BTC/USDT");
        ui::Future<net::HttpReply> a = candles.fetchPriceCandlesReply(q);
        ui::Future<net::HttpReply> b = candles.fetchPriceCandlesReply(q);
        // This f hides the fixture member of the same name inside the loop.
        for (ui::Future<net::HttpReply> *f : {&a, &b}) {
            bool failed = false;
            try {
                run(*f);
            } catch (const api::ApiPlainFailure &e) {
                // The exception text comes from the "detail" field of the error body.
                failed = QString::fromUtf8(e.what()) == QLatin1String("down");
            }
            QVERIFY(failed);
        }
        // The clock has not moved, so the next call reaches the backend only because the failure
        // was dropped, not because it expired.
        QCOMPARE(candles.rememberedRequestCount(), 0);
        QCOMPARE(run(candles.fetchPriceCandlesReply(q)).status, 200);
        QCOMPARE(backend->countOf(kPriceCandles), 2);
    }

    void onlyAnObjectDecodes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a list") << 200 << QByteArray("[1,2]");
        // The body is a valid object, so here the status alone must cause the failure.
        QTest::newRow("status 201") << 201 << QByteArray("{\"data\":[]}");
    }
    void onlyAnObjectDecodes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->onJson("GET", kPriceCandles, status, body);
        api::ApiClient client([this] { return token; });
        api::PriceCandlesApi candles(client);
        bool threw = false;
        try {
            run(candles.fetchPriceCandles(api::PriceCandleQuery{}));
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
    }
};

QV_TEST_CLASS(PriceCandlesApiTest)
#include "price_candles_test.moc"
