// The trade lists over 20,000 rows (the Trade Listing, the open trades table, the closed trades of
// a PnL report): only the rows in view exist as widgets or are painted, the end of each list can
// be scrolled to, and a row's action acts on that row, by mouse and by keyboard.
#include "support/long_lists.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/virtual_list_checks.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "shell/app_context.h"
#include "trades/book/open_trades_table.h"
#include "trades/book/trade_listing_screen.h"
#include "trades/pnl/closed_trades_view.h"
#include "trades/pnl/daily_pnl_report_screen.h"

#include <QApplication>
#include <QLayout>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace testsupport;

namespace {

// Row indices run from 0 to 19999 while the trade ids in these lists run from 1 to 20000, so the
// last row, kTradeLongList - 1, holds trade 20000. The checks below use both numberings: row
// numbers for the table's edit signal, ids for the trades opened from the listing.
constexpr int kTradeLongList = 20000;

// Counts the rows the delegate paints.
class CountingOpenTradesDelegate : public trades::OpenTradesDelegate {
public:
    using trades::OpenTradesDelegate::OpenTradesDelegate;
    // Mutable because paint() is const. The set is ordered, so its first and last elements are the
    // lowest and highest row painted since the last clear, and a row painted twice counts once.
    mutable std::set<int> rows;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        rows.insert(index.row());
        trades::OpenTradesDelegate::paint(painter, option, index);
    }
};

// The same recorder for the closed trades. It repeats the code because it derives from another
// delegate, whose inherited constructor takes different arguments.
class CountingClosedTradeDelegate : public trades::ClosedTradeDelegate {
public:
    using trades::ClosedTradeDelegate::ClosedTradeDelegate;
    mutable std::set<int> rows;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        rows.insert(index.row());
        trades::ClosedTradeDelegate::paint(painter, option, index);
    }
};

// Takes the rows out of the reply text that the listing test serves whole. The array is moved
// because as_array() yields a reference into the local document, and returning that directly would
// copy every row.
json::Array tradeLongRows(int count)
{
    json::Value decoded = json::decode(long_lists::strategyTrades(count));
    return std::move(decoded.as_object()["trades"].as_array());
}

// Replaces only the trade list of the range fixture; the other report fields keep the fixture's
// values and are not recomputed to fit the new trades. Trade i gets id i + 1, so i = 19999 becomes
// id 20000 with symbol C19999/USDT.
json::Object tradeLongReport(int trades)
{
    json::Object report = json::decode(FakeBackend::fixture(QStringLiteral("trades/pnl_report_range.json"))).as_object();
    json::Array list;
    for (int i = 0; i < trades; ++i) {
        json::Object trade;
        trade["id"] = i + 1;
        trade["symbol"] = json::str(QStringLiteral("C%1/USDT").arg(i));
        trade["direction"] = "LONG";
        trade["entry_price"] = 100;
        trade["exit_price"] = 101;
        trade["pnl"] = 1.5;
        list.push_back(trade);
    }
    report["trades"] = std::move(list);
    return report;
}

} // namespace

class TradeLongListsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function, so no test sees widgets
    // or replies left by another.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        f->signIn(QStringLiteral("tk-trades"), QString());
    }
    void cleanup() { f.reset(); }

    void listingOfALongReply()
    {
        // Registered before the screen is built, because the test never asks for a load: the
        // screen sends the request on its own.
        f->backend.onJson("GET", QStringLiteral("/trading/strategy-trades"), 200, long_lists::strategyTrades(kTradeLongList));
        QList<qint64> opened;
        auto *screen = new trades::TradeListingScreen(f->context->session, f->context->backend,
                                                      [&opened](QWidget *, trades::StrategyTrade trade) -> QCoro::Task<bool> {
                                                          opened << trade.id.value_or(-1);
                                                          co_return false;
                                                      });
        f->window->layout()->addWidget(screen);
        ui::VirtualList *rows = screen->rows();
        // The reply arrives through the event loop, hence the retrying checks. The count covers
        // the whole list, while builtCount() tells how many rows exist as widgets.
        QTRY_COMPARE(rows->count(), kTradeLongList);
        QTRY_VERIFY(rows->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(scrollToListEnd(rows));
        QTRY_VERIFY(onlyRowsInView(rows));
        // Mouse: the last row opens the last trade.
        QWidget *last = rows->rowWidget(kTradeLongList - 1);
        // The last row has a widget to click only because the list was scrolled to its end above.
        QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
        QTRY_COMPARE(opened, QList<qint64>{20000});
        // Keyboard: Up from the last row reaches the row above; Enter opens that trade.
        QVERIFY(activateWindowOf(screen));
        QVERIFY(rows->focusRow(kTradeLongList - 1));
        // Each row is a widget of its own, so keys go to whichever has the focus. It is read again
        // for every key, since Up moves the focus to another row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(rows->rowOf(QApplication::focusWidget()), kTradeLongList - 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The list keeps the trade from the mouse click, so this also shows that each action
        // opened exactly one trade.
        QTRY_COMPARE(opened, (QList<qint64>{20000, 19999}));
    }

    void openTradesOfALongList()
    {
        const QList<widget_kit::OpenTradeRow> rows = widget_kit::readOpenTradeRows(tradeLongRows(kTradeLongList));
        auto *table = new trades::OpenTradesTable;
        auto *delegate = new CountingOpenTradesDelegate(table);
        // Installed before the rows are set, so that their first paint is recorded. The view does
        // not take ownership of a delegate; its parent, the table, does.
        table->setItemDelegate(delegate);
        table->setFixedHeight(trades::kOpenTradesMaxHeight);
        f->window->layout()->addWidget(table);
        table->setRows(rows, QStringLiteral("id"), false, true);
        QSignalSpy edits(table, &trades::OpenTradesTable::editRequested);
        // rowAt() gives -1 where no row lies under the point. At the lower edge that means the
        // list ends inside the viewport, so the model's last row is taken instead.
        const auto visibleRows = [table] {
            const int first = table->rowAt(0);
            const int last = table->rowAt(table->viewport()->height() - 1);
            return std::pair{first, last < 0 ? table->tradesModel()->rowCount() - 1 : last};
        };
        // Checking both ends of the ordered set is enough to cover every row in it. The empty test
        // comes first because an empty set has no first element to read.
        const auto onlyVisiblePainted = [&] {
            const auto [first, last] = visibleRows();
            return !delegate->rows.empty() && *delegate->rows.begin() >= first && *delegate->rows.rbegin() <= last;
        };
        QTRY_VERIFY(!delegate->rows.empty());
        QVERIFY(onlyVisiblePainted());
        // Only the first rows are formatted at once, the others when shown.
        QVERIFY(table->tradesModel()->formattedRowCount() <= trades::kOpenTradeRowsFormattedAtOnce + 10);
        // Without this the rows painted at the top would stay in the set, and row 0 would fail the
        // range check after the scroll.
        delegate->rows.clear();
        table->scrollToBottom();
        QTRY_VERIFY(delegate->rows.count(kTradeLongList - 1) == 1);
        QVERIFY(onlyVisiblePainted());
        QCOMPARE(table->tradesModel()->cellText(kTradeLongList - 1, 0), QStringLiteral("20000"));
        // Mouse: the last row's title edits the last row.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(kTradeLongList - 1, 0).center());
        QCOMPARE(edits.size(), 1);
        // The signal carries the row index and not the id: 19999 for the row that shows 20000.
        QCOMPARE(edits.last().first().toInt(), kTradeLongList - 1);
        // Keyboard: Up from the last row's title, then Enter, edits the row above.
        QVERIFY(activateWindowOf(table));
        table->setFocus();
        table->setCurrentIndex(table->tradesModel()->index(kTradeLongList - 1, 0));
        QTest::keyClick(table, Qt::Key_Up);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits.last().first().toInt(), kTradeLongList - 2);
    }

    void closedTradesOfALongReport()
    {
        auto *screen = new trades::DailyPnlReportScreen(trades::PnlReportServices{&f->context->session, &f->context->backend, {}}, false);
        f->window->layout()->addWidget(screen);
        auto *list = require<QListView>(screen, trades::DailyPnlReportScreen::kClosedTrades);
        // The delegate takes the concrete model by reference. The static_cast checks nothing, so
        // the list must already have a ClosedTradesModel when this runs.
        auto *delegate = new CountingClosedTradeDelegate(*static_cast<const trades::ClosedTradesModel *>(list->model()),
                                                         [] { return trades::ClosedTradeWords{}; }, list);
        list->setItemDelegate(delegate);
        screen->applyPnlReport(trades::readDailyPnlReportReply(tradeLongReport(kTradeLongList)));
        QTRY_COMPARE(list->model()->rowCount(), kTradeLongList);
        QScrollArea *area = nullptr;
        // Starts at the list's parent and stops at the nearest QScrollArea, the one whose scroll
        // bar moves the report.
        for (QWidget *w = list->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        // Only the rows in the area's view are painted (the list's top brought into view).
        QTRY_VERIFY(list->isVisible() && list->height() > area->viewport()->height());
        // The list's top in the coordinates of the scrolled content is the scroll value that
        // brings it to the top of the view.
        area->verticalScrollBar()->setValue(list->mapTo(area->widget(), QPoint(0, 0)).y());
        // The list is taller than the area, so the rows in view follow from the area's viewport
        // mapped into the list and the fixed row height. If rows were 40 px high, a top of 100 and
        // a viewport of 300 would give rows 2 to 10. A negative top, with the list starting lower
        // in the view, counts from row 0; the upper end is not capped at the row count.
        const auto rowsInView = [&] {
            const QPoint top = list->mapFrom(area->viewport(), QPoint(0, 0));
            const int first = std::max(0, top.y() / trades::ClosedTradeDelegate::rowHeight());
            const int last = (top.y() + area->viewport()->height()) / trades::ClosedTradeDelegate::rowHeight();
            return std::pair{first, last};
        };
        QTRY_VERIFY(!delegate->rows.empty());
        auto [first, last] = rowsInView();
        QVERIFY(*delegate->rows.begin() >= first && *delegate->rows.rbegin() <= last);
        // At the end of the report, the last trade is painted, and nothing far above it.
        delegate->rows.clear();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QTRY_VERIFY(delegate->rows.count(kTradeLongList - 1) == 1);
        // The range has to be worked out again because the scroll position has changed since the
        // first call.
        std::tie(first, last) = rowsInView();
        QVERIFY(*delegate->rows.begin() >= first);
        QVERIFY(delegate->rows.size() < 30);
    }
};

QV_TEST_CLASS(TradeLongListsTest)
#include "trade_long_lists_test.moc"
