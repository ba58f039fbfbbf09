// Candle rows whose open time is not a real date, from each exchange: the page is refused like
// any other malformed page, never turned into candles at far-off times.
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "market_data/kline_client.h"

#include <QTest>

#include <limits>

using namespace market;
using namespace testsupport;

namespace {

// The table's "refused": an open time no row has (an out-of-range cast may yield INT64_MIN).
const qint64 kNoCandle = 123456789;

// Members are built in the order they stand here: the cache is made from the availability object
// and the client from the cache. Keep that order when adding members; destruction runs the other
// way, so the client goes before what it was made from.
struct CandleRig {
    FakeExchange exchange;
    BinanceAvailability availability;
    FallbackTickerCache cache{availability};
    KlineClient client{cache};

    bool start()
    {
        // On failure no address is redirected, and the caller's QVERIFY ends the test before a
        // fetch is tried.
        if (!exchange.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::Bybit, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Okx, exchange.baseUrl());
        return true;
    }
    // Runs also when a failed QCOMPARE returns early from a test, so one row's addresses do not
    // reach the next.
    ~CandleRig() { endpoints::clearTestOverrides(); }
};

// Open times as the exchanges write them (Binance: a JSON number; Bybit and OKX: a text),
// with the open time that must come out, or kNoCandle.
void openTimeRows()
{
    // Column names and types must match the QFETCH lines of the three tests that share this table.
    QTest::addColumn<QByteArray>("openTime");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("a real time") << QByteArray("1499040000000") << qint64(1499040000000);
    // Both ends of the accepted range are inclusive: this row and the next must pass, while the
    // last two rows lie one millisecond outside and must be refused.
    QTest::newRow("the first millisecond of year 1") << QByteArray("-62135596800000") << kEarliestKlineTimeMs;
    QTest::newRow("the last millisecond of year 9999") << QByteArray("253402300799999") << kLatestKlineTimeMs;
    // Rounding would give 1499040000001, so this row tells truncation from rounding.
    QTest::newRow("fraction truncated") << QByteArray("1499040000000.75") << qint64(1499040000000);
    // Larger than the highest qint64 (about 9.22e18), so it has to be refused before any cast to
    // an integer.
    QTest::newRow("1e19") << QByteArray("1e19") << kNoCandle;
    QTest::newRow("-1e19") << QByteArray("-1e19") << kNoCandle;
    QTest::newRow("INT64_MIN") << QByteArray("-9223372036854775808") << kNoCandle;
    // Read as a double this becomes 2^63, one more than a qint64 can hold; INT64_MIN above is
    // exactly -2^63 and does fit, so only the date range refuses it.
    QTest::newRow("INT64_MAX") << QByteArray("9223372036854775807") << kNoCandle;
    QTest::newRow("UINT64_MAX") << QByteArray("18446744073709551615") << kNoCandle;
    // Still a finite double, unlike 1e400 below, so a check for infinity alone would let it
    // through.
    QTest::newRow("1e308") << QByteArray("1e308") << kNoCandle;
    QTest::newRow("1e400 overflows a double") << QByteArray("1e400") << kNoCandle;
    QTest::newRow("one past year 9999") << QByteArray("253402300800000") << kNoCandle;
    QTest::newRow("one before year 1") << QByteArray("-62135596800001") << kNoCandle;
}

// Folds a parse result into one number to compare with the table. An empty list is not a refusal:
// it gives -1, which no row expects.
qint64 outcome(const std::optional<KlineList> &result)
{
    if (!result)
        return kNoCandle;
    if (result->size() != 1)
        return -1;  // a wrong number of candles
    return result->front().openTimeMs;
}

} // namespace

class CandleRowTimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void binanceRows_data() { openTimeRows(); }
    void binanceRows()
    {
        QFETCH(QByteArray, openTime);
        QFETCH(qint64, expected);
        // The time stands without quotes here, as a JSON number; the Bybit and OKX bodies put the
        // same text between quotes.
        const QByteArray body = "[[" + openTime + ",\"1.0\",\"2.0\",\"0.5\",\"1.5\",\"10\",1,\"0\",1,\"0\",\"0\",\"0\"]]";
        QCOMPARE(outcome(parseBinanceKlines(body)), expected);
        // One bad row spoils the page, wherever it stands.
        if (expected == kNoCandle) {
            // The good row comes first, so a parser that handed back what it had read before the
            // bad row would fail here.
            const QByteArray mixed = "[[1499040000000,\"1\",\"1\",\"1\",\"1\",\"1\"],[" + openTime + ",\"1\",\"1\",\"1\",\"1\",\"1\"]]";
            QVERIFY(!parseBinanceKlines(mixed));
        }
    }

    void bybitRows_data() { openTimeRows(); }
    void bybitRows()
    {
        QFETCH(QByteArray, openTime);
        QFETCH(qint64, expected);
        CandleRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", QStringLiteral("/v5/market/kline"), 200,
                            "{\"retCode\":0,\"retMsg\":\"OK\",\"result\":{\"category\":\"linear\",\"symbol\":\"BTCUSDT\",\"list\":[[\""
                                + openTime + "\",\"1.0\",\"2.0\",\"0.5\",\"1.5\",\"10\",\"15\"]]}}");
        QCOMPARE(outcome(run(rig.client.fetchBybitKlines(QStringLiteral("BTCUSDT"), QStringLiteral("1h"), 10, std::nullopt))),
                 expected);
    }

    void okxRows_data() { openTimeRows(); }
    void okxRows()
    {
        QFETCH(QByteArray, openTime);
        QFETCH(qint64, expected);
        CandleRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", QStringLiteral("/api/v5/market/candles"), 200,
                            "{\"code\":\"0\",\"msg\":\"\",\"data\":[[\"" + openTime
                                + "\",\"1.0\",\"2.0\",\"0.5\",\"1.5\",\"8\",\"22\",\"12\",\"1\"]]}");
        QCOMPARE(outcome(run(rig.client.fetchOkxKlines(QStringLiteral("BTC"), QStringLiteral("1h"), 10, std::nullopt))),
                 expected);
    }

    // Derived buckets of extreme times stay within the range of real dates (no overflow).
    void bucketsOfExtremeTimes_data()
    {
        QTest::addColumn<qint64>("openTime");
        QTest::addColumn<qint64>("sameBucketAs");
        const qint64 lowest = std::numeric_limits<qint64>::min();
        const qint64 highest = std::numeric_limits<qint64>::max();
        // Times outside the range must land in the bucket of the nearest accepted time.
        QTest::newRow("INT64_MIN") << lowest << kEarliestKlineTimeMs;
        QTest::newRow("INT64_MAX") << highest << kLatestKlineTimeMs;
        QTest::newRow("-1e18") << qint64(-1000000000000000000LL) << kEarliestKlineTimeMs;
        QTest::newRow("1e18") << qint64(1000000000000000000LL) << kLatestKlineTimeMs;
    }
    void bucketsOfExtremeTimes()
    {
        QFETCH(qint64, openTime);
        QFETCH(qint64, sameBucketAs);
        // The last pair has a count of 0, by which a plain division or remainder could not be
        // taken.
        const QList<std::pair<QString, int>> buckets{
            {QStringLiteral("1d"), 2}, {QStringLiteral("1d"), 5}, {QStringLiteral("1M"), 3}, {QStringLiteral("1M"), 12}, {QStringLiteral("1d"), 0}};
        for (const auto &[base, k] : buckets) {
            const qint64 bucket = bucketOpenTime(openTime, base, k);
            QCOMPARE(bucket, bucketOpenTime(sameBucketAs, base, k));
            // A day bucket may open before the earliest time it holds, by less than the largest
            // day count used here, 5. No allowance is needed above, since a bucket opens no later
            // than its times.
            QVERIFY(bucket >= kEarliestKlineTimeMs - 5 * 86400000LL && bucket <= kLatestKlineTimeMs);
        }
        // The false keeps the oldest bucket, here the only one.
        const KlineList merged = mergeKlineBuckets({Kline{openTime, 1, 2, 0.5, 1.5, 3}}, false, 10, 3, QStringLiteral("1M"));
        QCOMPARE(merged.size(), 1);
    }
};

QV_TEST_CLASS(CandleRowTimeTest)

#include "candle_rows_hardening_test.moc"
