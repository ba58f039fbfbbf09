/*
 * Shows one page of a signal table and turns clicks and keys into signals; it neither sorts rows
 * nor opens anything itself. The view's setPage hands the sort and the rows to the model, which
 * formats every cell once, and then sizes the columns from those texts. While painting, the header
 * reads labels and sort from the model, and the delegate reads texts, colours and trade flags
 * through its roles. Fonts also live in the model, so measuring and painting use the same ones.
 * During a refresh the old page stays visible, dimmed under a progress bar.
 */
#include "signals/tables/signal_table_grid.h"

#include "core/json_coercion.h"
#include "ui/plain_text.h"
#include "widget_kit/column_labels.h"
#include "l10n/catalogue.h"
#include "settings/color_convention_scope.h"
#include "settings/table_colors.h"
#include "settings/widgets/trade_row_title.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/tables/signal_table_columns.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

namespace sig {

namespace grid_parts {

// These three ids are compared exactly, case included, and select the special cells: details shows
// one line of a longer text, symbol acts as a link, and id can carry a trade title.
constexpr char kDetailsColumn[] = "details";
constexpr char kSymbolColumn[] = "symbol";
constexpr char kIdColumn[] = "id";
// Used by the header, the delegate and sizeColumns alike. If one of them used another value, texts
// sized to fit would be cut or headings would not line up with their cells.
constexpr int kCellPadding = ui::kSpacingM;

QColor accent() { return QColor::fromRgba(settings::kTableAccentColor); }

// Normalises the id as orderTableColumns does, so column order, tints and trade titles agree on
// which table is meant.
bool isStrategyTrades(const QString &table) { return table.trimmed().toLower() == QLatin1String(kStrategyTradesTable); }

QString firstLine(const QString &text)
{
    // A text without a line break is returned whole, and one that starts with a break gives an
    // empty line.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

QFont cellFont() { return ui::theme().font(14); }

// Text widths for sizing the columns: plain ASCII texts add up cached character advances (a
// column gets some padding, so kerning does not matter), anything else is measured whole.
class WidthEstimator {
public:
    explicit WidthEstimator(const QFont &font) : m_metrics(font)
    {
        // Control characters count as zero wide, so a tab or line break adds nothing to a sum.
        for (int c = 0; c < 128; ++c)
            m_advance[c] = c < 32 ? 0 : m_metrics.horizontalAdvance(QChar(c));
        const QFontMetricsF exact(font);
        m_ascent = exact.ascent();
        m_descent = exact.descent();
    }
    // Printable ASCII only: drawn in the font's own engine, no fallback font sets the line's height.
    static bool printableAscii(const QString &text)
    {
        // Tab, line break and DEL fail the test as well as anything beyond ASCII; an empty text
        // passes.
        for (const QChar ch : text)
            if (ch.unicode() < 32 || ch.unicode() >= 127)
                return false;
        return true;
    }
    // The baseline of one line of text centred in `rect`, where QPainter's aligned text puts it.
    qreal centredBaseline(const QRect &rect) const
    {
        // For a rect with top 40 and height 36, ascent 13 and descent 3 give 40 + (36 - 16) / 2 +
        // 13 = 63.
        return rect.top() + (rect.height() - (m_ascent + m_descent)) / 2 + m_ascent;
    }
    int width(const QString &text) const
    {
        int w = 0;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            // One character beyond ASCII drops the running sum and has the whole text measured.
            // Both ways add one pixel, so an empty text is 1 wide.
            if (u >= 128)
                return m_metrics.horizontalAdvance(text) + 1;
            w += m_advance[u];
        }
        return w + 1;
    }

private:
    QFontMetrics m_metrics;
    // Indexed by character code; width() must test for codes of 128 and above before it reads
    // here.
    int m_advance[128];
    qreal m_ascent = 0;
    qreal m_descent = 0;
};
QFont headerFont() { return ui::theme().font(14, 700); }

} // namespace grid_parts

std::optional<QColor> regimeRowTint(const QString &table, const SignalTableRow &row, bool dark,
                                    const settings::MarketColorScheme &scheme)
{
    // No tint is a normal result: the model then returns an empty background and the delegate
    // fills nothing.
    if (!grid_parts::isStrategyTrades(table) || !row.marketRegime)
        return std::nullopt;
    return settings::regimeRowFill(*row.marketRegime, dark, scheme);
}

QString signalTableCellText(const l10n::AppLocalizations &l, const QString &table, const QString &column,
                            const SignalTableRow &row)
{
    const SignalValue raw = row.value(column);
    // Makes a formatter for this one call, which suits a single cell; setPage keeps one per column
    // for a whole page. The plain value is passed as a function, so it is built only if the
    // formatter calls it.
    return SignalFieldFormatter(l, column, table).format(raw, [&] { return formatColumnValue(column, raw); });
}

// ---- Model -------------------------------------------------------------------------------------

SignalTableModel::SignalTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void SignalTableModel::setPage(const QString &table, const QStringList &columns, const std::vector<SignalTableRow> &rows,
                               const l10n::AppLocalizations &l, bool dark, const settings::MarketColorScheme &scheme)
{
    // Everything a view can read changes between here and endResetModel, so rows, labels and texts
    // are not seen half replaced. The reset also invalidates indexes into the old page, persistent
    // ones included.
    beginResetModel();
    refreshFonts();
    m_table = table;
    m_columns = columns;
    m_rows = rows;
    m_labels.clear();
    for (const QString &column : columns)
        m_labels << widget_kit::columnLabel(nullptr, column);
    const qsizetype n = qsizetype(m_rows.size());
    // One flat list, row after row: with 5 columns, the cell in row 2, column 3 is at 2 * 5 + 3 =
    // 13. cellText must use the same formula.
    m_texts.assign(size_t(n * columns.size()), QString());
    m_tints.assign(size_t(n), std::nullopt);
    m_manual.assign(size_t(n), 0);
    const bool trades = grid_parts::isStrategyTrades(table);
    // What each column's cells share is worked out once for the page (signalTableCellText cell by cell).
    std::vector<SignalFieldFormatter> formatters;
    formatters.reserve(size_t(columns.size()));
    for (const QString &column : columns)
        formatters.emplace_back(l, column, table);
    for (qsizetype r = 0; r < n; ++r) {
        const SignalTableRow &row = m_rows[size_t(r)];
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const SignalValue raw = row.value(columns.at(c));
            m_texts[size_t(r * columns.size() + c)] =
                formatters[size_t(c)].format(raw, [&] { return formatColumnValue(columns.at(c), raw); });
        }
        // Tints and texts are fixed here for the brightness, colours and language passed in. A
        // change of any of them shows in the cells only after another setPage; refreshFonts does
        // not redo them.
        m_tints[size_t(r)] = regimeRowTint(table, row, dark, scheme);
        // The flag is set for strategy trades only, so the premium tooltip on id cannot appear in
        // another table.
        if (trades && row.manualTrade)
            m_manual[size_t(r)] = 1;
    }
    m_premiumTip = l.tradePremiumTrade();
    endResetModel();
}

void SignalTableModel::refreshFonts()
{
    // Copies of one font share its resolved engine; a font made anew for every cell looks its
    // engine up again.
    m_cellFont = grid_parts::cellFont();
    m_symbolFont = m_cellFont;
    m_symbolFont.setUnderline(true);
    m_headerFont = grid_parts::headerFont();
}

void SignalTableModel::setSort(const QString &sortBy, const QString &sortDir)
{
    // Only the header's mark depends on these values; the rows keep the order they were given in.
    if (sortBy == m_sortBy && sortDir == m_sortDir)
        return;
    m_sortBy = sortBy;
    m_sortDir = sortDir;
    // With no columns the last section would be -1, which is not a valid range to announce.
    if (!m_columns.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

QString SignalTableModel::cellText(int row, int column) const
{
    // Both bounds matter because the list is flat: a column equal to columnCount() would otherwise
    // return the first cell of the next row.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return m_texts[size_t(row * m_columns.size() + column)];
}

const SignalTableRow *SignalTableModel::rowValue(int row) const
{
    // Points into m_rows, so the pointer must not be kept across the next setPage, which replaces
    // the rows.
    return row >= 0 && row < rowCount() ? &m_rows[size_t(row)] : nullptr;
}

// value() gives an empty text for a section outside the list, where at() would assert.
QString SignalTableModel::headerLabel(int column) const { return m_labels.value(column); }

// A table has no child rows, so a valid parent gets 0, here and in columnCount.
int SignalTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int SignalTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant SignalTableModel::data(const QModelIndex &index, int role) const
{
    using namespace grid_parts;
    if (!index.isValid())
        return {};
    const QString &column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // The row shows one line of the details, while FullTextRole keeps the whole text for the
        // tooltip, the dialog and the copy.
        return column == QLatin1String(kDetailsColumn) ? firstLine(cellText(index.row(), index.column()))
                                                       : cellText(index.row(), index.column());
    case FullTextRole:
        return cellText(index.row(), index.column());
    case Qt::ToolTipRole:
        if (column == QLatin1String(kDetailsColumn))
            return ui::plainToolTip(cellText(index.row(), index.column()));
        if (column == QLatin1String(kIdColumn) && m_manual[size_t(index.row())])
            return m_premiumTip;
        return {};
    case Qt::BackgroundRole:
        // Without a tint the empty variant leaves the background brush unset, and the delegate
        // tests for that.
        if (const auto &tint = m_tints[size_t(index.row())])
            return *tint;
        return {};
    case Qt::ForegroundRole:
        if (column == QLatin1String(kSymbolColumn))
            return accent();
        return {};
    case Qt::FontRole:
        return column == QLatin1String(kSymbolColumn) ? m_symbolFont : m_cellFont;
    case ColumnRole:
        return column;
    case ManualTradeRole:
        return bool(m_manual[size_t(index.row())]);
    case TradeTitleRole:
        // All three conditions must hold for the delegate to draw the cell as a trade title;
        // otherwise the id is painted as ordinary text.
        return column == QLatin1String(kIdColumn) && isStrategyTrades(m_table) &&
               m_rows[size_t(index.row())].object;
    default:
        return {};
    }
}

QVariant SignalTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_labels.at(section);
    case Qt::FontRole:
        return m_headerFont;
    case ColumnRole:
        return m_columns.at(section);
    default:
        return {};
    }
}

// ---- Header ------------------------------------------------------------------------------------

SignalTableHeader::SignalTableHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A header view made by hand does not report clicks until told to, and the grid's sort request
    // depends on sectionClicked.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumHeight(kGridHeaderHeight);
}

void SignalTableHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    using namespace grid_parts;
    auto *m = qobject_cast<const SignalTableModel *>(model());
    // The label, sort and fonts come from SignalTableModel itself, so with another model nothing
    // is painted.
    if (!m)
        return;
    const ui::ColorScheme &colors = ui::theme().colors();
    QColor heading = accent();
    heading.setAlphaF(float(settings::kTableHeadingOpacity));
    painter->save();
    // The heading colour carries an opacity, so an opaque base goes under it; otherwise whatever
    // was there before would show through.
    painter->fillRect(rect, colors.surface);
    painter->fillRect(rect, heading);
    painter->setPen(colors.outlineVariant);
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const bool sorted = m->columns().value(logicalIndex) == m->sortBy();
    const QFont &font = m->headerFont();
    painter->setFont(font);
    painter->setPen(sorted ? accent() : colors.onSurface);
    const QRect textRect = rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    const QFontMetrics metrics(font);
    // The arrow's room is taken off before the label is cut, so a long label ends in an ellipsis
    // and does not run under the arrow. sizeColumns reserves this room in every column, so a
    // change of sort needs no new widths.
    const int arrowRoom = sorted ? ui::kSpacingXs + kSortArrowSize : 0;
    const QString label = metrics.elidedText(m->headerLabel(logicalIndex), Qt::ElideRight, textRect.width() - arrowRoom);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    if (sorted) {
        // Measured from the label as shown, after any cut, so the arrow follows the words and not
        // the section's right edge.
        const int x = textRect.left() + metrics.horizontalAdvance(label) + ui::kSpacingXs;
        const QRect arrow(x, rect.center().y() - kSortArrowSize / 2, kSortArrowSize, kSortArrowSize);
        ui::materialIcon(m->sortAscending() ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), accent(),
                         kSortArrowSize)
            .paint(painter, arrow);
    }
    painter->restore();
}

// ---- Delegate ----------------------------------------------------------------------------------

const grid_parts::WidthEstimator &SignalTableDelegate::estimatorFor(const QFont &font) const
{
    // The grid paints in two fonts (the symbol's is underlined), cell after cell.
    for (const auto &[kept, widths] : m_widths)
        if (kept == font)
            return *widths;
    // New entries go to the back, so the first is the oldest, and fonts left over from an earlier
    // theme drop out this way. The returned reference may end with a dropped entry, so it must be
    // used before the next call.
    if (m_widths.size() >= 4)
        m_widths.erase(m_widths.begin());
    m_widths.emplace_back(font, std::make_shared<grid_parts::WidthEstimator>(font));
    return *m_widths.back().second;
}

void SignalTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cell's background (tint, selection, focus) by the style, the text by hand with the
    // header's padding, on one line and cut with an ellipsis; always plain text.
    QStyleOptionViewItem opt = option;
    // Fills the option from the model's roles: text, font and background brush all come from
    // data().
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Emptied so that the style draws only the background; left in, the text would be painted
    // twice.
    opt.text.clear();
    if (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver)) {
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    } else if (opt.backgroundBrush.style() != Qt::NoBrush) {
        // A plain cell: only its tint (the style's item panel costs more than the whole text).
        painter->fillRect(option.rect, opt.backgroundBrush);
    }
    const QRect rect = option.rect.adjusted(grid_parts::kCellPadding, 0, -grid_parts::kCellPadding, 0);
    // On a selected cell the highlight's text colour wins, so the accent of a symbol cell gives
    // way there. Cells without a colour of their own return an empty variant and keep the
    // palette's text colour.
    const bool selected = opt.state & QStyle::State_Selected;
    QColor colour = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (!selected && foreground.canConvert<QColor>())
        colour = foreground.value<QColor>();
    if (index.data(SignalTableModel::TradeTitleRole).toBool()) {
        // The trade's title with its premium badge, drawn by the painter the trade screens use.
        settings::TradeRowTitleLook look;
        look.title = text;
        look.manual = index.data(SignalTableModel::ManualTradeRole).toBool();
        look.textColor = colour;
        // The antialiasing hint must not carry over to the following cells. The plain text branch
        // leaves out save and restore on purpose, because a restore would bring back the old font.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        settings::paintTradeRowTitle(*painter, rect, opt.font, look);
        painter->restore();
    } else {
        // The cells share two fonts: the painter keeps one from cell to cell (a font set on a
        // painter is resolved anew and looks its engine up again at its first text).
        if (painter->font() != opt.font)
            painter->setFont(opt.font);
        painter->setPen(colour);
        // Most texts fit their column (it was sized to them): only a longer one is cut.
        const grid_parts::WidthEstimator &widths = estimatorFor(opt.font);
        // Right-to-left cells, characters that may need a fallback font and texts too wide for the
        // cell take the other branch. A text 100 wide in a rect 100 wide still fits, and that is
        // just the case sizeColumns produces for a column's widest text.
        if (opt.direction == Qt::LeftToRight && grid_parts::WidthEstimator::printableAscii(text)
            && widths.width(text) <= rect.width()) {
            // A text that fits, drawn on the baseline the aligned form puts it on, without being
            // laid out as a paragraph first.
            painter->drawText(QPointF(rect.left(), widths.centredBaseline(rect)), text);
        } else {
            // elidedText returns a fitting text unchanged, so texts that are here only for their
            // characters or direction are not cut.
            const QString shown = QFontMetrics(opt.font).elidedText(text, Qt::ElideRight, rect.width());
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
    }
}

// ---- View --------------------------------------------------------------------------------------

SignalTableGrid::SignalTableGrid(QWidget *parent) : QTableView(parent), m_model(new SignalTableModel(this))
{
    setObjectName(QString::fromLatin1(kKey));
    // Installed before any header setting or connection below, since those would otherwise go to
    // the default header that this one replaces.
    setHorizontalHeader(new SignalTableHeader(this));
    setModel(m_model);
    setItemDelegate(new SignalTableDelegate(this));
    // With both bars always shown, the viewport does not change size when a page with fewer rows
    // or columns arrives.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Single cells are selected, not rows, because the keys act on the column of the current cell.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    // Every row has the same fixed height, so a page's rows need no measuring; wrapping is off to
    // match.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);

    // The fade's effect is on the viewport only while the grid is dimmed or fading: an effect
    // paints through an off-screen picture, and a viewport with one is repainted whole on every
    // scroll step instead of moved.
    m_fadeAnimation = new QPropertyAnimation(this);
    m_fadeAnimation->setPropertyName("opacity");
    m_fadeAnimation->setDuration(kRefreshingFadeMs);
    connect(m_fadeAnimation, &QPropertyAnimation::finished, this, [this] {
        // Also reached at the end of the fade to the dimmed state, when the effect has to stay.
        // Removing it deletes the effect, so m_fade is cleared at the same moment.
        if (!m_refreshing && m_fade) {
            viewport()->setGraphicsEffect(nullptr);
            m_fade = nullptr;
        }
    });

    m_bar = ui::keyed(new QProgressBar(this), QString::fromLatin1(kRefreshing));
    // An empty range makes the bar a busy indicator without a percentage.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(kRefreshingBarHeight);
    m_bar->hide();

    m_tap = new QTimer(this);
    m_tap->setSingleShot(true);
    connect(m_tap, &QTimer::timeout, this, [this] {
        // The index is persistent, so a page set in the meantime makes it invalid and no details
        // are requested for a cell that is gone.
        if (m_tapped.isValid())
            Q_EMIT detailsRequested(m_tapped.data(SignalTableModel::FullTextRole).toString());
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // value() gives an empty name for a section outside the columns, and then no sort is
        // requested.
        const QString column = m_model->columns().value(section);
        if (!column.isEmpty())
            Q_EMIT sortRequested(column);
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const QString column = index.data(SignalTableModel::ColumnRole).toString();
        if (column == QLatin1String(grid_parts::kDetailsColumn)) {
            // A second click within the double-click time copies instead.
            m_tapped = index;
            // A single click is therefore answered only once the double-click time has passed; a
            // symbol cell needs no such wait and reports at once.
            m_tap->start(QApplication::doubleClickInterval());
        } else if (column == QLatin1String(grid_parts::kSymbolColumn)) {
            Q_EMIT linkActivated(index.row());
        }
    });
    // Comes last because it needs both the model and the header; it gives the model its fonts
    // before the first page.
    restyle();
}

void SignalTableGrid::setPage(const QString &table, const QStringList &columns, const std::vector<SignalTableRow> &rows,
                              const QString &sortBy, const QString &sortDir)
{
    // A click still waiting belongs to the old page and is dropped with it.
    m_tap->stop();
    m_tapped = QPersistentModelIndex();
    const bool dark = ui::theme().brightness() == ui::Brightness::Dark;
    // The sort goes in before the model's reset, so the header is redrawn with the new columns and
    // the new mark together. The widths come last because they are measured from the new texts.
    m_model->setSort(sortBy, sortDir);
    m_model->setPage(table, columns, rows, l10n::catalogueOf(this), dark, settings::marketColorSchemeOf(this));
    sizeColumns();
}

void SignalTableGrid::sizeColumns()
{
    using namespace grid_parts;
    const QFont &font = m_model->cellFont();
    // Building an estimator measures 96 characters, so it is kept from page to page until the font
    // changes.
    if (!m_cellWidths || m_cellWidthsFont != font) {
        m_cellWidths = std::make_shared<WidthEstimator>(font);
        m_cellWidthsFont = font;
    }
    const WidthEstimator &cell = *m_cellWidths;
    const QFontMetrics header(m_model->headerFont());
    QHeaderView *h = horizontalHeader();
    const bool last = h->stretchLastSection();
    // A stretched last section takes up the leftover space and would not keep the width set below.
    // The stretch is put back at the end.
    h->setStretchLastSection(false);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString column = m_model->columns().at(c);
        // Starts from the heading with room for a sort arrow, so an empty page still gets readable
        // headings.
        int width = header.horizontalAdvance(m_model->headerLabel(c)) + 2 * ui::kSpacingXs + kSortArrowSize;
        const bool details = column == QLatin1String(kDetailsColumn);
        const bool titles = column == QLatin1String(kIdColumn) && isStrategyTrades(m_model->table());
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QString text = details ? firstLine(m_model->cellText(r, c)) : m_model->cellText(r, c);
            int w = cell.width(text);
            // Every id cell of the trades table gets room for the badge, whether or not its trade
            // is manual.
            if (titles)
                w += settings::kTradeBadgeGap + settings::kTradeBadgeSize;
            width = qMax(width, w);
            // The cap is reached and later rows cannot change the result, so long columns are not
            // measured to the end.
            if (width >= kDetailsCellMaxWidth)
                break;
        }
        // The cap holds for every column and applies before the padding. If the widest text
        // measures 120, the heading needs 90 and the cap is higher, the section becomes 120 + 2 *
        // kCellPadding.
        width = qMin(width, kDetailsCellMaxWidth) + 2 * kCellPadding;
        h->resizeSection(c, width);
    }
    h->setStretchLastSection(last);
}

int SignalTableGrid::contentWidth() const
{
    int width = 0;
    // Adds the sections as they are now: widths dragged by the user count, and so does the space a
    // stretched last section has taken.
    for (int c = 0; c < m_model->columnCount(); ++c)
        width += horizontalHeader()->sectionSize(c);
    return width;
}

void SignalTableGrid::setRefreshing(bool refreshing)
{
    // Repeated calls with the same value must not restart the fade.
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    m_bar->setVisible(refreshing);
    m_bar->raise();
    // Stopping halfway does not emit finished, so an effect in use survives and the next fade can
    // go on from it.
    m_fadeAnimation->stop();
    // Missing on the first use and after each completed fade back, so the effect is made anew and
    // the animation pointed at it. It starts at full opacity to avoid a jump.
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(this);
        m_fade->setOpacity(1.0);
        viewport()->setGraphicsEffect(m_fade);
        m_fadeAnimation->setTargetObject(m_fade);
    }
    // Starts from the opacity reached so far: a refresh that ends when the fade is at 0.8 goes
    // back from 0.8 to 1.
    m_fadeAnimation->setStartValue(m_fade->opacity());
    m_fadeAnimation->setEndValue(refreshing ? kRefreshingOpacity : 1.0);
    m_fadeAnimation->start();
}

// The keyboard's way to what a click does on details and symbol cells, without the wait, since no
// second click can follow. On other columns it does nothing.
void SignalTableGrid::activate(const QModelIndex &index)
{
    const QString column = index.data(SignalTableModel::ColumnRole).toString();
    if (column == QLatin1String(grid_parts::kDetailsColumn))
        Q_EMIT detailsRequested(index.data(SignalTableModel::FullTextRole).toString());
    else if (column == QLatin1String(grid_parts::kSymbolColumn))
        Q_EMIT linkActivated(index.row());
}

void SignalTableGrid::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // Accepted on every column, even where activate() has nothing to do, so Enter does not
        // reach the base class while a cell is current.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            activate(current);
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Copy)) {
            // Copies the full text of whichever cell is current; for details that is more than the
            // line shown.
            Q_EMIT copyRequested(current.data(SignalTableModel::FullTextRole).toString());
            event->accept();
            return;
        }
        // Only the bare key counts, so Ctrl+S and the like pass on. Taking it here also keeps the
        // letter from the item view's search by typing.
        if (event->key() == Qt::Key_S && event->modifiers() == Qt::NoModifier) {
            Q_EMIT sortRequested(current.data(SignalTableModel::ColumnRole).toString());
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void SignalTableGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.data(SignalTableModel::ColumnRole).toString() == QLatin1String(grid_parts::kDetailsColumn)) {
        m_tap->stop();
        m_tapped = QPersistentModelIndex();
        Q_EMIT copyRequested(index.data(SignalTableModel::FullTextRole).toString());
        event->accept();
        return;
    }
    // Double clicks on other columns or on empty space keep the table view's own handling.
    QTableView::mouseDoubleClickEvent(event);
}

void SignalTableGrid::resizeEvent(QResizeEvent *event)
{
    // The base class goes first because it lays out the header and can move the viewport, whose
    // geometry is read next. The bar is a child of the grid, not of the viewport, so it has to be
    // placed by hand.
    QTableView::resizeEvent(event);
    const QRect area = viewport()->geometry();
    m_bar->setGeometry(area.left(), area.top(), area.width(), kRefreshingBarHeight);
}

void SignalTableGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Theme changes arrive here as palette or style changes, and the fonts are then fetched again
    // from the theme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void SignalTableGrid::restyle()
{
    m_model->refreshFonts();
    horizontalHeader()->setMinimumHeight(kGridHeaderHeight);
    // refreshFonts emits no signal, so the header is asked to repaint itself. The column widths
    // stay as the last setPage or the user left them.
    horizontalHeader()->viewport()->update();
}

} // namespace sig
