// Scanner Signals' state: the request, replies for another coin, the ordering rules, the stored
// choices and their restore, overlapping loads, the shared and the linked coin.
#include "scanner_signals_rig.h"

#include "support/test_registry.h"

#include "signals/scanner/scanner_signals_texts.h"
#include "signals/scanner/scanner_widget_helpers.h"

#include <QSignalSpy>
#include <QTest>

using namespace scannersignalstest;

namespace scanner_signals_state_test_parts {

// Reduces rows to their symbols in list order, so that one comparison against a QStringList checks
// which rows are present and how they are ordered.
QStringList symbolsOf(const std::vector<sig::ScannerSignalRow> &rows)
{
    QStringList symbols;
    for (const sig::ScannerSignalRow &row : rows)
        symbols << row.symbol;
    return symbols;
}

// Wraps a bare JSON list as the "data" of a summary object, because the row reader takes a whole
// summary. Test rows thus pass through the real reader, and fields left out of the JSON get the
// reader's own defaults.
std::vector<sig::ScannerSignalRow> rowsOf(const QByteArray &list)
{
    json::Object summary;
    summary["data"] = json::decode(list);
    return sig::readScannerSignalRows(&summary);
}

} // namespace scanner_signals_state_test_parts

using namespace scanner_signals_state_test_parts;

// The state tests share one pattern: store preferences and register the reply first, then build
// the state, call start() and settle it before checking. The tests of the readers, the ordering
// and the seeding call those functions directly, without a state.
class ScannerSignalsStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerSignalsRig> rig;

    // Builds a state that has not been started, so a test can still attach spies before calling
    // start(). The host holds plain pointers into the rig, so the state must go before the rig
    // does; tests keep it as a local, which ends before cleanup() runs.
    std::unique_ptr<sig::ScannerSignalsState> state(bool hostLegend = false)
    {
        auto s = std::make_unique<sig::ScannerSignalsState>(rig->api, rig->session);
        sig::ScannerSignalsState::Host host;
        host.sharedSymbol = &rig->shared;
        host.linkedCoin = &rig->linked;
        // The callback does nothing, but its presence marks the legend as the host's.
        // choicesSendWhatTheyShould relies on this to check that the legend key stays unwritten.
        if (hostLegend)
            host.onToggleLegend = [] {};
        s->setHost(host);
        return s;
    }
    // Runs the event loop until the preferences have been read and no load is in progress, for at
    // most 10 seconds. It also serves the signed-out case, where no request is sent at all.
    static void settle(sig::ScannerSignalsState &s)
    {
        QVERIFY(QTest::qWaitFor([&s] { return s.preferencesLoaded() && !s.loading(); }, 10000));
    }

private Q_SLOTS:
    // Qt Test runs this before each data row as well as each plain test, so request counts and the
    // shared coin start afresh. The _data functions run before it and must not touch the rig; they
    // build replies with the free function replyFor.
    void init()
    {
        rig = std::make_unique<ScannerSignalsRig>();
        // Preference keys are built from the session, so signing in has to come before a test
        // stores anything. It also supplies the token and time zone that query() looks for in the
        // request.
        rig->signIn();
    }
    void cleanup() { rig.reset(); }

    // An empty storedSymbol means that nothing is stored, and an empty sentSymbol means that the
    // request must carry no symbol parameter.
    void query_data()
    {
        QTest::addColumn<QString>("storedSymbol");
        QTest::addColumn<QString>("sentSymbol");
        QTest::newRow("all coins: no symbol") << QString() << QString();
        QTest::newRow("stored ALL: no symbol") << QStringLiteral("ALL") << QString();
        QTest::newRow("a coin, trimmed and upper-cased") << QStringLiteral(" btcusdt ") << QStringLiteral("BTCUSDT");
    }
    void query()
    {
        QFETCH(QString, storedSymbol);
        QFETCH(QString, sentSymbol);
        // Skipping the write tests a missing preference rather than one that holds an empty text.
        if (!storedSymbol.isEmpty())
            rig->store(sig::scanner_signals_pref::kSymbol, storedSymbol);
        // The reply is for ALL even when BTCUSDT is requested. Its rows don't matter here, and
        // with coin linking off the mismatch must not cause a second request, hence the exact
        // count of 1 below.
        rig->serve(replyFor(QStringLiteral("ALL")));
        auto s = state();
        s->start();
        settle(*s);
        const QList<testsupport::RecordedRequest> sent = rig->backend.requestsTo(kSummaryPath);
        QCOMPARE(sent.size(), 1);
        // Presence is checked on its own because queryItemValue gives an empty string both for a
        // missing parameter and for a blank one.
        QCOMPARE(sent[0].query.hasQueryItem(QStringLiteral("symbol")), !sentSymbol.isEmpty());
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), sentSymbol);
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-scanner-signals"));
    }

    // The last column is the number of rows left after the state has compared the reply's coin
    // with the requested one: the fixture's 4 on a match, 0 otherwise.
    void replyForAnotherCoin_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rows");
        QTest::newRow("ALL answered for ALL") << QStringLiteral("ALL") << replyFor(QStringLiteral("ALL")) << 4;
        // This reply does hold a BTCUSDT row, yet 0 rows are expected: a missing symbol is not
        // taken to mean ALL.
        QTest::newRow("ALL answered without a symbol")
            << QStringLiteral("ALL") << QByteArray(R"({"data":[{"symbol":"BTCUSDT"}],"available_symbols":["BTCUSDT"],"last_updated":"x"})") << 0;
        QTest::newRow("a coin answered for another") << QStringLiteral("ETHUSDT") << replyFor(QStringLiteral("BTCUSDT")) << 0;
        QTest::newRow("a coin answered for it") << QStringLiteral("ETHUSDT") << replyFor(QStringLiteral("ETHUSDT")) << 4;
    }
    void replyForAnotherCoin()
    {
        QFETCH(QString, requested);
        QFETCH(QByteArray, reply);
        QFETCH(int, rows);
        rig->store(sig::scanner_signals_pref::kSymbol, requested);
        rig->serve(reply);
        auto s = state();
        s->start();
        settle(*s);
        QVERIFY(s->summary());
        QCOMPARE(int(s->summary()->rows.size()), rows);
        // The time goes together with the rows. The reply without a symbol carries "x" as its
        // time, so a state that dropped the rows alone would fail here.
        QCOMPARE(s->summary()->lastUpdated.has_value(), rows > 0);
        // The symbol list stays either way.
        QVERIFY(s->summary()->availableSymbols.contains(QStringLiteral("BTCUSDT")));
    }

    void readingRows()
    {
        const json::Object summary = json::decode(fixture()).as_object();
        const std::vector<sig::ScannerSignalRow> rows = sig::readScannerSignalRows(&summary);
        // The row keeps the slash in XRP/USDT, while the list of available symbols below has
        // XRPUSDT, so a plain string comparison does not match the two.
        QCOMPARE(symbolsOf(rows), (QStringList{"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRP/USDT"}));
        QCOMPARE(rows[1].trend, QStringLiteral("BULLISH"));  // upper-cased
        QCOMPARE(rows[1].samples, 6);                         // a text read as a number
        QCOMPARE(rows[1].confidence, 64.5);
        QCOMPARE(rows[3].trend, QStringLiteral("NEUTRAL"));   // an unknown code
        QCOMPARE(sig::rowSampleTotal(rows[2]), 8);            // no sample_count: the counts' sum
        QCOMPARE(sig::availableScannerSymbols(&summary), (QStringList{"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT"}));
        const sig::ScannerTrendSums sums = sig::sumTrendCounts(rows);
        QCOMPARE(sums.bullish, 9);
        QCOMPARE(sums.bearish, 9);
        QCOMPARE(sums.neutral, 3);
        QCOMPARE(sums.mixedRows, 1);
    }

    // The summary reader's null and type rules (what each row reads is readingRows' business).
    void summaryReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("symbol");  // "<none>": no coin
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QString>("updated");  // "<none>": no time
        QTest::addColumn<bool>("malformed");
        const QString none = QStringLiteral("<none>");
        // The items 7 and null are skipped in "data", leaving A and B. In the symbol list the
        // empty text and the null are dropped, but the number 3 is kept as "3".
        QTest::newRow("whole") << QByteArray(R"({"symbol":"BTC","data":[{"symbol":"A"},7,null,{"symbol":"B"}],
                                                 "available_symbols":["A","",3,null],"last_updated":"2025-12-17T10:00:00Z"})")
                               << QStringLiteral("BTC") << QStringList{"A", "B"} << QStringList{"A", "3"}
                               << QStringLiteral("2025-12-17T10:00:00Z") << false;
        QTest::newRow("a number as the coin and the time") << QByteArray(R"({"symbol":7,"data":[],"last_updated":1700})")
                                                           << QStringLiteral("7") << QStringList{} << QStringList{}
                                                           << QStringLiteral("1700") << false;
        // A null coin reads as no coin, whereas a null time reads as a present but empty text. The
        // next case, with the keys missing altogether, expects no time at all.
        QTest::newRow("nulls") << QByteArray(R"({"symbol":null,"data":null,"available_symbols":null,"last_updated":null})")
                               << none << QStringList{} << QStringList{} << QString() << false;
        QTest::newRow("nothing") << QByteArray("{}") << none << QStringList{} << QStringList{} << none << false;
        // An object where the list belongs gives no rows and sets malformed, unlike a null or
        // missing "data" above. The coin is still read, and a plain text in place of the symbol
        // list gives an empty list.
        QTest::newRow("data not a list") << QByteArray(R"({"symbol":"BTC","data":{"symbol":"A"},"available_symbols":"A"})")
                                         << QStringLiteral("BTC") << QStringList{} << QStringList{} << none << true;
    }
    void summaryReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, symbol);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, available);
        QFETCH(QString, updated);
        QFETCH(bool, malformed);
        const QString none = QStringLiteral("<none>");
        const sig::ScannerSignalsSummary read = sig::readScannerSignalsReply(json::decode(reply).as_object());
        QCOMPARE(read.symbol.value_or(none), symbol);
        QCOMPARE(symbolsOf(read.rows), rows);
        QCOMPARE(read.availableSymbols, available);
        QCOMPARE(read.lastUpdated.value_or(none), updated);
        QCOMPARE(read.malformed, malformed);
        // Of these cases "whole" alone yields two rows: B is the fourth item of the reply, so its
        // index is 3 although it is the second row kept.
        if (read.rows.size() == 2)
            QCOMPARE(read.rows[1].replyIndex, 3);  // the place in the reply, skipped items counted
        // Clearing drops the rows and the time but keeps the coin and the symbol list, which is
        // the shape the state shows after a reply for another coin.
        const sig::ScannerSignalsSummary cleared = sig::clearedScannerSummary(read);
        QVERIFY(cleared.rows.empty());
        QVERIFY(!cleared.lastUpdated);
        QCOMPARE(cleared.availableSymbols, available);
        QCOMPARE(cleared.symbol, read.symbol);
    }

    // "sorted" is the order after sorting by the chosen option; "ranked" is the order after that
    // same list is then ranked by net, bullish minus bearish.
    void sortAndRank_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("sorted");
        QTest::addColumn<QStringList>("ranked");
        const QByteArray pair = R"([{"symbol":"BTCUSDT","bullish_count":2,"bearish_count":5},
                                    {"symbol":"ETHUSDT","bullish_count":4,"bearish_count":1}])";
        QTest::newRow("ALL keeps the reply's order") << pair << QStringLiteral("ALL") << QStringList{"BTCUSDT", "ETHUSDT"}
                                                     << QStringList{"ETHUSDT", "BTCUSDT"};
        // BTCUSDT leads the sort with 5 bearish against 1, but its net is 2 - 5 = -3 against 4 - 1
        // = 3 for ETHUSDT, so ranking reverses the two.
        QTest::newRow("BEARISH: bars by bearish, table by net")
            << pair << QStringLiteral("BEARISH") << QStringList{"BTCUSDT", "ETHUSDT"} << QStringList{"ETHUSDT", "BTCUSDT"};
        // All three have 5 bullish. B and C come before A with 0 bearish against 1, and C beats B
        // on confidence, 90 to 40. The nets are 5, 5 and 4, so ranking leaves the order as it is.
        QTest::newRow("BULLISH: fewer bearish, then confidence")
            << QByteArray(R"([{"symbol":"A","bullish_count":5,"bearish_count":1,"confidence_score":60},
                             {"symbol":"B","bullish_count":5,"bearish_count":0,"confidence_score":40},
                             {"symbol":"C","bullish_count":5,"bearish_count":0,"confidence_score":90}])")
            << QStringLiteral("BULLISH") << QStringList{"C", "B", "A"} << QStringList{"C", "B", "A"};
        // The smaller sides are 2, 3 and 3, so D comes last, and F beats E because its sides are
        // equal while E's differ by 6. By net, F and D tie at 0 and keep their sorted order, and E
        // follows with -6.
        QTest::newRow("MIXED: smaller side, then balance")
            << QByteArray(R"([{"symbol":"D","bullish_count":2,"bearish_count":2},
                             {"symbol":"E","bullish_count":3,"bearish_count":9},
                             {"symbol":"F","bullish_count":3,"bearish_count":3}])")
            << QStringLiteral("MIXED") << QStringList{"F", "E", "D"} << QStringList{"F", "D", "E"};
        QTest::newRow("NEUTRAL ties keep the reply's order")
            << QByteArray(R"([{"symbol":"G","neutral_count":1},{"symbol":"H","neutral_count":4},{"symbol":"I","neutral_count":1}])")
            << QStringLiteral("NEUTRAL") << QStringList{"H", "G", "I"} << QStringList{"H", "G", "I"};
    }
    void sortAndRank()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, sort);
        QFETCH(QStringList, sorted);
        QFETCH(QStringList, ranked);
        std::vector<sig::ScannerSignalRow> list = rowsOf(rows);
        sig::sortScannerSignalRows(list, sort);
        QCOMPARE(symbolsOf(list), sorted);
        // Ranking works in place on the list just sorted, so rows with equal nets come out in the
        // order the sort left, not in the reply's.
        sig::rankRowsByNet(list);
        QCOMPARE(symbolsOf(list), ranked);
    }

    // Sort texts are trimmed and upper-cased before they are matched, and an unknown one becomes
    // ALL. Chart types are matched with their case: "rows" and "table" open the table, while
    // "Table" falls back to the bar view.
    void preferences_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("chartType");
        QTest::addColumn<QString>("expectedSort");
        QTest::addColumn<QString>("expectedView");
        QTest::newRow("bearish with a blank") << QStringLiteral("bearish ") << QStringLiteral("bar") << QStringLiteral("BEARISH") << QStringLiteral("bar");
        QTest::newRow("UP is no option") << QStringLiteral("UP") << QStringLiteral("table") << QStringLiteral("ALL") << QStringLiteral("table");
        QTest::newRow("rows opens the table") << QStringLiteral("MIXED") << QStringLiteral("rows") << QStringLiteral("MIXED") << QStringLiteral("table");
        QTest::newRow("Table with a capital") << QString() << QStringLiteral("Table") << QStringLiteral("ALL") << QStringLiteral("bar");
    }
    void preferences()
    {
        QFETCH(QString, sort);
        QFETCH(QString, chartType);
        QFETCH(QString, expectedSort);
        QFETCH(QString, expectedView);
        if (!sort.isEmpty())
            rig->store(sig::scanner_signals_pref::kSort, sort);
        rig->store(sig::scanner_signals_pref::kChartType, chartType);
        rig->serve(replyFor(QStringLiteral("ALL")));
        auto s = state();
        s->start();
        settle(*s);
        QCOMPARE(s->sort(), expectedSort);
        QCOMPARE(sig::scannerChartTypeName(s->chartType()), expectedView);
        // The next save writes the values read.
        s->toggleScannerSignalsLegend();
        // Toggling the legend saves the other choices too, in the form they were read: a stored
        // "rows" is now "table", and "bearish " is now "BEARISH".
        QCOMPARE(rig->stored(sig::scanner_signals_pref::kChartType), expectedView);
        QCOMPARE(rig->stored(sig::scanner_signals_pref::kSort), expectedSort);
        // One toggle from an unset preference gives false, so the legend starts out shown. The
        // value is stored as a bool and needs getBool, not the rig's text lookup.
        QCOMPARE(platform::preferences().getBool(rig->key(sig::scanner_signals_pref::kShowLegend)), std::optional<bool>(false));
    }

    void choicesSendWhatTheyShould()
    {
        rig->serve(replyFor(QStringLiteral("ALL")));
        auto s = state(true);
        s->start();
        settle(*s);
        QCOMPARE(rig->backend.countOf(kSummaryPath), 1);
        s->selectScannerSignalsSort(QStringLiteral("BULLISH"));
        s->selectScannerSignalsView(sig::ScannerChartType::table);
        // Leaves time for an unwanted request to reach the backend before the count is compared
        // again.
        QTest::qWait(50);
        QCOMPARE(rig->backend.countOf(kSummaryPath), 1);  // ordering happens here
        // A host legend: the legend key is never written.
        QVERIFY(!rig->stored(sig::scanner_signals_pref::kShowLegend));
        // The preferences test reads this key as a bool, so its absence is checked through that
        // getter as well as through the text one.
        QVERIFY(!platform::preferences().getBool(rig->key(sig::scanner_signals_pref::kShowLegend)));
        // The coin shown already: nothing; another coin empties the rows at once and loads.
        s->selectScannerSignalsSymbol(QStringLiteral("ALL"));
        QCOMPARE(rig->backend.countOf(kSummaryPath), 1);
        // Registered before the selection, which starts the load itself. The delay keeps the reply
        // away while the emptied summary is checked.
        rig->serve(replyFor(QStringLiteral("ETHUSDT")), 300);
        s->selectScannerSignalsSymbol(QStringLiteral("ETHUSDT"));
        QVERIFY(s->summary()->rows.empty());
        QVERIFY(!s->summary()->lastUpdated);
        // The shared selection and the stored coin are updated during the call itself, before the
        // reply for the new coin arrives.
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("ETHUSDT")));
        QCOMPARE(rig->stored(sig::scanner_signals_pref::kSymbol), std::optional<QString>(QStringLiteral("ETHUSDT")));
        QVERIFY(rig->backend.waitForRequest(kSummaryPath, 2));
        settle(*s);
        QCOMPARE(int(s->summary()->rows.size()), 4);
    }

    void twoTicksFirstReplyLast()
    {
        rig->serve(replyFor(QStringLiteral("ALL")));
        auto s = state();
        s->start();
        settle(*s);
        // This reply takes 600 ms and the next one 150 ms, so the answer to the first tick arrives
        // after the answer to the second.
        rig->serve(replyFor(QStringLiteral("ALL"), QByteArray(R"([{"symbol":"OLD"}])")), 600);
        s->refreshTick();
        // The first tick's request must have reached the backend before the reply is replaced;
        // otherwise both ticks could be answered with NEW. The 2 is a total that includes the load
        // from start().
        QVERIFY(rig->backend.waitForRequest(kSummaryPath, 2));
        rig->serve(replyFor(QStringLiteral("ALL"), QByteArray(R"([{"symbol":"NEW"}])")), 150);
        s->refreshTick();
        QVERIFY(rig->backend.waitForRequest(kSummaryPath, 3));
        QVERIFY(s->loading());
        // Loading ends with the newest request's reply, even though the older one is still
        // outstanding.
        QVERIFY(QTest::qWaitFor([&] { return !s->loading(); }, 10000));
        QCOMPARE(symbolsOf(s->summary()->rows), QStringList{"NEW"});
        // The older reply arrives afterwards and changes nothing.
        QTest::qWait(700);
        // The 700 ms wait is longer than the older reply's whole delay of 600 ms, so that reply
        // has had time to arrive.
        QCOMPARE(symbolsOf(s->summary()->rows), QStringList{"NEW"});
        QVERIFY(!s->loading());
    }

    void sharedCoin()
    {
        // Linking off, the selection holds ETHUSDT, the stored coin is BTCUSDT.
        rig->shared.selectSharedSymbol(QStringLiteral("ETHUSDT"));
        // The stored coin differs from the shared one on purpose, so the result shows which of
        // them wins at the start.
        rig->store(sig::scanner_signals_pref::kSymbol, QStringLiteral("BTCUSDT"));
        rig->serve(replyFor(QStringLiteral("ETHUSDT")));
        auto s = state();
        // Attached after the first selection, so that it counts just the changes made by the
        // state.
        QSignalSpy changes(&rig->shared, &ui::Notifier::changed);
        s->start();
        settle(*s);
        QCOMPARE(s->symbol(), QStringLiteral("ETHUSDT"));
        // Starting takes over the shared coin without writing back to the selection; a write of
        // the stored BTCUSDT would change the coin for whatever else follows it.
        QCOMPARE(changes.count(), 0);
        // A later change of the selection is followed: rows emptied, saved, loaded.
        rig->serve(replyFor(QStringLiteral("SOLUSDT")));
        rig->shared.selectSharedSymbol(QStringLiteral("SOLUSDT"));
        // The coin changes during the selection call, before the event loop runs again.
        QCOMPARE(s->symbol(), QStringLiteral("SOLUSDT"));
        QVERIFY(rig->backend.waitForRequest(kSummaryPath, 2));
        QCOMPARE(rig->backend.requestsTo(kSummaryPath).last().query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("SOLUSDT"));
        QCOMPARE(rig->stored(sig::scanner_signals_pref::kSymbol), std::optional<QString>(QStringLiteral("SOLUSDT")));
    }

    void seedSharedSymbol_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("notified");
        // The seed is trimmed and upper-cased before it is selected, and listeners are told once.
        QTest::newRow("none held: selected") << QString() << QStringLiteral(" btcusdt") << QStringLiteral("BTCUSDT") << 1;
        QTest::newRow("ALL counts as held") << QStringLiteral("ALL") << QStringLiteral("BTCUSDT") << QStringLiteral("ALL") << 0;
        QTest::newRow("an empty seed") << QString() << QString() << QString() << 0;
    }
    void seedSharedSymbol()
    {
        QFETCH(QString, held);
        QFETCH(QString, seed);
        QFETCH(QString, after);
        QFETCH(int, notified);
        // The held coin is set before the spy is attached, so its own notification is not counted.
        if (!held.isEmpty())
            rig->shared.selectSharedSymbol(held);
        QSignalSpy changes(&rig->shared, &ui::Notifier::changed);
        sig::seedSharedSymbol(&rig->shared, seed);
        QCOMPARE(rig->shared.symbol().value_or(QString()), after);
        QCOMPARE(changes.count(), notified);
    }

    // With linking on, the linked coin is requested ahead of the stored one. When its reply turns
    // out to be for another coin, the state goes back to the stored coin and loads again.
    void linkedCoinFallback()
    {
        rig->linked.enabled = true;
        rig->linked.coin = QStringLiteral("DOGE/USDT");
        rig->store(sig::scanner_signals_pref::kSymbol, QStringLiteral("BTCUSDT"));
        // The linked coin has no summary of its own: the reply is for another coin.
        rig->backend.onHandler("GET", kSummaryPath, [](const testsupport::RecordedRequest &request) {
            const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
            // DOGE/USDT is answered as ALL, which the state rejects as a mismatch; the BTCUSDT
            // request that follows is answered for BTCUSDT and keeps its 4 rows.
            return testsupport::FakeResponse::json(200, replyFor(symbol == QLatin1String("DOGE/USDT") ? QStringLiteral("ALL") : symbol));
        });
        auto s = state();
        s->start();
        // Waiting for both requests first makes settle() judge the fallback load rather than the
        // rejected one.
        QVERIFY(rig->backend.waitForRequest(kSummaryPath, 2));
        settle(*s);
        const QList<testsupport::RecordedRequest> sent = rig->backend.requestsTo(kSummaryPath);
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("DOGE/USDT"));
        QCOMPARE(sent[1].query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("BTCUSDT"));
        QCOMPARE(s->symbol(), QStringLiteral("BTCUSDT"));
        QCOMPARE(int(s->summary()->rows.size()), 4);
    }

    void signedOutAndDisposed()
    {
        // Undoes the sign-in from init(). start() must still finish reading the preferences, but
        // send nothing and leave the summary unset.
        rig->session.setToken(QString());
        auto s = state();
        s->start();
        settle(*s);
        QCOMPARE(rig->backend.countOf(kSummaryPath), 0);
        QVERIFY(!s->summary());
        // Signed in again, a slow load is dropped by the disposal.
        rig->signIn();
        rig->serve(replyFor(QStringLiteral("ALL")), 300);
        s->refreshTick();
        QVERIFY(rig->backend.waitForRequest(kSummaryPath, 1));
        // The request has been sent and its reply is due after 300 ms; the 450 ms wait lets that
        // time pass, and the summary must still be unset.
        s->dispose();
        QTest::qWait(450);
        QVERIFY(!s->summary());
        QSignalSpy changes(s.get(), &ui::Notifier::changed);
        // sharedCoin shows a running state following such a change; after dispose() the object
        // still exists but must no longer react.
        rig->shared.selectSharedSymbol(QStringLiteral("BTCUSDT"));
        QCOMPARE(changes.count(), 0);
    }
};

// The .moc include that follows is needed because this class uses Q_OBJECT and is declared in a
// .cpp file.
QV_TEST_CLASS(ScannerSignalsStateTest)
#include "scanner_signals_state_test.moc"
