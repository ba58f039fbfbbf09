// The search values of a typed text, the candidate codes of a column, and the search bar's
// buttons and Enter key.
#include "signal_tables_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "signal_vocabulary/macd_state_codes.h"
#include "signals/tables/signal_table_search.h"
#include "ui/widgets/compact_controls.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace sigtablestest;

namespace {

// Gives the Chinese catalogue for "zh" and the English one for any other name, so a misspelt
// language in a data row would run against English. The pointers are static: each catalogue is
// looked up once, and the returned reference stays valid after the call.
const l10n::AppLocalizations &searchCatalogue(const QString &language)
{
    static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    static const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
    return language == QLatin1String("zh") ? *zh : *en;
}

} // namespace

// The first two tests call plain functions and need no window. The two search bar tests build
// their own rig, which is why there is no init() here.
class SignalTableSearchTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalTablesRig> rig;

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a failed check has
    // left the function early. For a test that made no rig the reset does nothing.
    void cleanup() { rig.reset(); }

    void resolveSearchValues_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values");
        // The typed lower-case text is replaced by the column's own code, not sent beside it.
        QTest::newRow("a code equal to the text") << "en" << "some_table" << "direction" << "long" << QStringList{"LONG"};
        QTest::newRow("yes in a flag column") << "en" << "some_table" << "is_active" << "y" << QStringList{"1"};
        // The null marker comes first and "0" last. searchBar() below finds the same two values in
        // a request, with "0" as the single search_value.
        QTest::newRow("no: not set and no") << "en" << "some_table" << "watch" << "no"
                                            << QStringList{"__SQL_NULL__", "0"};
        // Here "not" yields just the null marker, where "no" in a flag column yields "0" as well.
        QTest::newRow("not: the empty cell alone") << "en" << "some_table" << "comment" << "not"
                                                   << QStringList{"__SQL_NULL__"};
        QTest::newRow("only blanks") << "en" << "some_table" << "symbol" << "   " << QStringList{};
        // Two values come back: the text as typed, both inner blanks kept, and a tag form in which
        // the run of two blanks has become one underscore.
        QTest::newRow("indicator tag words") << "en" << "some_table" << "ema_tag" << "ema bull  cross"
                                             << QStringList{"ema bull  cross", "ema_bull_cross"};
        QTest::newRow("a symbol as typed") << "en" << "some_table" << "symbol" << "btc" << QStringList{"btc"};
        // One typed word gives two values, because the column's data may hold either spelling.
        // candidateCodes() checks that the status list has the same pair side by side.
        QTest::newRow("both spellings of closed") << "en" << "some_table" << "trade_status" << "closed"
                                                  << QStringList{"CLOSED", "closed"};
        // Part of the wording is enough: "high vol" leads to the one code HIGH_VOLATILITY.
        QTest::newRow("a regime by its label") << "en" << "some_table" << "market_regime" << "high vol"
                                               << QStringList{"HIGH_VOLATILITY"};
        // The text starts like the null marker without being it, and is passed on unchanged.
        QTest::newRow("reserved text goes as typed") << "en" << "some_table" << "symbol" << "__SQL_X"
                                                     << QStringList{"__SQL_X"};
        QTest::newRow("zh: the yes label") << "zh" << "some_table" << "is_active" << "是" << QStringList{"1"};
        QTest::newRow("zh: not set") << "zh" << "some_table" << "comment" << "未设置" << QStringList{"__SQL_NULL__"};
        QTest::newRow("zh: a direction label") << "zh" << "some_table" << "direction" << "做多"
                                               << QStringList{"LONG"};
    }
    void resolveSearchValues()
    {
        QFETCH(QString, language);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        // Comparing whole lists makes the order count as well as the content.
        QCOMPARE(sig::resolveSearchValues(searchCatalogue(language), table, column, text), values);
    }

    // The lists verbatim and in order, every list whose condition a column meets.
    void candidateCodes()
    {
        // The blanks around the name and its capital letter must not stop the match. mid(2, 3)
        // then reads indexes 2 to 4, where "CLOSED" and "closed" stand as separate entries.
        const QStringList status = sig::candidateCodesForColumn(QStringLiteral(" Status "));
        QCOMPARE(status.size(), 31);
        QCOMPARE(status.mid(2, 3), (QStringList{"OPEN", "CLOSED", "closed"}));
        QCOMPARE(status.last(), QStringLiteral("CONFIRMED"));
        const QStringList tags = sig::candidateCodesForColumn(QStringLiteral("macd_tag"));
        // Indexes 0 to 43 make 44 codes, so the entry at 44 opens a further run of 25, up to index
        // 68. The exact size catches a code that was lost or doubled.
        QCOMPARE(tags.size(), 69);
        QCOMPARE(tags.first(), QStringLiteral("EMA_TRIPLE_UPTREND"));
        QCOMPARE(tags.at(43), QStringLiteral("NEUTRAL"));
        QCOMPARE(tags.at(44), QStringLiteral("EMA_Triple_Uptrend"));
        QCOMPARE(tags.last(), QStringLiteral("Neutral"));
        QCOMPARE(sig::candidateCodesForColumn(QStringLiteral("trend")).size(), 10);
        QCOMPARE(sig::candidateCodesForColumn(QStringLiteral("entry_type")).last(), QStringLiteral("multi_timeframe_macd"));
        // A column without a code list gives an empty one, in line with "btc" going out as typed
        // above.
        QVERIFY(sig::candidateCodesForColumn(QStringLiteral("symbol")).isEmpty());
        QCOMPARE(sig::macdStateCodes().size(), 37);
    }

    // Enter keeps the page, the search button goes to page 1, and the request carries the search
    // values: "no" in a flag column sends "0" as the value and both as the list.
    void searchBar()
    {
        rig = std::make_unique<SignalTablesRig>();
        rig->signIn(Role::Member);
        // The reply is registered before the view exists, since the view loads its first page by
        // itself.
        rig->serve(QStringLiteral("scanner_signals"), QStringLiteral("scanner_signals_page.json"));
        sig::SignalTablesInputs inputs = inputsOf(QStringLiteral("scanner_signals"));
        sig::GenericTableView *v = rig->view(inputs);
        sig::SignalTablesState &s = v->state();
        // The inputs name no search column. It is filled in from the first reply, so the check for
        // "symbol" has to wait for that load.
        QTRY_VERIFY(!s.loading());
        QCOMPARE(s.searchField().value_or(QString()), QStringLiteral("symbol"));
        QVERIFY(isShown(rig->window.get(), sig::GenericTableView::searchFieldKey(QStringLiteral("symbol"))));
        s.setSearchField(QStringLiteral("watch"));
        // The key contains the column, so after the change the field is found under a new key.
        QVERIFY(isShown(rig->window.get(), sig::GenericTableView::searchFieldKey(QStringLiteral("watch"))));
        run(s.runSearch());
        const QString path = QStringLiteral("/generic/data/scanner_signals");
        auto *input = require<QLineEdit>(rig->window.get(), QString::fromLatin1(sig::GenericTableView::kSearchInput));
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("no"));
        // Counted after the first load and runSearch(), so those requests cannot be taken for the
        // one that Enter sends.
        const int before = rig->backend.countOf(path);
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(rig->backend.waitForRequest(path, before + 1));
        // Waiting for the reply keeps the clear button from starting its load while Enter's is
        // still running.
        QTRY_VERIFY(!s.refreshing());
        RecordedRequest last = rig->backend.requestsTo(path).last();
        QCOMPARE(last.query.queryItemValue(QStringLiteral("search_field")), QStringLiteral("watch"));
        QCOMPARE(last.query.queryItemValue(QStringLiteral("search_value")), QStringLiteral("0"));
        QCOMPARE(last.query.allQueryItemValues(QStringLiteral("search_values")), (QStringList{"__SQL_NULL__", "0"}));
        click(require<QToolButton>(rig->window.get(), QString::fromLatin1(sig::GenericTableView::kClearButton)));
        QVERIFY(rig->backend.waitForRequest(path, before + 2));
        QVERIFY(input->text().isEmpty());
        // The column leaves the request together with the text, although "watch" had been chosen.
        QVERIFY(!rig->backend.requestsTo(path).last().query.hasQueryItem(QStringLiteral("search_field")));
    }

    // Enter on page 3 asks for page 3 of the new search; the button asks for page 1.
    void enterKeepsThePage()
    {
        rig = std::make_unique<SignalTablesRig>();
        rig->signIn(Role::Member);
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        sig::GenericTableView *v = rig->view(inputsOf(QStringLiteral("scanner_summary")));
        sig::SignalTablesState &s = v->state();
        QTRY_VERIFY(!s.loading());
        // The fixture's total is 120 at 50 rows a page: 50 < 120 and 100 < 120 allow two steps,
        // and page 3 is the last.
        run(s.nextPage());
        run(s.nextPage());
        QCOMPARE(s.page(), 3);
        const QString path = QStringLiteral("/generic/data/scanner_summary");
        auto *input = require<QLineEdit>(rig->window.get(), QString::fromLatin1(sig::GenericTableView::kSearchInput));
        QTest::keyClicks(input, QStringLiteral("eth"));
        int count = rig->backend.countOf(path);
        // This is the keypad's Enter; searchBar() presses Key_Return, so both keys are covered.
        QTest::keyClick(input, Qt::Key_Enter);
        // The expected total rises by one with each action, so each wait is for that action's own
        // request.
        QVERIFY(rig->backend.waitForRequest(path, ++count));
        QCOMPARE(rig->backend.requestsTo(path).last().query.queryItemValue(QStringLiteral("page")), QStringLiteral("3"));
        QCOMPARE(rig->backend.requestsTo(path).last().query.queryItemValue(QStringLiteral("search_value")), QStringLiteral("eth"));
        QTRY_VERIFY(!s.refreshing());
        click(require<QToolButton>(rig->window.get(), QString::fromLatin1(sig::GenericTableView::kSearchButton)));
        QVERIFY(rig->backend.waitForRequest(path, ++count));
        QCOMPARE(rig->backend.requestsTo(path).last().query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc file included after the class, as the next
// line does.
QV_TEST_CLASS(SignalTableSearchTest)
#include "signal_table_search_test.moc"
