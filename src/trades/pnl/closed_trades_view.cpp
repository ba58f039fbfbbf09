/*
 * Turns closed trades into display strings and paints each one as a card of three text lines. The
 * model keeps the trades and hands them out by row; the delegate fetches the trade on every paint,
 * has closedTradeTextOf build its strings in the current words, and draws them. Nothing is cached
 * between paints, so a change of language or theme needs only a repaint. rowHeight and the line
 * positions in paint rest on the same Body line height and have to change together.
 */
#include "trades/pnl/closed_trades_view.h"

#include "core/number_format.h"
#include "trades/pnl/pnl_amounts.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widget_kit/signed_value_color.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace trades {

namespace {

QString priceText(const numtext::LooseNumber &price) { return numtext::formatPrice(price); }

} // namespace

ClosedTradeText closedTradeTextOf(const ClosedTrade &trade, const ClosedTradeWords &words)
{
    ClosedTradeText t;
    t.symbol = QString(trade.symbol).remove(QStringLiteral("/USDT"));
    t.isShort = trade.isShort;
    t.side = t.isShort ? words.shortWord : words.longWord;
    t.leverage = trade.leverage + QStringLiteral("x ") + (trade.isolated ? words.isolated : words.cross);
    t.prices = priceText(trade.entryPrice) + QString::fromUtf8(" → ") + priceText(trade.exitPrice);
    // Points are optional; without them the text ends at the exit price, with no dangling
    // separator.
    if (trade.points)
        t.prices += QString::fromUtf8("  ·  ") + words.points + QLatin1Char(' ') + priceText(*trade.points);
    t.exit = trade.exitTime;
    if (!trade.exitReason.isEmpty())
        t.exit += QString::fromUtf8("  ·  ") + trade.exitReason;
    t.pnl = trade.pnl;
    t.pnlText = formatSignedAmount(t.pnl);
    // roiText stays empty when the trade has no ROI; paint tests t.roi before it measures or draws
    // it.
    if (trade.roi) {
        t.roi = trade.roi;
        t.roiText = words.roi + QLatin1Char(' ') + formatSignedAmount(*t.roi) + QLatin1Char('%');
    }
    return t;
}

void ClosedTradesModel::setTrades(const QList<ClosedTrade> &trades)
{
    // The list must change between the begin and end calls, so that attached views drop their old
    // rows and read the new count.
    beginResetModel();
    m_trades = trades;
    endResetModel();
}

// A flat list has no children, so any valid parent gives 0.
int ClosedTradesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_trades.size()); }

QVariant ClosedTradesModel::data(const QModelIndex &index, int role) const
{
    // Must come before tradeAt, which indexes the list without a check of its own.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The raw symbol, "/USDT" included, serves keyboard search and screen readers; the card's own
    // text comes from paint.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return tradeAt(index.row()).symbol;
    return {};
}

// The model is held by reference and must outlive the delegate.
ClosedTradeDelegate::ClosedTradeDelegate(const ClosedTradesModel &model, std::function<ClosedTradeWords()> words,
                                         QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_words(std::move(words))
{
}

int ClosedTradeDelegate::rowHeight()
{
    const int line = QFontMetrics(ui::font(ui::TextRole::Body)).height();
    // Three text lines, padding above and below, and the gap under the card. If a line were 16 px
    // and kSpacingM 12, a row would be 48 + 24 + 8 = 80 px.
    return 3 * line + 2 * ui::kSpacingM + kClosedTradeGap;
}

QSize ClosedTradeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight()};
}

void ClosedTradeDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ui::ColorScheme &c = ui::theme().colors();
    // Reads the row straight from m_model, so the index must belong to that model and not to a
    // proxy that sorts or filters it.
    const ClosedTradeText t = closedTradeTextOf(m_model.tradeAt(index.row()), m_words());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -kClosedTradeGap);
    QPainterPath path;
    path.addRoundedRect(QRectF(card), ui::kRadiusL, ui::kRadiusL);
    p->fillPath(path, c.surfaceContainerLow);
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(c.primary, ui::kBorderWidth));
        p->drawPath(path);
    }
    const QRect inner = card.adjusted(ui::kSpacingL, ui::kSpacingM, -ui::kSpacingL, -ui::kSpacingM);
    const QFont body = ui::font(ui::TextRole::Body);
    const QFont strong = ui::font(ui::TextRole::BodyStrong);
    const QFont small = ui::font(ui::TextRole::BodySmall);
    const int line = QFontMetrics(body).height();
    const QColor muted = c.onSurfaceVariant;

    // The end column first, so that the texts on the left stop before it.
    p->setFont(strong);
    const int pnlWidth = QFontMetrics(strong).horizontalAdvance(t.pnlText);
    const int roiWidth = t.roi ? QFontMetrics(small).horizontalAdvance(t.roiText) : 0;
    const int endWidth = std::max(pnlWidth, roiWidth);
    // QRect::right() is left + width - 1, hence the + 1: with inner.right() at 199 and a 50 px
    // column, it starts at 150 and covers 150 to 199.
    const QRect end(inner.right() - endWidth + 1, inner.top(), endWidth, inner.height());
    p->setPen(widget_kit::signedValueColor(t.pnl, muted));
    p->drawText(QRect(end.left(), end.top(), end.width(), line), Qt::AlignRight | Qt::AlignVCenter, t.pnlText);
    if (t.roi) {
        p->setFont(small);
        p->setPen(widget_kit::signedValueColor(*t.roi, muted));
        p->drawText(QRect(end.left(), end.top() + line, end.width(), line), Qt::AlignRight | Qt::AlignVCenter, t.roiText);
    }
    // Clamped to 0 for a card narrower than the end column; put then draws nothing.
    const int leftWidth = std::max(0, end.left() - ui::kSpacingM - inner.left());
    int x = inner.left();
    const int y = inner.top();
    // Draws one word and moves x past its shown width plus the word gap. With 100 px of room, a 40
    // px symbol leaves 54 for the side; once no room is left, later words are skipped.
    auto put = [&](const QFont &font, const QColor &colour, const QString &text) {
        p->setFont(font);
        p->setPen(colour);
        const int room = inner.left() + leftWidth - x;
        if (room <= 0)
            return;
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
        p->drawText(QRect(x, y, room, line), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += QFontMetrics(font).horizontalAdvance(shown) + kClosedTradeWordGap;
    };
    put(strong, c.onSurface, t.symbol);
    put(strong, t.isShort ? widget_kit::signedDownColor() : widget_kit::signedUpColor(), t.side);
    put(small, muted, t.leverage);
    p->setFont(small);
    p->setPen(c.onSurface);
    const QFontMetrics sm(small);
    p->drawText(QRect(inner.left(), y + line, leftWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(t.prices, Qt::ElideRight, leftWidth));
    p->setPen(muted);
    p->drawText(QRect(inner.left(), y + 2 * line, leftWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(t.exit, Qt::ElideRight, leftWidth));
    // The view's painter goes on to other rows, so the font, pen and render hint set here must not
    // leak.
    p->restore();
}

} // namespace trades
