// The futures statistics and premium index against the fake exchange on loopback.
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/binance_access.h"
#include "market_data/futures_statistics.h"
#include "market_data/timeframes.h"

#include <QTest>

using namespace market;
using namespace testsupport;

namespace {

constexpr qint64 kMinuteMs = 60000;
// On a 5-minute mark.
constexpr qint64 kNowMs = 1700000100000;

// The last part of each path is also the statistic name that the tests pass to
// fetchFuturesStatistics.
const QString kGlobalPath = QStringLiteral("/futures/data/globalLongShortAccountRatio");
const QString kTopAccountsPath = QStringLiteral("/futures/data/topLongShortAccountRatio");
const QString kTopPositionsPath = QStringLiteral("/futures/data/topLongShortPositionRatio");
const QString kBasisPath = QStringLiteral("/futures/data/basis");
// Under another root than the statistics, yet on the same host, so one override in start() covers
// both.
const QString kPremiumPath = QStringLiteral("/fapi/v1/premiumIndex");

// A client with a clock that stands still unless a test moves it. The clock function captures this
// rig's address, so a rig must stay where it was made, and now is declared before the client that
// reads it.
struct StatisticsRig {
    FakeExchange exchange;
    qint64 now = kNowMs;
    // The second argument is the time limit of a request; the slow reply in
    // otherFailuresGiveNothing waits 1500 ms to go well past it.
    FuturesStatisticsClient client{[this] { return now; }, std::chrono::milliseconds(400)};

    bool start()
    {
        if (!exchange.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        return true;
    }
    // Also runs when a failed check leaves the test early.
    ~StatisticsRig() { endpoints::clearTestOverrides(); }

    // Rows every `periodMs` within the request's startTime..endTime (the newest 500), the value
    // being the time in minutes; the latest 500 up to `now` without the two keys.
    void servePages(const QString &path, qint64 periodMs)
    {
        // The handler gets its own copy, so a later change of now does not alter what it serves.
        const qint64 nowMs = now;
        exchange.onHandler("GET", path, [periodMs, nowMs](const RecordedRequest &r) {
            const bool ranged = r.query.hasQueryItem(QStringLiteral("startTime"));
            const qint64 end = ranged ? r.query.queryItemValue(QStringLiteral("endTime")).toLongLong() : nowMs;
            // 499 steps back plus the end itself make 500 rows.
            const qint64 start = ranged ? r.query.queryItemValue(QStringLiteral("startTime")).toLongLong()
                                        : end - 499 * periodMs;
            json::Array rows;
            // Rounds the start up to the next multiple of the period, as rows exist only on such
            // marks: with a period of 300000 a start of 300001 gives 600000, while 300000 stays as
            // it is.
            const qint64 first = ((start + periodMs - 1) / periodMs) * periodMs;
            // Both ends are inclusive, so a range of 499 periods that begins on a mark gives 500
            // rows, and one that begins just before a mark gives 499. The paging test counts on
            // this.
            for (qint64 t = first; t <= end && rows.size() < 500; t += periodMs) {
                json::Object row;
                // The ratio is text and the time a number; together with the documented replies,
                // whose times are text, both forms of time get covered.
                row["longShortRatio"] = json::str(QString::number(double(t / kMinuteMs)));
                row["timestamp"] = t;
                rows.push_back(std::move(row));
            }
            return FakeResponse::json(200, json::encode(json::Value(std::move(rows))));
        });
    }
};

// Keeps the order in which the items were sent, so comparing with a list checks the order too.
QList<QPair<QString, QString>> queryItems(const RecordedRequest &r)
{
    return r.query.queryItems(QUrl::FullyDecoded);
}

} // namespace

class FuturesStatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void periodOfEachTimeframe_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("period");
        // 5m is the shortest period, so shorter timeframes use it as well.
        QTest::newRow("1m") << "1m" << qint64(1) << "5m";
        QTest::newRow("3m") << "3m" << qint64(3) << "5m";
        QTest::newRow("5m") << "5m" << qint64(5) << "5m";
        QTest::newRow("15m") << "15m" << qint64(15) << "15m";
        QTest::newRow("30m") << "30m" << qint64(30) << "30m";
        QTest::newRow("1h") << "1h" << qint64(60) << "1h";
        QTest::newRow("2h") << "2h" << qint64(120) << "2h";
        QTest::newRow("4h") << "4h" << qint64(240) << "4h";
        QTest::newRow("6h") << "6h" << qint64(360) << "6h";
        // There is no 8h period; the next shorter one is taken, whose rows fit evenly into the
        // candle.
        QTest::newRow("8h") << "8h" << qint64(480) << "4h";
        QTest::newRow("12h") << "12h" << qint64(720) << "12h";
        QTest::newRow("1d") << "1d" << qint64(1440) << "1d";
        // 1d is the longest period and serves everything above it.
        QTest::newRow("3d") << "3d" << qint64(4320) << "1d";
        QTest::newRow("1w") << "1w" << qint64(10080) << "1d";
        // Case matters: 1M is a month of 30 days (30 * 1440 = 43200 minutes), while 1m in the
        // first row is one minute. The year below counts 365 days.
        QTest::newRow("1M is a month") << "1M" << qint64(43200) << "1d";
        QTest::newRow("1y") << "1y" << qint64(525600) << "1d";
        // Text that cannot be read gives 0 minutes, and with it the shortest period rather than an
        // error.
        QTest::newRow("unknown unit") << "5x" << qint64(0) << "5m";
        QTest::newRow("no number") << "h" << qint64(0) << "5m";
    }
    void periodOfEachTimeframe()
    {
        QFETCH(QString, timeframe);
        QFETCH(qint64, minutes);
        QFETCH(QString, period);
        QCOMPARE(timeframeMinutes(timeframe), minutes);
        QCOMPARE(statperiod::statisticPeriodFor(timeframe), period);
    }

    // The documented replies: ratio rows carry their time as text, basis rows as a number.
    void readsTheDocumentedReplies()
    {
        StatisticsRig rig;
        QVERIFY(rig.start());
        rig.exchange.on("GET", kGlobalPath,
                        FakeResponse::json(200, FakeExchange::sharedFixture("binance_futures_data_globalLongShortAccountRatio.json")));
        rig.exchange.on("GET", kTopAccountsPath,
                        FakeResponse::json(200, FakeExchange::sharedFixture("binance_futures_data_topLongShortAccountRatio.json")));
        rig.exchange.on("GET", kTopPositionsPath,
                        FakeResponse::json(200, FakeExchange::sharedFixture("binance_futures_data_topLongShortPositionRatio.json")));
        rig.exchange.on("GET", kBasisPath, FakeResponse::json(200, FakeExchange::sharedFixture("binance_futures_data_basis.json")));

        // An hour holds 12 periods of 5 minutes, which fits one page, and it ends before now, so
        // both ends must reach the query unchanged.
        const qint64 end = kNowMs - 10 * kMinuteMs;
        // The end comes before the start in the argument list, here and in the other range calls
        // of the client.
        const auto ratios = run(rig.client.fetchLongShortRatios(QStringLiteral("btc/usdt"), QStringLiteral("5m"), end,
                                                                 end - 60 * kMinuteMs));
        QVERIFY(ratios);
        QCOMPARE(ratios->globalAccounts.size(), 2);
        // The sample rows are years older than the range asked for and still come out: the client
        // passes on what the exchange answers without filtering it by time.
        QCOMPARE(ratios->globalAccounts.at(0), (TimedValue{1583139600000, 0.1960}));
        QCOMPARE(ratios->globalAccounts.at(1), (TimedValue{1583139900000, 1.9559}));
        QVERIFY(!ratios->topAccounts.isEmpty());
        QVERIFY(!ratios->topPositions.isEmpty());

        const RecordedRequest global = rig.exchange.requestsTo(kGlobalPath).constFirst();
        const QList<QPair<QString, QString>> expected{{"symbol", "BTCUSDT"},
                                                      {"period", "5m"},
                                                      {"limit", "500"},
                                                      {"startTime", QString::number(end - 60 * kMinuteMs)},
                                                      {"endTime", QString::number(end)}};
        QCOMPARE(queryItems(global), expected);
        // These are public figures, so the request must carry no credentials.
        QVERIFY(global.header("authorization").isEmpty());

        const auto basis = run(rig.client.fetchBasisSeries(QStringLiteral("BTC"), QStringLiteral("5m"), end, end - 60 * kMinuteMs));
        QVERIFY(basis);
        QCOMPARE(basis->size(), 1);
        QCOMPARE(basis->at(0).timeMs, qint64(1698742800000));
        // The value is the basis relative to the index price, about 0.000405 here, not the raw
        // price difference.
        QCOMPARE(basis->at(0).value, 13.94054945 / 34400.15945055);
        const QList<QPair<QString, QString>> basisQuery = queryItems(rig.exchange.requestsTo(kBasisPath).constFirst());
        // Basis is asked for by pair and contract type, where the ratios use a symbol.
        QCOMPARE(basisQuery.mid(0, 3), (QList<QPair<QString, QString>>{{"pair", "BTCUSDT"}, {"contractType", "PERPETUAL"}, {"period", "5m"}}));
    }

    // Rows without a usable time or value are skipped; the others come sorted.
    void skipsUnusableRows()
    {
        StatisticsRig rig;
        QVERIFY(rig.start());
        // Three rows survive, in the order 3000, 1000, 2000, to show the sorting. The others fail
        // on "12a" and true as times, on abc and 1e999 (too large for a double) as values, or on
        // not being objects. The time 2000.7 is truncated to 2000.
        rig.exchange.onJson("GET", kGlobalPath, 200,
                            "[{\"longShortRatio\":\"1.5\",\"timestamp\":3000},"
                            "{\"longShortRatio\":\"1.1\",\"timestamp\":\"1000\"},"
                            "{\"longShortRatio\":\"1.2\",\"timestamp\":\"12a\"},"
                            "{\"longShortRatio\":\"1.3\",\"timestamp\":true},"
                            "{\"longShortRatio\":\"abc\",\"timestamp\":4000},"
                            "{\"longShortRatio\":\"1e999\",\"timestamp\":5000},"
                            "{\"longShortRatio\":1.25,\"timestamp\":2000.7},"
                            "[1,2], 7]");
        // An index price of 0 cannot be divided by, so that row goes, as does the one whose basis
        // is no number; the row left gives 5 / 100 = 0.05.
        rig.exchange.onJson("GET", kBasisPath, 200,
                            "[{\"basis\":\"5\",\"indexPrice\":\"0\",\"timestamp\":1000},"
                            "{\"basis\":\"5\",\"indexPrice\":\"100\",\"timestamp\":2000},"
                            "{\"basis\":\"x\",\"indexPrice\":\"100\",\"timestamp\":3000}]");
        // Fetches a single page, with the row parser passed in as a function; the empty list means
        // no query items besides the common ones.
        const auto points = run(rig.client.fetchFuturesStatisticPage(QStringLiteral("globalLongShortAccountRatio"), {},
                                                                     QStringLiteral("5m"), &parseLongShortRatio, kNowMs, 0));
        QVERIFY(points);
        QCOMPARE(*points, (TimedValues{{1000, 1.1}, {2000, 1.25}, {3000, 1.5}}));
        const auto basis = run(rig.client.fetchBasisSeries(QStringLiteral("BTC"), QStringLiteral("5m"), kNowMs, 0));
        QVERIFY(basis);
        QCOMPARE(*basis, (TimedValues{{2000, 0.05}}));
    }

    // Newest page first, 3 pages of 500 at most, never before the 30-day horizon; the end is
    // clamped to now; a range older than the horizon asks once for the latest rows.
    void pagesBackwardsWithinTheHorizon()
    {
        StatisticsRig rig;
        QVERIFY(rig.start());
        const qint64 period = 5 * kMinuteMs;
        rig.servePages(kGlobalPath, period);
        const qint64 horizon = binanceHistoryStartMs(kNowMs);

        // The end lies a day ahead of the clock and the start at 0, so both ends have to be cut by
        // the client.
        const auto all = run(rig.client.fetchFuturesStatistics(QStringLiteral("globalLongShortAccountRatio"),
                                                                {{"symbol", "BTCUSDT"}}, QStringLiteral("5m"),
                                                                &parseLongShortRatio, kNowMs + 86400000, 0));
        QVERIFY(all);
        const QList<RecordedRequest> pages = rig.exchange.requestsTo(kGlobalPath);
        // Three pages cover 1497 periods of 5 minutes, a little over 5 days, so it is the page
        // limit and not the horizon that stops the walk.
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages.at(0).query.queryItemValue("endTime").toLongLong(), kNowMs);
        QCOMPARE(pages.at(0).query.queryItemValue("startTime").toLongLong(), kNowMs - 499 * period);
        // Ending 1 ms before the newer page starts keeps the row on the boundary from coming
        // twice.
        QCOMPARE(pages.at(1).query.queryItemValue("endTime").toLongLong(), kNowMs - 499 * period - 1);
        QCOMPARE(all->size(), 1498);  // 500, then 499 twice: each older page ends 1 ms before the newer one starts
        // The second page begins 1 ms before the mark 998 periods back and the third 2 ms before
        // the one 1497 periods back, so the third page's first row is the oldest.
        QCOMPARE(all->constFirst().timeMs, kNowMs - 1497 * period);
        // The pages arrive newest first, but the joined list has to run from old to new.
        QVERIFY(std::is_sorted(all->begin(), all->end(), compareTimedValues));
        QCOMPARE(all->constLast().timeMs, kNowMs);

        // A range reaching back past the horizon stops there.
        rig.exchange.clearRequests();
        const auto hourly = run(rig.client.fetchFuturesStatistics(QStringLiteral("globalLongShortAccountRatio"), {},
                                                                   QStringLiteral("1d"), &parseLongShortRatio, kNowMs, 0));
        QVERIFY(hourly);
        const QList<RecordedRequest> daily = rig.exchange.requestsTo(kGlobalPath);
        QCOMPARE(daily.size(), 1);
        // One page of daily rows would reach 499 days back; its start is cut to the horizon, and
        // with that reached no second page is asked for.
        QCOMPARE(daily.at(0).query.queryItemValue("startTime").toLongLong(), horizon);
        for (const TimedValue &p : *hourly)
            QVERIFY(p.timeMs >= horizon);

        // Entirely older than the horizon: one request for the latest rows.
        rig.exchange.clearRequests();
        // The end is 1 ms too old, the closest case that counts as wholly before the horizon.
        QVERIFY(run(rig.client.fetchFuturesStatistics(QStringLiteral("globalLongShortAccountRatio"), {}, QStringLiteral("5m"),
                                                      &parseLongShortRatio, horizon - 1, horizon - 86400000)));
        const QList<RecordedRequest> old = rig.exchange.requestsTo(kGlobalPath);
        QCOMPARE(old.size(), 1);
        // Without the two keys the exchange answers with its latest rows, so the caller may get
        // points newer than the range it named.
        QVERIFY(!old.at(0).query.hasQueryItem("startTime"));
        QVERIFY(!old.at(0).query.hasQueryItem("endTime"));

        // A period of no known unit: one request for the caller's range.
        rig.exchange.clearRequests();
        // With no known length the range cannot be divided into pages, so it goes out as one
        // request.
        QVERIFY(run(rig.client.fetchFuturesStatistics(QStringLiteral("globalLongShortAccountRatio"), {}, QStringLiteral("5q"),
                                                      &parseLongShortRatio, kNowMs, kNowMs - 3600000)));
        QCOMPARE(rig.exchange.countOf(kGlobalPath), 1);
    }

    void laterPageFailingKeepsTheEarlierPoints()
    {
        StatisticsRig rig;
        QVERIFY(rig.start());
        // One row is far below a full page, yet the client goes on to the older page: a short page
        // does not end the walk.
        const QByteArray page = "[{\"longShortRatio\":\"1.5\",\"timestamp\":1699999000000}]";
        rig.exchange.onSequence("GET", kGlobalPath, {FakeResponse::json(200, page), FakeResponse::json(500, "{}")});
        const auto points = run(rig.client.fetchFuturesStatistics(QStringLiteral("globalLongShortAccountRatio"), {},
                                                                  QStringLiteral("5m"), &parseLongShortRatio, kNowMs, 0));
        QVERIFY(points);
        QCOMPARE(*points, (TimedValues{{1699999000000, 1.5}}));
        // The failed page is neither retried nor followed by an older one.
        QCOMPARE(rig.exchange.countOf(kGlobalPath), 2);
    }

    void rateLimitRepliesThrow_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("seconds");
        QTest::newRow("429 with 7") << 429 << QByteArray("7") << 7;
        QTest::newRow("429 without") << 429 << QByteArray() << 60;
        // An unreadable header falls back to the default of the status, 300 s for 418 and 60 s for
        // 429.
        QTest::newRow("418 non-numeric") << 418 << QByteArray("soon") << 300;
        QTest::newRow("418 without") << 418 << QByteArray() << 300;
    }
    void rateLimitRepliesThrow()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, seconds);
        StatisticsRig rig;
        QVERIFY(rig.start());
        FakeResponse limited = FakeResponse::json(status, "{}");
        if (!retryAfter.isEmpty())
            limited.headers.append(qMakePair(QByteArray("Retry-After"), retryAfter));
        rig.exchange.on("GET", kGlobalPath, limited);
        rig.exchange.on("GET", kPremiumPath, limited);
        // Only the first of the three ratio series is limited. The other two answer normally, and
        // the error must still reach the caller instead of a partial result.
        rig.exchange.onJson("GET", kTopAccountsPath, 200, "[]");
        rig.exchange.onJson("GET", kTopPositionsPath, 200, "[]");
        // The same limited reply is tried on both kinds of call: first the ratios, then the
        // premium index.
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0)
                    run(rig.client.fetchLongShortRatios(QStringLiteral("BTC"), QStringLiteral("5m"), kNowMs, 0));
                else
                    run(rig.client.fetchPremiumIndex(QStringLiteral("BTC")));
                // Reached only if the call returned normally; QFAIL then leaves the test, so a
                // second call is not tried.
                QFAIL("no rate-limit error");
            } catch (const RateLimitBackoffError &e) {
                QCOMPARE(qint64(e.retryAfter().count()), qint64(seconds));
            }
        }
    }

    // Every other failure gives nothing, quietly.
    void otherFailuresGiveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        // The body is a valid empty list, so for the ratios the status alone must cause the
        // failure; the same holds for the 404 row.
        QTest::newRow("server error") << 500 << QByteArray("[]") << 0;
        QTest::newRow("not found") << 404 << QByteArray("[]") << 0;
        QTest::newRow("malformed") << 200 << QByteArray("[{\"timestamp\":") << 0;
        // Well-formed JSON of the wrong kind: the ratios need a list, and the premium index lacks
        // its fields here.
        QTest::newRow("an object") << 200 << QByteArray("{\"code\":-1}") << 0;
        QTest::newRow("past the time limit") << 200 << QByteArray("[]") << 1500;
    }
    void otherFailuresGiveNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        StatisticsRig rig;
        QVERIFY(rig.start());
        FakeResponse response = FakeResponse::json(status, body);
        response.delayMs = delayMs;
        rig.exchange.on("GET", kGlobalPath, response);
        // With the other two series answering normally, the failed one alone must leave the whole
        // ratio result empty.
        rig.exchange.onJson("GET", kTopAccountsPath, 200, "[]");
        rig.exchange.onJson("GET", kTopPositionsPath, 200, "[]");
        rig.exchange.on("GET", kPremiumPath, response);
        // An exception would fail the test as well: unlike a rate limit, these failures show only
        // as an empty result.
        QVERIFY(!run(rig.client.fetchLongShortRatios(QStringLiteral("BTC"), QStringLiteral("5m"), kNowMs, 0)));
        QVERIFY(!run(rig.client.fetchPremiumIndex(QStringLiteral("BTC"))));
    }

    void premiumIndexQuote_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("quoted");
        QTest::newRow("documented") << FakeExchange::sharedFixture("binance_fapi_v1_premiumIndex.json") << true;
        // A next funding time of 0 means there is no quote, even though the rate is readable.
        QTest::newRow("next time 0") << QByteArray("{\"lastFundingRate\":\"0.0001\",\"nextFundingTime\":0}") << false;
        // The time must be a JSON number here, stricter than for the ratio rows, which may carry
        // it as text.
        QTest::newRow("next time as text") << QByteArray("{\"lastFundingRate\":\"0.0001\",\"nextFundingTime\":\"1597392000000\"}") << false;
        QTest::newRow("no rate") << QByteArray("{\"nextFundingTime\":1597392000000}") << false;
        QTest::newRow("a list") << QByteArray("[]") << false;
    }
    void premiumIndexQuote()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, quoted);
        StatisticsRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", kPremiumPath, 200, body);
        const auto quote = run(rig.client.fetchPremiumIndex(QStringLiteral("btc")));
        QCOMPARE(bool(quote), quoted);
        // The fields may be read only when there is a quote, as reading an empty optional is
        // undefined.
        if (quoted) {
            QCOMPARE(quote->nextFundingTime, qint64(1597392000000));
            QCOMPARE(quote->lastFundingRate, 0.00038246);
            // The call was given btc, so this also checks that the symbol is completed and put in
            // capitals before it is sent.
            QCOMPARE(rig.exchange.requestsTo(kPremiumPath).constFirst().query.queryItemValue("symbol"), QStringLiteral("BTCUSDT"));
        }
    }

    // A symbol the exchange could not name is never sent.
    void unusableSymbolsAreNotSent()
    {
        StatisticsRig rig;
        QVERIFY(rig.start());
        // Answers and records a GET to whatever path, so a request sent by mistake would show in
        // the count below.
        rig.exchange.onJson("GET", "/*", 200, "[]");
        // Each of the three symbols has characters other than letters and digits; the & and = here
        // would otherwise read as a second query item.
        QVERIFY(!run(rig.client.fetchLongShortRatios(QStringLiteral("BTC&x=1"), QStringLiteral("5m"), kNowMs, 0)));
        QVERIFY(!run(rig.client.fetchBasisSeries(QStringLiteral("../BTC"), QStringLiteral("5m"), kNowMs, 0)));
        QVERIFY(!run(rig.client.fetchPremiumIndex(QStringLiteral("BTC-PERP"))));
        // Counts requests to all paths, so none of the three calls may have sent even one.
        QCOMPARE(int(rig.exchange.requests().size()), 0);
    }
};

// As Q_OBJECT is used in a .cpp file, the .moc include below is needed to link, and it must stay
// after the class.
QV_TEST_CLASS(FuturesStatisticsTest)
#include "futures_statistics_test.moc"
