/*
 * Shows the feed's newest order-book sample as a ladder at the widget's right edge, or a status
 * line when no current sample exists. paintsLadder() decides between the two for the painting, the
 * status text and the object name alike. The setters and the feed's change signal store state and
 * ask for a repaint; each paint then puts a new painter together from that state.
 */
#include "chart/price_panel/liquidity_ladder.h"

#include "chart/indicators/liquidity/compact_quantity.h"
#include "l10n/catalogue.h"
#include "market_data/order_book_feed.h"
#include "ui/screen.h"
#include "ui/theme.h"

#include <QPainter>

#include <algorithm>

namespace chart {

namespace {

constexpr int kLadderTextPx = 10;
constexpr int kLadderStatusTop = 28;
constexpr int kLadderStatusRight = 4;

} // namespace

LiquidityLadder::LiquidityLadder(QWidget *parent) : QWidget(parent), m_settings(indicators::defaultLiquiditySettings())
{
    setObjectName(QString::fromLatin1(kStatusKey));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::followLanguageAndTheme(this, [this] { update(); }, [this] { update(); });
}

void LiquidityLadder::setFeed(market::OrderBookLiquidityFeed *feed)
{
    if (feed == m_feed)
        return;
    // The old connection goes first, so a feed that was swapped out no longer triggers repaints
    // here. A null feed leaves nothing connected and brings up the status line.
    disconnect(m_feedConnection);
    m_feed = feed;
    if (feed)
        m_feedConnection = connect(feed, &ui::Notifier::changed, this, &LiquidityLadder::onFeedChanged);
    onFeedChanged();
}

void LiquidityLadder::setSettings(indicators::LiquiditySettingsPtr settings)
{
    m_settings = settings ? std::move(settings) : indicators::defaultLiquiditySettings();
    update();
}

void LiquidityLadder::setPriceRange(double min, double max)
{
    m_priceMin = min;
    m_priceMax = max;
    update();
}

// While the book catches up its last sample is out of date: the status line says so instead.
bool LiquidityLadder::paintsLadder() const
{
    return m_feed && !m_feed->samples().isEmpty() && !m_feed->catchingUp();
}

QString LiquidityLadder::statusText() const
{
    if (paintsLadder())
        return QString();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The order decides the text: an error wins over catching up, and what remains, a null feed
    // included, reads as connecting.
    if (m_feed && m_feed->state() == market::LiquidityFeedState::error)
        return l.liquidityLadderRetrying();
    if (m_feed && m_feed->catchingUp())
        return l.liquidityLadderCatchingUp();
    return l.liquidityLadderConnecting();
}

void LiquidityLadder::onFeedChanged()
{
    setObjectName(QString::fromLatin1(paintsLadder() ? kPaintKey : kStatusKey));
    update();
}

indicators::LiquidityLadderPainter LiquidityLadder::currentPainter() const
{
    indicators::LiquidityLadderPainter painter;
    if (paintsLadder())
        painter.sample = m_feed->samples().constLast();
    painter.settings = m_settings;
    painter.priceMin = m_priceMin;
    painter.priceMax = m_priceMax;
    painter.labelFont = ui::theme().font(kLadderTextPx);
    painter.labelColor = ui::theme().colors().onSurfaceVariant;
    painter.formatQuantity = [](double q) { return indicators::formatCompactQuantity(q); };
    QColor line = painter.labelColor;
    // Half of the label's own alpha, so a label at 0.8 gives lines at 0.4.
    line.setAlphaF(line.alphaF() * 0.5);
    painter.lineColor = line;
    return painter;
}

void LiquidityLadder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (paintsLadder()) {
        // The bars take the room at the right; the status line may reach further left.
        const double w = std::min<double>(width(), kLadderPaintWidth);
        // In a widget 120 wide the origin moves to x 24; in one 60 wide it stays at 0 and the
        // ladder narrows to 60.
        p.translate(width() - w, 0);
        currentPainter().paint(p, QSizeF(w, height()));
        return;
    }
    p.setFont(ui::theme().font(kLadderTextPx));
    p.setPen(ui::theme().colors().onSurfaceVariant);
    const QRect box(0, kLadderStatusTop, width() - kLadderStatusRight, height() - kLadderStatusTop);
    p.drawText(box, Qt::AlignRight | Qt::AlignTop, statusText());
}

} // namespace chart
