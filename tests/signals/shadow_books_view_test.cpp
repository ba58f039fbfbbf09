// The MACD shadow books view: the body by state, the empty texts, paging, the row order of both
// tables, the book link, the full-screen copy from a snapshot, and the screenshots.
#include "signals/shadow_books_rig.h"
#include "support/test_registry.h"

#include "core/json_coercion.h"
#include "settings/widgets/pagination_bar.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/shadow_books/shadow_book_dialogs.h"
#include "signals/shadow_books/shadow_book_rows.h"
#include "ui/theme.h"
#include "ui/widgets/last_refreshed_label.h"
#include "widget_kit/column_labels.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace testsupport;
using namespace shadowtest;

namespace shadow_view_test_parts {

// Makes books b00, b01 and so on, with the index as net result. Padding to two digits keeps text
// order equal to number order, so b02 comes before b10; this holds up to 100 books.
json::Array manyBooks(int n)
{
    json::Array books;
    for (int i = 0; i < n; ++i)
        books.push_back(shadowBook(QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0')), i));
    return books;
}

// The text has the form "1–10 of 25", so one comparison checks the range shown and the total.
QString summary(QWidget *v) { return require<QLabel>(v, QString::fromLatin1(sig::kShadowPageSummaryKey))->text(); }

// Serves both row types, since it needs only their id. Ids come out as text, so a JSON id of 1 is
// compared as "1".
template <class Row>
QStringList order(const std::vector<const Row *> &rows)
{
    QStringList out;
    for (const Row *r : rows)
        out << r->id;
    return out;
}

} // namespace shadow_view_test_parts

using namespace shadow_view_test_parts;

// Each test function, and each data row of one, runs on a rig of its own, so requests counted by
// the backend and changes to the view do not carry over.
class ShadowBooksViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShadowViewRig> rig;

private Q_SLOTS:
    void init() { rig = std::make_unique<ShadowViewRig>(); }
    // Runs after a failed test as well. The rig goes first, so no view is left to react when the
    // locale and theme, which the screenshots change for the whole process, are put back.
    void cleanup()
    {
        rig.reset();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        useBasicTheme(ui::ThemeMode::Light);
    }

    // No books and no trades: the same text in both views; a filter hiding every row: its own.
    void emptyTexts()
    {
        rig->signIn(false, true);
        rig->serve(shadowReply({}, {}));
        sig::MacdShadowBooksView *v = rig->show();
        auto *message = require<QLabel>(v, QString::fromLatin1(sig::kShadowMessageKey));
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("No shadow trades in this window yet."));
        // The view follows a state change at once, so the text is compared without waiting.
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.showTrades = true; });
        QCOMPARE(message->text(), QStringLiteral("No shadow trades in this window yet."));
        rig->serve(standardReply());
        // Serving a new body changes nothing in the view by itself; this reload fetches it, and
        // the three trades that arrive make the next text depend on the filter.
        run(v->state().loadShadowBooks());
        // The trades are still the table shown, so the search is what hides them, and the message
        // has to differ from that of an empty window.
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.searchText = QStringLiteral("nothing like it"); });
        QCOMPARE(message->text(), QStringLiteral("No rows match these filters."));
    }

    // The reply's last update after "Last refreshed" in the user's time zone, as every backend
    // time: an offset and a "Z" time both move to New York.
    void lastRefreshedInUserZone_data()
    {
        // Both times are the same instant: 21:06:07 at +08:00 is 13:06:07 UTC. New York is five
        // hours behind UTC on that date, before summer time starts, which gives 08:06:07.
        QTest::addColumn<QString>("updated");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an offset") << "2025-03-04T21:06:07+08:00" << "Last refreshed: 2025-03-04 08:06:07";
        QTest::newRow("Z") << "2025-03-04T13:06:07Z" << "Last refreshed: 2025-03-04 08:06:07";
    }
    void lastRefreshedInUserZone()
    {
        QFETCH(QString, updated);
        QFETCH(QString, shown);
        rig->signIn(false, true);
        // signIn() set the zone to UTC, so the profile is copied, changed and put back before the
        // view is built. With UTC still in place the label would read 13:06:07.
        auth::SessionProfile profile = rig->session.profile();
        profile.timezone = QStringLiteral("America/New_York");
        rig->session.setProfile(profile);
        // The helper's fixed update time has no offset, so it is replaced in the decoded object by
        // the one under test.
        json::Object reply = json::decode(shadowReply({}, {})).as_object();
        reply["last_updated"] = json::str(updated);
        rig->serve(json::encode(reply));
        sig::MacdShadowBooksView *v = rig->show();
        auto *header = v->findChild<settings::WidgetStatusHeader *>();
        QVERIFY(header);
        QTRY_COMPARE(header->timeLabel()->text(), shown);
    }

    // 25 rows at 10 a page; a leftover page index of 4 shows the last page and previous goes
    // to the one before it.
    void paging()
    {
        rig->signIn(false, true);
        rig->serve(shadowReply(manyBooks(25), {}));
        sig::MacdShadowBooksView *v = rig->show();
        auto *previous = require<QToolButton>(v, QString::fromLatin1(sig::kShadowPreviousKey));
        auto *next = require<QToolButton>(v, QString::fromLatin1(sig::kShadowNextKey));
        // The first page has nothing before it and more after it, hence one button off and the
        // other on.
        QCOMPARE(summary(v), QStringLiteral("1–10 of 25"));
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        // Two steps from index 0 lead to index 2, which holds the remaining 5 of the 25 rows.
        click(next);
        click(next);
        QCOMPARE(summary(v), QStringLiteral("21–25 of 25"));
        QCOMPARE(v->tableModel()->rowCount(), 5);
        QVERIFY(!next->isEnabled());
        // Index 4 would begin at row 41. The view shows the last page instead but leaves the
        // stored index alone, as the next two checks confirm.
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.pageIndex = 4; });
        QCOMPARE(summary(v), QStringLiteral("21–25 of 25"));
        QCOMPARE(v->state().view().pageIndex, 4);
        // The step counts from the page shown, index 2, and so lands on 1. Counted from the stored
        // 4 it would give 3, which still shows the last page, and the button would seem dead.
        click(previous);
        QCOMPARE(v->state().view().pageIndex, 1);
        QCOMPARE(summary(v), QStringLiteral("11–20 of 25"));
        // At most one page of rows is built.
        QCOMPARE(v->tableModel()->rowCount(), 10);
        // With no rows, a leftover index of 3 has to fall back to page 0 with an empty range.
        const sig::ShadowPage none = sig::shadowPage(0, 3, 10);
        QCOMPARE(none.page, 0);
        QCOMPARE(none.end, 0);
    }

    // Open trades sort after closed ones by result in both directions, among themselves by book
    // key; timeframes by minutes; ties by book key and id in both directions.
    void rowOrder_data()
    {
        // The rows are raw JSON, the trades flag selects the table whose sort is set, and the ids
        // are the expected order from top to bottom.
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<bool>("trades");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("ids");
        // Trades 1 and 3 are open, one written in upper case. The 9 on trade 1 must not count, so
        // the two follow the closed ones by book key, a before b. Turning the direction swaps only
        // trades 4 and 2, with -2 and 1.
        const QByteArray results = R"([{"id":1,"book_key":"b","status":"open","r_multiple":9},
            {"id":2,"book_key":"z","status":"closed","r_multiple":1},{"id":3,"book_key":"a","status":"OPEN"},
            {"id":4,"book_key":"c","status":"closed","r_multiple":-2}])";
        QTest::newRow("result ascending") << results << true << 12 << true << QStringList{"4", "2", "3", "1"};
        QTest::newRow("result descending") << results << true << 12 << false << QStringList{"2", "4", "3", "1"};
        // In minutes these are 1440, 240, 15 and 60, so the order is 15m, 1h, 4h, 1d. Sorted as
        // text, 1d would come before 1h. The unknown "x" goes last.
        const QByteArray frames = R"([{"id":1,"timeframe":"1d"},{"id":2,"timeframe":"4h"},{"id":3,"timeframe":"15m"},
            {"id":4,"timeframe":"1h"},{"id":5,"timeframe":"x"}])";
        QTest::newRow("timeframe by minutes") << frames << true << 1 << true << QStringList{"3", "4", "2", "1", "5"};
        // Three books tie at 5 trades: book a comes first, then the two of book b by id, giving 3,
        // 1, 2. Descending moves only book 4, with 7 trades, to the front; the tied group keeps
        // its order.
        const QByteArray ties = R"([{"id":2,"book_key":"b","trades":5},{"id":1,"book_key":"b","trades":5},
            {"id":3,"book_key":"a","trades":5},{"id":4,"book_key":"c","trades":7}])";
        QTest::newRow("ties ascending") << ties << false << 2 << true << QStringList{"3", "1", "2", "4"};
        QTest::newRow("ties descending") << ties << false << 2 << false << QStringList{"4", "3", "1", "2"};
        // The result sent as the string "100" has to count as a number: 9, 10, 100. Compared as
        // text, 10 and 100 would come before 9.
        const QByteArray numbers = R"([{"id":1,"book_key":"a","net_r":10},{"id":2,"book_key":"b","net_r":9},
            {"id":3,"book_key":"c","net_r":"100"}])";
        QTest::newRow("numbers as numbers") << numbers << false << 8 << true << QStringList{"2", "1", "3"};
        // Newest first, and the trade without an entry time comes after the dated ones.
        const QByteArray entries = R"([{"id":1,"entry_time":"2025-03-01"},{"id":2,"entry_time":"2025-03-03"},
            {"id":3},{"id":4,"entry_time":"2025-03-02"}])";
        QTest::newRow("default trades order") << entries << true << 4 << false << QStringList{"2", "4", "1", "3"};
    }
    void rowOrder()
    {
        QFETCH(QByteArray, rows);
        QFETCH(bool, trades);
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, ids);
        // The decoded value is kept in a named variable because the loop below walks an array
        // inside it; looping over a temporary would leave that reference dangling.
        const json::Value list = json::decode(rows);
        std::vector<sig::ShadowBookRow> books;
        std::vector<sig::ShadowTradeRow> tradeRows;
        // Each object is read as both row types whichever table is tested, so both readers must
        // accept objects with fields they do not expect. Only one of the two lists is used
        // afterwards.
        for (const json::Value &r : list.as_array()) {
            books.push_back(sig::readShadowBookRow(r.as_object()));
            tradeRows.push_back(sig::readShadowTradeRow(r.as_object()));
        }
        // Everything but the sort stays at its default, so no filter set here can drop a row.
        sig::ShadowBooksViewState v;
        v.showTrades = trades;
        if (trades) {
            v.tradesSortColumn = column;
            v.tradesSortAscending = ascending;
        } else {
            v.booksSortColumn = column;
            v.booksSortAscending = ascending;
        }
        // The sorting is called directly, without a view. The returned pointers are turned into
        // ids while both vectors are still alive.
        const QStringList got = trades ? order(sig::filteredShadowRows(tradeRows, v, shadowEnglish()))
                                       : order(sig::filteredShadowRows(books, v, shadowEnglish()));
        QCOMPARE(got, ids);
    }

    // Defaults: books by label A to Z, trades newest first; each view keeps its own sort and a
    // header tap sorts ascending first, then the other way.
    void defaultOrdersAndHeaderTaps()
    {
        rig->signIn(false, true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QCOMPARE(v->table()->objectName(), QString::fromLatin1(sig::kShadowBooksTableKey));
        QStringList labels = columnTexts(v, 0);
        // Comparing with a sorted copy checks the order without fixing how the labels are worded.
        QStringList sorted = labels;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(labels, sorted);
        QVERIFY(findOrNull<QWidget>(v, QStringLiteral("macd-shadow-book-link-control")));
        QVERIFY(findOrNull<QWidget>(v, QStringLiteral("macd-shadow-details-control")));
        // The role can carry vertical flags as well, so only the horizontal bit is compared.
        QCOMPARE(v->tableModel()->headerData(8, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                 Qt::AlignRight);

        QHeaderView *header = v->table()->horizontalHeader();
        // Emitting the signal stands in for a click on the header and needs no pixel position.
        // Column 8 is the net result; it is not the column sorted at first, so the first tap
        // starts ascending and the second turns it.
        emit header->sectionClicked(8);
        QCOMPARE(v->state().view().booksSortColumn, 8);
        QVERIFY(v->state().view().booksSortAscending);
        emit header->sectionClicked(8);
        QVERIFY(!v->state().view().booksSortAscending);
        // The details column cannot be sorted by, so a tap there has to leave the chosen column as
        // it was.
        emit header->sectionClicked(sig::kShadowBookDetailsColumn);
        QCOMPARE(v->state().view().booksSortColumn, 8);

        // Both views share one table widget whose object name and columns change, which is why the
        // header pointer taken above is used again below.
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.showTrades = true; });
        QCOMPARE(v->table()->objectName(), QString::fromLatin1(sig::kShadowTradesTableKey));
        // Entry times of 02:00, 01:00 and 22:00 the day before give 12, 11, 13.
        QCOMPARE(rowKeys(v), (QStringList{"macd-shadow-trade-12", "macd-shadow-trade-11", "macd-shadow-trade-13"}));
        QCOMPARE(v->tableModel()->headerData(6, Qt::Horizontal).toString(), widget_kit::columnLabel(v, QStringLiteral("sl")));
        // Column 1 is the timeframe. Ascending gives 15m, 1h, 4h, which happens to be the same row
        // order as before, so the check of tradesSortColumn at the end is what proves that the tap
        // took effect.
        emit header->sectionClicked(1);
        QCOMPARE(rowKeys(v), (QStringList{"macd-shadow-trade-12", "macd-shadow-trade-11", "macd-shadow-trade-13"}));
        // Back in the books, column 8 descending must still be there, untouched by the tap made in
        // the trades.
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.showTrades = false; });
        QCOMPARE(v->state().view().booksSortColumn, 8);
        QVERIFY(!v->state().view().booksSortAscending);
        QCOMPARE(v->state().view().tradesSortColumn, 1);
    }

    // Backend texts never read as markup, tooltips included; S sorts by the current column.
    void backendTextsAndKeyboardSort()
    {
        rig->signIn(false, true);
        // The key holds markup too, and it appears unescaped in the object name by which the link
        // is found.
        rig->serve(shadowReply({json::Object{{"book_key", "<b>k</b>"}, {"book_label", "<b>Bold</b>"}, {"id", 1}}},
                               {json::Object{{"id", 7}, {"book_key", "<b>k</b>"}, {"book_label", "<b>Bold</b>"}}}));
        sig::MacdShadowBooksView *v = rig->show();
        auto *link = require<QLabel>(v, QStringLiteral("macd-shadow-book-link-<b>k</b>"));
        QCOMPARE(link->textFormat(), Qt::PlainText);
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.showTrades = true; });
        // Qt shows a tooltip as rich text when it looks like markup, so the label must arrive with
        // its angle brackets escaped.
        const QString tip = v->tableModel()->index(0, sig::kShadowTradeBookColumn).data(Qt::ToolTipRole).toString();
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;Bold&lt;/b&gt;")));
        // The key acts on the column of the current cell, so a cell must be current before it is
        // pressed. Column 2 is new to this table, so its sort starts ascending.
        v->table()->setCurrentIndex(v->tableModel()->index(0, 2));
        QTest::keyClick(v->table(), Qt::Key_S);
        QCOMPARE(v->state().view().tradesSortColumn, 2);
        QVERIFY(v->state().view().tradesSortAscending);
    }

    // Tapping the link of a book switches to its trades with a load only when it is not the
    // chosen book yet; the trade filters are cleared, the search and sorts kept.
    void bookLink()
    {
        rig->signIn(false, true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        // Both trade filters are set to values the link has to clear, and the books' sort to one
        // it has to keep.
        v->state().changeView([](sig::ShadowBooksViewState &s) {
            s.symbolFilter = QStringLiteral("ETHUSDT");
            s.statusFilter = QStringLiteral("open");
            s.booksSortColumn = 2;
        });
        click(require<QWidget>(v, QStringLiteral("macd-shadow-book-link-control")));
        QVERIFY(v->state().view().showTrades);
        QCOMPARE(v->state().view().bookFilter, QStringLiteral("control"));
        QVERIFY(v->state().view().symbolFilter.isEmpty() && v->state().view().statusFilter.isEmpty());
        QCOMPARE(v->state().view().booksSortColumn, 2);
        // The first request came from show(), the second from choosing the book.
        QTRY_COMPARE(rig->backend.countOf(kShadowBooksPath), 2);
        // Waiting for this load to end keeps it from overlapping the second tap, whose effect on
        // the request count is checked next.
        QTRY_VERIFY(!v->state().loading());
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.showTrades = false; });
        // The link is looked up again, as the switch to the trades and back may have replaced the
        // cell widgets. The book is already the chosen one, so this tap only changes the table.
        click(require<QWidget>(v, QStringLiteral("macd-shadow-book-link-control")));
        QVERIFY(v->state().view().showTrades);
        // An absent request cannot be waited for, so time is given for one to arrive before the
        // count is compared.
        pump(100);
        QCOMPARE(rig->backend.countOf(kShadowBooksPath), 2);
    }

    // A failed first load offers Retry alone; a failed reload keeps the tables and adds it.
    void failures()
    {
        rig->signIn(false, true);
        rig->serve(R"({"detail":"down"})", 0, 500);
        // show() also returns after a failed load, since an error text ends its first wait.
        sig::MacdShadowBooksView *v = rig->show();
        QTRY_VERIFY(isShown(v, QString::fromLatin1(sig::kShadowRetryKey)));
        QVERIFY(!v->table()->isVisible());
        rig->serve(standardReply());
        // The good reply has to be served before the click, because Retry sends its request from
        // there.
        click(require<QPushButton>(v, QString::fromLatin1(sig::kShadowRetryKey)));
        QTRY_VERIFY(v->table()->isVisible());
        rig->serve(R"({"detail":"down"})", 0, 500);
        run(v->state().loadShadowBooks());
        // The retry button beside the tables has the same key with "-small" added, which tells it
        // from the one that stands alone.
        QTRY_VERIFY(isShown(v, QString::fromLatin1(sig::kShadowRetryKey) + QStringLiteral("-small")));
        QVERIFY(v->table()->isVisible());
        // The three books of the earlier reply are still shown.
        QCOMPARE(v->tableModel()->rowCount(), 3);
    }

    // The card's full-screen button hands its snapshot; the copy starts from it, its box shows the
    // search trimmed and in lower case, and it loads on its own.
    void fullScreenCopy()
    {
        rig->signIn(false, true);
        rig->serve(standardReply());
        // The callback writes here by reference, so the variable is declared before the view that
        // holds the callback.
        QVariant handed;
        widget_kit::HostedWidgetParams card;
        card.onOpenFullScreen = [&handed](const QVariant &state) { handed = state; };
        sig::MacdShadowBooksView *v = rig->show(card);
        // Spaces and a capital in the search, the trades table and a window of 30 days are all
        // changes the snapshot must carry over.
        v->state().changeView([](sig::ShadowBooksViewState &s) {
            s.searchText = QStringLiteral("  Live ");
            s.showTrades = true;
            s.windowDays = 30;
        });
        click(require<QToolButton>(v, QString::fromLatin1(sig::kShadowFullScreenKey)));
        QVERIFY(handed.canConvert<sig::ShadowBooksViewState>());
        // The first view goes before the copy is built, so the lookups and the last request below
        // belong to the copy. The snapshot lives on in the variant.
        delete v;
        widget_kit::HostedWidgetParams full;
        full.fullScreen = true;
        full.viewState = handed;
        sig::MacdShadowBooksView *copy = rig->show(full);
        QVERIFY(copy->isFullScreenCopy());
        QCOMPARE(copy->searchBox()->text(), QStringLiteral("live"));
        QCOMPARE(copy->state().view().searchText, QStringLiteral("live"));
        QVERIFY(copy->state().view().showTrades);
        // The last request is the copy's own first load, and it must already ask for the window of
        // the snapshot.
        QCOMPARE(rig->backend.requestsTo(kShadowBooksPath).back().query.queryItemValue(QStringLiteral("window_days")),
                 QStringLiteral("30"));
        // A copy that is already full screen has no button to open another.
        QVERIFY(!findOrNull<QToolButton>(copy, QString::fromLatin1(sig::kShadowFullScreenKey)));
    }

    // The horizontal bar is always there and ignores vertical wheel turns.
    void horizontalScrolling()
    {
        // init() has already built a rig at the default size. It is destroyed before the narrow
        // one is made, so the two never exist together; at 700 pixels the columns no longer fit.
        rig.reset();
        rig = std::make_unique<ShadowViewRig>(QSize(700, 900));
        rig->signIn(false, true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QScrollBar *bar = v->table()->horizontalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        // A horizontal QScrollBar would normally move on a vertical turn as well, so the view has
        // to block that. The event goes straight to the bar and is handled before sendEvent()
        // returns, so the value can be checked at once.
        QWheelEvent vertical(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &vertical);
        QCOMPARE(bar->value(), 0);
        // The same turn on the x axis must still scroll; a delta of -120 moves the bar to the
        // right, away from 0.
        QWheelEvent sideways(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(-120, 0), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &sideways);
        QVERIFY(bar->value() > 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        // Six shots in two themes and two languages make 24 rows, with names such as "books dark
        // en".
        for (const char *shot : {"books", "trades", "details", "live_book", "live_book_confirm", "folded_420"})
            for (bool dark : {false, true})
                for (const char *language : {"en", "zh"})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(shot, dark ? "dark" : "light", language)))
                        << QString::fromLatin1(shot) << dark << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(QString, shot);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        // Theme and language are set before the rig is built, so the widgets are created with
        // them; cleanup() puts both back.
        useBasicTheme(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        const bool folded = shot == QLatin1String("folded_420");
        rig.reset();
        rig = std::make_unique<ShadowViewRig>(folded ? QSize(900, 420) : QSize(1280, 820));
        // An administrator is needed here, because the live-book record is served only to that
        // token.
        rig->signIn(true);
        rig->serve(standardReply());
        widget_kit::HostedWidgetParams p;
        // The folded shot is a full-screen view in a low window of 420 pixels, without an opening
        // callback or a given height. The others are cards with 780 pixels available and a
        // callback that does nothing.
        p.fullScreen = folded;
        if (!folded)
            p.onOpenFullScreen = [](const QVariant &) {};
        p.availableHeight = folded ? 0 : 780;
        sig::MacdShadowBooksView *v = rig->show(p);
        QWidget *target = rig->window.get();
        if (shot == QLatin1String("trades"))
            v->state().changeView([](sig::ShadowBooksViewState &s) { s.showTrades = true; });
        if (shot == QLatin1String("details")) {
            click(require<QToolButton>(v, QStringLiteral("macd-shadow-details-control")));
            QTRY_VERIFY(shownTopLevel(QString::fromLatin1(sig::kShadowDetailsDialogKey)));
            target = shownTopLevel(QString::fromLatin1(sig::kShadowDetailsDialogKey));
        }
        // The prefix covers both live-book shots; the confirming one goes a step further below.
        if (shot.startsWith(QLatin1String("live_book"))) {
            click(require<QPushButton>(v, QString::fromLatin1(sig::kShadowLiveBookButtonKey)));
            QTRY_VERIFY(shownTopLevel(QString::fromLatin1(sig::kLiveBookDialogKey)));
            QWidget *dialog = shownTopLevel(QString::fromLatin1(sig::kLiveBookDialogKey));
            target = dialog;
            // The choice is set through the state instead of by a click. It must be available and
            // differ from the live control book for the switch to have something to confirm.
            v->state().setPendingLiveBookChoice(QStringLiteral("aggressive:cross:relaxed:short"));
            if (shot == QLatin1String("live_book_confirm")) {
                click(require<QPushButton>(dialog, QString::fromLatin1(sig::kLiveBookSwitchKey)));
                QTRY_VERIFY(shownTopLevel(QString::fromLatin1(sig::kLiveBookConfirmDialogKey)));
                target = shownTopLevel(QString::fromLatin1(sig::kLiveBookConfirmDialogKey));
            }
        }
        // Gives layout and painting time to settle before the picture is taken.
        pump(300);
        saveScreenshot(target, QStringLiteral("shadow_books_%1_%2_%3").arg(shot, dark ? "dark" : "light", language));
        // Closes only the topmost dialog. After the confirming shot the one beneath it may still
        // be open, and the rig's destructor closes that.
        if (QWidget *m = rig->modal())
            ui::popDialog(m);
        pump(50);
    }
};

// The generated moc source is included after the class because Q_OBJECT is used in a .cpp file,
// and that source needs the full class definition.
QV_TEST_CLASS(ShadowBooksViewTest)
#include "shadow_books_view_test.moc"
