// Pure rules of the exchange clients: symbol forms, addresses, rate-limit delays, candle buckets,
// the availability switch and the reconnect back-off.
#include "support/test_registry.h"

#include "core/endpoints.h"
#include "market_data/binance_access.h"
#include "market_data/binance_availability.h"
#include "market_data/kline_client.h"
#include "market_data/reconnect_backoff.h"

#include <QSignalSpy>
#include <QTest>

using namespace market;
using namespace std::chrono_literals;

namespace {
// Midnight in UTC, so the expected values do not depend on the time zone of the machine.
qint64 utcMs(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(); }
Kline candle(qint64 t, double o, double h, double l, double c, double v) { return Kline{t, o, h, l, c, v}; }
} // namespace

class BinanceAccessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One input goes through three functions: pair is the REST form, stream the lower-case form,
    // and key what normalizeStreamSymbol gives.
    void symbolForms_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("pair");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("key");
        QTest::newRow("slash pair") << "btc/usdt" << "BTCUSDT" << "btcusdt" << "BTCUSDT";
        // The key keeps its blanks although the other two forms are trimmed, so the key of a
        // padded name differs from that of the plain one.
        QTest::newRow("blanks") << "  BTC " << "BTCUSDT" << "btcusdt" << "  BTC ";
        QTest::newRow("plain pair") << "BTCUSDT" << "BTCUSDT" << "btcusdt" << "BTCUSDT";
        QTest::newRow("bare coin") << "BTC" << "BTCUSDT" << "btcusdt" << "BTC";
        QTest::newRow("short coin") << "OP" << "OPUSDT" << "opusdt" << "OP";
        QTest::newRow("eth slash") << "eth/usdt" << "ETHUSDT" << "ethusdt" << "ETHUSDT";
        // The pair form keeps the settlement suffix and the key drops it. The pair form
        // ETHUSDT:USDT is one that isValidSymbol refuses below.
        QTest::newRow("settlement suffix") << "ETH/USDT:USDT" << "ETHUSDT:USDT" << "ethusdt:usdt" << "ETHUSDT";
    }
    void symbolForms()
    {
        QFETCH(QString, input);
        QFETCH(QString, pair);
        QFETCH(QString, stream);
        QFETCH(QString, key);
        QCOMPARE(toUsdtPairSymbol(input), pair);
        QCOMPARE(toStreamSymbol(input), stream);
        QCOMPARE(normalizeStreamSymbol(input), key);
    }

    void symbolValidation()
    {
        QVERIFY(isValidSymbol("BTCUSDT"));
        QVERIFY(isValidSymbol("1000PEPEUSDT"));
        // The check wants the finished form: btcusdt fails for its case alone, and Ä fails
        // although it is a capital letter, so only ASCII letters count.
        for (const char *bad : {"", "BTC&USDT", "BTC USDT", "btcusdt", "ETHUSDT:USDT", "BTC/ETH", "ÄUSDT"})
            QVERIFY2(!isValidSymbol(QString::fromUtf8(bad)), bad);
    }

    void restBaseAddress_data()
    {
        // Taken from the endpoint table rather than typed in, so these rows follow a change of the
        // default address.
        const QString builtIn = endpoints::builtIn(endpoints::Service::FuturesRest);
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("used");
        QTest::newRow("two trailing slashes") << "https://futures.example.com//" << "https://futures.example.com";
        QTest::newRow("other host kept") << " https://proxy.example.net/binance " << "https://proxy.example.net/binance";
        // A spot address is replaced as a whole. The host alone is enough here, and in the next
        // row the path alone, even on a host that would otherwise be kept.
        QTest::newRow("spot host") << "https://api.binance.com" << builtIn;
        QTest::newRow("spot path") << "https://proxy.example.net/api/v3" << builtIn;
        QTest::newRow("default host") << builtIn + "/" << builtIn;
    }
    void restBaseAddress()
    {
        QFETCH(QString, configured);
        QFETCH(QString, used);
        QCOMPARE(sanitizeFuturesRestBaseUrl(configured), used);
    }

    void combinedStreamAddress()
    {
        // The trailing slash is deliberate: the addresses below must still have a single slash
        // before "market".
        endpoints::setTestOverride(endpoints::Service::FuturesStream, "wss://stream.example.com/");
        QCOMPARE(marketStreamBaseUrl(), QStringLiteral("wss://stream.example.com/market/ws"));
        // Several streams share one connection under /market/stream, their names joined by
        // slashes; a single stream is named in the path under /market/ws.
        QCOMPARE(combinedStreamUrl({"btcusdt@miniTicker", "ethusdt@miniTicker"}).toString(),
                 QStringLiteral("wss://stream.example.com/market/stream?streams=btcusdt@miniTicker/ethusdt@miniTicker"));
        QCOMPARE(singleStreamUrl("btcusdt@aggTrade").toString(),
                 QStringLiteral("wss://stream.example.com/market/ws/btcusdt@aggTrade"));
        // The override is kept outside this object, so it has to be dropped before other tests ask
        // for addresses.
        endpoints::clearTestOverrides();
    }

    void rateLimitDelay_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("seconds");
        QTest::newRow("429 header") << 429 << QByteArray("7") << 7;
        // A header that is not a number counts as none, so the default for the status applies: 60
        // s for 429, 300 s for 418. A readable header wins over both, blanks around it included.
        QTest::newRow("429 word") << 429 << QByteArray("soon") << 60;
        QTest::newRow("429 none") << 429 << QByteArray() << 60;
        QTest::newRow("418 none") << 418 << QByteArray() << 300;
        QTest::newRow("418 header") << 418 << QByteArray(" 120 ") << 120;
    }
    void rateLimitDelay()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, seconds);
        net::HttpReply reply;
        reply.status = status;
        // A null array stands for a reply without the header, which differs from a header with
        // unusable text.
        if (!retryAfter.isNull())
            reply.headers.append({"Retry-After", retryAfter});
        QCOMPARE(rateLimitRetryAfter(reply).count(), qint64(seconds));
    }
};

class CandleBucketsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bucketOpenTime_data()
    {
        const qint64 day = 86400000;
        QTest::addColumn<qint64>("openTime");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("k");
        QTest::addColumn<qint64>("bucket");
        // Day buckets are counted from day 1: day n opens at 1 + floor((n - 1) / k) * k. For n = 0
        // and k = 2 the floor is -1, giving day -1; division that truncates towards zero would
        // give day 1, after the candle itself.
        QTest::newRow("2d day 0 starts on day -1") << qint64(0) << "1d" << 2 << -day;
        QTest::newRow("2d day 1") << day << "1d" << 2 << day;
        QTest::newRow("2d day 2 joins day 1") << 2 * day << "1d" << 2 << day;
        QTest::newRow("2d day 3") << 3 * day + 5 << "1d" << 2 << 3 * day;
        QTest::newRow("5d day 5 joins day 1") << 5 * day << "1d" << 5 << day;
        QTest::newRow("5d day 6") << 6 * day << "1d" << 5 << 6 * day;
        // Day -3 with k = 5: floor(-4 / 5) is -1, so the bucket opens on day -4.
        QTest::newRow("5d before epoch") << -3 * day << "1d" << 5 << -4 * day;
        // Month buckets follow the calendar: with k = 3 they open in January, April, July and
        // October, whatever the length of the months.
        QTest::newRow("3M February") << utcMs(2024, 2, 1) << "1M" << 3 << utcMs(2024, 1, 1);
        QTest::newRow("3M June") << utcMs(2024, 6, 1) << "1M" << 3 << utcMs(2024, 4, 1);
        QTest::newRow("3M December") << utcMs(2023, 12, 1) << "1M" << 3 << utcMs(2023, 10, 1);
        QTest::newRow("1y November") << utcMs(2023, 11, 1) << "1M" << 12 << utcMs(2023, 1, 1);
        QTest::newRow("1y January") << utcMs(2020, 1, 1) << "1M" << 12 << utcMs(2020, 1, 1);
        // July 1969 is month -6 counted from January 1970; rounding down by 12 gives -12, January
        // 1969, where truncation would give 1970.
        QTest::newRow("1y before epoch") << utcMs(1969, 7, 1) << "1M" << 12 << utcMs(1969, 1, 1);
    }
    void bucketOpenTime()
    {
        QFETCH(qint64, openTime);
        QFETCH(QString, base);
        QFETCH(int, k);
        QFETCH(qint64, bucket);
        // The qualifier is needed: inside the class the plain name finds this test slot, not the
        // function under test.
        QCOMPARE(market::bucketOpenTime(openTime, base, k), bucket);
    }

    void mergeAggregatesAndTrimsOldestBucket()
    {
        const qint64 day = 86400000;
        // Days 2..6 with k = 2: buckets start on days 1 (partial), 3 and 5.
        const KlineList page{candle(2 * day, 10, 12, 9, 11, 1), candle(3 * day, 11, 15, 10, 14, 2),
                             candle(4 * day, 14, 16, 8, 9, 3), candle(5 * day, 9, 10, 7, 8, 4),
                             candle(6 * day, 8, 20, 8, 19, 5)};
        // Keeps the oldest bucket although its first day is absent: it opens on day 1 but holds
        // only the volume of day 2.
        const KlineList partialKept = mergeKlineBuckets(page, false, 10, 2, "1d");
        QCOMPARE(partialKept.size(), 3);
        QCOMPARE(partialKept[0].openTimeMs, day);
        QCOMPARE(partialKept[0].volume, 1.0);

        // With true the oldest bucket is dropped, as it may lack candles from before the page;
        // three buckets become two.
        const KlineList fullPage = mergeKlineBuckets(page, true, 10, 2, "1d");
        QCOMPARE(fullPage.size(), 2);
        // Days 3 and 4 together: open 11 from day 3, close 9 from day 4, high the larger of 15 and
        // 16, low the smaller of 10 and 8, volume 2 + 3.
        const Kline &merged = fullPage[0];
        QCOMPARE(merged.openTimeMs, 3 * day);
        QCOMPARE(merged.open, 11.0);
        QCOMPARE(merged.high, 16.0);
        QCOMPARE(merged.low, 8.0);
        QCOMPARE(merged.close, 9.0);
        QCOMPARE(merged.volume, 5.0);

        // The limit counts merged buckets, not candles, and keeps the newest.
        const KlineList limited = mergeKlineBuckets(page, false, 1, 2, "1d");
        QCOMPARE(limited.size(), 1);
        QCOMPARE(limited[0].openTimeMs, 5 * day);  // the newest bucket, still forming
    }

    void fallbackIntervalNames()
    {
        QCOMPARE(bybitIntervalName("1h"), std::optional<QString>("60"));
        // The utc suffix asks OKX for bars aligned to UTC.
        QCOMPARE(okxBarName("6h"), std::optional<QString>("6Hutc"));
        QCOMPARE(okxBarName("1M"), std::optional<QString>("1Mutc"));
        // An interval the other exchange lacks gives no name at all, not the nearest one.
        for (const char *binanceOnly : {"8h", "3d", "2d"}) {
            QVERIFY(!bybitIntervalName(binanceOnly));
            QVERIFY(!okxBarName(binanceOnly));
        }
    }
};

class BinanceAvailabilityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchesOnSecondFailureAndBackOnSuccess()
    {
        BinanceAvailability a;
        QSignalSpy changed(&a, &BinanceAvailability::changed);
        a.recordBinanceFailure();
        QVERIFY(!a.usingFallback());
        // A success sets the count back, so the failure after it is a first one again; only two in
        // a row switch. No signal is sent, as nothing visible changed.
        a.recordBinanceSuccess();
        a.recordBinanceFailure();
        QVERIFY(!a.usingFallback());
        QCOMPARE(changed.count(), 0);
        a.recordBinanceFailure();
        QVERIFY(a.usingFallback());
        QCOMPARE(changed.count(), 1);
        // Already on the fallback: more failures send no further signal.
        a.recordBinanceFailure();
        QCOMPARE(changed.count(), 1);

        a.noteFallbackSource(FallbackExchange::okx);
        // The same source noted twice signals once, so the count goes from 1 to 2.
        a.noteFallbackSource(FallbackExchange::okx);
        QCOMPARE(changed.count(), 2);
        // One success clears the switch, the sources and the count together, with a single signal.
        a.recordBinanceSuccess();
        QVERIFY(!a.usingFallback());
        QVERIFY(a.fallbackSources().isEmpty());
        QCOMPARE(a.failureCount(), 0);
        QCOMPARE(changed.count(), 3);
    }

    void probesOnceEveryThirtySeconds()
    {
        qint64 now = 1000000;
        BinanceAvailability a;
        // Set before the failures, as the wait before the next probe runs from the switch, at
        // 1000000.
        a.setClock([&now] { return now; });
        QVERIFY(a.shouldTryBinance());
        a.recordBinanceFailure();
        a.recordBinanceFailure();
        QVERIFY(!a.shouldTryBinance());
        now += 29999;
        QVERIFY(!a.shouldTryBinance());
        now += 1;
        QVERIFY(a.shouldTryBinance());
        // Asking is not free of effect: the true answer above used up the probe and began a new
        // wait of 30 s, so a second call at the same moment gives false.
        QVERIFY(!a.shouldTryBinance());
        now += 29999;
        QVERIFY(!a.shouldTryBinance());
        now += 1;
        QVERIFY(a.shouldTryBinance());
    }
};

class ReconnectBackoffTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void doublesUpToTheMaximum()
    {
        // Captured by reference, so the test can change the jitter between calls.
        double r = 0.5;  // no jitter
        ReconnectBackoff b(2s, 60s, [&r] { return r; }, [] { return qint64(0); });
        QList<qint64> delays;
        for (int i = 0; i < 7; ++i)
            delays << b.nextReconnectDelay().count();
        // The sixth delay would be 64000 and is cut to the maximum of 60000.
        QCOMPARE(delays, (QList<qint64>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));
        r = 0.0;
        // Jitter scales the capped delay by 0.8 + 0.4 * r, so it runs from 48000 to just under
        // 72000 and may exceed the maximum.
        QCOMPARE(b.nextReconnectDelay().count(), qint64(48000));
        r = 0.999999;
        // The exact product is 71999.976, so the tolerance of 1 allows for either way of rounding.
        QVERIFY(qAbs(b.nextReconnectDelay().count() - 72000) <= 1);
        b.resetReconnectBackoff();
        r = 0.5;
        QCOMPARE(b.nextReconnectDelay().count(), qint64(2000));
    }

    void exponentStopsAtSixteen()
    {
        // The maximum is far out of reach, so what stops the growth is the exponent: 1 ms * 2^16 =
        // 65536, where twenty free doublings would reach 524288.
        ReconnectBackoff b(1ms, std::chrono::hours(1000), [] { return 0.5; }, [] { return qint64(0); });
        qint64 last = 0;
        for (int i = 0; i < 20; ++i)
            last = b.nextReconnectDelay().count();
        QCOMPARE(last, qint64(65536));
    }

    void resetsOnlyAfterThirtySecondsConnected()
    {
        qint64 now = 0;
        ReconnectBackoff b(2s, 60s, [] { return 0.5; }, [&now] { return now; });
        b.nextReconnectDelay();
        b.nextReconnectDelay();
        b.markConnected();
        now += 29999;
        // One millisecond short of 30 s, so the series 2000, 4000 goes on with 8000.
        QCOMPARE(b.nextReconnectDelay().count(), qint64(8000));
        b.markConnected();
        now += 30000;
        QCOMPARE(b.nextReconnectDelay().count(), qint64(2000));
        // connectedAt is consumed: the next delay grows again.
        QCOMPARE(b.nextReconnectDelay().count(), qint64(4000));
    }

    // A stream that marks every message it reads: 40 s of messages, then a drop right after one.
    void messagesKeepTheTimeTheConnectionBegan()
    {
        qint64 now = 0;
        ReconnectBackoff b(2s, 60s, [] { return 0.5; }, [&now] { return now; });
        b.nextReconnectDelay();
        b.nextReconnectDelay();
        // Marks fall at 0, 10, 20, 30 and 40 s and the clock ends at 50 s. Counted from the first
        // mark the connection was long enough to reset; counted from the last it would be 10 s,
        // and the delay 8000.
        for (int i = 0; i <= 4; ++i, now += 10000)
            b.markConnected();
        QCOMPARE(b.nextReconnectDelay().count(), qint64(2000));
        // A connection that failed within 30 s of its first message keeps doubling.
        b.markConnected();
        now += 20000;
        // This second mark must not move the start, which stays 20 s back.
        b.markConnected();
        QCOMPARE(b.nextReconnectDelay().count(), qint64(4000));
    }
};

QV_TEST_CLASS(BinanceAccessTest)
QV_TEST_CLASS(CandleBucketsTest)
QV_TEST_CLASS(BinanceAvailabilityTest)
QV_TEST_CLASS(ReconnectBackoffTest)
#include "exchange_rules_test.moc"
