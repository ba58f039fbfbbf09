// The filters of the MACD shadow books: which choices reload, "Clear filters", a chosen value the
// reply no longer holds, the search (and the row cells it keeps), the status and scanner rules, the window chips and the bar
// folded in the full-screen form on a low screen.
#include "signals/shadow_books_rig.h"
#include "support/test_registry.h"

#include "signals/shadow_books/shadow_book_rows.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/segmented_choice.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace testsupport;
using namespace shadowtest;

namespace shadow_filters_test_parts {

// Opens the drop-down whose key starts with the filter's prefix and picks the option.
bool choose(QWidget *root, const QString &id, const QString &value)
{
    // The drop-down's object name ends in its current value after a colon, as in
    // macd-shadow-filter-book:gone:cross, so it is found by prefix whatever is chosen. The colon
    // keeps one id from matching a longer one. The loop does not stop at a hit, so with several
    // matches the last one counts.
    ui::CompactDropdown *dropdown = nullptr;
    const QString prefix = QString::fromLatin1(sig::kShadowFilterPrefix) + id + QLatin1Char(':');
    for (ui::CompactDropdown *d : root->findChildren<ui::CompactDropdown *>())
        if (d->objectName().startsWith(prefix))
            dropdown = d;
    if (!dropdown)
        return false;
    click(dropdown);
    QWidget *menu = nullptr;
    // The menu opens as a window of its own, not as a child of root, so it is awaited among the
    // shown top-level widgets for up to five seconds. A timeout returns false and fails the
    // caller's QVERIFY.
    if (!QTest::qWaitFor([&] { return (menu = shownTopLevel(QString::fromLatin1(ui::kAnchoredMenuKey))) != nullptr; }, 5000))
        return false;
    // An option's key repeats the filter's prefix and id, then "-option-" and the raw value, so
    // value must be the key of the option and not its translated label.
    QWidget *row = findOrNull<QWidget>(menu, QString::fromLatin1(sig::kShadowFilterPrefix) + id + QStringLiteral("-option-") + value);
    if (!row)
        return false;
    click(row);
    return true;
}

sig::ShadowBooksViewState tradesView() { sig::ShadowBooksViewState v; v.showTrades = true; return v; }

} // namespace shadow_filters_test_parts

using namespace shadow_filters_test_parts;

// Qt Test runs init() and cleanup() around each test function and each data row, so every case
// starts with its own rig, backend counts and view state, and no case can lean on what another one
// left behind.
class ShadowBooksFiltersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShadowViewRig> rig;

private Q_SLOTS:
    void init() { rig = std::make_unique<ShadowViewRig>(); }
    // Dropping the rig here destroys it before the next init() builds another. Assigning over a
    // live pointer would construct the new rig first and have two alive at once.
    void cleanup() { rig.reset(); }

    // Choosing a book reloads with it; choosing a trigger filters what is loaded.
    void onlyTheBookReloads()
    {
        rig->signIn(false, true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QCOMPARE(rig->backend.countOf(kShadowBooksPath), 1);
        QVERIFY(choose(v, QStringLiteral("trigger"), QStringLiteral("cross")));
        // The trigger is applied to the loaded rows, so the row count can be checked as soon as
        // the state holds the value, with no reply to wait for.
        QTRY_COMPARE(v->state().view().triggerFilter, QStringLiteral("cross"));
        QCOMPARE(v->tableModel()->rowCount(), 2);
        QVERIFY(choose(v, QStringLiteral("book"), QStringLiteral("control")));
        // The total of two also covers the trigger: one request from show() and one from the book.
        // Had the trigger sent its own, the last check of this test would count three.
        QTRY_COMPARE(rig->backend.countOf(kShadowBooksPath), 2);
        QCOMPARE(rig->backend.requestsTo(kShadowBooksPath).back().query.queryItemValue(QStringLiteral("book")),
                 QStringLiteral("control"));
        QTRY_VERIFY(!v->state().loading());
        QCOMPARE(rig->backend.countOf(kShadowBooksPath), 2);
    }

    // "Clear filters" reloads only when a book was chosen; the window, the view and the sort stay.
    void clearFilters_data()
    {
        // The second column is the number of requests the button may add, not a total: 0 when the
        // filters act on loaded rows alone, 1 when the book, which is part of the request, goes
        // away.
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("reloads");
        QTest::newRow("symbol only") << QString() << 0;
        QTest::newRow("with a book") << QStringLiteral("control") << 1;
    }
    void clearFilters()
    {
        QFETCH(QString, book);
        QFETCH(int, reloads);
        rig->signIn(false, true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        // The settings go straight into the state, without the drop-downs. The trades view and
        // sort column 1 are set here so that the checks below can show that clearing leaves them
        // alone.
        v->state().changeView([&](sig::ShadowBooksViewState &s) {
            s.showTrades = true;
            s.symbolFilter = QStringLiteral("BTCUSDT");
            s.bookFilter = book;
            s.searchText = QStringLiteral("btc");
            s.tradesSortColumn = 1;
        });
        v->searchBox()->setText(QStringLiteral("BTC"));
        // The count is taken after the set-up, so a request caused by preparing the filters is not
        // mistaken for one caused by the button.
        const int before = rig->backend.countOf(kShadowBooksPath);
        click(require<QPushButton>(v, QString::fromLatin1(sig::kShadowClearFiltersKey)));
        QTRY_COMPARE(rig->backend.countOf(kShadowBooksPath), before + reloads);
        QTRY_VERIFY(!v->state().loading());
        const sig::ShadowBooksViewState &s = v->state().view();
        QVERIFY(s.symbolFilter.isEmpty() && s.bookFilter.isEmpty() && s.searchText.isEmpty());
        QVERIFY(v->searchBox()->text().isEmpty());
        QVERIFY(s.showTrades);
        QCOMPARE(s.tradesSortColumn, 1);
        QCOMPARE(s.windowDays, 14);
        // With zero expected reloads the QTRY_COMPARE above passes at once, before a wrong request
        // could have gone out. Pumping events for 100 ms and counting again catches a late or
        // doubled one.
        pump(100);
        QCOMPARE(rig->backend.countOf(kShadowBooksPath), before + reloads);
    }

    // A book filter the new reply does not hold stays chosen, listed under its key.
    void missingBookStaysListed()
    {
        rig->signIn(false, true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.bookFilter = QStringLiteral("gone:cross"); });
        // The chosen key holds a colon itself, so the full object name has two. Finding it shows
        // that the drop-down still carries the value although standardReply() has no such book.
        auto *dropdown = require<ui::CompactDropdown>(v, QStringLiteral("macd-shadow-filter-book:gone:cross"));
        QCOMPARE(dropdown->value().toString(), QStringLiteral("gone:cross"));
        // The missing value is appended after the reply's own options and shown under its key, as
        // there is no label for it; "All" keeps the first place.
        QCOMPARE(dropdown->items().back().text, QStringLiteral("gone:cross"));
        QCOMPARE(dropdown->items().front().text, QStringLiteral("All"));
        // The same rule on the bare function: "x" is chosen but the list holds just "a", so the
        // result is "All", "a" and the added "x", three entries.
        const sig::ShadowOptions options = sig::shadowFilterOptionList(QStringLiteral("x"), {{"a", "A"}}, QStringLiteral("All"));
        QCOMPARE(options.size(), 3);
    }

    // The search is trimmed and lower-cased on every edit and looks at every value of the row.
    void search()
    {
        rig->signIn(false, true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        // Starting on page index 2 makes the reset visible: a search can leave fewer pages than
        // before, so an edit has to go back to page 0.
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.showTrades = true; s.pageIndex = 2; });
        typeText(v->searchBox(), QStringLiteral("  TP_HIT "));
        QCOMPARE(v->state().view().searchText, QStringLiteral("tp_hit"));
        QCOMPARE(v->state().view().pageIndex, 0);
        QCOMPARE(rowKeys(v), QStringList{QStringLiteral("macd-shadow-trade-11")});
        QCOMPARE(v->filterBar()->summary(), QStringLiteral("14d · 1"));
    }

    // A search that narrows the page and widens it again keeps the cells of the rows that stay,
    // builds those of the rows that come back, puts every cell at its own row, and a kept link
    // still opens its book's trades.
    void searchKeepsRowCells()
    {
        rig->signIn(false);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        const sig::ShadowTableModel *m = v->tableModel();
        // Looks the widget up anew on each call, because the row a cell belongs to changes as the
        // search narrows and widens the table.
        const auto cellAt = [v, m](int row) { return v->table()->indexWidget(m->index(row, 0)); };
        QCOMPARE(m->rowCount(), 3);
        // Cells are remembered by row key, not by row number, which shifts with the search.
        // QPointer turns null when its widget is deleted, so the test can see the deletion without
        // touching freed memory.
        QHash<QString, QPointer<QWidget>> before;
        for (int r = 0; r < m->rowCount(); ++r)
            before.insert(m->rowKey(r), cellAt(r));
        typeText(v->searchBox(), QStringLiteral("slope"));
        QCOMPARE(m->rowCount(), 1);
        const QString kept = m->rowKey(0);
        // Comparing the pointers shows that the very same widget was kept; an equal-looking
        // rebuilt cell would fail here.
        QCOMPARE(cellAt(0), before.value(kept).data());
        // One backspace for each letter of "slope", so the search widens in steps through "slop"
        // to the empty text, and the kept row has to survive every step.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(v->searchBox(), Qt::Key_Backspace);
        QCOMPARE(v->state().view().searchText, QString());
        QCOMPARE(m->rowCount(), 3);
        for (int r = 0; r < m->rowCount(); ++r) {
            QVERIFY(cellAt(r));
            QVERIFY(cellAt(r)->isVisible());
            // A cell's object name equals its row's key, so a widget left at the index of another
            // row is caught here.
            QCOMPARE(cellAt(r)->objectName(), m->rowKey(r));
            // The kept row must still have its first widget. For the others the old widget must be
            // gone; that check polls, since a deletion may wait for the event loop.
            if (m->rowKey(r) == kept)
                QCOMPARE(cellAt(r), before.value(kept).data());
            else
                QTRY_VERIFY(before.value(m->rowKey(r)).isNull());
        }
        // The row key is the prefix followed by the book key. Cutting the prefix off gives the key
        // from which the link's object name is built and which the filter must hold after the
        // click.
        const QString book = kept.mid(int(qstrlen(sig::kShadowBookKeyPrefix)));
        click(require<QWidget>(v, QString::fromLatin1(sig::kShadowBookLinkPrefix) + book));
        QVERIFY(v->state().view().showTrades);
        QCOMPARE(v->state().view().bookFilter, book);
    }

    // Rule rows: status, scanner mode, activity, book, symbol and direction.
    void rules_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("trades");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("passes");
        // Status ignores case, so "OPEN" passes "open", while the direction row below shows that
        // "long" does not pass "LONG".
        QTest::newRow("OPEN passes open") << QByteArray(R"({"status":"OPEN"})") << true << "status" << "open" << true;
        QTest::newRow("no status fails closed") << QByteArray(R"({})") << true << "status" << "closed" << false;
        QTest::newRow("no scanner mode is agree") << QByteArray(R"({})") << false << "scanner" << "agree" << true;
        QTest::newRow("no scanner mode not relaxed") << QByteArray(R"({})") << false << "scanner" << "not_opposed" << false;
        QTest::newRow("inactive without active") << QByteArray(R"({})") << false << "activity" << "inactive" << true;
        // The number 1 does not count as active: the field must be a JSON true.
        QTest::newRow("active needs true") << QByteArray(R"({"active":1})") << false << "activity" << "active" << false;
        QTest::newRow("live is the control") << QByteArray(R"({"is_control":true})") << false << "activity" << "live" << true;
        QTest::newRow("direction exact") << QByteArray(R"({"direction":"long"})") << true << "direction" << "LONG" << false;
        QTest::newRow("book in trades") << QByteArray(R"({"book_key":"a"})") << true << "book" << "a" << true;
        // The empty trade has no trigger at all and still passes, so a trigger chosen in the books
        // view cannot empty the trades view.
        QTest::newRow("trigger ignored in trades") << QByteArray(R"({})") << true << "trigger" << "cross" << true;
    }
    void rules()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, trades);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, passes);
        sig::ShadowBooksViewState v;
        v.showTrades = trades;
        // One field is set and the others keep their defaults, so the result hangs on the named
        // filter alone. A new field name in the data needs its own line here, or the row would run
        // with no filter set.
        if (field == QLatin1String("status")) v.statusFilter = value;
        if (field == QLatin1String("scanner")) v.scannerFilter = value;
        if (field == QLatin1String("activity")) v.activityFilter = value;
        if (field == QLatin1String("direction")) v.directionFilter = value;
        if (field == QLatin1String("book")) v.bookFilter = value;
        if (field == QLatin1String("trigger")) v.triggerFilter = value;
        const json::Object record = shadowJson(row);
        const bool got = trades ? sig::matchesShadowFilters(sig::readShadowTradeRow(record), v, shadowEnglish())
                                : sig::matchesShadowFilters(sig::readShadowBookRow(record), v, shadowEnglish());
        QCOMPARE(got, passes);
    }

    // Book options keep their first place and their last label; trade values are distinct and sorted.
    void options()
    {
        const json::Object b1 = shadowJson(R"({"book_key":"control","book_label":"Live"})");
        const json::Object t1 = shadowJson(R"({"book_key":"other","book_label":"Other","symbol":"ETH"})");
        const json::Object t2 = shadowJson(R"({"book_key":"control","book_label":"Live pair","symbol":"BTC"})");
        const json::Object t3 = shadowJson(R"({"book_key":"x","symbol":"ETH"})");
        // The book gives "control" the first place with the label "Live". The first trade adds
        // "other"; the second names "control" again, which replaces the label with "Live pair" but
        // leaves the place.
        const sig::ShadowOptions books = sig::shadowBookFilterOptions(
            {sig::readShadowBookRow(b1)}, {sig::readShadowTradeRow(t1), sig::readShadowTradeRow(t2)}, shadowEnglish());
        QCOMPARE(books.size(), 2);
        QCOMPARE(books[0].first, QStringLiteral("control"));
        QCOMPARE(books[0].second, QStringLiteral("Live pair"));
        // The four rows give ETH, BTC, ETH and no symbol. The duplicate and the missing value drop
        // out, and sorting puts BTC before ETH although ETH came first.
        const sig::ShadowOptions symbols = sig::distinctTradeValues(
            {sig::readShadowTradeRow(t1), sig::readShadowTradeRow(t2), sig::readShadowTradeRow(t3), sig::readShadowTradeRow(b1)},
            &sig::ShadowTradeRow::symbolOption);
        QCOMPARE(symbols.size(), 2);
        QCOMPARE(symbols[0].first, QStringLiteral("BTC"));
    }

    // Choices 1 and 3: two chips; a window of 14 marks the first while the request asks for 14.
    void windowChips()
    {
        rig->signIn(false, true);
        json::Object body = shadowJson(standardReply());
        body["window_choices"] = json::Array{1, 3};
        rig->serve(json::encode(body));
        sig::MacdShadowBooksView *v = rig->show();
        auto *chips = require<ui::SegmentedChoice>(v, QString::fromLatin1(sig::kShadowWindowKey));
        QCOMPARE(chips->findChildren<ui::SegmentButton *>().size(), 2);
        // 14 is neither 1 nor 3, so the first chip is marked for display, while the request sent
        // before these choices arrived still carries 14.
        QCOMPARE(chips->selected().toLongLong(), 1);
        QCOMPARE(rig->backend.requestsTo(kShadowBooksPath).back().query.queryItemValue(QStringLiteral("window_days")),
                 QStringLiteral("14"));
    }

    // The full-screen form folds the bar on a screen under 600 px high; the card does not.
    void foldedOnLowScreens()
    {
        // init() has already built a rig with the default screen. It is released before the one
        // with a screen 420 px high is made, so the two do not overlap.
        rig.reset();
        rig = std::make_unique<ShadowViewRig>(QSize(1280, 420));
        rig->signIn(false, true);
        rig->serve(standardReply());
        widget_kit::HostedWidgetParams p;
        p.fullScreen = true;
        sig::MacdShadowBooksView *v = rig->show(p);
        QTRY_VERIFY(v->filterBar()->mode() != ui::CollapsibleFilterBar::Mode::Inline);
        pump(50);
    }
};

// The .moc include has to come after the class, because Q_OBJECT stands in a source file and the
// generated code needs the full class definition.
QV_TEST_CLASS(ShadowBooksFiltersTest)
#include "shadow_books_filters_test.moc"
