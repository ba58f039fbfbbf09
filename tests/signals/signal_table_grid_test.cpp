// The grid of the signal tables browser: column order and visibility, cell texts, regime tints,
// the refreshing fade, cell texts drawn as aligned text, the details dialog and copying, and the
// links embedded and as a full page; with the screenshots of the browser.
#include "signal_tables_rig.h"

#include "dashboard/dashboard_fixture.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "widget_kit/column_labels.h"
#include "dashboard/trends_info_card.h"
#include "l10n/catalogue.h"
#include "signals/tables/signal_tables_kinds.h"
#include "settings/app_theme.h"
#include "settings/table_colors.h"
#include "settings/widgets/trade_row_title.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "signals/tables/signal_table_columns.h"
#include "signals/tables/signal_table_dialogs.h"
#include "signals/tables/signal_table_grid.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace sigtablestest;

namespace {

// Scrolls the cell into view before asking for its rectangle, because visualRect answers in
// viewport coordinates and a click on a cell scrolled out of sight would not land on it. The
// column must be one the current page shows: for any other name indexOf gives -1, which is no
// valid cell.
QRect cellRect(sig::SignalTableGrid *grid, int row, const QString &column)
{
    const int c = int(grid->tableModel()->columns().indexOf(column));
    const QModelIndex index = grid->tableModel()->index(row, c);
    grid->scrollTo(index);
    return grid->visualRect(index);
}

// The click goes to the viewport and not to the grid itself, since an item view takes its mouse
// events there and cellRect's coordinates are relative to it.
void clickCell(sig::SignalTableGrid *grid, int row, const QString &column)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(grid, row, column).center());
}

// Turns a missing colour into the text "none", so one string column of a data table can hold both
// cases. QColor::name() gives #rrggbb without the alpha, so a test that cares about opacity has to
// check it separately.
QString colorName(const std::optional<QColor> &c) { return c ? c->name() : QStringLiteral("none"); }

} // namespace

// Each test row runs between init and cleanup with a rig of its own, so recorded requests, opened
// pages and snacks are counted from zero. Two tests drop that rig and build a larger fixture
// instead, and the screenshots replace it with one of another window size.
class SignalTableGridTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalTablesRig> rig;

    // Builds the view through the rig and waits up to ten seconds for its first page. A timeout
    // only warns: the view is still returned, and the test then fails at its own check. A test
    // that wants to see the loading state must call rig->view directly.
    sig::GenericTableView *loaded(sig::SignalTablesInputs inputs, std::function<void()> onBack = {},
                                  std::function<void()> onOpenFullScreen = {})
    {
        sig::GenericTableView *v = rig->view(std::move(inputs), std::move(onBack), std::move(onOpenFullScreen));
        if (!QTest::qWaitFor([v] { return !v->state().loading(); }, 10000))
            qWarning("the first page did not arrive");
        return v;
    }

private Q_SLOTS:
    // Qt Test calls this before each row of a data-driven test, not once per function. The theme
    // is process-wide, so it is put into a known mode before the rig builds any widgets.
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Dark);
        rig = std::make_unique<SignalTablesRig>();
        rig->signIn(Role::Member);
    }
    // Runs even when a check has failed and left the test early. The widgets go first, then the
    // process-wide theme mode and locale are put back, as the screenshot tests change them and
    // later tests compare English texts and dark colours.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Each row gives the columns in the order the backend sends them and the order the grid has to
    // show.
    void columnOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("shown");
        // With reward present, pnl and status move up directly behind it, pnl first although
        // status was sent earlier, and tp2 and tp3 follow tp in rising order although tp3 was sent
        // before tp2.
        QTest::newRow("strategy trades") << "strategy_trades"
                                         << QStringList{"id", "symbol", "status", "reward", "tp", "tp3", "tp2", "pnl"}
                                         << QStringList{"id", "symbol", "reward", "pnl", "status", "tp", "tp2", "tp3"};
        // The padded, mixed-case table name must still get the strategy trades order. With no
        // reward to stand behind, exit_price and pnl close the list in that order, although pnl
        // was sent first of all.
        QTest::newRow("without reward: results at the end")
            << " Strategy_Trades " << QStringList{"pnl", "id", "exit_price", "market_regime", "symbol"}
            << QStringList{"id", "symbol", "market_regime", "exit_price", "pnl"};
        // With no tp to follow, tp3 does not keep its first place: the two go behind sl, tp2
        // before tp3.
        QTest::newRow("without tp: tp2 and tp3 at the end") << "strategy_trades" << QStringList{"tp3", "id", "tp2", "sl"}
                                                            << QStringList{"id", "sl", "tp2", "tp3"};
        // Here description is sent first and has to land between lowest_price and symbol, so the
        // rule places it behind a named neighbour and not at the end.
        QTest::newRow("description after lowest price")
            << "strategy_trades" << QStringList{"description", "id", "lowest_price", "symbol"}
            << QStringList{"id", "lowest_price", "description", "symbol"};
        // The same names that are moved in strategy trades stay where they are here, so the
        // ordering depends on the table and not on the column names alone.
        QTest::newRow("other tables keep the backend's order") << "scanner_signals" << QStringList{"pnl", "reward", "id"}
                                                               << QStringList{"pnl", "reward", "id"};
    }
    void columnOrder()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, shown);
        QCOMPARE(sig::orderTableColumns(table, columns), shown);
    }

    // The rows vary the table, the regime, the theme and the rising colour one against another.
    // The expected tint is the text of colorName, so "none" means that no fill was returned.
    void regimeTint_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("redRising");
        QTest::addColumn<QString>("tint");
        QTest::newRow("ranging, dark") << "strategy_trades" << QByteArray("{\"market_regime\":\"RANGING\"}") << true << false << "#5c4f12";
        QTest::newRow("ranging in lower case, light") << "strategy_trades" << QByteArray("{\"market_regime\":\"ranging\"}") << false << false << "#fef87f";
        // High volatility takes the colour of a fall: reddish #5a2530 where green marks a rise,
        // greenish #1f4a2c in the next row where red does. The ranging tint stands for no
        // direction, so its rows use one rising colour only.
        QTest::newRow("high volatility, green rising, dark") << "strategy_trades" << QByteArray("{\"market_regime\":\"HIGH_VOLATILITY\"}") << true << false << "#5a2530";
        QTest::newRow("high volatility, red rising, dark") << "strategy_trades" << QByteArray("{\"market_regime\":\"HIGH_VOLATILITY\"}") << true << true << "#1f4a2c";
        QTest::newRow("high volatility, green rising, light") << "strategy_trades" << QByteArray("{\"market_regime\":\"high_volatility\"}") << false << false << "#ffcece";
        QTest::newRow("high volatility, red rising, light") << "strategy_trades" << QByteArray("{\"market_regime\":\"HIGH_VOLATILITY\"}") << false << true << "#cdefd2";
        QTest::newRow("trending") << "strategy_trades" << QByteArray("{\"market_regime\":\"TRENDING\"}") << true << false << "none";
        QTest::newRow("no regime") << "strategy_trades" << QByteArray("{\"market_regime\":null}") << true << false << "none";
        // A row that is an array and not an object has no regime to read, and has to come out
        // untinted like the null regime above it.
        QTest::newRow("not an object") << "strategy_trades" << QByteArray("[1]") << true << false << "none";
        // The regime that is tinted in strategy trades gives nothing here, so the table name is
        // part of the condition.
        QTest::newRow("another table") << "scanner_summary" << QByteArray("{\"market_regime\":\"RANGING\"}") << true << false << "none";
    }
    void regimeTint()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, row);
        QFETCH(bool, dark);
        QFETCH(bool, redRising);
        QFETCH(QString, tint);
        const settings::MarketColorScheme scheme(redRising ? settings::RisingColor::Red : settings::RisingColor::Green,
                                                 &rig->colors);
        const std::optional<QColor> fill = sig::regimeRowTint(table, sig::readSignalTableRow(json::decode(row)), dark, scheme);
        QCOMPARE(colorName(fill), tint);
        // The trade tables' row colour: the fill, or the selection colour over it.
        const QColor primary = QColor::fromRgb(0x112233);
        // Unselected, the row's fill passes through unchanged, and that includes no fill at all:
        // for the "none" rows the result has to stay empty.
        QCOMPARE(colorName(settings::resolveChipFillColor(false, primary, fill)), tint);
        // Selected, the primary colour replaces the fill whether or not there was one.
        const std::optional<QColor> selected = settings::resolveChipFillColor(true, primary, fill);
        // The opacity is compared with a tolerance because a stored alpha is rounded: 0.12 kept in
        // eight bits is 31/255, about 0.1216, which an exact comparison would reject.
        QVERIFY(selected && selected->rgb() == primary.rgb() && qAbs(selected->alphaF() - 0.12f) < 0.01f);
    }

    // The cells are the vocabulary's texts; columns hidden by the display rule stay hidden when
    // the backend sends them anyway; a change of the market colours swaps the tint.
    void cellsColumnsAndTints()
    {
        rig->backend.onJson("GET", QStringLiteral("/generic/data/strategy_trades"), 200,
                            FakeBackend::fixture(QStringLiteral("signals/strategy_trades_page.json")));
        sig::GenericTableView *v = loaded(inputsOf(QStringLiteral("strategy_trades")));
        sig::SignalTableGrid *grid = v->grid();
        sig::SignalTableModel *model = grid->tableModel();
        // The whole list is compared, so it checks the order and the hidden columns at once: a
        // column that should be hidden would make it longer.
        QCOMPARE(model->columns(), (QStringList{"id", "symbol", "reward", "market_regime", "pnl", "status", "tp", "tp2",
                                                "tp3", "signal_candle_time"}));
        // Looks the column up by name at every call, so the text checks do not depend on where the
        // display order puts a column.
        const auto text = [model](int row, const char *column) {
            return model->cellText(row, int(model->columns().indexOf(QString::fromLatin1(column))));
        };
        QCOMPARE(text(1, "status"), QStringLiteral("Closed"));
        QCOMPARE(text(1, "pnl"), QStringLiteral("-35.25"));
        QCOMPARE(text(1, "tp3"), QStringLiteral("Not set"));
        QCOMPARE(text(0, "tp"), QStringLiteral("72,000.50"));
        QCOMPARE(text(0, "market_regime"), QStringLiteral("Ranging"));
        // The tooltip on the id cell marks a trade placed by hand. Row 0 must give an invalid
        // value and not an empty text.
        const int id = int(model->columns().indexOf(QStringLiteral("id")));
        QCOMPARE(model->index(1, id).data(Qt::ToolTipRole).toString(), QStringLiteral("Premium Trade"));
        QVERIFY(!model->index(0, id).data(Qt::ToolTipRole).isValid());
        // Rows 1, 2 and 3 cover a ranging regime, a high volatility one and one without a tint;
        // the colours are the dark ones of regimeTint_data, as init sets the dark theme.
        QCOMPARE(model->index(1, 0).data(Qt::BackgroundRole).value<QColor>().name(), QStringLiteral("#5c4f12"));
        QCOMPARE(model->index(2, 0).data(Qt::BackgroundRole).value<QColor>().name(), QStringLiteral("#5a2530"));
        QVERIFY(!model->index(3, 0).data(Qt::BackgroundRole).isValid());
        QCOMPARE(require<QLabel>(v, QString::fromLatin1(sig::GenericTableView::kTotal))->text(), QStringLiteral("Total: 4000+"));
        // Nothing is loaded again here: the same row 2 has to go from #5a2530 to #1f4a2c through
        // the change of the colours alone. The check retries, so the change may also arrive
        // through the event loop.
        rig->colors.applyColorPreset(settings::ColorPreset::RedUp);
        QTRY_COMPARE(grid->tableModel()->index(2, 0).data(Qt::BackgroundRole).value<QColor>().name(), QStringLiteral("#1f4a2c"));
        // An administrator sees the administrator-only column.
        rig->signIn(Role::Admin);
        // The page is loaded again after the role has changed, and the two checks below read the
        // columns of that load. planned_risk stays hidden for an administrator too, so it is not
        // hidden by role.
        run(v->state().loadSignalTablePage());
        QVERIFY(grid->tableModel()->columns().contains(QStringLiteral("entry_context_json")));
        QVERIFY(!grid->tableModel()->columns().contains(QStringLiteral("planned_risk")));
        // The header of the sort column and a header click.
        click(require<QToolButton>(v, QString::fromLatin1(sig::GenericTableView::kRefresh)));
        // The refresh has to end before the header is clicked. Otherwise the wait after the click
        // could be met by this refresh and not by the one that the new sorting starts.
        QTRY_VERIFY(!v->state().refreshing());
        const int pnl = int(grid->tableModel()->columns().indexOf(QStringLiteral("pnl")));
        // sectionViewportPosition is the left edge of the section in the header's viewport,
        // scrolling included; ten pixels further in keeps the click off the edge, where a header
        // takes a drag for resizing.
        const int x = grid->horizontalHeader()->sectionViewportPosition(pnl) + 10;
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 10));
        QTRY_COMPARE(v->state().sortBy(), QStringLiteral("pnl"));
        QTRY_VERIFY(!v->state().refreshing());
        // The state and the grid's model each hold the sort column. The state's is awaited first,
        // and the model's is compared once the sorted page has arrived.
        QCOMPARE(grid->tableModel()->sortBy(), QStringLiteral("pnl"));
    }

    // A reload over rows on screen dims the grid under the thin bar; the first load shows the spinner.
    void refreshingBar()
    {
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"), 400);
        // Takes the view from the rig and not through loaded(), which would return only after the
        // first page had come and the spinner was gone.
        sig::GenericTableView *v = rig->view(inputsOf(QStringLiteral("scanner_summary")));
        QTRY_VERIFY(isShown(v, QString::fromLatin1(sig::GenericTableView::kLoading)));
        QTRY_VERIFY_WITH_TIMEOUT(!v->state().loading(), 10000);
        QVERIFY(!isShown(v, QString::fromLatin1(sig::SignalTableGrid::kRefreshing)));
        // No fade effect rests on the viewport: with one, every scroll step repaints it whole.
        QVERIFY(!v->grid()->viewport()->graphicsEffect());
        // The key goes to the grid, which has to lead to a reload. From here on there are rows on
        // screen, so the thin bar is expected and not the spinner.
        QTest::keyClick(v->grid(), Qt::Key_F5);
        QTRY_VERIFY(isShown(v, QString::fromLatin1(sig::SignalTableGrid::kRefreshing)));
        QVERIFY(v->grid()->isVisible());
        QVERIFY(v->grid()->viewport()->graphicsEffect());
        QTRY_VERIFY_WITH_TIMEOUT(!isShown(v, QString::fromLatin1(sig::SignalTableGrid::kRefreshing)), 10000);
        // Retried and not checked at once, since the effect may be taken off a little later than
        // the bar is hidden.
        QTRY_VERIFY(!v->grid()->viewport()->graphicsEffect());
        // One request for the first load and one for F5; a third would mean that the key had
        // started the reload twice.
        QCOMPARE(rig->backend.countOf(QStringLiteral("/generic/data/scanner_summary")), 2);
    }

    // A cell's text that fits is drawn exactly where QPainter's aligned one-line text puts it, at
    // even and odd row heights; a longer one is cut with an ellipsis.
    void cellTextAsAligned_data()
    {
        // The heights matter because centring halves the space left over: a 16-pixel line in a
        // 23-pixel row leaves 7, and the drawing must round that half the same way as QPainter
        // does.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::newRow("figure") << QStringLiteral("72,000.50") << sig::kGridRowHeight << 300;
        QTest::newRow("descenders, odd height") << QStringLiteral("gjpqy Ranging") << sig::kGridRowHeight + 1 << 300;
        QTest::newRow("small odd height") << QStringLiteral("BTCUSDT") << 23 << 300;
        // The Chinese glyphs may come from a fallback font with other metrics than the cell font,
        // so a baseline worked out from the cell font alone could differ here and nowhere else.
        QTest::newRow("Chinese") << QStringLiteral("已平仓 止盈") << sig::kGridRowHeight << 300;
        // At 90 pixels, less the margin on both sides, the text cannot fit, so this row takes the
        // path with the ellipsis.
        QTest::newRow("cut") << QStringLiteral("A note longer than its narrow cell") << sig::kGridRowHeight << 90;
    }
    void cellTextAsAligned()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        QFETCH(int, width);
        // A bare grid is enough: it is filled by hand with one row and one column and never shown,
        // since the delegate is called directly below.
        sig::SignalTableGrid grid;
        grid.setPage(QStringLiteral("scanner_summary"), {QStringLiteral("note")},
                     sig::readSignalTableRows(json::Array{json::Object{{"note", text.toStdString()}}}), QString(), QString());
        const QModelIndex index = grid.tableModel()->index(0, 0);
        const QString shown = index.data(Qt::DisplayRole).toString();
        // Makes sure that the model hands the text on unchanged; otherwise both images could agree
        // on a text other than the one this row is about.
        QCOMPARE(shown, text);
        QStyleOptionViewItem option;
        // Takes the palette and state from the viewport. The reference drawing below reads its pen
        // from the same option, so a difference between the images cannot come from the text
        // colour.
        option.initFrom(grid.viewport());
        option.rect = QRect(0, 0, width, height);
        QImage cell(width, height, QImage::Format_ARGB32_Premultiplied);
        cell.fill(Qt::transparent);
        {
            // The painter lives in a scope of its own, so that it has finished with the image
            // before the image is compared.
            QPainter painter(&cell);
            grid.itemDelegate()->paint(&painter, option, index);
        }
        QImage aligned(width, height, QImage::Format_ARGB32_Premultiplied);
        aligned.fill(Qt::transparent);
        {
            QPainter painter(&aligned);
            const QFont font = grid.tableModel()->cellFont();
            // The reference repeats the cell's margins, kSpacingM on the left and on the right,
            // and the ellipsis is worked out for the width that remains. A change of the
            // delegate's margins has to be made here as well.
            const QRect rect = option.rect.adjusted(ui::kSpacingM, 0, -ui::kSpacingM, 0);
            painter.setFont(font);
            painter.setPen(option.palette.color(QPalette::Text));
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             QFontMetrics(font).elidedText(shown, Qt::ElideRight, rect.width()));
        }
        QImage blank(width, height, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        // Two empty images would be equal, so this rules out that the comparison below passes
        // because nothing was drawn.
        QVERIFY(cell != blank);
        // Compares the images pixel by pixel, so a shift of a single pixel fails the test.
        QCOMPARE(cell, aligned);
    }

    // A click on a details cell opens the whole text; Copy copies and closes; a double click copies.
    void detailsDialogAndCopy()
    {
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        sig::GenericTableView *v = loaded(inputsOf(QStringLiteral("scanner_summary"), QStringLiteral("Scanner Summary")));
        sig::SignalTableGrid *grid = v->grid();
        const int details = int(grid->tableModel()->columns().indexOf(QStringLiteral("details")));
        // The note has two lines. The cell shows only the first, while the dialog and the
        // clipboard below have to hold both.
        QCOMPARE(grid->tableModel()->index(0, details).data().toString(),
                 QStringLiteral("Breakout above the 4h range high with volume"));
        clickCell(grid, 0, QStringLiteral("details"));
        QTRY_VERIFY(ui::currentModal(rig->window.get()));
        auto *body = require<QPlainTextEdit>(nullptr, QString::fromLatin1(sig::kDetailsText));
        QCOMPARE(body->toPlainText(), QStringLiteral("Breakout above the 4h range high with volume\nSecond line of the note"));
        saveScreenshot(ui::currentModal(rig->window.get()), QStringLiteral("signal_tables_details_dialog"));
        click(require<QPushButton>(nullptr, QString::fromLatin1(sig::kDetailsCopy)));
        QTRY_VERIFY(!ui::currentModal(rig->window.get()));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Breakout above the 4h range high with volume\nSecond line of the note"));
        QTRY_COMPARE(rig->snacks.value(0), QStringLiteral("Copied to clipboard"));
        // Emptied so that the text found after the double click can only come from the double
        // click and not from the Copy button.
        QGuiApplication::clipboard()->clear();
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellRect(grid, 1, QStringLiteral("details")).center());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Lost the daily support"));
        // A dialog held back to tell a single click from a double one would open after the
        // double-click interval. Waiting it out with 100 ms to spare makes the check that none is
        // open meaningful.
        pump(QApplication::doubleClickInterval() + 100);
        QVERIFY(!ui::currentModal(rig->window.get()));
    }

    // From the full page a link pushes the linked view.
    void fullPageLinks()
    {
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        rig->serve(QStringLiteral("strategy_trades"), QStringLiteral("strategy_trades_page.json"));
        sig::GenericTableView *v = loaded(inputsOf(QStringLiteral("scanner_summary")));
        // In the scanner summary a symbol leads to the scanner signals filtered by that symbol,
        // here ETHUSDT in row 1.
        clickCell(v->grid(), 1, QStringLiteral("symbol"));
        QTRY_COMPARE(rig->opened.size(), 1);
        QCOMPARE(rig->opened[0].kind, QStringLiteral("signal_tables"));
        QCOMPARE(rig->opened[0].state.value("table").toString(), QStringLiteral("scanner_signals"));
        QCOMPARE(rig->opened[0].state.value("title").toString(), QStringLiteral("Scanner Signals"));
        QCOMPARE(rig->opened[0].state.value("filterColumn").toString(), QStringLiteral("symbol"));
        QCOMPARE(rig->opened[0].state.value("filterValue").toString(), QStringLiteral("ETHUSDT"));
        // The same view is switched to another table, where a symbol leads to the record itself:
        // row 2 has the id 903, which travels as text.
        run(v->state().selectTable(QStringLiteral("strategy_trades")));
        clickCell(v->grid(), 2, QStringLiteral("symbol"));
        QTRY_COMPARE(rig->opened.size(), 2);
        QCOMPARE(rig->opened[1].kind, QStringLiteral("record_details"));
        QCOMPARE(rig->opened[1].state.value("recordId").toString(), QStringLiteral("903"));
        QCOMPARE(rig->opened[1].state.value("table").toString(), QStringLiteral("strategy_trades"));
        // On the full page both links went out through the navigator, so nothing may have been put
        // in place of the browser.
        QVERIFY(!v->linkedView());
    }

    // Embedded, a link shows the linked view in place; its Back restores the browser's page,
    // rows and search untouched; its Open full screen pushes the page form.
    void embeddedLinks()
    {
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        rig->serve(QStringLiteral("scanner_signals"), QStringLiteral("scanner_signals_page.json"));
        sig::SignalTablesInputs inputs = inputsOf(QStringLiteral("scanner_summary"));
        inputs.embedded = true;
        int backs = 0;
        // The back counter belongs to the host. It is there to show that the Back of a linked view
        // does not reach it.
        sig::GenericTableView *v = loaded(inputs, [&backs] { ++backs; }, [] {});
        // Moves to page 2 and sets a search text, so that a browser rebuilt from its defaults, and
        // not restored, would be noticed below.
        run(v->state().nextPage());
        v->state().setSearchText(QStringLiteral("typed"));
        clickCell(v->grid(), 0, QStringLiteral("symbol"));
        QTRY_VERIFY(v->linkedView());
        // The linked view is a second browser with a state of its own, so its loading is awaited
        // on that state and not on the outer one.
        auto *linked = qobject_cast<sig::GenericTableView *>(v->linkedView());
        QVERIFY(linked);
        QTRY_VERIFY(!linked->state().loading());
        const RecordedRequest request = rig->backend.requestsTo(QStringLiteral("/generic/data/scanner_signals")).last();
        QCOMPARE(request.query.queryItemValue(QStringLiteral("search_field")), QStringLiteral("symbol"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("search_value")), QStringLiteral("BTCUSDT"));
        // No header has been clicked, so the sorting by trend comes with opening this table.
        QCOMPARE(request.query.queryItemValue(QStringLiteral("sort_by")), QStringLiteral("trend"));
        saveScreenshot(rig->window.get(), QStringLiteral("signal_tables_embedded_linked"));
        click(require<QToolButton>(linked, QString::fromLatin1(sig::GenericTableView::kOpenFullScreen)));
        QTRY_COMPARE(rig->opened.size(), 1);
        QCOMPARE(rig->opened[0].state.value("filterValue").toString(), QStringLiteral("BTCUSDT"));
        // The pushed page must not inherit the embedded form of the view it was opened from.
        QCOMPARE(rig->opened[0].state.value("embedded").toBool(), false);
        QVERIFY(v->linkedView());  // the card keeps them
        // Counted just before Back, so that the equal count at the end proves that the browser
        // came back with the rows it held and without a new request.
        const int summaryRequests = rig->backend.countOf(QStringLiteral("/generic/data/scanner_summary"));
        click(require<QToolButton>(linked, QString::fromLatin1(sig::GenericTableView::kBack)));
        QTRY_VERIFY(!v->linkedView());
        // Back inside the linked view closes that view alone; the host's callback stays uncalled.
        QCOMPARE(backs, 0);
        QCOMPARE(v->state().page(), 2);
        QCOMPARE(v->state().rows().size(), size_t(3));
        QCOMPARE(v->state().searchText(), QStringLiteral("typed"));
        QVERIFY(v->grid()->isVisible());
        QCOMPARE(rig->backend.countOf(QStringLiteral("/generic/data/scanner_summary")), summaryRequests);
    }

    // Embedded on another table a link shows the record details in place; a row without id and
    // symbol opens them without a request and says so.
    void embeddedRecordLinks()
    {
        // The second row has neither id nor symbol and only a note, so it stands for a record that
        // cannot be looked up.
        rig->backend.onJson("GET", QStringLiteral("/generic/data/strategy_trades"), 200,
                            R"({"data":[{"id":55,"symbol":"BTCUSDT"},{"id":null,"symbol":null,"note":"x"}],"total":2,"columns":["id","symbol","note"]})");
        // The wildcard answers for any record id; the check below on the path ending in 55 shows
        // that the clicked row's id was used.
        rig->backend.onJson("GET", QStringLiteral("/generic/data/strategy_trades/*"), 200, R"({"id":55,"symbol":"BTCUSDT"})");
        sig::SignalTablesInputs inputs = inputsOf(QStringLiteral("strategy_trades"));
        inputs.embedded = true;
        sig::GenericTableView *v = loaded(inputs);
        clickCell(v->grid(), 0, QStringLiteral("symbol"));
        QTRY_VERIFY(v->linkedView());
        QVERIFY(qobject_cast<dashboard::RecordDetailsView *>(v->linkedView()));
        QVERIFY(rig->backend.waitForRequest(QStringLiteral("/generic/data/strategy_trades/55")));
        click(require<QPushButton>(v->linkedView(), QString::fromLatin1(dashboard::RecordDetailsView::kBack)));
        QTRY_VERIFY(!v->linkedView());
        // Taken before the click. The count is compared only after the error snack has appeared,
        // when the details view has already made its attempt, so an unwanted request would have
        // been recorded by then.
        const int before = int(rig->backend.requests().size());
        clickCell(v->grid(), 1, QStringLiteral("symbol"));
        QTRY_VERIFY(v->linkedView());
        QTRY_VERIFY(rig->snacks.contains(QStringLiteral("Error fetching details: Record not found")));
        QCOMPARE(int(rig->backend.requests().size()), before);
    }

    // The landed openers: the alert ticker's table opener pushes the browser searched by its
    // column and value; the Trends Info card's page embeds it with the host's back and full screen.
    void openedFromTheLandedOpeners()
    {
        // The rig from init goes before the larger fixture is built, so the two never stand at the
        // same time. The reset in cleanup then finds an empty pointer and does nothing.
        rig.reset();
        ScreenFixture fixture;
        fixture.backend.onJson("GET", QStringLiteral("/generic/data/scanner_signals"), 200,
                               FakeBackend::fixture(QStringLiteral("signals/scanner_signals_page.json")));
        fixture.backend.onJson("GET", QStringLiteral("/generic/data/strategy_trades"), 200,
                               FakeBackend::fixture(QStringLiteral("signals/strategy_trades_page.json")));
        shell::AppRoot &root = fixture.showRoot();
        // The opener below pushes a page, so the navigator has to be there first.
        QTRY_VERIFY(ui::appNavigatorKey().get());
        fixture.context->alertTickerHooks.openTable(&root, QStringLiteral("scanner_signals"), QStringLiteral("Scanner Signals"),
                                                    QStringLiteral("symbol"), QStringLiteral("SOLUSDT"));
        QVERIFY(fixture.backend.waitForRequest(QStringLiteral("/generic/data/scanner_signals")));
        const RecordedRequest pushed = fixture.backend.requestsTo(QStringLiteral("/generic/data/scanner_signals")).last();
        QCOMPARE(pushed.query.queryItemValue(QStringLiteral("search_field")), QStringLiteral("symbol"));
        QCOMPARE(pushed.query.queryItemValue(QStringLiteral("search_value")), QStringLiteral("SOLUSDT"));
        // The home button marks the full-page form, which shows that the opener pushed a page and
        // did not embed the browser.
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(sig::GenericTableView::kHome)));

        int backs = 0, fulls = 0;
        widget_kit::HostedWidgetParams params;
        // Uses the keys table, title and embedded, the same ones that a link writes into the state
        // of the page it opens.
        params.viewState = QVariantMap{{"table", "strategy_trades"}, {"title", "Strategy Trades"}, {"embedded", true}};
        params.onBack = [&backs] { ++backs; };
        params.onOpenFullScreen = [&fulls](const QVariant &) { ++fulls; };
        widget_kit::HostedWidget *card = fixture.context->widgetKinds.create(QStringLiteral("signal_tables"), params);
        QVERIFY(card);
        auto *embedded = qobject_cast<sig::GenericTableView *>(card->widget());
        QVERIFY(embedded);
        // The created widget has no place in a window yet; adding it to the layout gives it one,
        // so that it can be shown and clicked.
        fixture.window->layout()->addWidget(embedded);
        embedded->show();
        QVERIFY(fixture.backend.waitForRequest(QStringLiteral("/generic/data/strategy_trades")));
        // No linked view is open, so both buttons of the embedded browser have to reach the host's
        // callbacks, once each.
        click(require<QToolButton>(embedded, QString::fromLatin1(sig::GenericTableView::kBack)));
        click(require<QToolButton>(embedded, QString::fromLatin1(sig::GenericTableView::kOpenFullScreen)));
        QCOMPARE(backs, 1);
        QCOMPARE(fulls, 1);
        // The callbacks refer to the local counters, which are destroyed before the fixture and
        // its window. Deleting the view here keeps it from outliving them.
        delete embedded;
    }

    // A trade placed by hand (no signal candle time) carries the premium badge.
    void tradeRowTitle_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::addColumn<bool>("manual");
        QTest::newRow("signal candle time") << QByteArray("{\"signal_candle_time\":\"2026-12-16T12:00:00Z\"}") << false;
        QTest::newRow("null") << QByteArray("{\"signal_candle_time\":null}") << true;
        // Only null and a missing field mean a trade placed by hand. An empty text is a value and
        // counts as a signal time, so the test must not be made on emptiness.
        QTest::newRow("empty text is a value") << QByteArray("{\"signal_candle_time\":\"\"}") << false;
        QTest::newRow("absent") << QByteArray("{\"id\":3}") << true;
    }
    void tradeRowTitle()
    {
        QFETCH(QByteArray, trade);
        QFETCH(bool, manual);
        const json::Object row = json::decode(trade).as_object();
        QCOMPARE(settings::isManualTrade(row), manual);
        settings::TradeRowTitle title(QStringLiteral("901"), settings::isManualTrade(row));
        QCOMPARE(title.badgeToolTip(), manual ? QStringLiteral("Premium Trade") : QString());
        const int plain = QFontMetrics(title.font()).horizontalAdvance(QStringLiteral("901"));
        // The width hint is the text alone, and grows by the gap and the badge only for a trade
        // placed by hand, so other rows reserve no room for a badge.
        QCOMPARE(title.sizeHint().width(), manual ? plain + settings::kTradeBadgeGap + settings::kTradeBadgeSize : plain);
    }

    // Trends Info's table opener embeds the browser over the section with the host's back and
    // full screen, and builds its full-screen page form.
    void openedFromTrendsInfo()
    {
        rig.reset();
        dashboardtest::DashboardFixture f;
        f.signIn(dashboardtest::Role::Member);
        f.backend.onJson("GET", QStringLiteral("/generic/data/strategy_trades"), 200,
                         FakeBackend::fixture(QStringLiteral("signals/strategy_trades_page.json")));
        dashboard::DashboardPageState &state = f.makeState();
        sig::SignalsApi api(f.client, [] { return QString(); });
        sig::SignalsHooks hooks;
        widget_kit::WidgetKinds kinds;
        // The services are handed over as pointers to locals, so the api, the session and the
        // hooks have to outlive every view made through these kinds.
        sig::registerSignalTablesKinds(kinds, sig::SignalTablesServices{&api, &f.session, &hooks});
        // The list names the table "st", yet the title expected below is "Strategy Trades", so the
        // name sent with the list is not what the browser shows.
        state.setGenericTables(dashboard::readGenericTables(json::decode(R"([{"id":"strategy_trades","name":"st"}])").as_array()));
        // Opening puts a detail page into the dashboard's state. That page only knows how to build
        // its two forms; the test builds each of them itself.
        dashboard::openGenericTable(state, kinds, f.window.get(), QStringLiteral("strategy_trades"));
        QVERIFY(state.detailPage());
        int backs = 0, fulls = 0;
        QWidget *embedded = state.detailPage()->buildEmbedded([&backs] { ++backs; }, [&fulls] { ++fulls; });
        auto *view = qobject_cast<sig::GenericTableView *>(embedded);
        QVERIFY(view);
        QVERIFY(view->state().embedded());
        QCOMPARE(view->state().tableTitle(), QStringLiteral("Strategy Trades"));
        f.window->layout()->addWidget(embedded);
        embedded->show();
        QVERIFY(f.backend.waitForRequest(QStringLiteral("/generic/data/strategy_trades")));
        // Shows that the embedded browser's request goes out with the sign-in of the dashboard
        // fixture.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/generic/data/strategy_trades")).last().header("Authorization"),
                 QByteArray("Bearer tok-dash"));
        click(require<QToolButton>(embedded, QString::fromLatin1(sig::GenericTableView::kOpenFullScreen)));
        click(require<QToolButton>(embedded, QString::fromLatin1(sig::GenericTableView::kBack)));
        QCOMPARE(fulls, 1);
        QCOMPARE(backs, 1);
        // The full-screen form is built separately from the embedded one and belongs to the test,
        // hence the unique_ptr. It is never shown, so the home button is checked by its presence
        // and not by its visibility.
        std::unique_ptr<QWidget> full(state.detailPage()->buildFullScreen());
        auto *page = qobject_cast<sig::GenericTableView *>(full.get());
        QVERIFY(page);
        QVERIFY(!page->state().embedded());
        QVERIFY(findOrNull<QToolButton>(page, QString::fromLatin1(sig::GenericTableView::kHome)));
        // Deleted by hand for the sake of its callbacks: they refer to the counters, which go out
        // of scope before the window that holds the view.
        delete embedded;
    }

    // Two tables, two themes and two widths make eight rows, named like scanner_summary_dark_420;
    // the narrow width covers the phone-sized layout.
    void screenshots_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (const char *table : {"scanner_summary", "strategy_trades"})
            for (bool dark : {false, true})
                for (int width : {1280, 420})
                    QTest::addRow("%s_%s_%d", table, dark ? "dark" : "light", width)
                        << QString::fromLatin1(table) << dark << width;
    }
    void screenshots()
    {
        QFETCH(QString, table);
        QFETCH(bool, dark);
        QFETCH(int, width);
        // The theme is set before the new rig, so that its widgets are built in the colours of the
        // shot.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Dropped first, because the assignment below would otherwise build the new rig while the
        // old one was still alive.
        rig.reset();
        rig = std::make_unique<SignalTablesRig>(QSize(width, 800));
        // Signed in as an administrator, so that the shots include what only an administrator
        // sees.
        rig->signIn(Role::Admin, QStringLiteral("pk"));
        rig->serve(table, table + QStringLiteral("_page.json"));
        sig::GenericTableView *v = loaded(inputsOf(table, widget_kit::columnLabel(nullptr, table)));
        // Of the two tables only the scanner summary offers the sync button.
        QCOMPARE(isShown(v, QString::fromLatin1(sig::GenericTableView::kSync)), table == QLatin1String("scanner_summary"));
        pump(250);  // the fade
        // The two strings fill %1 and %2 in a single arg call, and the width fills %3 in a second
        // one, giving for example signal_tables_strategy_trades_light_1280.
        saveScreenshot(rig->window.get(), QStringLiteral("signal_tables_%1_%2_%3").arg(table, dark ? "dark" : "light").arg(width));
    }

    void screenshotTraditionalChinese()
    {
        // The locale is set before the view is built, so that its texts are made in that language;
        // cleanup puts English back.
        l10n::CurrentCatalogue::instance().setLocale(u"zh_Hant");
        rig->serve(QStringLiteral("strategy_trades"), QStringLiteral("strategy_trades_page.json"));
        sig::GenericTableView *v = loaded(inputsOf(QStringLiteral("strategy_trades"), widget_kit::columnLabel(nullptr, QStringLiteral("strategy_trades"))));
        QCOMPARE(require<QLabel>(v, QString::fromLatin1(sig::GenericTableView::kEmpty))->text(), QStringLiteral("找不到記錄"));
        pump(250);
        saveScreenshot(rig->window.get(), QStringLiteral("signal_tables_zh_Hant"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it, where the full definition is known.
QV_TEST_CLASS(SignalTableGridTest)
#include "signal_table_grid_test.moc"
