// The signal tables browser's start: the list of tables after the first frame beside the named
// table's first page, the first listed table taken when none was named (its label from the column
// labels, its sort kept), the filters and search an opener hands in, and a failed list.
#include "signal_tables_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "signals/tables/signal_tables_state.h"
#include "ui/widgets/compact_controls.h"

#include <QTest>

using namespace testsupport;
using namespace sigtablestest;

namespace tables_lifecycle_test_parts {

// The list of tables has its own path, while rows come from /generic/data/ plus the table id, so
// requests of the two kinds can be counted apart.
const QString kTablesPath = QStringLiteral("/generic/tables");

// Reads one parameter with its percent escapes decoded. A missing parameter reads as an empty
// string, so it fails against the non-empty values expected below.
QString queryValue(const RecordedRequest &request, const char *name)
{
    return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

} // namespace tables_lifecycle_test_parts

using namespace tables_lifecycle_test_parts;

// Each test registers its own reply for the list of tables before it makes a view, because the
// view asks for the list on its own once it is up.
class SignalTablesLifecycleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalTablesRig> rig;

private Q_SLOTS:
    // Runs before each test function and each data row, so no request count carries over. Both
    // tables get a page here, so whichever one the browser picks can load.
    void init()
    {
        rig = std::make_unique<SignalTablesRig>();
        rig->signIn(Role::Member);
        rig->serve(QStringLiteral("scanner_signals"), QStringLiteral("scanner_signals_page.json"));
        rig->serve(QStringLiteral("strategy_trades"), QStringLiteral("strategy_trades_page.json"));
    }
    void cleanup() { rig.reset(); }

    void firstPage_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("sortDir");
        // The sort depends on the table's id: this one starts with trend ascending, the other with
        // id descending.
        QTest::newRow("scanner_signals: trend ascending") << "scanner_signals" << "trend" << "asc";
        QTest::newRow("strategy_trades: id descending") << "strategy_trades" << "id" << "desc";
    }
    void firstPage()
    {
        QFETCH(QString, table);
        QFETCH(QString, sortBy);
        QFETCH(QString, sortDir);
        // The list holds strategy_trades alone, so in the first row the named table is not among
        // those listed and must still be kept.
        rig->backend.onJson("GET", kTablesPath, 200, R"([{"id":"strategy_trades","name":"Trades"}])");
        sig::SignalTablesInputs inputs = inputsOf(table);
        inputs.status = QStringLiteral("closed");
        sig::GenericTableView *view = rig->view(inputs);
        const QString page = QStringLiteral("/generic/data/") + table;
        QVERIFY(rig->backend.waitForRequest(page, 1));
        QVERIFY(rig->backend.waitForRequest(kTablesPath, 1));
        // The first request is read, not the last, because the test is about what the browser asks
        // for at its start.
        const RecordedRequest first = rig->backend.requestsTo(page).first();
        QCOMPARE(queryValue(first, "sort_by"), sortBy);
        QCOMPARE(queryValue(first, "sort_dir"), sortDir);
        QCOMPARE(queryValue(first, "page"), QStringLiteral("1"));
        QCOMPARE(queryValue(first, "page_size"), QStringLiteral("50"));
        // The list has to be applied before the next check. Without this wait the table would be
        // compared before the list had any chance to replace it.
        QTRY_COMPARE(int(view->state().tables().size()), 1);
        QCOMPARE(view->state().table(), table);  // a named table stays
    }

    void firstListedTableTaken()
    {
        rig->backend.onJson("GET", kTablesPath, 200,
                            R"([{"id":"scanner_signals","name":"Scanner rows"},{"id":"strategy_trades","name":"Trades"}])");
        // With an empty id there is no page to ask for until the list has arrived, so the wait
        // below covers the list's reply as well.
        sig::GenericTableView *view = rig->view(inputsOf(QString()));
        QVERIFY(rig->backend.waitForRequest(QStringLiteral("/generic/data/scanner_signals"), 1));
        QCOMPARE(view->state().table(), QStringLiteral("scanner_signals"));
        // The expected title comes from the same label lookup, given the id and the listed name,
        // so the test holds whether or not a label exists for the id.
        QCOMPARE(view->state().tableTitle(), widget_kit::columnLabelOr(nullptr, QStringLiteral("scanner_signals"), QStringLiteral("Scanner rows")));
        const RecordedRequest first = rig->backend.requestsTo(QStringLiteral("/generic/data/scanner_signals")).first();
        // Chosen this way the sort stays as the empty id set it.
        QCOMPARE(queryValue(first, "sort_by"), QStringLiteral("id"));
        QCOMPARE(queryValue(first, "sort_dir"), QStringLiteral("desc"));
    }

    void pickerOffersTheListedTables()
    {
        rig->backend.onJson("GET", kTablesPath, 200,
                            R"([{"id":"scanner_signals","name":"Scanner rows"},{"id":"strategy_trades","name":"Trades"}])");
        sig::GenericTableView *view = rig->view(inputsOf(QString()));
        QVERIFY(rig->backend.waitForRequest(QStringLiteral("/generic/data/scanner_signals"), 1));
        // The title gives way to a picker of the listed tables, the chosen one shown.
        QTRY_VERIFY(view->tablePicker()->isVisible());
        // The dropdown is itself found under the key of the chosen table, so finding it already
        // shows that scanner_signals was picked.
        auto *pick = require<ui::CompactDropdown>(view, sig::GenericTableView::tablePickKey(QStringLiteral("scanner_signals")));
        QCOMPARE(pick->items().size(), 2);
        QCOMPARE(pick->items().at(1).text, widget_kit::columnLabelOr(nullptr, QStringLiteral("strategy_trades"), QStringLiteral("Trades")));
        QCOMPARE(pick->selectedIndex(), 0);
        click(pick);
        QWidget *menu = nullptr;
        // The menu is a top-level widget that may appear later than the click. The lambda stores
        // what it finds on each try, for up to 5 seconds, and leaves menu set for the next step.
        QVERIFY(QTest::qWaitFor([&] { return (menu = shownTopLevel(QString::fromLatin1(ui::kAnchoredMenuKey))) != nullptr; }, 5000));
        // The search starts at the menu, since the entries use the same form of key as the
        // dropdown in the view.
        click(require<QWidget>(menu, sig::GenericTableView::tablePickKey(QStringLiteral("strategy_trades"))));
        QVERIFY(rig->backend.waitForRequest(QStringLiteral("/generic/data/strategy_trades"), 1));
        QTRY_COMPARE(view->state().table(), QStringLiteral("strategy_trades"));
        // The same widget takes the key of the new table; the test keeps using its pointer, so the
        // picker must survive the choice.
        QTRY_COMPARE(pick->objectName(), sig::GenericTableView::tablePickKey(QStringLiteral("strategy_trades")));
    }

    void failedList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"down"})");
        // The status is 200, but an id that is a number counts as a failed list too.
        QTest::newRow("an id that is no text") << 200 << QByteArray(R"([{"id":7,"name":"Seven"}])");
    }
    void failedList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        rig->backend.onJson("GET", kTablesPath, status, body);
        sig::GenericTableView *unnamed = rig->view(inputsOf(QString()));
        QVERIFY(rig->backend.waitForRequest(kTablesPath, 1));
        // Success here means that nothing changes, so there is no condition to wait for; the pause
        // gives the reply time to be handled.
        QTest::qWait(100);
        QVERIFY(unnamed->state().tables().empty());
        QVERIFY(unnamed->state().table().isEmpty());
        QVERIFY(rig->snacks.isEmpty());
        // A named table still loads its page.
        rig->view(inputsOf(QStringLiteral("strategy_trades")));
        QVERIFY(rig->backend.waitForRequest(QStringLiteral("/generic/data/strategy_trades"), 1));
    }

    void signedOutAsksNothing()
    {
        // init() has signed in, so the token is emptied before the view is made and could send
        // anything.
        rig->session.setToken(QString());
        rig->view(inputsOf(QString()));
        pump(200);
        QCOMPARE(rig->backend.countOf(kTablesPath), 0);
    }
};

// The moc file is included after the class because the class is defined in this .cpp file.
QV_TEST_CLASS(SignalTablesLifecycleTest)
#include "signal_tables_lifecycle_test.moc"
