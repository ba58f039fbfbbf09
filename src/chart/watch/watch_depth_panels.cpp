/*
 * Draws two boxes with QPainter: an order book and a list of the newest trades. Setters only store
 * what they are given and ask for a repaint; each paint then reads the levels or trades afresh
 * through book() or queue(), where a set feed wins over the plain pointer. Both paint handlers
 * start with beginRowsPaint, which draws the titles and either the wait mark or hands back the row
 * metrics. Nothing here listens to a feed, so new data shows at the next repaint.
 */
#include "chart/watch/watch_depth_panels.h"

#include "core/number_format.h"
#include "market_data/agg_trade.h"
#include "market_data/large_trades_feed.h"
#include "market_data/order_book_feed.h"
#include "market_data/order_book_levels.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"
#include "widget_kit/signed_value_color.h"

#include <QDateTime>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace chart {

namespace depth_panel_parts {
// Row height per pixel of body font: a scaled font of 10 px gives rows of 16 px.
constexpr double kRowFactor = 1.6;
constexpr double kBodyFont = 10;
constexpr double kTitleFont = 11;
constexpr double kBarOpacity = 0.12;
const QString kDepthWait = QStringLiteral("…");

// The theme's fonts set every digit at one width, so the columns of figures line up.
QFont tabular(const QWidget *w, double px, int weight = QFont::Normal)
{
    return ui::theme().font(ui::scaledFontSize(w, px), weight);
}

// The title and the two column names; gives the top of the rows.
double paintSideHeader(QPainter &p, const QWidget *w, const QString &title, const QString &first, const QString &second)
{
    const ui::ColorScheme &c = ui::theme().colors();
    const QFont titleFont = ui::theme().font(ui::scaledFontSize(w, kTitleFont), QFont::Bold);
    const QFont small = ui::theme().font(ui::scaledFontSize(w, kBodyFont));
    const double th = QFontMetricsF(titleFont).height();
    const double sh = QFontMetricsF(small).height();
    p.setPen(c.onSurface);
    p.setFont(titleFont);
    p.drawText(QRectF(0, 0, w->width(), th), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setPen(c.onSurfaceVariant);
    p.setFont(small);
    const QRectF row(0, th, w->width(), sh);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, first);
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, second);
    return th + sh;
}

// Measures the same two fonts as paintSideHeader without needing a painter, so that wheelEvent can
// work out how many rows fit. A font changed in one has to change in the other.
double headerHeight(const QWidget *w)
{
    return QFontMetricsF(ui::theme().font(ui::scaledFontSize(w, kTitleFont), QFont::Bold)).height()
           + QFontMetricsF(ui::theme().font(ui::scaledFontSize(w, kBodyFont))).height();
}

// The height is held at 0 or more, since a box shorter than its header would otherwise give a
// rectangle of negative height.
void paintWaiting(QPainter &p, const QWidget *w, double top)
{
    p.setPen(ui::theme().colors().onSurfaceVariant);
    p.setFont(ui::theme().font(ui::scaledFontSize(w, kBodyFont)));
    p.drawText(QRectF(0, top, w->width(), std::max(0.0, w->height() - top)), Qt::AlignCenter, kDepthWait);
}

// What both boxes paint their rows with, below the titles.
struct RowsPaint {
    double top = 0;
    double rowHeight = 0;
    QColor up, down;
};

// Clips to the box and paints the titles; none while the box waits (the wait mark is painted then).
std::optional<RowsPaint> beginRowsPaint(QPainter &p, const QWidget *w, const DepthPanelTitles &titles, bool waiting)
{
    p.setClipRect(w->rect());
    const double top = paintSideHeader(p, w, titles.title, titles.priceColumn, titles.amountColumn);
    if (waiting) {
        paintWaiting(p, w, top);
        return std::nullopt;
    }
    return RowsPaint{top, depthRowHeight(w), widget_kit::signedUpColor(), widget_kit::signedDownColor()};
}
} // namespace depth_panel_parts

QString formatTradeTime(qint64 epochMs)
{
    // The pattern has no milliseconds, so 09:05:07.999 still reads 09:05:07.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime);
    return local.time().toString(QStringLiteral("HH:mm:ss"));
}

int orderBookLevelsPerSide(double availableHeight, double rowHeight, bool hasLevels)
{
    if (!hasLevels || rowHeight <= 0)
        return 0;
    // Four row heights are held back, as the header and the last-price row share the box with the
    // levels; the rest is split between the two sides. With 16 px rows a height of 400 gives (400
    // - 64) / 16 / 2 = 10.5, so 10 levels. A height of 48 gives a negative number and is raised to
    // 1; a height of 1000 gives 29 and is cut to 20.
    const double n = std::floor((availableHeight - 4 * rowHeight) / rowHeight / 2);
    return int(std::clamp(n, 1.0, double(kOrderBookMaxLevels)));
}

double depthRowHeight(const QWidget *context)
{
    return depth_panel_parts::kRowFactor * ui::scaledFontSize(context, depth_panel_parts::kBodyFont);
}

// ---- Order book ---------------------------------------------------------------------------------

OrderBookPanel::OrderBookPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    setMinimumHeight(int(std::ceil(depthRowHeight(this) * 3)));
}

void OrderBookPanel::setFeed(market::OrderBookLiquidityFeed *feed)
{
    // Null is fine and brings back the book from setBook. The QPointer also turns null when the
    // feed is destroyed, with the same result.
    m_feed = feed;
    update();
}

void OrderBookPanel::setLastPrice(std::optional<double> price, std::optional<double> changePercent)
{
    m_lastPrice = price;
    m_change = changePercent;
    update();
}

void OrderBookPanel::retranslate(const QString &title, const QString &priceColumn, const QString &amountColumn)
{
    m_titles = {title, priceColumn, amountColumn};
    update();
}

void OrderBookPanel::setBook(const market::OrderBookLevels *book)
{
    // The book is not owned: its holder has to keep it alive until another pointer, or null, is
    // set here. Changes made inside it need a repaint from outside to show.
    m_book = book;
    update();
}

// The whole height, header included; orderBookLevelsPerSide takes the header's share off.
double OrderBookPanel::bodyHeight() const { return height(); }

const market::OrderBookLevels *OrderBookPanel::book() const { return m_feed ? &m_feed->book() : m_book; }

bool OrderBookPanel::waiting() const
{
    const market::OrderBookLevels *b = book();
    // A book that is not synced waits even if it holds levels. One empty side is not enough to
    // wait: the other side is still shown.
    return !b || !b->synced() || (b->bids().empty() && b->asks().empty());
}

int OrderBookPanel::levelsPerSide() const
{
    const market::OrderBookLevels *b = book();
    // Does not ask for synced(), so shownAsks() and shownBids() can return levels while waiting()
    // is true. paintEvent checks waiting() first and never draws those.
    const bool has = b && !(b->bids().empty() && b->asks().empty());
    return orderBookLevelsPerSide(bodyHeight(), depthRowHeight(this), has);
}

std::vector<PriceLevel> OrderBookPanel::shownAsks() const
{
    std::vector<PriceLevel> out;
    const market::OrderBookLevels *b = book();
    if (!b)
        return out;
    const int n = levelsPerSide();
    for (const auto &[price, qty] : b->asks()) {
        if (int(out.size()) >= n)
            break;
        out.emplace_back(price, qty);
    }
    // The loop takes the asks nearest to the last price, which relies on asks() running from the
    // lowest price up. Reversing puts the lowest just above the middle row: from 101, 102, 103
    // with two levels, 101 and 102 are taken and shown as 102, 101.
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<PriceLevel> OrderBookPanel::shownBids() const
{
    std::vector<PriceLevel> out;
    const market::OrderBookLevels *b = book();
    if (!b)
        return out;
    const int n = levelsPerSide();
    // Relies on bids() running from the highest price down, so the best bid lands right below the
    // middle row without a reversal.
    for (const auto &[price, qty] : b->bids()) {
        if (int(out.size()) >= n)
            break;
        out.emplace_back(price, qty);
    }
    return out;
}

QString OrderBookPanel::middleText() const { return m_lastPrice ? numtext::formatPrice(*m_lastPrice) : QString(); }

void OrderBookPanel::paintEvent(QPaintEvent *)
{
    using namespace depth_panel_parts;
    QPainter p(this);
    const std::optional<RowsPaint> rows = beginRowsPaint(p, this, m_titles, waiting());
    if (!rows)
        return;
    const double h = rows->rowHeight;
    const ui::ColorScheme &c = ui::theme().colors();
    const std::vector<PriceLevel> asks = shownAsks();
    const std::vector<PriceLevel> bids = shownBids();
    // One maximum for both sides, so that bar lengths can be compared between asks and bids.
    double largest = 0;
    for (const auto &level : asks)
        largest = std::max(largest, level.second);
    for (const auto &level : bids)
        largest = std::max(largest, level.second);
    const QFont font = tabular(this, kBodyFont);
    const auto row = [&](double y, const PriceLevel &level, const QColor &colour) {
        const QRectF box(0, y, width(), h);
        // Skips the division when all shown quantities are zero. Bars grow leftwards from the
        // right edge: with a largest quantity of 8, a level of 2 in a box 200 px wide fills from x
        // = 150 to 200.
        if (largest > 0) {
            const double share = std::clamp(level.second / largest, 0.0, 1.0);
            QColor bar = colour;
            // Set on a copy, as the same colour is used at full strength for the price text.
            bar.setAlphaF(kBarOpacity);
            p.fillRect(QRectF(box.right() - box.width() * share, y, box.width() * share, h), bar);
        }
        // Set for each row because the middle row leaves the painter on the bold font before the
        // bids are drawn.
        p.setFont(font);
        p.setPen(colour);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, numtext::formatPrice(level.first));
        p.setPen(c.onSurface);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, numtext::formatCompactNumber(level.second));
    };
    double y = rows->top;
    for (const auto &level : asks) {
        row(y, level, rows->down);
        y += h;
    }
    QFont bold = tabular(this, kBodyFont, QFont::Bold);
    p.setFont(bold);
    // The change is not printed; it only goes into choosing the colour of the price.
    p.setPen(widget_kit::signedValueColor(m_change, c.onSurface));
    p.drawText(QRectF(0, y, width(), h), Qt::AlignLeft | Qt::AlignVCenter, middleText());
    // Moves on even when the middle text is empty, so the bids keep their place when a price
    // arrives.
    y += h;
    for (const auto &level : bids) {
        row(y, level, rows->up);
        y += h;
    }
}

// ---- Latest trades ------------------------------------------------------------------------------

LatestTradesPanel::LatestTradesPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    setMinimumHeight(int(std::ceil(depthRowHeight(this) * 3)));
}

void LatestTradesPanel::setFeed(market::LargeTradesFeed *feed)
{
    m_feed = feed;
    // The offset counts rows of the old list, so a new source starts again at its newest trade.
    m_scrollRows = 0;
    update();
}

void LatestTradesPanel::retranslate(const QString &title, const QString &priceColumn, const QString &amountColumn)
{
    m_titles = {title, priceColumn, amountColumn};
    update();
}

void LatestTradesPanel::setTradeQueue(const std::deque<market::AggTrade> *trades)
{
    // Not owned, like the book above: the holder keeps the queue alive while it is set here.
    m_queue = trades;
    m_scrollRows = 0;
    update();
}

const std::deque<market::AggTrade> *LatestTradesPanel::queue() const { return m_feed ? &m_feed->trades() : m_queue; }

std::vector<market::AggTrade> LatestTradesPanel::shownTrades() const
{
    std::vector<market::AggTrade> out;
    const std::deque<market::AggTrade> *trades = queue();
    if (!trades)
        return out;
    // Walks from the back because the newest trade is last. Of 100 trades, indexes 99 down to 40
    // are copied.
    for (auto it = trades->rbegin(); it != trades->rend() && int(out.size()) < kLatestTradesShown; ++it)
        out.push_back(*it);
    return out;
}

bool LatestTradesPanel::waiting() const { return !queue() || queue()->empty(); }

std::vector<QString> LatestTradesPanel::rowTexts(const market::AggTrade &trade)
{
    // paintEvent picks these by position, so the order price, amount, time has to stay.
    return {numtext::formatPrice(trade.price), numtext::formatCompactNumber(trade.quantity), formatTradeTime(trade.timeMs)};
}

void LatestTradesPanel::wheelEvent(QWheelEvent *e)
{
    const int rows = int(shownTrades().size());
    const int step = e->angleDelta().y() > 0 ? -3 : 3;
    // Counts whole rows only, so the last trade can be scrolled fully into view. A body of 330 px
    // with 16 px rows gives 20.
    const int visible = std::max(1, int((height() - depth_panel_parts::headerHeight(this)) / depthRowHeight(this)));
    // Three rows a step, held to the list: with 60 trades and 20 visible the offset ends at 40, so
    // a step from 39 moves by one.
    const int next = std::clamp(m_scrollRows + step, 0, std::max(0, rows - visible));
    if (next == m_scrollRows) {
        // At either end the event is passed on, so a scrolling parent can take over.
        e->ignore();
        return;
    }
    m_scrollRows = next;
    update();
    e->accept();
}

void LatestTradesPanel::paintEvent(QPaintEvent *)
{
    using namespace depth_panel_parts;
    QPainter p(this);
    const std::optional<RowsPaint> frame = beginRowsPaint(p, this, m_titles, waiting());
    if (!frame)
        return;
    p.setFont(tabular(this, kBodyFont));
    const ui::ColorScheme &c = ui::theme().colors();
    const double h = frame->rowHeight;
    const std::vector<market::AggTrade> trades = shownTrades();
    const double timeLeft = width() - kTradeTimeColumnWidth;
    // Leaves 4 px before the time column and halves the rest between price and amount. At a width
    // of 264 the price has 0 to 98, the amount 98 to 196 and the time 200 to 264.
    const double amountRight = timeLeft - 4;
    // Only the rows that fit are painted.
    double y = frame->top;
    // The offset counts from the newest trade, so rows move down under a scrolled view as trades
    // arrive. A row that starts above the bottom edge is drawn even if its lower part is cut off.
    for (size_t i = size_t(std::max(0, m_scrollRows)); i < trades.size() && y < height(); ++i, y += h) {
        const std::vector<QString> texts = rowTexts(trades[i]);
        p.setPen(trades[i].takerBuy ? frame->up : frame->down);
        p.drawText(QRectF(0, y, amountRight / 2, h), Qt::AlignLeft | Qt::AlignVCenter, texts[0]);
        p.setPen(c.onSurface);
        p.drawText(QRectF(amountRight / 2, y, amountRight / 2, h), Qt::AlignRight | Qt::AlignVCenter, texts[1]);
        p.setPen(c.onSurfaceVariant);
        p.drawText(QRectF(timeLeft, y, kTradeTimeColumnWidth, h), Qt::AlignRight | Qt::AlignVCenter, texts[2]);
    }
}

} // namespace chart
