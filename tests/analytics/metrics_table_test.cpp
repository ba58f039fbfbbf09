// The forecast metrics table through real layouts: the widths of its parts at a width (one
// column, five overflowing columns with the scrollbar and its room, a narrow table), rows that
// share the height of their tallest wrapped text, the kept layout against a fresh measurement,
// the row tints, equal digit widths, the cells as assistive technology reads them, the keyboard
// and the horizontal position kept across a new model.
#include "analytics/forecasts/forecast_metrics_table.h"

#include "settings/app_theme.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace analytics;
using namespace testsupport;

namespace {

MetricsTableModel model(const QString &id, const QStringList &columns, QList<MetricsTableRow> rows)
{
    return MetricsTableModel{id, QStringLiteral("Metric"), columns, std::move(rows)};
}

MetricsTableRow row(const QString &label, const QStringList &texts, bool emphasised = false)
{
    MetricsTableRow r{label, {}, emphasised};
    for (const QString &t : texts)
        r.cells.append(MetricsTableCell{t});
    return r;
}

// A table in a window of its own, laid out by a layout at `width`.
struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ForecastMetricsTable *table = nullptr;

    Shown(MetricsTableModel m, int width)
    {
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        table = new ForecastMetricsTable(std::move(m));
        column->addWidget(table);
        column->addStretch(1);
        window->resize(width, 600);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the table window was not shown");
    }
};

// The heights the rules give, measured independently of the table: 14 + the tallest text
// wrapped at its column's width less 12.
QList<int> expectedHeights(const ForecastMetricsTable &t, int width)
{
    const MetricsTableModel &m = t.model();
    const MetricsTableGeometry g = metricsTableGeometry(width, int(m.columnLabels.size()), ui::theme().textScale());
    const double px = ui::scaledFontSize(&t, 11);
    const QFontMetrics normal(ui::theme().font(px));
    const QFontMetrics bold(ui::theme().font(px, QFont::DemiBold));
    const auto height = [](const QFontMetrics &fm, const QString &text, double column) {
        return fm.boundingRect(QRect(0, 0, std::max(int(column) - 12, 1), 100000), Qt::TextWordWrap, text).height();
    };
    QList<int> out;
    int tallest = height(bold, m.firstColumnHeader, g.firstColumn);
    for (const QString &c : m.columnLabels)
        tallest = std::max(tallest, height(bold, c, g.valueColumn));
    out << 14 + tallest;
    for (const MetricsTableRow &r : m.rows) {
        tallest = height(r.emphasised ? bold : normal, r.label, g.firstColumn);
        for (const MetricsTableCell &c : r.cells)
            tallest = std::max(tallest, height(r.emphasised || c.bold ? bold : normal, c.text, g.valueColumn));
        out << 14 + tallest;
    }
    return out;
}

} // namespace

class MetricsTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        settings::applyAppThemes();
        ui::theme().setTextScale(1.0);
        ui::theme().setMode(ui::ThemeMode::Light);
    }

    void geometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("one column fills the rest") << 600 << 1 << 168 << 432 << false;
        QTest::newRow("one column, narrow") << 200 << 1 << 96 << 104 << false;
        QTest::newRow("five columns at 600") << 600 << 5 << 168 << 170 << true;
        QTest::newRow("three columns fit") << 1280 << 3 << 250 << 343 << false;
    }
    // Through a real layout: the parts' widths, the scrollbar while overflowing and the 12 px of
    // room below the rows.
    void geometry()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, first);
        QFETCH(int, value);
        QFETCH(bool, overflows);
        QStringList labels;
        QStringList texts;
        for (int i = 0; i < columns; ++i) {
            labels << QStringLiteral("%1h").arg(i + 1);
            texts << QString::number(i);
        }
        Shown shown(model(QStringLiteral("g"), labels, {row(QStringLiteral("Row"), texts)}), width);
        ForecastMetricsTable *t = shown.table;
        QCOMPARE(t->width(), width);
        QCOMPARE(t->cellRect(1, -1).width(), first);
        QCOMPARE(t->cellRect(1, 0).width(), value);
        const int rowsBottom = t->cellRect(1, 0).bottom() + 1;
        if (overflows) {
            QVERIFY(t->scrollBar() && t->scrollBar()->isVisible());
            QCOMPARE(t->height(), rowsBottom + 12);
            QCOMPARE(t->scrollBar()->geometry(), QRect(first, rowsBottom, width - first, 12));
            QCOMPARE(t->scrollBar()->maximum(), value * columns - (width - first));
        } else {
            QVERIFY(!t->scrollBar() || !t->scrollBar()->isVisible());
            QCOMPARE(t->height(), rowsBottom);
        }
        if (QByteArray(QTest::currentDataTag()) == "five columns at 600") {
            MetricsTableModel wide = model(QStringLiteral("g"), {"5m", "1w", "1d", "12h", "4h"},
                                           {row(QStringLiteral("Forecast data readiness"),
                                                {"Shadow only", "Excluded by filters", "Stale data — forecast withheld", "—", "—"}),
                                            row(QStringLiteral("Price"), {"0.5000", "2.500", "65000.000", "—", "1.250"}),
                                            row(QStringLiteral("Closed candle change (%)"), {"1.500", "-2.000", "0.000", "—", "3.210"})});
            t->setModel(wide);
            shown.window->resize(width, t->heightForWidth(width));
            QTRY_COMPARE(t->height(), t->heightForWidth(width));
            QVERIFY(t->scrollBar()->isVisible());
            saveScreenshot(shown.window.get(), QStringLiteral("forecast_table_overflow"));
        }
    }

    // A cell that wraps to three lines makes its row three lines tall in both parts; the kept
    // layout equals a fresh measurement and the heights the rules give; an empty model draws
    // the header alone.
    void rowHeights()
    {
        // The last row's Chinese texts come from a fallback font whose lines are taller.
        const QString three = QStringLiteral("Partial available history — listing date not verified, twice over and again");
        Shown shown(model(QStringLiteral("h"), {"1w", "1d", "12h"},
                          {row(QStringLiteral("Short"), {"1", "2", "3"}), row(QStringLiteral("Wrapped"), {"1", three, "3"}),
                           row(QStringLiteral("Emphasised"), {"a", "b", "c"}, true),
                           row(QStringLiteral("預測資料就緒狀態"), {"已被篩選排除", "僅影子", "1.500%"})}),
                    420);
        ForecastMetricsTable *t = shown.table;
        const QFontMetrics fm(ui::theme().font(ui::scaledFontSize(t, 11)));
        const int line = fm.height();
        QCOMPARE(t->cellRect(1, 0).height(), 14 + line);
        QVERIFY2(t->cellRect(2, 1).height() >= 14 + 3 * line, qPrintable(QString::number(t->cellRect(2, 1).height())));
        for (int c = -1; c < 3; ++c)
            QCOMPARE(t->cellRect(2, c).height(), t->cellRect(2, 1).height());
        const ForecastMetricsTable::Layout kept = t->layoutAt(420);
        QCOMPARE(kept.rowHeights, t->measureLayout(420).rowHeights);
        QCOMPARE(kept.rowHeights, expectedHeights(*t, 420));
        QCOMPARE(kept.height, t->height());
        // Tints: the header and the emphasised row 25 %, the second data row 10 %, the first none.
        QCOMPARE(t->rowTintOpacity(0), 0.25);
        QCOMPARE(t->rowTintOpacity(1), 0.0);
        QCOMPARE(t->rowTintOpacity(2), 0.10);
        QCOMPARE(t->rowTintOpacity(3), 0.25);
        QVERIFY(t->cellAt(3, 0).bold);
        QCOMPARE(t->cellAt(3, 0).color, ui::theme().colors().onSurfaceVariant);
        QCOMPARE(t->cellAt(1, 0).color, ui::theme().colors().onSurface);
        // A new model is measured anew.
        t->setModel(model(QStringLiteral("h"), {"1w"}, {}));
        QCOMPARE(t->layoutAt(420).rowHeights.size(), 1);
        QCOMPARE(t->drawnRowCount(), 1);
        // Every digit of the table's font is one width.
        const QFontMetrics digits(ui::theme().font(11));
        for (char d = '1'; d <= '9'; ++d)
            QCOMPARE(digits.horizontalAdvance(QLatin1Char(d)), digits.horizontalAdvance(QLatin1Char('0')));
    }

    // Value cells read as their label or "<row>: <text>" with the column label; header cells
    // are column headers; a cell found by its key gives text, colour, weight and rectangle.
    void accessibleCells()
    {
        MetricsTableRow keyed = row(QStringLiteral("Bullish"), {"35.0%", "—"});
        keyed.cells[0].key = QStringLiteral("forecast-probability:BTCUSDT:60:UP");
        keyed.cells[0].bold = true;
        keyed.cells[0].color = QColor(QStringLiteral("#2e7d32"));
        keyed.cells[1].semanticLabel = QStringLiteral("Bullish: not published");
        Shown shown(model(QStringLiteral("a"), {"1h", "4h"}, {keyed}), 600);
        ForecastMetricsTable *t = shown.table;
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(t);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->childCount(), 2 * 3);
        const struct {
            int index;
            QAccessible::Role role;
            QString name;
            QString description;
        } cases[] = {
            {0, QAccessible::ColumnHeader, QStringLiteral("Metric"), QStringLiteral("Metric")},
            {1, QAccessible::ColumnHeader, QStringLiteral("1h"), QStringLiteral("1h")},
            {3, QAccessible::RowHeader, QStringLiteral("Bullish"), QStringLiteral("Metric")},
            {4, QAccessible::Cell, QStringLiteral("Bullish: 35.0%"), QStringLiteral("1h")},
            {5, QAccessible::Cell, QStringLiteral("Bullish: not published"), QStringLiteral("4h")},
        };
        for (const auto &c : cases) {
            QAccessibleInterface *cell = table->child(c.index);
            QVERIFY(cell);
            QCOMPARE(cell->role(), c.role);
            QCOMPARE(cell->text(QAccessible::Name), c.name);
            QCOMPARE(cell->text(QAccessible::Description), c.description);
            QCOMPARE(cell->parent(), table);
            QCOMPARE(table->indexOfChild(cell), c.index);
        }
        const auto found = t->cellByKey(QStringLiteral("forecast-probability:BTCUSDT:60:UP"));
        QVERIFY(found);
        QCOMPARE(found->text, QStringLiteral("35.0%"));
        QVERIFY(found->bold);
        QCOMPARE(found->color, QColor(QStringLiteral("#2e7d32")));
        QCOMPARE(found->rect, t->cellRect(1, 0));
        QCOMPARE(table->child(4)->rect(), QRect(t->mapToGlobal(found->rect.topLeft()), found->rect.size()));
        QVERIFY(!t->cellByKey(QStringLiteral("forecast-probability:BTCUSDT:60:DOWN")));
        // A new model makes new cells.
        t->setModel(model(QStringLiteral("a"), {"1h"}, {row(QStringLiteral("Bearish"), {"20.0%"})}));
        QCOMPARE(table->childCount(), 2 * 2);
        QCOMPARE(table->child(3)->text(QAccessible::Name), QStringLiteral("Bearish: 20.0%"));
    }

    // Tab reaches the table; the arrows move the current cell and scroll the overflowing values
    // to show it; the position stays with a new model in the same place.
    void keyboardAndScrollPosition()
    {
        QStringList labels{"5m", "1w", "1d", "12h", "4h"};
        Shown shown(model(QStringLiteral("k"), labels, {row(QStringLiteral("Row"), {"1", "2", "3", "4", "5"})}), 600);
        ForecastMetricsTable *t = shown.table;
        QVERIFY(t->focusPolicy() & Qt::TabFocus);
        QVERIFY(activateWindowOf(t));
        t->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(t->hasFocus());
        t->setCurrentCell(1, 0);
        QCOMPARE(t->scrollBar()->value(), 0);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(t, Qt::Key_Right);
        QCOMPARE(t->currentCell(), QPoint(4, 1));
        QCOMPARE(t->scrollBar()->value(), t->scrollBar()->maximum());
        QCOMPARE(t->cellAt(1, 4).rect.right() + 1, t->width());
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(t);
        QCOMPARE(table->focusChild(), table->child(1 * 6 + 4 + 1));
        QTest::keyClick(t, Qt::Key_Home);
        QCOMPARE(t->currentCell(), QPoint(-1, 1));
        QTest::keyClick(t, Qt::Key_Up);
        QCOMPARE(t->currentCell(), QPoint(-1, 0));
        const int position = t->scrollBar()->value();
        t->setModel(model(QStringLiteral("k"), labels, {row(QStringLiteral("Row"), {"6", "7", "8", "9", "10"})}));
        QCOMPARE(t->scrollBar()->value(), position);
    }
};

QV_TEST_CLASS(MetricsTableTest)
#include "metrics_table_test.moc"
