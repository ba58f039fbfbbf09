/*
 * Shows the open trades as a grid with a painted heading row, row fills by market regime and cells
 * that react to mouse and keyboard. The table passes the rows to its model, which formats the
 * first ones at once and the rest when they are first read. The widest text of each column comes
 * back to sizeColumns(), again later if a newly read row is wider. The model points to the
 * caller's list instead of copying it, so that list must stay alive and in place until the next
 * setRows(). Sorting, opening and editing are only reported as signals.
 */
#include "trades/book/open_trades_table.h"

#include "l10n/catalogue.h"
#include "settings/color_convention_scope.h"
#include "settings/table_colors.h"
#include "settings/widgets/trade_row_title.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/keys.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widget_kit/column_labels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace trades {

namespace open_trades_parts {

// Keys compared with the entries of openTradeColumns(): the id column is drawn as a title with
// badge and edit icon, the symbol column as a link.
constexpr char kIdColumn[] = "id";
constexpr char kSymbolColumn[] = "symbol";
constexpr char kStrategyTrades[] = "strategy_trades";
// The cell with this key decides the fill of its whole row.
constexpr char kRegimeColumn[] = "market_regime";

// Used both to measure the texts in ensureRow() and to draw them through FontRole. If the two
// fonts differed, the column widths would no longer fit the texts.
QFont cellFont() { return ui::font(ui::TextRole::Body); }
QFont headingFont()
{
    QFont font = ui::font(ui::TextRole::Body);
    font.setWeight(QFont::Bold);
    return font;
}

// The text room of a cell: the table's margin at its outer edges, half the column spacing between.
QRect cellTextRect(const QRect &cell, int column, int columnCount)
{
    // sizeColumns() adds the same amounts as padding, so a change here has to be made there too.
    // With a margin of 24 and a spacing of 56, say, the first of several columns gives up 24 on
    // the left and 28 on the right.
    const int left = column == 0 ? kOpenTradeHorizontalMargin : kOpenTradeColumnSpacing / 2;
    const int right = column == columnCount - 1 ? kOpenTradeHorizontalMargin : kOpenTradeColumnSpacing / 2;
    return cell.adjusted(left, 0, -right, 0);
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace open_trades_parts

// Enough height for the rows, held between two bounds that depend on the window. Say the rows want
// 204, the lower bound is 200 and a low window of 300 sets the upper one to 150: min(204, 150) is
// 150, and the lower bound lifts it to 200.
int openTradesBoxHeight(int rows, QSize window)
{
    const int lower = window.width() >= kOpenTradesWideWindow ? kOpenTradesMinHeightWide : kOpenTradesMinHeightNarrow;
    const int upper = window.height() >= kOpenTradesTallWindow ? kOpenTradesMaxHeight : window.height() / 2;
    const int wanted = kOpenTradeRowHeight * std::max(0, rows) + kOpenTradesBoxExtra;
    // A window too low for both bounds: the lower one holds.
    return std::max(lower, std::min(wanted, upper));
}

// The value is first formatted by its column; that text then goes, together with the value itself,
// through the localised formatter.
QString openTradeCellText(const l10n::AppLocalizations &l, const QString &column, const sig::SignalValue &value)
{
    return sig::formatSignalFieldValue(l, column, value, sig::formatColumnValue(column, value),
                                       QString::fromLatin1(open_trades_parts::kStrategyTrades));
}

// Without a regime cell, or with an absent value in it, no regime fill is passed on and the
// resolver decides with an empty one. An empty result leaves the row unpainted.
std::optional<QColor> openTradeRowColor(const widget_kit::OpenTradeRow &row, bool dark,
                                        const settings::MarketColorScheme &scheme, const QColor &primary)
{
    std::optional<QColor> fill;
    const widget_kit::OpenTradeCell *regime = row.cell(QString::fromLatin1(open_trades_parts::kRegimeColumn));
    if (regime && !regime->value.isAbsent())
        fill = settings::regimeRowFill(regime->value.text(), dark, scheme);
    return settings::resolveChipFillColor(false, primary, fill);
}

// ---- Model -------------------------------------------------------------------------------------

OpenTradesModel::OpenTradesModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Gives m_rows something to point at before the first setRows(), so it is never null.
    static const QList<widget_kit::OpenTradeRow> none;
    m_rows = &none;
}

// Replaces everything inside one model reset. Only the addresses of the rows and the catalogue are
// kept, since later rows are formatted on demand from both; the colours are copied for the same
// later use.
void OpenTradesModel::setRows(const QList<widget_kit::OpenTradeRow> &rows, const l10n::AppLocalizations &l, bool dark,
                              const settings::MarketColorScheme &scheme, const QColor &primary, bool editable)
{
    const QStringList &columns = openTradeColumns();
    beginResetModel();
    m_rows = &rows;
    m_count = int(rows.size());
    m_editable = editable;
    m_texts_l = &l;
    m_dark = dark;
    m_scheme = scheme;
    m_primary = primary;
    m_labels.clear();
    for (const QString &column : columns)
        m_labels << widget_kit::columnLabel(nullptr, column);
    const size_t n = size_t(m_count);
    const size_t width = size_t(columns.size());
    // One flat list, row after row: with ten columns, the cell in row 2 and column 3 is entry 23.
    // The colour, manual and formatted lists have one entry per row.
    m_texts.assign(n * width, QString());
    m_colors.assign(n, std::nullopt);
    m_manual.assign(n, 0);
    m_formatted.assign(n, 0);
    // Holds the widest text of each column among the rows formatted so far, not among all rows.
    m_widths.assign(width, 0);
    m_growPending = false;
    // The first rows now (they give the columns their widths); the others when first read.
    for (int r = 0; r < std::min(int(n), kOpenTradeRowsFormattedAtOnce); ++r)
        ensureRow(r);
    m_growPending = false;
    m_premiumTip = l.tradePremiumTrade();
    m_editTip = l.tradeEditOrClose();
    endResetModel();
}

int OpenTradesModel::formattedRowCount() const { return int(std::count(m_formatted.begin(), m_formatted.end(), 1)); }

// Fills the texts, colour and manual flag of one row the first time it is needed, which keeps a
// long list cheap to set. It is const because data() calls it, so what it fills is a cache. The
// row must lie between 0 and the row count.
void OpenTradesModel::ensureRow(int row) const
{
    // The size is checked as well as the flag because the caller's list may already have been
    // replaced by a shorter one while the model still has its old row count.
    if (m_formatted[size_t(row)] || !m_texts_l || size_t(row) >= m_rows->size())
        return;
    m_formatted[size_t(row)] = 1;
    const QStringList &columns = openTradeColumns();
    const size_t width = size_t(columns.size());
    const widget_kit::OpenTradeRow &value = (*m_rows)[row];
    const QFontMetrics cell(open_trades_parts::cellFont());
    bool grew = false;
    for (size_t c = 0; c < width; ++c) {
        QString &text = m_texts[size_t(row) * width + c];
        // The cells of a row are read by position, so they must stand in the order of
        // openTradeColumns().
        text = openTradeCellText(*m_texts_l, columns.at(qsizetype(c)), value.cells[c].value);
        const int w = cell.horizontalAdvance(text) + 1;
        if (w > m_widths[c]) {
            m_widths[c] = w;
            grew = true;
        }
    }
    m_colors[size_t(row)] = openTradeRowColor(value, m_dark, m_scheme, m_primary);
    m_manual[size_t(row)] = value.manual ? 1 : 0;
    // Read while painting: the columns grow after it.
    if (grew && !m_growPending) {
        // The flag stays set until the queued call runs, so many rows formatted during one paint
        // lead to a single signal and one new column layout. The model is the context of the call,
        // which is dropped if the model is destroyed first.
        m_growPending = true;
        QMetaObject::invokeMethod(
            const_cast<OpenTradesModel *>(this),
            [this] {
                m_growPending = false;
                Q_EMIT const_cast<OpenTradesModel *>(this)->textWidthsGrew();
            },
            Qt::QueuedConnection);
    }
}

// Only marks the heading; the rows are expected to arrive already sorted. A column that is not in
// the table gives no section and therefore no arrow.
void OpenTradesModel::setSort(const QString &column, bool ascending)
{
    const qsizetype at = openTradeColumns().indexOf(column);
    const std::optional<int> section = at < 0 ? std::nullopt : std::optional<int>(int(at));
    if (section == m_sortSection && ascending == m_sortAscending)
        return;
    m_sortSection = section;
    m_sortAscending = ascending;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// The way to a text from outside data(): an index out of range gives an empty string, and a row
// not read before is formatted here.
QString OpenTradesModel::cellText(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    ensureRow(row);
    return m_texts[size_t(row) * size_t(columnCount()) + size_t(column)];
}

// The pointer leads into the caller's list and lasts only until that list changes. Both the
// model's count and the list's own size are checked, as the list can change shortly before the
// model is reset.
const widget_kit::OpenTradeRow *OpenTradesModel::rowValue(int row) const
{
    return row >= 0 && row < rowCount() && row < m_rows->size() ? &(*m_rows)[row] : nullptr;
}

// Zero for a valid parent, as Qt expects of a table whose cells have no children.
int OpenTradesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_count; }

int OpenTradesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(openTradeColumns().size());
}

QVariant OpenTradesModel::data(const QModelIndex &index, int role) const
{
    using namespace open_trades_parts;
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QString &column = openTradeColumns().at(index.column());
    const bool title = column == QLatin1String(kIdColumn) && rowValue(index.row());
    // Before the switch, because the view may ask for the background or the manual flag before it
    // asks for the text, and they are filled together.
    ensureRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cellText(index.row(), index.column());
    case Qt::ToolTipRole:
        // The premium tip wins: a manual trade shows it even when its title can also be edited.
        if (title && m_manual[size_t(index.row())])
            return m_premiumTip;
        if (title && m_editable)
            return m_editTip;
        return {};
    case Qt::BackgroundRole:
        // The same colour for each column, so the fill runs across the whole row.
        if (const std::optional<QColor> &color = m_colors[size_t(index.row())])
            return *color;
        return {};
    case Qt::ForegroundRole:
        if (column == QLatin1String(kSymbolColumn))
            return QColor::fromRgba(kOpenTradeLinkColor);
        return {};
    case Qt::FontRole: {
        QFont font = cellFont();
        font.setUnderline(column == QLatin1String(kSymbolColumn));
        return font;
    }
    case ColumnRole:
        return column;
    case TitleRole:
        return title;
    case ManualTradeRole:
        return bool(m_manual[size_t(index.row())]);
    // True for the title cell alone and only for users who may edit; the click, the pointer shape
    // and the edit icon all follow this role.
    case EditableRole:
        return title && m_editable;
    default:
        return {};
    }
}

QVariant OpenTradesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_labels.value(section);
    case Qt::FontRole:
        return open_trades_parts::headingFont();
    case ColumnRole:
        return openTradeColumns().at(section);
    default:
        return {};
    }
}

// ---- Heading row -------------------------------------------------------------------------------

OpenTradesHeader::OpenTradesHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A header made by hand is not clickable by default, and without this sectionClicked would not
    // be emitted and no column could be sorted.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(kOpenTradeHeadingHeight);
}

// Draws the whole section itself, without the style, and gets the label and sort state straight
// from the model.
void OpenTradesHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    using namespace open_trades_parts;
    // The sort state is read from OpenTradesModel, so with another model nothing is drawn.
    auto *m = qobject_cast<const OpenTradesModel *>(model());
    if (!m)
        return;
    const ui::ColorScheme &colors = ui::theme().colors();
    painter->save();
    // The opaque surface comes first because the tint over it is translucent and would let old
    // pixels show through.
    painter->fillRect(rect, colors.surface);
    painter->fillRect(rect, withOpacity(colors.primary, kOpenTradeHeadingOpacity));
    const QFont font = headingFont();
    painter->setFont(font);
    painter->setPen(colors.onSurface);
    const QRect textRect = cellTextRect(rect, logicalIndex, m->columnCount());
    const bool sorted = m->sortSection() == logicalIndex;
    const QFontMetrics metrics(font);
    // Room for the arrow is set aside before the label is elided, so the arrow always fits behind
    // it. With a gap of 4, an arrow of 16 and a text room of 100, the label gets at most 80 and
    // the arrow ends at 100.
    const int arrowRoom = sorted ? ui::kSpacingXs + kOpenTradeSortArrowSize : 0;
    const QString label = metrics.elidedText(m->headerLabel(logicalIndex), Qt::ElideRight, textRect.width() - arrowRoom);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    if (sorted) {
        // The arrow follows the label as drawn, elided or not, instead of sitting at the right
        // edge.
        const int x = textRect.left() + metrics.horizontalAdvance(label) + ui::kSpacingXs;
        const QRect arrow(x, rect.center().y() - kOpenTradeSortArrowSize / 2, kOpenTradeSortArrowSize, kOpenTradeSortArrowSize);
        ui::materialIcon(m->sortAscending() ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"),
                         colors.onSurface, kOpenTradeSortArrowSize)
            .paint(painter, arrow);
    }
    painter->restore();
}

// ---- Cells -------------------------------------------------------------------------------------

void OpenTradesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    // Rows are never selected: only the regime colour and, for the keyboard, the current cell's frame.
    opt.state &= ~QStyle::State_Selected;
    // Fills the full cell and not just its text room, so neighbouring cells join into one unbroken
    // band.
    if (opt.backgroundBrush.style() != Qt::NoBrush)
        painter->fillRect(option.rect, opt.backgroundBrush);
    const ui::ColorScheme &colors = ui::theme().colors();
    const QRect rect = open_trades_parts::cellTextRect(option.rect, index.column(), index.model()->columnCount());
    QColor colour = opt.palette.color(QPalette::Text);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QColor>())
        colour = foreground.value<QColor>();
    painter->save();
    // Title cells are handed to the shared title painter, which gets the badge and edit state from
    // the model's roles; other cells are plain elided text.
    if (index.data(OpenTradesModel::TitleRole).toBool()) {
        settings::TradeRowTitleLook look;
        look.title = text;
        look.manual = index.data(OpenTradesModel::ManualTradeRole).toBool();
        look.editable = index.data(OpenTradesModel::EditableRole).toBool();
        look.textColor = colour;
        look.editIconColor = colors.onSurfaceVariant;
        painter->setRenderHint(QPainter::Antialiasing);
        settings::paintTradeRowTitle(*painter, rect, opt.font, look);
    } else {
        painter->setFont(opt.font);
        painter->setPen(colour);
        const QString shown = QFontMetrics(opt.font).elidedText(text, Qt::ElideRight, rect.width());
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    // The current cell is remembered when the focus leaves the table, but its frame shows only
    // while the table has the focus.
    if ((option.state & QStyle::State_HasFocus) && opt.widget && opt.widget->hasFocus()) {
        ui::paintRoundedBox(*painter, QRectF(option.rect), {QColor(), colors.primary, ui::kRadiusS});
    }
    painter->restore();
}

// ---- View --------------------------------------------------------------------------------------

OpenTradesTable::OpenTradesTable(QWidget *parent) : QTableView(parent), m_model(new OpenTradesModel(this))
{
    setObjectName(QString::fromLatin1(kKey));
    setHorizontalHeader(new OpenTradesHeader(this));
    // The heading gets its model through this call, and its painting depends on finding an
    // OpenTradesModel there.
    setModel(m_model);
    setItemDelegate(new OpenTradesDelegate(this));
    // The horizontal bar and its track always show; the vertical one from the seventh row on.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the table (the arrows move between its cells).
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    // The entered signal used below for the pointer shape comes only with mouse tracking on, as
    // long as no button is pressed.
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fixRowHeight();
    // The user may drag the column borders, but sizeColumns() sets all widths anew after new rows
    // or wider texts.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The table is at least as wide as its box: the last column takes what is left.
    horizontalHeader()->setStretchLastSection(true);
    setAccessibleName(QString::fromLatin1(kKey));

    // Asks for the sort and changes nothing itself; the arrow moves when the owner calls setRows()
    // with the new column. A section outside the column list gives an empty name and is ignored.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString column = openTradeColumns().value(section);
        if (!column.isEmpty())
            Q_EMIT sortRequested(column);
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { activate(index); });
    // Comes later than the paint or read that found the wider text, so the sections can be resized
    // freely here.
    connect(m_model, &OpenTradesModel::textWidthsGrew, this, &OpenTradesTable::sizeColumns);
    // The pointer over a link or an editable title.
    connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        const bool link = index.data(OpenTradesModel::ColumnRole).toString() == QLatin1String(open_trades_parts::kSymbolColumn)
                          || index.data(OpenTradesModel::EditableRole).toBool();
        viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
}

// The caller keeps the rows and must not move or destroy them while the table shows them. Call it
// again for a new language or theme as well, because texts and colours are fixed when a row is
// formatted.
void OpenTradesTable::setRows(const QList<widget_kit::OpenTradeRow> &rows, const QString &sortColumn,
                              bool sortAscending, bool editable)
{
    const ui::ColorScheme &colors = ui::theme().colors();
    const bool dark = ui::theme().brightness() == ui::Brightness::Dark;
    // Read before the model reset, which clears the current cell. Only its row and column numbers
    // are used afterwards: from row 8 in a list cut to 5 rows, the cell moves to row 4.
    const QModelIndex current = currentIndex();
    m_model->setSort(sortColumn, sortAscending);
    m_model->setRows(rows, l10n::catalogueOf(this), dark, settings::marketColorSchemeOf(this), colors.primary, editable);
    // Above the limit the bar is shown all the time; up to it, only when the rows do not fit.
    setVerticalScrollBarPolicy(int(rows.size()) > kOpenTradesScrollBarAbove ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    // Every row takes the default section size (the header's sections are not resized one by one).
    fixRowHeight();
    // The keyboard's cell stays where it was (as far as the new rows reach).
    if (current.isValid() && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(std::min(current.row(), m_model->rowCount() - 1), current.column()));
    sizeColumns();
}

// Each column gets the wider of its heading and its widest known text, plus padding. If the
// heading needs 60, the text 80 and the padding is 52, the section becomes 132 wide.
void OpenTradesTable::sizeColumns()
{
    using namespace open_trades_parts;
    const QFontMetrics heading(headingFont());
    QHeaderView *h = horizontalHeader();
    const int count = m_model->columnCount();
    // Off while the widths are set, so that the last column gets its own width like the others;
    // switched on again below, it takes the space left over.
    h->setStretchLastSection(false);
    const std::vector<int> &texts = m_model->textWidths();
    for (int c = 0; c < count; ++c) {
        // The same margins that cellTextRect() takes away when painting.
        const int padding = (c == 0 ? kOpenTradeHorizontalMargin : kOpenTradeColumnSpacing / 2)
                            + (c == count - 1 ? kOpenTradeHorizontalMargin : kOpenTradeColumnSpacing / 2);
        // Room for the arrow is counted in every column, sorted or not, so moving the sort does
        // not cut a heading or shift the columns.
        int width = heading.horizontalAdvance(m_model->headerLabel(c)) + ui::kSpacingXs + kOpenTradeSortArrowSize;
        const bool titles = openTradeColumns().at(c) == QLatin1String(kIdColumn);
        // Without rows the headings alone set the widths; before the first setRows() the list of
        // text widths is still empty.
        if (m_model->rowCount() > 0 && size_t(c) < texts.size()) {
            int w = texts[size_t(c)];
            // Badge and edit icon are counted for the whole column even if no row shows them,
            // because the widths are kept per column and not per row.
            if (titles)
                w += settings::kTradeBadgeGap + settings::kTradeBadgeSize + settings::kTradeEditGap
                     + settings::kTradeEditIconSize;
            width = std::max(width, w);
        }
        h->resizeSection(c, width + padding);
    }
    h->setStretchLastSection(true);
}

// The sum as laid out now, including what the last column gained by stretching.
int OpenTradesTable::contentWidth() const
{
    int width = 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        width += horizontalHeader()->sectionSize(c);
    return width;
}

// Shared by mouse click and keyboard, so both do the same. A symbol opens the trade, an editable
// title asks for the editor, and other cells do nothing.
void OpenTradesTable::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (index.data(OpenTradesModel::ColumnRole).toString() == QLatin1String(open_trades_parts::kSymbolColumn))
        Q_EMIT symbolActivated(index.row());
    else if (index.data(OpenTradesModel::EditableRole).toBool())
        Q_EMIT editRequested(index.row());
}

void OpenTradesTable::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // Only keys without a modifier are taken, and only when there is a current cell; the rest goes
    // to QTableView, which handles the arrows.
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            activate(current);
            event->accept();
            return;
        }
        // Sorts by the column of the current cell, the keyboard's counterpart to clicking a
        // heading.
        if (event->key() == Qt::Key_S) {
            Q_EMIT sortRequested(current.data(OpenTradesModel::ColumnRole).toString());
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void OpenTradesTable::fixRowHeight()
{
    // The header's own minimum follows the font and the style; the rows keep the table's height
    // (a taller minimum would clamp it and bring the vertical bar for a few rows).
    verticalHeader()->setMinimumSectionSize(kOpenTradeMinRowHeight);
    verticalHeader()->setDefaultSectionSize(kOpenTradeRowHeight);
}

void OpenTradesTable::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Both changes can give the vertical header a new minimum height of its own, so the fixed row
    // height is set again after the base class has handled the event.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fixRowHeight();
    // The heading is painted with theme colours and not from the palette, so it is asked to
    // repaint explicitly.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        horizontalHeader()->viewport()->update();
}

} // namespace trades
