// The Price / OI analysis request against the loopback backend, and the reading rules of its
// reply: loose lists, objects and counts, the collection-health checks.
#include "price_oi_rig.h"

#include "support/test_registry.h"

#include "api/api_error.h"

#include <QTest>

using namespace testsupport;
using namespace priceoitest;

// Sends the analysis request through a loopback backend and compares what arrived there with
// expected text, then feeds hand-written JSON to the readers of the reply. The request tests go
// through `fetch`, which turns the coroutine into a blocking call and a thrown error into a value.
// The reader tests call the parsing functions directly and need no request. Most tests are tables:
// a `_data` slot lists inputs beside the expected reading, and the slot of the same name checks
// one row at a time. The rig is built anew for every row, so recorded requests and served replies
// never carry over.
class PriceOiRequestTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;

    // Runs the request to its end; the error text when it failed.
    std::optional<QString> fetch(analytics::PriceOiQuery query, json::Object *out = nullptr)
    {
        // Stays empty on success, so callers can compare the result with `std::nullopt`.
        std::optional<QString> failure;
        bool done = false;
        // The closure has to stay a named local: the coroutine reaches `query`, `out`, `failure`
        // and `done` through its captures, also after it resumes from `co_await`.
        auto run = [&]() -> QCoro::Task<void> {
            try {
                json::Object reply = co_await analytics::fetchPriceOiAnalysis(rig->client, query);
                if (out)
                    *out = std::move(reply);
            } catch (const std::exception &error) {
                // The error ends here as text. Rethrown, it would stay inside the task, which
                // nobody awaits.
                failure = QString::fromUtf8(error.what());
            }
            // Set after the catch block, so that a failed request ends the wait below just as a
            // successful one does.
            done = true;
        };
        // The task runs at once up to its first suspension; the event loop turned by the wait
        // below carries it on from there.
        QCoro::Task<void> task = run();
        // The macro leaves its function with a plain `return;`, which would not compile in one
        // that returns a value, so it gets a void lambda of its own. A timeout is recorded as a
        // test failure, but only the lambda is left.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 10000); }();
        return failure;
    }

private Q_SLOTS:
    // Runs before every data row. Signing in comes before any request because `query` expects a
    // bearer token, and the fixture is the default reply that `failures` replaces with its own.
    void init()
    {
        rig = std::make_unique<PriceOiRig>();
        rig->signIn();
        rig->serve(analysisFixture());
    }
    void cleanup() { rig.reset(); }

    // `before` uses -1 for "not set". `expected` lists the pairs in the order they are sent, so a
    // changed order fails as well as a changed value.
    void query_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<int>("window");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<QString>("timezone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the example") << "BTC" << "15m" << 24 << qint64(-1) << "UTC"
                                     << "window_hours=24&symbol=BTC&timeframe=15m&timezone=UTC";
        // Empty texts are left out of the query altogether rather than sent as `symbol=` and the
        // like; the window is a number and is still sent.
        QTest::newRow("all empty: the window alone") << "" << "" << 6 << qint64(-1) << "" << "window_hours=6";
        QTest::newRow("a before time as digits") << "ETH" << "" << 168 << qint64(1765965600000) << ""
                                                 << "window_hours=168&symbol=ETH&before_time_ms=1765965600000";
        // The comparison is made on percent-decoded items, so the plus must come back as a plus
        // and not as a space.
        QTest::newRow("a zone keeps its plus") << "" << "1h" << 6 << qint64(-1) << "Etc/GMT+5"
                                               << "window_hours=6&timeframe=1h&timezone=Etc/GMT+5";
    }
    void query()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, timeframe);
        QFETCH(int, window);
        QFETCH(qint64, before);
        QFETCH(QString, timezone);
        QFETCH(QString, expected);
        analytics::PriceOiQuery q;
        q.symbol = symbol;
        q.timeframe = timeframe;
        q.windowHours = window;
        // With -1 the optional stays unset and no `before_time_ms` is sent; 0 would count as a
        // real time.
        if (before >= 0)
            q.beforeTimeMs = before;
        q.timezone = timezone;
        json::Object reply;
        QCOMPARE(fetch(q, &reply), std::nullopt);
        const RecordedRequest request = rig->requests().last();
        QCOMPARE(request.method, QByteArray("GET"));
        QStringList pairs;
        // Joins every item received, so an unexpected or doubled parameter shows up as a
        // difference too.
        for (const auto &item : request.query.queryItems(QUrl::FullyDecoded))
            pairs << item.first + QLatin1Char('=') + item.second;
        QCOMPARE(pairs.join(QLatin1Char('&')), expected);
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-price-oi"));
        // Shows that the body of the reply reached the caller, not only that the request went out.
        QCOMPARE(json::textOf(reply.if_contains("symbol")), std::optional<QString>("BTC"));
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A success status alone is not enough: without a body there is no object to return, so
        // the call has to fail.
        QTest::newRow("204 is no reply") << 204 << QByteArray();
        QTest::newRow("500") << 500 << QByteArray(R"({"error": "internal"})");
        // Valid JSON with status 200, yet an error, because the top level has to be an object.
        QTest::newRow("a list instead of an object") << 200 << QByteArray("[1, 2]");
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        rig->serve(body, 0, status);
        // Only the presence of an error is checked, so its wording may change freely.
        QVERIFY(fetch(analytics::PriceOiQuery{}).has_value());
    }

    void readingRules()
    {
        const json::Object reply = objectOf(R"({
            "available_symbols": ["BTC", null, "", 5, "BTC"],
            "data": [{"timestamp_ms": 1}, 3, {"timestamp_ms": 2}],
            "collection_health": "CURRENT",
            "summary_rankings": [1]
        })");
        // Null and the empty text drop out, the number 5 becomes "5", and the second "BTC" stays,
        // since removing duplicates is a separate step. The extra parentheses keep the commas in
        // the braces from splitting the macro's arguments.
        QCOMPARE(analytics::readTextList(reply.if_contains("available_symbols")), (QStringList{"BTC", "5", "BTC"}));
        // The first occurrence keeps its place: BTC, 5, BTC becomes BTC, 5.
        QCOMPARE(analytics::distinctTexts(analytics::readTextList(reply.if_contains("available_symbols"))),
                 (QStringList{"BTC", "5"}));
        QCOMPARE(analytics::readMapList(reply.if_contains("data")).size(), 2);
        // For an absent key `if_contains` gives a null pointer, which the readers have to accept
        // as an empty value.
        QVERIFY(analytics::readMapList(reply.if_contains("missing")).isEmpty());
        QVERIFY(analytics::readMap(reply.if_contains("collection_health")).empty());
        QVERIFY(analytics::readMap(reply.if_contains("summary_rankings")).empty());
        // Here `collection_health` is a text, not an object, so it reads as empty and "CURRENT" is
        // never seen as a status.
        QVERIFY(!analytics::needsPriceOiFollowUp(reply));
        QVERIFY(!analytics::readRecoveryNotice(reply, QStringLiteral("UTC")).shown);
    }

    // The analysis record: texts in their text form (none for null), the history flag only for the
    // boolean true, the rows only from a list and only its objects, every other member kept.
    void analysisRecord_data()
    {
        // An empty `symbol` column stands for "no symbol". `sections` names the members left once
        // `data` is taken out, in the order of the reply.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("full") << QByteArray(R"({"symbol":"BTC","has_more_history":true,"data":[{"a":1},2,{"b":2}],"latest":{}})")
                              << "BTC" << true << 2 << QStringList{"symbol", "has_more_history", "latest"};
        // Null members still stay in the sections; only `data` is removed, whatever its type.
        QTest::newRow("nulls") << QByteArray(R"({"symbol":null,"has_more_history":null,"data":null})") << QString() << false << 0
                               << QStringList{"symbol", "has_more_history"};
        // The number 7 is accepted as the symbol "7", but the text "true" does not switch the flag
        // on, and an object under `data` gives no rows.
        QTest::newRow("other types") << QByteArray(R"({"symbol":7,"has_more_history":"true","data":{"a":1}})") << "7" << false
                                     << 0 << QStringList{"symbol", "has_more_history"};
    }
    void analysisRecord()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, symbol);
        QFETCH(QStringList, sections);
        const analytics::PriceOiAnalysisRecord read = analytics::readPriceOiAnalysis(objectOf(reply));
        QCOMPARE(read.symbol.value_or(QString()), symbol);
        // `value_or` above makes a missing symbol and an empty one look alike; this line tells
        // them apart.
        QCOMPARE(read.symbol.has_value(), !symbol.isEmpty());
        QTEST(read.hasMoreHistory, "hasMore");
        QTEST(int(read.rows.size()), "rows");
        QStringList keys;
        for (const auto &member : read.sections)
            keys << QString::fromStdString(std::string(member.key()));
        QCOMPARE(keys, sections);
        // An older page goes in front; the other members stay.
        const analytics::PriceOiAnalysisRecord merged =
            analytics::mergeOlderRows(read, {analytics::readPriceOiRow(json::Object{{"timestamp", "old"}})});
        // For the "full" row the two objects of `data` plus the older one make three.
        QCOMPARE(int(merged.rows.size()), int(read.rows.size()) + 1);
        QCOMPARE(merged.rows.first().timestamp, std::optional<QString>(QStringLiteral("old")));
        QCOMPARE(merged.sections, read.sections);
    }

    // A ranking entry: the symbol's text form (none for null), the action upper-cased, numbers from
    // a number or a decimal text (else 0); only the objects of a list count as entries.
    void rankingEntry_data()
    {
        QTest::addColumn<QByteArray>("rankings");
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<double>>("numbers");
        QTest::newRow("full") << QByteArray(R"({"bullish":[{"symbol":"BTC","market_action":"NEW_LONGS","price_change_pct":1.5,
                                                "oi_change_pct":-2,"composite_score":70}]})")
                              << QStringList{"BTC"} << "NEW_LONGS" << QList<double>{1.5, -2, 70};
        // The two numbers missing from the entry read 0 just like the null one.
        QTest::newRow("nulls") << QByteArray(R"({"bullish":[{"symbol":null,"market_action":null,"price_change_pct":null}]})")
                               << QStringList{"<none>"} << "" << QList<double>{0, 0, 0};
        // Blanks around " -1.5 " are ignored, while "x" and `true` are no numbers and read 0. The
        // trailing 3 and "BTC" are skipped, leaving one entry.
        QTest::newRow("other types") << QByteArray(R"({"bullish":[{"symbol":7,"market_action":"new_shorts","price_change_pct":" -1.5 ",
                                                      "oi_change_pct":"x","composite_score":true}, 3, "BTC"]})")
                                     << QStringList{"7"} << "NEW_SHORTS" << QList<double>{-1.5, 0, 0};
        QTest::newRow("not a list") << QByteArray(R"({"bullish":{"symbol":"BTC"}})") << QStringList{} << "" << QList<double>{};
    }
    void rankingEntry()
    {
        QFETCH(QByteArray, rankings);
        QFETCH(QStringList, symbols);
        QFETCH(QString, action);
        QFETCH(QList<double>, numbers);
        const analytics::PriceOiAnalysisRecord read = analytics::readPriceOiAnalysis(objectOf("{\"summary_rankings\": " + rankings + "}"));
        // No row supplies a bearish list, so a missing one must read as empty.
        QVERIFY(read.bearishRankings.isEmpty());
        QStringList shown;
        for (const analytics::PriceOiRankingEntry &entry : read.bullishRankings)
            shown << entry.symbol.value_or(QStringLiteral("<none>"));
        QCOMPARE(shown, symbols);
        // `first()` needs a non-empty list. An unexpectedly empty one has already failed at the
        // symbols comparison, so nothing slips through here.
        if (read.bullishRankings.isEmpty())
            return;
        const analytics::PriceOiRankingEntry &entry = read.bullishRankings.first();
        QCOMPARE(entry.action, action);
        QCOMPARE((QList<double>{entry.priceChangePct, entry.oiChangePct, entry.compositeScore}), numbers);
    }

    // A row of `data` as the chart and the paging read it: "time ms price oi action cvd regime confirmed".
    void dataRow_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("read");
        QTest::newRow("full") << QByteArray(R"({"timestamp":"2025-12-17T09:40:00Z","timestamp_ms":1765964400000,"price_change_pct":1.2,
                                               "oi_change_pct":-0.35,"market_action":"new_longs","cvd_direction":"up",
                                               "regime_changed":true,"cvd_confirmed":true})")
                              << "2025-12-17T09:40:00Z 1765964400000 1.2 -0.35 NEW_LONGS UP 1 1";
        // The two blanks before the dash are the empty action between its separators; the dash
        // means no CVD direction.
        QTest::newRow("nulls") << QByteArray(R"({"timestamp":null,"timestamp_ms":null,"price_change_pct":null,"cvd_direction":null})")
                               << "<none> <none> 0 0  - 0 0";
        // The text "17" is not taken as a time, although " 2.5 " is taken as a percentage. A
        // direction of blanks counts as absent, and neither "true" nor 1 counts as the boolean
        // true.
        QTest::newRow("other types")
            << QByteArray(R"({"timestamp":5,"timestamp_ms":"17","price_change_pct":" 2.5 ","oi_change_pct":"x","cvd_direction":"  ",
                             "regime_changed":"true","cvd_confirmed":1})")
            << "5 <none> 2.5 0  - 0 0";
        // The fraction is cut off, not rounded: .9 would otherwise raise the last digit to 1.
        QTest::newRow("a real time truncated") << QByteArray(R"({"timestamp_ms":1765964400000.9})") << "<none> 1765964400000 0 0  - 0 0";
    }
    void dataRow()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, read);
        const analytics::PriceOiRow r = analytics::readPriceOiRow(objectOf(row));
        const QString none = QStringLiteral("<none>");
        // Flattens the record into one line, so a failing row shows all fields at once. `cvdCode`
        // is used only when `cvdPresent` is set.
        const QStringList shown{r.timestamp.value_or(none),
                                r.timestampMs ? QString::number(*r.timestampMs) : none,
                                QString::number(r.priceChangePct),
                                QString::number(r.oiChangePct),
                                r.marketAction,
                                r.cvdPresent ? r.cvdCode : QStringLiteral("-"),
                                QString::number(int(r.regimeChanged)),
                                QString::number(int(r.cvdConfirmed))};
        QCOMPARE(shown.join(QLatin1Char(' ')), read);
    }

    void collectionHealth_data()
    {
        QTest::addColumn<QByteArray>("health");
        QTest::addColumn<bool>("followUp");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<qint64>("unexamined");
        QTest::newRow("current") << QByteArray(R"({"status": "CURRENT"})") << false << false << false << qint64(0);
        QTest::newRow("no status") << QByteArray(R"({})") << false << false << false << qint64(0);
        QTest::newRow("stale") << QByteArray(R"({"status": "STALE"})") << true << true << false << qint64(0);
        // Catching up asks for a follow-up without the stale notice, and the count given as the
        // text "12" is read as 12.
        QTest::newRow("catching up, by status")
            << QByteArray(R"({"status": "CATCHING_UP", "historical_repair": {"status": "CATCHING_UP", "unexamined_candles": "12"}})")
            << true << false << true << qint64(12);
        // The same INCOMPLETE status shows the notice in the next row, where `show_notice` is
        // absent; an explicit false hides it.
        QTest::newRow("show_notice false wins over the status")
            << QByteArray(R"({"historical_repair": {"show_notice": false, "status": "INCOMPLETE"}})") << false << false << false
            << qint64(0);
        // An unreadable count does not hide the notice. An incomplete repair also asks for no
        // follow-up by itself, unlike catching up.
        QTest::newRow("a count that is no integer reads 0")
            << QByteArray(R"({"historical_repair": {"status": "INCOMPLETE", "unexamined_candles": "twelve"}})") << false
            << false << true << qint64(0);
        // A list is no repair object, so it reads as though no repair had been reported.
        QTest::newRow("repair given as a list") << QByteArray(R"({"historical_repair": [1]})") << false << false << false
                                                << qint64(0);
    }
    void collectionHealth()
    {
        QFETCH(QByteArray, health);
        QFETCH(bool, followUp);
        QFETCH(bool, stale);
        QFETCH(bool, recovery);
        QFETCH(qint64, unexamined);
        json::Object reply;
        // The reply holds nothing but the health object, so all three checks depend on that member
        // alone.
        reply["collection_health"] = json::decode(health);
        QCOMPARE(analytics::needsPriceOiFollowUp(reply), followUp);
        QCOMPARE(analytics::showsStaleNotice(reply), stale);
        const analytics::RecoveryNotice notice = analytics::readRecoveryNotice(reply, QStringLiteral("UTC"));
        QCOMPARE(notice.shown, recovery);
        QCOMPARE(notice.unexamined, unexamined);
    }
};

QV_TEST_CLASS(PriceOiRequestTest)
#include "price_oi_request_test.moc"
