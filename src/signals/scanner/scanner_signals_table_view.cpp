/*
 * Draws a ranked list of coins, one painted row for each, inside a scrolling list view. The view
 * creates a model and a delegate; setRows hands the rows and their shared scale to the model,
 * whose reset makes the view lay out and paint again. The delegate reads the model's vector
 * directly, while data() serves the display text, the accessible text and the tooltip. Nothing
 * here sorts: the rank shown is the position in the vector, so rows must arrive already ordered.
 * The compact flag lives in the delegate, and the view refreshes it in setRows and on resize.
 */
#include "signals/scanner/scanner_signals_table_view.h"

#include "signals/scanner/scanner_signals_texts.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/theme.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace sig {

namespace scanner_table_parts {

// The rank, gap, dot and padding sizes are used unscaled in both layouts, while the bar height and
// the net box width go through ui::layoutScaled first.
constexpr int kRankWidth = 22;
constexpr int kGapAfterBar = 10;
constexpr int kGapBeforeDot = 6;
constexpr int kDotSize = 8;
constexpr int kRowPadding = 6;
constexpr int kCountsGap = 8;
constexpr double kNetBoxWidth = 42;
constexpr double kBarHeight = 12;

QFont fontOf(bool compact, double size, int weight = QFont::Normal)
{
    return ui::theme().font(ui::scaledFontSize(compact, size), weight);
}

} // namespace scanner_table_parts

using namespace scanner_table_parts;

ScannerSignalsTableModel::ScannerSignalsTableModel(QObject *parent) : QAbstractListModel(parent) {}

// Rows and scale change inside one reset, so no paint pairs new rows with the old scale. A scale
// below 1 is stored as 1.
void ScannerSignalsTableModel::setRows(std::vector<ScannerSignalRow> rows, qint64 scale)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_scale = std::max<qint64>(1, scale);
    endResetModel();
}

int ScannerSignalsTableModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ScannerSignalsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const ScannerSignalRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.symbol;
    // The tooltip text is plain, so it goes through ui::plainToolTip before Qt could take it for
    // rich text.
    case Qt::ToolTipRole: return ui::plainToolTip(scannerSignalTooltip(m_context, row));
    default: return {};
    }
}

// Splits what the fixed parts leave into twelfths: 3 for the coin, 6 for the bar, 3 for the
// counts. The fixed parts take 22 + 10 + 6 + 8 = 46, so a row 406 wide from x = 0 has a share of
// 30: rank 0 to 22, coin to 112, bar to 292, counts 302 to 392, dot 398 to 406. Bar and dot are
// centred vertically; the others take the full height.
ScannerRowColumns scannerRowColumns(const QRectF &row, bool compact)
{
    ScannerRowColumns c;
    const double fixed = kRankWidth + kGapAfterBar + kGapBeforeDot + kDotSize;
    // Under 46 pixels the share would be negative, so the three flexible columns drop to zero
    // width instead.
    const double share = std::max(0.0, row.width() - fixed) / 12.0;
    double x = row.left();
    c.rank = QRectF(x, row.top(), kRankWidth, row.height());
    x += kRankWidth;
    c.coin = QRectF(x, row.top(), 3 * share, row.height());
    x += 3 * share;
    const double barHeight = ui::layoutScaled(compact, kBarHeight);
    c.bar = QRectF(x, row.center().y() - barHeight / 2, 6 * share, barHeight);
    x += 6 * share + kGapAfterBar;
    c.counts = QRectF(x, row.top(), 3 * share, row.height());
    x += 3 * share + kGapBeforeDot;
    c.dot = QRectF(x, row.center().y() - kDotSize / 2.0, kDotSize, kDotSize);
    return c;
}

ScannerSignalsRowDelegate::ScannerSignalsRowDelegate(const ScannerSignalsTableModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

// The height depends on the fonts and the compact flag but not on the row, which the view's
// uniform item sizes rely on. A text 17 high beside a bar 12 high gives 17 + 12 + 1 = 30.
QSize ScannerSignalsRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int text = QFontMetrics(fontOf(m_compact, 12, QFont::DemiBold)).height();
    const int bar = int(std::ceil(ui::layoutScaled(m_compact, kBarHeight)));
    // One divider pixel under each row.
    return QSize(option.rect.width(), std::max(text, bar) + 2 * kRowPadding + 1);
}

void ScannerSignalsRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.row() >= int(m_model.rows().size()))
        return;
    const ScannerSignalRow &row = m_model.rows()[size_t(index.row())];
    const ui::ColorScheme &colors = ui::theme().colors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The bottom loses one pixel more than the top, which keeps the divider line clear of the
    // content.
    const QRectF box = QRectF(option.rect).adjusted(0, kRowPadding, 0, -kRowPadding - 1);
    if (option.state & QStyle::State_HasFocus) {
        QColor focus = colors.primary;
        focus.setAlphaF(0.12f);
        p->fillRect(option.rect, focus);
    }
    const ScannerRowColumns c = scannerRowColumns(box, m_compact);
    const QColor up = scannerTrendColor(QStringLiteral("BULLISH"));
    const QColor down = scannerTrendColor(QStringLiteral("BEARISH"));
    const QColor neutral = scannerTrendColor(QStringLiteral("NEUTRAL"));

    p->setFont(fontOf(m_compact, 11));
    p->setPen(colors.onSurfaceVariant);
    p->drawText(c.rank, Qt::AlignLeft | Qt::AlignVCenter, QString::number(index.row() + 1));

    const QFont coinFont = fontOf(m_compact, 12, QFont::DemiBold);
    p->setFont(coinFont);
    p->setPen(colors.onSurface);
    p->drawText(c.coin, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(coinFont).elidedText(row.symbol, Qt::ElideRight, int(c.coin.width())));

    // The distribution on the shared scale; a part of 0 is left out.
    const ScannerDistribution d = scannerDistribution(row, m_model.scale());
    // The parts, gap included, fill the whole bar. With 6 bullish, 3 bearish, 1 neutral and a gap
    // of 10 on a bar 180 wide, a unit is 9 pixels: fills of 54, 27 and 9, then 90 left unpainted.
    const double unit = c.bar.width() / double(std::max<qint64>(1, d.bullish + d.bearish + d.neutral + d.gap));
    double x = c.bar.left();
    p->setPen(Qt::NoPen);
    for (const auto &[count, colour] : {std::pair{d.bullish, up}, std::pair{d.bearish, down}, std::pair{d.neutral, neutral}}) {
        if (count <= 0)
            continue;
        p->fillRect(QRectF(x, c.bar.top(), count * unit, c.bar.height()), colour);
        x += count * unit;
    }

    // Counts, right-aligned: the net box, then "▼" and "▲" before it.
    const QFont small = fontOf(m_compact, 11);
    const QFont netFont = fontOf(m_compact, 12, QFont::Bold);
    const double netWidth = ui::layoutScaled(m_compact, kNetBoxWidth);
    const QRectF net(c.counts.right() - netWidth, c.counts.top(), netWidth, c.counts.height());
    const qint64 n = row.net();
    p->setFont(netFont);
    p->setPen(scannerNetColor(n, colors.onSurfaceVariant));
    p->drawText(net, Qt::AlignRight | Qt::AlignVCenter, scannerNetText(n));
    p->setFont(small);
    const QFontMetricsF metrics(small);
    const QString bearText = QStringLiteral("▼") + QString::number(row.bearish);
    const QString bullText = QStringLiteral("▲") + QString::number(row.bullish);
    // This edge moves leftwards as the texts are placed. With the net box starting at 350, the
    // bearish text ends at 342; if that text is 20 wide, the bullish one ends at 342 - 28 = 314.
    double right = net.left() - kCountsGap;
    const double bearWidth = metrics.horizontalAdvance(bearText);
    p->setPen(down);
    p->drawText(QRectF(right - bearWidth, c.counts.top(), bearWidth, c.counts.height()), Qt::AlignRight | Qt::AlignVCenter, bearText);
    right -= bearWidth + kCountsGap;
    const double bullWidth = metrics.horizontalAdvance(bullText);
    p->setPen(up);
    p->drawText(QRectF(right - bullWidth, c.counts.top(), bullWidth, c.counts.height()), Qt::AlignRight | Qt::AlignVCenter, bullText);

    // Without this the ellipse would be outlined in the pen left over from the bullish text.
    p->setPen(Qt::NoPen);
    p->setBrush(scannerTrendColor(row.trend));
    p->drawEllipse(c.dot);

    QColor divider = colors.outlineVariant;
    // QRect::bottom() is the last pixel row inside the rectangle, so the divider stays within its
    // own item.
    p->fillRect(QRectF(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), divider);
    p->restore();
}

// The delegate's initialiser dereferences m_model, so m_model must stay declared before m_delegate
// in the class. Both get the view as parent, which deletes them with it.
ScannerSignalsTableView::ScannerSignalsTableView(QWidget *parent)
    : QListView(parent), m_model(new ScannerSignalsTableModel(this)), m_delegate(new ScannerSignalsRowDelegate(*m_model, this))
{
    m_model->setContext(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Lets the view measure one item and use that size for the rest, so a row height that varied
    // by content would break the layout.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(true);
}

void ScannerSignalsTableView::setRows(std::vector<ScannerSignalRow> rows, qint64 scale)
{
    // The flag is set before the model reset, so the layout that follows measures rows with the
    // current mode.
    m_delegate->setCompact(ui::isCompactLayout(this));
    m_model->setRows(std::move(rows), scale);
}

void ScannerSignalsTableView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    m_delegate->setCompact(ui::isCompactLayout(this));
}

} // namespace sig
