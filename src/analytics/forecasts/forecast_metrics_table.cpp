/*
 * Paints a table of text cells whose first column stays put while the value columns scroll
 * sideways, and offers the cells to assistive technology. layoutAt measures the texts once per
 * font and turns them into row heights per width; relayout stores the result in m_layout, which
 * painting, cellRect and the scroll bar share. A new model has to clear the measurements before
 * relayout and raise the generation, or old heights and old accessible cells would stay in use.
 * Throughout, row 0 is the heading, column -1 is the first column, and the model's row r is drawn
 * as row r + 1.
 */
#include "analytics/forecasts/forecast_metrics_table.h"

#include "ui/layout_scale.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCache>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QScrollBar>
#include <QWindow>

#include <cmath>

namespace analytics {

namespace metrics_table_parts {

// Taken off on both sides of a cell: a column of 60 leaves 48 pixels for text. Measuring and
// painting both use it, so they wrap at the same width.
constexpr int kPadX = 6;
constexpr int kPadY = 7;
constexpr int kFontPx = 11;
// Both the strip added below the rows when the values overflow and the height of the scroll bar
// placed in it.
constexpr int kScrollPadding = 12;
// The width assumed by sizeHint while the widget has none yet.
constexpr int kHintWidth = 600;
constexpr double kHeaderTint = 0.25;
constexpr double kStripeTint = 0.10;
constexpr double kLineOpacity = 0.5;

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Bounded: a page of cards repeats a few hundred texts.
constexpr int kKeptTexts = 8192;

// The text comes last, so a '|' inside it cannot be mistaken for one of the separators before it.
QString keptTextKey(const QFont &font, int width, const QString &text)
{
    return font.key() + QLatin1Char('|') + QString::number(width) + QLatin1Char('|') + text;
}

// Whether every character comes from the font's first family: a fallback font (Chinese, for
// one) may make its line taller than the font's own height.
bool inPrimaryFont(const QRawFont &primary, const QString &text)
{
    // Characters below 0x80 are taken as covered without a lookup. Half of a surrogate pair cannot
    // be looked up by itself, so it counts as not covered; that merely costs a wrapping pass. An
    // empty text passes.
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 && (c.isSurrogate() || !primary.supportsCharacter(c)))
            return false;
    }
    return true;
}

// A text's one-line measure: its advance, and whether one line of it is as tall as the font
// (no line break, every glyph in the font's own family). `kept`: the advance from the cache.
ForecastMetricsTable::TextSpan spanOf(const QFont &font, const QFontMetrics &fm, const QRawFont &primary, const QString &text,
                                      bool kept)
{
    const bool plain = !text.contains(QLatin1Char('\n')) && inPrimaryFont(primary, text);
    // -1 tells textHeight that the short way is closed. An empty text is plain and has the advance
    // 0, which is a valid measure.
    if (!plain)
        return {-1};
    return {kept ? forecastTextAdvance(font, text) : fm.horizontalAdvance(text)};
}

int textHeight(const QFont &font, const QFontMetrics &fm, ForecastMetricsTable::TextSpan span, const QString &text, int width,
               bool kept)
{
    // Kept at 1 or more: a cell 10 wide would otherwise leave 10 - 12 = -2 pixels.
    const int room = std::max(width - 2 * kPadX, 1);
    // A text of one line that fits in the font's own glyphs needs no wrapping pass (most cells
    // are short figures).
    if (span.advance >= 0 && span.advance <= room)
        return fm.height();
    if (kept)
        return forecastWrappedTextHeight(font, text, room);
    // The rectangle is 1 << 20 high so that just its width limits the text and the wrapped height
    // comes back whole.
    return fm.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, text).height();
}

// One cell of a table as assistive technology sees it.
class CellAccessible : public QAccessibleInterface {
public:
    // Keeps the position and not the content: text, colour and place are asked of the table at
    // each query, so a scrolled table answers correctly.
    CellAccessible(ForecastMetricsTable *table, int row, int column) : m_table(table), m_row(row), m_column(column) {}

    bool isValid() const override
    {
        // The pointer is tested first, as it turns null when the table is destroyed. The position
        // is compared too, because a later model may have fewer rows or columns.
        return m_table && m_row < m_table->drawnRowCount() && m_column < m_table->columnCount();
    }
    // A cell is no QObject of its own; it is reached through the table's interface.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_table ? m_table->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_table.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const ForecastMetricsTable::CellView cell = m_table->cellAt(m_row, m_column);
        switch (t) {
        case QAccessible::Name: return cell.accessibleName;
        case QAccessible::Description: return cell.columnLabel;
        case QAccessible::Value: return cell.text;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_table->cellAt(m_row, m_column).rect;
        // cellAt has already applied the scroll offset, so the corner just needs mapping to the
        // screen.
        return QRect(m_table->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        if (!isValid())
            return QAccessible::Cell;
        // Tested before the column: cellAt marks the cells of an emphasised row as header too, so
        // its first cell is reported as a column header and not as a row header.
        if (m_table->cellAt(m_row, m_column).header)
            return QAccessible::ColumnHeader;
        return m_column < 0 ? QAccessible::RowHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.focusable = true;
        if (isValid()) {
            // The current cell is a point with the column as x and the row as y, hence the swapped
            // order.
            s.focused = m_table->hasFocus() && m_table->currentCell() == QPoint(m_column, m_row);
            const QRect r = m_table->cellAt(m_row, m_column).rect;
            s.offscreen = !m_table->rect().intersects(r);
        }
        return s;
    }

private:
    QPointer<ForecastMetricsTable> m_table;
    int m_row;
    int m_column;
};

// The table with one child per cell, row by row, the first column first.
class TableAccessible : public QAccessibleWidget {
public:
    explicit TableAccessible(ForecastMetricsTable *table) : QAccessibleWidget(table, QAccessible::Table) {}
    // The cells are registered with QAccessible, which owns them from then on, so they must be
    // deleted there by id.
    ~TableAccessible() override { drop(); }

    int childCount() const override
    {
        const ForecastMetricsTable *t = table();
        // The extra one is the first column, which columnCount leaves out.
        return t->drawnRowCount() * (t->columnCount() + 1);
    }
    QAccessibleInterface *child(int index) const override
    {
        // Old ids must go before the index is used: after a model change the same index may stand
        // for another cell.
        sync();
        if (index < 0 || index >= childCount())
            return nullptr;
        // Filled up with 0, which means not made yet; a cell gets its interface when it is first
        // asked for.
        while (m_cells.size() <= index)
            m_cells.append(0);
        if (!m_cells[index]) {
            const int width = table()->columnCount() + 1;
            // With 4 value columns a row has 5 children: index 7 is row 1, column 7 % 5 - 1 = 1,
            // and index 5 is row 1, column -1.
            auto *cell = new CellAccessible(table(), index / width, index % width - 1);
            m_cells[index] = QAccessible::registerAccessibleInterface(cell);
        }
        return QAccessible::accessibleInterface(m_cells[index]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        sync();
        for (int i = 0; i < m_cells.size(); ++i) {
            // A cell not made yet cannot be the one asked about, so the zeros are skipped instead
            // of being created for the search.
            if (m_cells[i] && QAccessible::accessibleInterface(m_cells[i]) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const ForecastMetricsTable *t = table();
        const QPoint local = t->mapFromGlobal(QPoint(x, y));
        // The order settles overlaps: a value cell scrolled to the left may lie under the first
        // column, and the first column's cell is tested earlier in its row, so the cell on top is
        // found.
        for (int i = 0, n = childCount(); i < n; ++i) {
            const int width = t->columnCount() + 1;
            if (t->cellAt(i / width, i % width - 1).rect.contains(local))
                return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const ForecastMetricsTable *t = table();
        if (!t->hasFocus() || t->currentCell().y() < 0)
            return nullptr;
        // The reverse of the division in child(): with 4 value columns, row 1 and column 1 give 1
        // * 5 + 1 + 1 = 7.
        return child(t->currentCell().y() * (t->columnCount() + 1) + t->currentCell().x() + 1);
    }

private:
    ForecastMetricsTable *table() const { return static_cast<ForecastMetricsTable *>(widget()); }
    void sync() const
    {
        // The generation changes with setModel, so this notices a new model at the next query,
        // without a call from the table.
        if (m_generation != table()->modelGeneration()) {
            drop();
            m_generation = table()->modelGeneration();
        }
    }
    void drop() const
    {
        for (QAccessible::Id id : std::as_const(m_cells)) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
        m_cells.clear();
    }

    // Mutable because Qt's queries are const while the cells are made and dropped during them.
    mutable QList<QAccessible::Id> m_cells;
    mutable int m_generation = -1;
};

QAccessibleInterface *tableAccessibleFactory(const QString &className, QObject *object)
{
    // Returning null for other classes lets Qt go on to its other factories. The widget test
    // guards the static_cast.
    if (className == QLatin1String("analytics::ForecastMetricsTable") && object && object->isWidgetType())
        return new TableAccessible(static_cast<ForecastMetricsTable *>(object));
    return nullptr;
}

} // namespace metrics_table_parts

int forecastWrappedTextHeight(const QFont &font, const QString &text, int width)
{
    using namespace metrics_table_parts;
    // Shared by the tables of the process. An entry costs 1 by default, so the limit is a number
    // of texts; beyond it the least recently used ones go.
    static QCache<QString, int> heights(kKeptTexts);
    const QString key = keptTextKey(font, width, text);
    if (const int *kept = heights.object(key))
        return *kept;
    const int height = QFontMetrics(font).boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, text).height();
    // The cache owns the new int and may discard it at once, so the local value is returned and
    // not the stored one.
    heights.insert(key, new int(height));
    return height;
}

int forecastTextAdvance(const QFont &font, const QString &text)
{
    using namespace metrics_table_parts;
    static QCache<QString, int> advances(kKeptTexts);
    // An advance does not depend on a width, so -1 fills that place in the key.
    const QString key = keptTextKey(font, -1, text);
    if (const int *kept = advances.object(key))
        return *kept;
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    advances.insert(key, new int(advance));
    return advance;
}

ForecastMetricsTable::ForecastMetricsTable(MetricsTableModel model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    // A function-local static is initialised once, so the factory is installed with the first
    // table and not again with later ones.
    [[maybe_unused]] static const bool factory = [] {
        QAccessible::installFactory(&metrics_table_parts::tableAccessibleFactory);
        return true;
    }();
    setObjectName(QStringLiteral("forecast-table:") + m_model.id);
    setFocusPolicy(Qt::TabFocus);
    // Minimum, not Fixed: a fixed height would be the size hint, and the height is heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Layouts ask for heightForWidth just when the policy says so; without this the wrapped rows
    // would get the hint's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ForecastMetricsTable::setModel(MetricsTableModel model)
{
    m_model = std::move(model);
    ++m_generation;
    // Before relayout, which would otherwise find the old texts' heights under the same width and
    // font.
    invalidateLayout();
    // A current cell outside the new model goes back to the heading of the first column; one still
    // inside is kept.
    if (m_current.y() >= drawnRowCount() || m_current.x() >= columnCount())
        m_current = QPoint(-1, 0);
    relayout();
    updateGeometry();
    update();
    // Sent last, because a listener may query the cells at once and has to find the new model laid
    // out.
    QAccessibleEvent event(this, QAccessible::TableModelChanged);
    QAccessible::updateAccessibility(&event);
}

double ForecastMetricsTable::textScale() const { return ui::theme().textScale(); }

QFont ForecastMetricsTable::cellFont(bool bold) const
{
    return ui::theme().font(ui::scaledFontSize(this, metrics_table_parts::kFontPx), bold ? QFont::DemiBold : QFont::Normal);
}

bool ForecastMetricsTable::isHeaderRow(int row) const
{
    // Row 0 is answered first, so the index row - 1 is not used for it.
    return row == 0 || (row > 0 && row <= m_model.rows.size() && m_model.rows[row - 1].emphasised);
}

// The order of the list is a contract with layoutWith, which reads it by a running index: the
// first heading, the column labels, then for each row its label and its cells.
QList<ForecastMetricsTable::TextSpan> ForecastMetricsTable::measureSpans(bool kept) const
{
    using namespace metrics_table_parts;
    const QFont font = cellFont(false);
    const QFont boldFont = cellFont(true);
    const QFontMetrics normal(font);
    const QFontMetrics bold(boldFont);
    const QRawFont primary = QRawFont::fromFont(font);
    QList<TextSpan> spans;
    spans.reserve((m_model.rows.size() + 1) * (m_model.columnLabels.size() + 1));
    const auto span = [&](bool strong, const QString &text) {
        return spanOf(strong ? boldFont : font, strong ? bold : normal, primary, text, kept);
    };
    spans.append(span(true, m_model.firstColumnHeader));
    for (const QString &label : m_model.columnLabels)
        spans.append(span(true, label));
    for (const MetricsTableRow &row : m_model.rows) {
        spans.append(span(row.emphasised, row.label));
        // The choice of weight must equal the one in layoutWith, or an advance measured in one
        // weight would be used with the other's line height.
        for (const MetricsTableCell &c : row.cells)
            spans.append(span(row.emphasised || c.bold, c.text));
    }
    return spans;
}

ForecastMetricsTable::Layout ForecastMetricsTable::layoutWith(int width, const QList<TextSpan> &spans, bool kept) const
{
    using namespace metrics_table_parts;
    Layout layout;
    // Without column labels the geometry is still asked for one column; relayout counts the same
    // way.
    const int n = int(std::max<qsizetype>(1, m_model.columnLabels.size()));
    layout.geometry = metricsTableGeometry(width, n, textScale());
    // Cut to whole pixels, as in cellRect and paintEvent, so text is wrapped at the width it is
    // painted in.
    const int first = int(std::floor(layout.geometry.firstColumn));
    const int column = int(std::floor(layout.geometry.valueColumn));
    const QFont normalFont = cellFont(false);
    const QFont boldFont = cellFont(true);
    const QFontMetrics normal(normalFont);
    const QFontMetrics bold(boldFont);
    // Moves on by one with each call of `height`, so the calls must follow the order of
    // measureSpans; a skipped or additional call would give the later texts the wrong spans.
    qsizetype at = 0;
    const auto height = [&](bool strong, const QString &text, int room) {
        return textHeight(strong ? boldFont : normalFont, strong ? bold : normal, spans[at++], text, room, kept);
    };
    const auto measure = [&](const QString &label, const auto &cells, const auto &textOf, const auto &boldOf, bool header) {
        int tallest = height(header, label, first);
        for (const auto &c : cells)
            tallest = std::max(tallest, height(header || boldOf(c), textOf(c), column));
        // The tallest cell sets the row: with lines of 14 pixels, a cell wrapped to 3 lines gives
        // 2 * 7 + 42 = 56.
        return 2 * kPadY + tallest;
    };
    const auto self = [](const QString &t) -> const QString & { return t; };
    const auto cellText = [](const MetricsTableCell &c) -> const QString & { return c.text; };
    const auto never = [](const QString &) { return false; };
    const auto cellBold = [](const MetricsTableCell &c) { return c.bold; };
    layout.rowHeights.append(measure(m_model.firstColumnHeader, m_model.columnLabels, self, never, true));
    for (const MetricsTableRow &row : m_model.rows)
        layout.rowHeights.append(measure(row.label, row.cells, cellText, cellBold, row.emphasised));
    for (int h : layout.rowHeights)
        layout.height += h;
    // Room for the scroll bar is added to the total and not to a row, so the row positions are the
    // same with and without it.
    if (layout.geometry.overflows)
        layout.height += kScrollPadding;
    return layout;
}

// Measures everything afresh, past the widths kept here and the shared text caches, and changes no
// state.
ForecastMetricsTable::Layout ForecastMetricsTable::measureLayout(int width) const
{
    return layoutWith(width, measureSpans(false), false);
}

ForecastMetricsTable::Layout ForecastMetricsTable::layoutAt(int width) const
{
    // The font decides every measurement: its key holds the family, size and weight in force.
    const QString fontKey = cellFont(false).key() + QLatin1Char('|') + QString::number(textScale());
    // The layouts are dropped with the spans because they were computed from them.
    if (m_spanFontKey != fontKey) {
        m_cache.clear();
        m_spans = measureSpans(true);
        m_spanFontKey = fontKey;
    }
    for (qsizetype i = m_cache.size() - 1; i >= 0; --i) {
        if (m_cache[i].width == width)
            return m_cache[i].layout;
    }
    // A layout asks for a few widths in turn (its hint, the scroll area's, the final one).
    if (m_cache.size() >= kCachedWidths)
        m_cache.removeFirst();
    // The oldest entry has made way by now if the list was full. The new one goes to the end,
    // where the search above starts and where sizeHint looks.
    m_cache.append(Cached{width, layoutWith(width, m_spans, true)});
    return m_cache.last().layout;
}

void ForecastMetricsTable::invalidateLayout()
{
    m_cache.clear();
    m_spans.clear();
    // The emptied key differs from a real one, so the next layoutAt measures the texts again even
    // though the font is the same.
    m_spanFontKey.clear();
}

int ForecastMetricsTable::heightForWidth(int width) const { return layoutAt(width).height; }

QSize ForecastMetricsTable::sizeHint() const
{
    // The height comes from heightForWidth at the width given; the hint only guesses it (one line
    // a row) unless a layout is at hand, so that asking for it measures nothing.
    const int w = width() > 0 ? width() : metrics_table_parts::kHintWidth;
    // This is the layout added last, which may belong to another width than w.
    if (!m_cache.isEmpty())
        return QSize(w, m_cache.last().layout.height);
    // With a font height of 14, a row is guessed as 14 + 2 * 7 = 28 pixels, so 5 rows give 140.
    const int line = QFontMetrics(cellFont(false)).height() + 2 * metrics_table_parts::kPadY;
    return QSize(w, line * drawnRowCount());
}

// No minimum width: values that do not fit are reached by scrolling, so a narrow parent may
// squeeze the table.
QSize ForecastMetricsTable::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

// Gives the place before scrolling; callers shift value cells by the offset themselves. With a
// first column of 100 and value columns of 60, column 2 starts at 100 + 2 * 60 = 220. A row past
// the last one gets the height 0.
QRect ForecastMetricsTable::cellRect(int row, int column) const
{
    const int first = int(std::floor(m_layout.geometry.firstColumn));
    const int c = int(std::floor(m_layout.geometry.valueColumn));
    int top = 0;
    for (int i = 0; i < row && i < m_layout.rowHeights.size(); ++i)
        top += m_layout.rowHeights[i];
    const int h = row < m_layout.rowHeights.size() ? m_layout.rowHeights[row] : 0;
    return column < 0 ? QRect(0, top, first, h) : QRect(first + column * c, top, c, h);
}

ForecastMetricsTable::CellView ForecastMetricsTable::cellAt(int row, int column) const
{
    const ui::ColorScheme &colors = ui::theme().colors();
    CellView view;
    view.row = row;
    view.column = column;
    // Out of range, the view has just its row and column filled in, so callers need no test of
    // their own beforehand.
    if (row < 0 || row >= drawnRowCount() || column < -1 || column >= columnCount())
        return view;
    view.header = isHeaderRow(row);
    // The cell is picked as in paintEvent, including the placeholder for a row with fewer cells
    // than there are columns; the two must agree, or the spoken text would differ from the drawn
    // one.
    MetricsTableCell cell;
    if (row == 0)
        cell = MetricsTableCell{column < 0 ? m_model.firstColumnHeader : m_model.columnLabels[column], std::nullopt, true};
    else if (column < 0)
        cell = MetricsTableCell{m_model.rows[row - 1].label};
    else if (column < m_model.rows[row - 1].cells.size())
        cell = m_model.rows[row - 1].cells[column];
    else
        cell = missingMetricsCell();
    view.text = cell.text;
    // A colour set on the cell wins over the header colour.
    view.color = cell.color.value_or(view.header ? colors.onSurfaceVariant : colors.onSurface);
    view.bold = view.header || (column >= 0 && cell.bold);
    view.columnLabel = column < 0 ? m_model.firstColumnHeader : m_model.columnLabels[column];
    // A value alone says little when read aloud, so the row's label goes before it: label "MAE"
    // and text "0.123" give "MAE: 0.123". A semantic label replaces the whole name.
    if (row > 0 && column >= 0)
        view.accessibleName = cell.semanticLabel.isEmpty() ? m_model.rows[row - 1].label + QStringLiteral(": ") + cell.text
                                                           : cell.semanticLabel;
    else
        view.accessibleName = cell.text;
    view.rect = cellRect(row, column);
    // The first column does not scroll, so its rectangle stays as it is.
    if (column >= 0 && scrolling())
        view.rect.translate(-m_scroll->value(), 0);
    return view;
}

std::optional<ForecastMetricsTable::CellView> ForecastMetricsTable::cellByKey(const QString &key) const
{
    for (int r = 0; r < m_model.rows.size(); ++r) {
        const QList<MetricsTableCell> &cells = m_model.rows[r].cells;
        // Cells beyond the column labels are not drawn and so are not found. With equal keys the
        // first in row order is returned.
        for (int c = 0; c < cells.size() && c < columnCount(); ++c) {
            if (cells[c].key == key)
                return cellAt(r + 1, c);
        }
    }
    return std::nullopt;
}

void ForecastMetricsTable::setCurrentCell(int row, int column)
{
    // Clamping here lets the key handler pass row - 1 or column + 1 unchecked; at an edge the
    // current cell just stays.
    row = std::clamp(row, 0, drawnRowCount() - 1);
    column = std::clamp(column, -1, columnCount() - 1);
    m_current = QPoint(column, row);
    if (column >= 0 && scrolling()) {
        const int first = int(std::floor(m_layout.geometry.firstColumn));
        // Shifted so that 0 is the start of the first value column, which is the scale of the
        // scroll bar's value.
        const QRect r = cellRect(row, column).translated(-first, 0);
        const int visible = width() - first;
        // Scrolls by the least that shows the whole cell. With columns of 60 and 150 visible,
        // column 3 spans 180 to 240, so a position of 0 moves to 240 - 150 = 90. QRect::right() is
        // one less than the end, hence the + 1.
        if (r.left() < m_scroll->value())
            m_scroll->setValue(r.left());
        else if (r.right() + 1 > m_scroll->value() + visible)
            m_scroll->setValue(r.right() + 1 - visible);
    }
    update();
    if (hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The same index as in the accessible table's child(), or the announcement would name
        // another cell.
        event.setChild(row * (columnCount() + 1) + column + 1);
        QAccessible::updateAccessibility(&event);
    }
}

double ForecastMetricsTable::rowTintOpacity(int row) const
{
    using namespace metrics_table_parts;
    // Headers come first, so an emphasised row keeps its tint on even and odd rows alike.
    if (isHeaderRow(row))
        return kHeaderTint;
    return row % 2 == 0 ? kStripeTint : 0.0;
}

int ForecastMetricsTable::horizontalOffset() const { return scrolling() ? m_scroll->value() : m_pendingOffset; }

void ForecastMetricsTable::setHorizontalOffset(int offset)
{
    // Remembered as well as applied, so an offset set before there is a scroll bar is not lost;
    // relayout applies it later.
    m_pendingOffset = std::max(0, offset);
    if (scrolling())
        m_scroll->setValue(m_pendingOffset);
}

// Asks isHidden and not isVisible: the bar counts as in use even while the table itself is not on
// screen yet.
bool ForecastMetricsTable::scrolling() const { return m_scroll && m_layout.geometry.overflows && !m_scroll->isHidden(); }

void ForecastMetricsTable::keyPressEvent(QKeyEvent *event)
{
    const int row = m_current.y();
    const int column = m_current.x();
    switch (event->key()) {
    case Qt::Key_Up: setCurrentCell(row - 1, column); break;
    case Qt::Key_Down: setCurrentCell(row + 1, column); break;
    case Qt::Key_Left: setCurrentCell(row, column - 1); break;
    case Qt::Key_Right: setCurrentCell(row, column + 1); break;
    case Qt::Key_Home: setCurrentCell(row, -1); break;
    case Qt::Key_End: setCurrentCell(row, columnCount() - 1); break;
    // Other keys go to the base class, and the return leaves the frame and the event's acceptance
    // alone.
    default: QWidget::keyPressEvent(event); return;
    }
    // After focus by mouse or window the frame is off; the first navigation key turns it on.
    if (!m_showCurrent) {
        m_showCurrent = true;
        update();
    }
    event->accept();
}

void ForecastMetricsTable::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The current cell is framed only for the keyboard (a window handing its first focus over
    // shows nothing).
    m_showCurrent = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                    || event->reason() == Qt::ShortcutFocusReason;
    // Set again to the same cell for its side effects: it is clamped, scrolled into view and
    // announced as the accessible focus.
    setCurrentCell(m_current.y(), m_current.x());
}

void ForecastMetricsTable::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Repainted so that the frame of the current cell disappears.
    update();
}

void ForecastMetricsTable::relayout()
{
    m_layout = layoutAt(width());
    const int first = int(std::floor(m_layout.geometry.firstColumn));
    const int n = int(std::max<qsizetype>(1, m_model.columnLabels.size()));
    const int content = int(std::floor(m_layout.geometry.valueColumn)) * n;
    const int visible = width() - first;
    if (m_layout.geometry.overflows) {
        if (!m_scroll) {
            // Made the first time the values overflow; kept (with its position) from then on.
            m_scroll = new QScrollBar(Qt::Horizontal, this);
            m_scroll->setObjectName(QStringLiteral("forecast-table:") + m_model.id + QStringLiteral(":horizontal-scroll"));
            m_scroll->setFocusPolicy(Qt::NoFocus);
            // Scrolling changes no measure, so a repaint is enough.
            connect(m_scroll, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        }
        // The bar covers what does not fit: 8 columns of 60 are 480, and with 300 visible the
        // range is 0 to 180.
        m_scroll->setRange(0, std::max(0, content - visible));
        // Must follow setRange, which limits the value. While the table is not visible its width
        // may still be provisional and the offset would be cut to it, so it waits. Cleared once
        // applied, so later layouts leave the user's position alone.
        if (m_pendingOffset > 0 && isVisible()) {
            m_scroll->setValue(m_pendingOffset);
            m_pendingOffset = 0;
        }
        m_scroll->setPageStep(std::max(1, visible));
        // A quarter of a column per step, 15 pixels for a column of 60, and at least 1.
        m_scroll->setSingleStep(std::max(1, int(std::floor(m_layout.geometry.valueColumn)) / 4));
        // Starts right of the first column, in the strip layoutWith added below the last row.
        m_scroll->setGeometry(first, m_layout.height - metrics_table_parts::kScrollPadding, visible, metrics_table_parts::kScrollPadding);
        m_scroll->show();
    } else if (m_scroll) {
        m_scroll->hide();
        // An empty range also brings the bar's value back to 0.
        m_scroll->setRange(0, 0);
    }
}

void ForecastMetricsTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ForecastMetricsTable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_relayoutOnShow) {
        // Cleared before the layout, so a table shown again without a change in between is not
        // laid out twice.
        m_relayoutOnShow = false;
        relayout();
    }
}

void ForecastMetricsTable::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The caches are not cleared here: layoutAt compares the font key and measures again when it
    // differs, so a change of palette alone costs no measuring.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // A table not on screen is laid out when it is shown (these come with every reparenting).
        if (isVisible())
            relayout();
        else
            m_relayoutOnShow = true;
        updateGeometry();
    }
}

void ForecastMetricsTable::paintEvent(QPaintEvent *)
{
    using namespace metrics_table_parts;
    const ui::ColorScheme &colors = ui::theme().colors();
    QPainter p(this);
    const int first = int(std::floor(m_layout.geometry.firstColumn));
    const int column = int(std::floor(m_layout.geometry.valueColumn));
    const int offset = scrolling() ? m_scroll->value() : 0;
    const QFont normal = cellFont(false);
    const QFont bold = cellFont(true);
    const QPen line(withAlpha(colors.outlineVariant, kLineOpacity), 1);
    int top = 0;
    const int rows = int(m_layout.rowHeights.size());
    for (int r = 0; r < rows; ++r) {
        const int h = m_layout.rowHeights[r];
        const bool header = isHeaderRow(r);
        // The tint covers the full width and is drawn before the texts, which would otherwise lie
        // beneath it.
        if (const double tint = rowTintOpacity(r); tint > 0)
            p.fillRect(QRect(0, top, width(), h), withAlpha(colors.surfaceContainerHighest, tint));
        const QString label = r == 0 ? m_model.firstColumnHeader : m_model.rows[r - 1].label;
        p.setFont(header ? bold : normal);
        p.setPen(header ? colors.onSurfaceVariant : colors.onSurface);
        p.drawText(QRect(kPadX, top + kPadY, first - 2 * kPadX, h - 2 * kPadY), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, label);
        // The clip keeps scrolled values from being painted over the first column. It is set for
        // the row's values alone and undone by restore, so the next label and the line are drawn
        // in full.
        p.save();
        p.setClipRect(QRect(first, top, width() - first, h));
        const int n = int(m_model.columnLabels.size());
        for (int c = 0; c < n; ++c) {
            MetricsTableCell cell;
            if (r == 0)
                cell = MetricsTableCell{m_model.columnLabels[c], std::nullopt, true};
            else if (c < m_model.rows[r - 1].cells.size())
                cell = m_model.rows[r - 1].cells[c];
            else
                cell = missingMetricsCell();
            p.setFont(header || cell.bold ? bold : normal);
            p.setPen(cell.color.value_or(header ? colors.onSurfaceVariant : colors.onSurface));
            // The cellRect of this cell, moved by the scroll offset and reduced by the padding; a
            // change in one place has to be made in the other.
            const QRect box(first + c * column - offset + kPadX, top + kPadY, column - 2 * kPadX, h - 2 * kPadY);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, cell.text);
        }
        p.restore();
        // The last row gets no line below it. The pen is set after restore, which has brought back
        // the label's pen.
        if (r + 1 < rows) {
            p.setPen(line);
            p.drawLine(0, top + h - 1, width(), top + h - 1);
        }
        top += h;
    }
    // The row is checked against the laid-out rows, as cellRect gives no height beyond them.
    if (hasFocus() && m_showCurrent && m_current.y() >= 0 && m_current.y() < rows) {
        QRect r = cellRect(m_current.y(), m_current.x());
        if (m_current.x() >= 0)
            r.translate(-offset, 0);
        // A value cell partly scrolled under the first column gets its frame cut off there; a
        // first-column cell may use the whole table.
        p.setClipRect(m_current.x() >= 0 ? QRect(first, 0, width() - first, height()) : rect());
        p.setPen(QPen(colors.primary, 1));
        p.setBrush(Qt::NoBrush);
        // A rectangle outline with a pen of 1 reaches one pixel further right and down than its
        // size, so it is reduced to stay within the cell.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

} // namespace analytics
