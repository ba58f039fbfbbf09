// The signal tables browser's state: the request it sends, the replies it applies, overtaken
// and failed loads, the table change, sorting, paging and the filters.
#include "signal_tables_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "signals/tables/signal_tables_state.h"
#include "ui/async.h"

#include <QTest>

using namespace testsupport;
using namespace sigtablestest;

// These tests drive the state directly, without a table view, so each request comes from a call
// the test makes itself.
class SignalTablesStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalTablesRig> rig;

    // The state is given the rig's own API and session, so it must be destroyed before the rig.
    // Tests keep it in a local variable, which goes at the end of the test function, ahead of
    // cleanup(). No load starts here.
    std::unique_ptr<sig::SignalTablesState> state(sig::SignalTablesInputs inputs)
    {
        return std::make_unique<sig::SignalTablesState>(rig->api, rig->session,
                                                        std::move(inputs));
    }

private Q_SLOTS:
    // A fresh rig for each test and data row. No table is served yet, since several tests need a
    // delay or a sequence of replies of their own.
    void init()
    {
        rig = std::make_unique<SignalTablesRig>();
        rig->signIn(Role::Member);
    }
    void cleanup() { rig.reset(); }

    // The query in its order, the values encoded and read back decoded by the backend; the
    // session's token in Authorization.
    void requestQueryInOrder()
    {
        rig->serve(QStringLiteral("scanner_signals"), QStringLiteral("scanner_signals_page.json"));
        sig::SignalTablesInputs inputs = inputsOf(QStringLiteral("scanner_signals"), QStringLiteral("Scanner Signals"));
        inputs.searchField = QStringLiteral("symbol");
        // The text is picked to break a query that is not encoded: a bare "&" would end the value,
        // and a bare "+" may be read as a blank.
        inputs.searchText = QStringLiteral("btc & eth+");
        inputs.status = QStringLiteral("closed");
        inputs.date = QStringLiteral("2026-12-17");
        auto s = state(inputs);
        run(s->loadSignalTablePage());
        const QList<RecordedRequest> requests = rig->backend.requestsTo(QStringLiteral("/generic/data/scanner_signals"));
        QCOMPARE(requests.size(), 1);
        // No sort was given, so trend ascending comes from the table's id. The symbol column has
        // no codes, so search_values repeats the typed text as its one entry. The time zone is the
        // one in the profile the rig signs in with.
        const QList<QPair<QString, QString>> expected{
            {"page", "1"},           {"page_size", "50"},          {"sort_by", "trend"},
            {"sort_dir", "asc"},     {"search_field", "symbol"},   {"search_value", "btc & eth+"},
            {"search_values", "btc & eth+"}, {"status", "closed"}, {"date", "2026-12-17"},
            {"timezone", "Asia/Kuala_Lumpur"}};
        QCOMPARE(queryPairs(requests.first()), expected);
        QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer tok-tables"));
        QCOMPARE(s->rows().size(), size_t(2));
        // The session is a member's, so serve() has taken entry_context_json out of the reply
        // before the state reads it.
        QCOMPARE(s->columns(), (QStringList{"id", "symbol", "timeframe", "trend", "direction", "macd_tag", "watch"}));
        QVERIFY(!s->loading() && !s->refreshing());
    }

    // A reply without has_more: a next page exists while page x 50 < total.
    void nextPageWithoutHasMore()
    {
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        auto s = state(inputsOf(QStringLiteral("scanner_summary")));
        run(s->loadSignalTablePage());
        // On page 1 the sum is 1 x 50 = 50, and 50 < 120.
        QVERIFY(s->hasMore());
        QVERIFY(s->totalExact());
        run(s->nextPage());
        QCOMPARE(s->page(), 2);
        QVERIFY(s->hasMore());   // 100 < 120
        run(s->nextPage());
        QCOMPARE(s->page(), 3);
        QVERIFY(!s->hasMore());  // 150 >= 120
        // On the last page this call neither moves the page nor sends a request; the count below
        // depends on that.
        run(s->nextPage());
        QCOMPARE(s->page(), 3);  // no page 4
        run(s->previousPage());
        QCOMPARE(s->page(), 2);
        const QList<RecordedRequest> requests = rig->backend.requestsTo(QStringLiteral("/generic/data/scanner_summary"));
        // One load, two steps forward and one back make 4; the refused step to page 4 would have
        // made 5.
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests.last().query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
        // The sort of any table but scanner_signals.
        QCOMPARE(requests.last().query.queryItemValue(QStringLiteral("sort_by")), QStringLiteral("id"));
        QCOMPARE(requests.last().query.queryItemValue(QStringLiteral("sort_dir")), QStringLiteral("desc"));
    }

    // A slow first page overtaken by a second: only the second applies, and the first one's
    // failure shows nothing.
    void overtakenLoadChangesNothing()
    {
        // The sequence answers in order: the first request gets this failure after 600 ms, the
        // second gets the good page with no delay, so the older reply arrives last.
        FakeResponse slowFailure = FakeResponse::json(500, "{\"detail\":\"first\"}");
        slowFailure.delayMs = 600;
        rig->backend.onSequence("GET", QStringLiteral("/generic/data/scanner_summary"),
                                {slowFailure, FakeResponse::json(200, FakeBackend::fixture(QStringLiteral("signals/scanner_summary_page.json")))});
        auto s = state(inputsOf(QStringLiteral("scanner_summary")));
        bool firstEnded = false;
        bool secondEnded = false;
        // The load is started without waiting for it, and the callback notes its end. With run()
        // the two loads would follow one another and could not overlap.
        ui::startDetached(s.get(), s->loadSignalTablePage(), "first: ", [&] { firstEnded = true; });
        // The second load starts once the first request has reached the backend; otherwise the two
        // could swap places in the sequence and the good page would answer the first.
        QVERIFY(rig->backend.waitForRequest(QStringLiteral("/generic/data/scanner_summary"), 1));
        ui::startDetached(s.get(), s->loadSignalTablePage(), "second: ", [&] { secondEnded = true; });
        // Both must have ended before the checks, so that the late failure has had its chance to
        // do harm.
        QTRY_VERIFY_WITH_TIMEOUT(firstEnded && secondEnded, 10000);
        // The counter goes up by one with each load, so 2 marks the second as the current one.
        QCOMPARE(s->requestCounter(), quint64(2));
        // The three rows come from the second reply; the failed first one brought none and has not
        // removed them.
        QCOMPARE(s->rows().size(), size_t(3));
        QVERIFY(!s->loading());
        QVERIFY(rig->snacks.isEmpty());
    }

    // A failed load (an error status, a reply without columns) shows its message and keeps the
    // last good page.
    void failureKeepsLastPage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The message is a fixed beginning followed by the detail text of the error body.
        QTest::newRow("server error") << 500 << QByteArray("{\"detail\":\"Database is busy\"}")
                                      << QStringLiteral("Error fetching data: Database is busy");
        // The status is 200 here, so it is the missing list of columns alone that makes the load
        // fail.
        QTest::newRow("no columns") << 200 << FakeBackend::fixture(QStringLiteral("signals/page_without_columns.json"))
                                    << QStringLiteral("Error fetching data: The server sent an incomplete table page.");
    }
    void failureKeepsLastPage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // The good page answers the first load, the failing reply answers the step to the next
        // page.
        rig->backend.onSequence("GET", QStringLiteral("/generic/data/scanner_summary"),
                                {FakeResponse::json(200, FakeBackend::fixture(QStringLiteral("signals/scanner_summary_page.json"))),
                                 FakeResponse::json(status, body)});
        auto s = state(inputsOf(QStringLiteral("scanner_summary")));
        // The state just emits its message. The test connects it to the messenger itself, so that
        // the text ends up in rig->snacks.
        connect(s.get(), &sig::SignalTablesState::message, rig->messenger, [this](const QString &t) { rig->messenger->showText(t); });
        run(s->loadSignalTablePage());
        run(s->nextPage());
        QVERIFY(!s->loading() && !s->refreshing());
        // Rows, total and columns are those of the first reply, untouched by the failure.
        QCOMPARE(s->rows().size(), size_t(3));
        QCOMPARE(s->total(), qint64(120));
        QCOMPARE(s->columns().size(), 8);
        QCOMPARE(rig->snacks.size(), 1);
        // Comparing the beginning leaves room for text that may follow, and a failure prints the
        // message actually shown.
        QVERIFY2(rig->snacks.first().startsWith(message), qPrintable(rig->snacks.first()));
    }

    // A later load with rows on screen refreshes; the first one shows the spinner.
    void loadingThenRefreshing()
    {
        // The 200 ms delay leaves a gap between sending and reply in which the two flags can be
        // looked at.
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"), 200);
        auto s = state(inputsOf(QStringLiteral("scanner_summary")));
        // A new state counts as loading before any load was started, so the spinner is there from
        // the beginning.
        QVERIFY(s->loading());
        bool ended = false;
        ui::startDetached(s.get(), s->loadSignalTablePage(), "load: ", [&] { ended = true; });
        // With no rows yet the load shows as loading and not as refreshing.
        QVERIFY(s->loading() && !s->refreshing());
        QTRY_VERIFY(ended);
        // The flag is used again; left at true, the wait below would pass at once.
        ended = false;
        ui::startDetached(s.get(), s->loadSignalTablePage(), "load: ", [&] { ended = true; });
        // Checked straight after the start, with no events handled in between, so the state must
        // set its flags before it first waits for the reply.
        QVERIFY(!s->loading() && s->refreshing());
        QTRY_VERIFY(ended);
        QVERIFY(!s->refreshing());
    }

    // No table: no request.
    void emptyTableSendsNothing()
    {
        auto s = state(inputsOf(QString()));
        run(s->loadSignalTablePage());
        // Gives a request time to arrive, so that an empty list means none was sent and not that
        // it was still on its way.
        pump(50);
        QVERIFY(rig->backend.requests().empty());
        // The flag keeps its starting value, as no load ran that could have cleared it.
        QVERIFY(s->loading());
    }

    // A table change: first page, the table's own sort, no search, no filters, the spinner; the
    // reply then repairs the search column.
    void tableChangeResetsAndRepairsSearchColumn_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("searchField");
        // The reply has a symbol column, and that one is preferred over whichever comes first.
        QTest::newRow("scanner signals: symbol") << "scanner_signals" << "scanner_signals_page.json" << "trend" << "symbol";
        // Without a symbol column the choice falls on the first visible one, here name.
        QTest::newRow("no symbol column: the first visible") << "trend_tables" << "trend_tables_page.json" << "id" << "name";
    }
    void tableChangeResetsAndRepairsSearchColumn()
    {
        QFETCH(QString, table);
        QFETCH(QString, fixture);
        QFETCH(QString, sortBy);
        QFETCH(QString, searchField);
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        // The 300 ms delay keeps the reply away while the reset values are checked.
        rig->serve(table, fixture, 300);
        // The state starts with each thing the change has to undo: two filters, a search column
        // and a text, and page 2 after the step below.
        sig::SignalTablesInputs inputs = inputsOf(QStringLiteral("scanner_summary"));
        inputs.status = QStringLiteral("closed");
        inputs.date = QStringLiteral("2026-12-17");
        inputs.searchField = QStringLiteral("trend");
        inputs.searchText = QStringLiteral("bull");
        auto s = state(inputs);
        run(s->loadSignalTablePage());
        run(s->nextPage());
        // The new table is put in the list first, built from the row's own id, so selectTable() is
        // given a listed table.
        s->setTables(sig::readSignalTableList(
            json::decode(QStringLiteral("[{\"id\":\"%1\",\"name\":\"Some name\"}]").arg(table).toUtf8()).as_array()));
        bool ended = false;
        ui::startDetached(s.get(), s->selectTable(table), "select: ", [&] { ended = true; });
        // From here to the wait the reply is still pending, so these checks see the reset itself.
        // The search column is empty at this point because the new table's columns are not known
        // yet.
        QVERIFY(s->loading());
        QCOMPARE(s->page(), 1);
        QCOMPARE(s->sortBy(), sortBy);
        QVERIFY(!s->searchField());
        QVERIFY(s->searchText().isEmpty());
        QVERIFY(!s->statusFilter() && !s->dateFilter());
        QTRY_VERIFY(ended);
        // Now the reply has been applied and the column is chosen from it.
        QCOMPARE(s->searchField().value_or(QString()), searchField);
        const RecordedRequest request = rig->backend.requestsTo(QStringLiteral("/generic/data/") + table).last();
        QVERIFY(!request.query.hasQueryItem(QStringLiteral("status")));
        // The request went out before the column was repaired and with no text, so it carries no
        // search.
        QVERIFY(!request.query.hasQueryItem(QStringLiteral("search_field")));
    }

    // A new sort column starts ascending, a second tap descends; each sort goes to page 1. The
    // caller's filters stay through paging and sorting; clearing drops them and the text.
    void sortPagingAndFilters()
    {
        rig->serve(QStringLiteral("strategy_trades"), QStringLiteral("strategy_trades_page.json"));
        sig::SignalTablesInputs inputs = inputsOf(QStringLiteral("strategy_trades"));
        inputs.status = QStringLiteral("closed");
        inputs.date = QStringLiteral("2026-12-17");
        auto s = state(inputs);
        run(s->loadSignalTablePage());
        // Page 2 is reached first, so that the sort has a page to go back from.
        run(s->nextPage());
        QCOMPARE(s->page(), 2);
        int scrolls = 0;
        // Connected after the paging, so the count starts with the first sort.
        connect(s.get(), &sig::SignalTablesState::scrollToTopRequested, this, [&] { ++scrolls; });
        // The sort was id descending; a column other than the current one starts ascending
        // whatever the direction was before.
        run(s->toggleColumnSort(QStringLiteral("pnl")));
        QCOMPARE(s->sortBy(), QStringLiteral("pnl"));
        QCOMPARE(s->sortDir(), QStringLiteral("asc"));
        QCOMPARE(s->page(), 1);
        QCOMPARE(scrolls, 1);
        run(s->toggleColumnSort(QStringLiteral("pnl")));
        QCOMPARE(s->sortDir(), QStringLiteral("desc"));
        QList<RecordedRequest> requests = rig->backend.requestsTo(QStringLiteral("/generic/data/strategy_trades"));
        // By now there are four requests: the load, the step to page 2 and the two sorts. Each
        // must still have the caller's filters.
        for (const RecordedRequest &r : requests) {
            QCOMPARE(r.query.queryItemValue(QStringLiteral("status")), QStringLiteral("closed"));
            QCOMPARE(r.query.queryItemValue(QStringLiteral("date")), QStringLiteral("2026-12-17"));
        }
        // Text typed but not submitted goes with the next load.
        s->setSearchField(QStringLiteral("symbol"));
        s->setSearchText(QStringLiteral("eth"));
        // No search was run; paging alone picks up the text that was typed.
        run(s->nextPage());
        QCOMPARE(rig->backend.requestsTo(QStringLiteral("/generic/data/strategy_trades")).last().query.queryItemValue(
                     QStringLiteral("search_value")),
                 QStringLiteral("eth"));
        // Besides the text this drops the status and date the caller handed in, so the request
        // below is for the plain table from page 1.
        run(s->clearSearch());
        const RecordedRequest cleared = rig->backend.requestsTo(QStringLiteral("/generic/data/strategy_trades")).last();
        QVERIFY(!cleared.query.hasQueryItem(QStringLiteral("status")));
        QVERIFY(!cleared.query.hasQueryItem(QStringLiteral("date")));
        QVERIFY(!cleared.query.hasQueryItem(QStringLiteral("search_field")));
        QCOMPARE(cleared.query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        // The chosen column stays in the state although the request no longer names it.
        QCOMPARE(s->searchField().value_or(QString()), QStringLiteral("symbol"));
        // This table's total is no exact count, unlike the one of scanner_summary above.
        QVERIFY(!s->totalExact());
    }

    // A state disposed while its load runs applies nothing.
    void disposedLoadAppliesNothing()
    {
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"), 200);
        auto s = state(inputsOf(QStringLiteral("scanner_summary")));
        bool ended = false;
        ui::startDetached(s.get(), s->loadSignalTablePage(), "load: ", [&] { ended = true; });
        // Disposed straight after the start, well inside the 200 ms before the reply.
        s->dispose();
        // The request still reaches the backend; disposing keeps its reply from being applied but
        // does not take it back.
        QVERIFY(rig->backend.waitForRequest(QStringLiteral("/generic/data/scanner_summary"), 1));
        // Twice the reply's delay, so the rows are checked after the reply has had time to arrive.
        pump(400);
        QVERIFY(s->rows().empty());
        QVERIFY(rig->snacks.isEmpty());
    }

    // The readers of a page row and of a list entry: null reads as absent, a text is read as its
    // compact text, a value that is no object holds nothing.
    void rowAndEntryReaders_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("object");
        QTest::addColumn<QString>("symbol");       // the symbol member's text
        QTest::addColumn<QString>("regime");       // "-": none
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("entry");        // id|name as a list entry
        // A row counts as a manual trade when its signal_candle_time is null or missing. Here it
        // holds a text, so manual is false.
        QTest::newRow("full") << QByteArray(R"({"id":"7","symbol":"BTC","market_regime":"RANGING","signal_candle_time":"x","name":"N"})")
                              << true << "BTC" << "RANGING" << false << "7|N";
        // A null regime shows as "-", the test's stand for no value, while a null symbol reads as
        // an empty text. The null candle time makes the row manual.
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"symbol":null,"market_regime":null,"signal_candle_time":null})")
                               << true << "" << "-" << true << "|";
        // The two readers treat numbers differently: the row gives 1.5 as "1.5" and 2 as "2",
        // while the list entry takes texts alone and leaves id and name empty, hence "|".
        QTest::newRow("numbers") << QByteArray(R"({"id":7,"symbol":1.5,"market_regime":2,"name":3})")
                                 << true << "1.5" << "2" << true << "|";
        // An array has no candle time either, yet manual is false: the rule applies to objects
        // alone.
        QTest::newRow("not an object") << QByteArray(R"([1])") << false << "" << "-" << false << "|";
    }
    void rowAndEntryReaders()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, object);
        QFETCH(QString, symbol);
        QFETCH(QString, regime);
        QFETCH(bool, manual);
        QFETCH(QString, entry);
        const json::Value value = json::decode(json);
        // The same value goes through both readers, first as a page row, then as the one element
        // of a list.
        const sig::SignalTableRow row = sig::readSignalTableRow(value);
        QCOMPARE(row.object, object);
        QCOMPARE(row.value(QStringLiteral("symbol")).text(), symbol);
        // Asking for a member that is not there is allowed and gives an absent value.
        QVERIFY(row.value(QStringLiteral("absent")).isAbsent());
        QCOMPARE(row.marketRegime.value_or(QStringLiteral("-")), regime);
        QCOMPARE(row.manualTrade, manual);
        const std::vector<sig::SignalTableEntry> list = sig::readSignalTableList(json::Array{value});
        // The entry is kept even when the value is no object or has no usable id; its object flag
        // and empty texts tell the caller so.
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(list[0].object, object);
        QCOMPARE(list[0].id + QLatin1Char('|') + list[0].name, entry);
    }
};

// The class is defined in this .cpp file, so its moc file has to be included below it.
QV_TEST_CLASS(SignalTablesStateTest)
#include "signal_tables_state_test.moc"
