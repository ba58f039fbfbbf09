/*
 * Shows the coin rows as cards in a lazy collection and floats a tooltip over them for the
 * sparkline point under the pointer. setRows takes a reply with its rows, stores them in the
 * shared row context, then has the collection rebuild; the builders read that context at the time
 * a card is made. Hover travels the other way: a row stores it in the state, whose hoverChanged
 * signal makes refreshHover fill, place and show the tooltip. After each setRows and each scroll,
 * a zero timer queues sparkline images for the rows just past the last built card.
 */
#include "analytics/trends/trend_coins_view.h"

#include "analytics/trends/trend_tracker_state.h"
#include "auth/session_state.h"
#include "analytics/trends/trend_vocabulary.h"
#include "core/json_coercion.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "ui/hover_tooltip_layout.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/theme.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/charts/trend_sparkline.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace analytics {

namespace trend_coins_parts {

constexpr int kCardInsetX = 9;
constexpr int kCardInsetY = 7;
constexpr int kCardRadius = 8;
constexpr double kCardOpacity = 0.97;
constexpr int kTitleGap = 3;
constexpr int kLineGap = 1;
constexpr double kTitlePx = 10;
constexpr double kLinePx = 12;
constexpr double kLinePxCompact = 10;
constexpr int kListInsetX = 10;
constexpr int kListInsetXCompact = 6;
constexpr int kListTop = 6;
constexpr int kListBottom = 10;
constexpr int kListGap = 7;
constexpr int kListGapCompact = 5;

// An absent text and an empty one both become a dash, so a line of the tooltip never has a blank
// value.
QString orDash(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

} // namespace trend_coins_parts

using namespace trend_coins_parts;

// The sign of the score picks the label of the third line: 12 reads as bullish, -12 as bearish,
// and exactly 0 as neutral. Missing data is shown in two ways: a missing time or price becomes a
// dash, while a missing peak, trough or flip count becomes 0. The result has six lines whatever is
// missing, so the height of the card depends on its fonts alone.
TrendHoverContent sparklineTooltip(const l10n::AppLocalizations &l, const TrendCoin &row, const TrendSeriesPoint &point,
                                   const QString &timeZone)
{
    TrendHoverContent content;
    content.title = row.symbol + QStringLiteral(" · ") + macroTrendLabel(l, row.trend);
    const double value = point.value;
    const QString side = value > 0 ? l.ttHoverBullish() : value < 0 ? l.ttHoverBearish() : l.ttHoverNeutral();
    const auto line = [&content](const QString &label, const QString &text, std::optional<QColor> color = std::nullopt) {
        content.lines.push_back(TrendHoverLine{label, text, color});
    };
    const std::optional<QString> &time = point.timestamp;
    line(l.ttHoverTime(), orDash(time ? std::optional<QString>(widget_kit::dateTimeText(*time, timeZone)) : std::nullopt));
    line(l.ttHoverPrice(), point.price ? numtext::formatPrice(*point.price) : QStringLiteral("-"));
    line(side, trendWholeNumber(value), trendScoreColor(value));
    line(l.ttHoverPeak(), trendWholeNumber(row.peak.value_or(0)));
    line(l.ttHoverTrough(), trendWholeNumber(row.trough.value_or(0)));
    line(l.ttHoverFlips(), QString::number(row.flips.value_or(0)));
    return content;
}

// ---- The hover card ---------------------------------------------------------------------------

TrendHoverCard::TrendHoverCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(TrendCoinsView::kHoverCard));
    // The card lies over the sparklines and would otherwise take the mouse moves that drive the
    // hover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

QFont TrendHoverCard::titleFont() const
{
    return ui::theme().font(ui::scaledFontSize(this, kTitlePx), QFont::Bold);
}

QFont TrendHoverCard::lineFont(bool bold) const
{
    return ui::theme().font(m_compact ? kLinePxCompact : kLinePx, bold ? QFont::DemiBold : QFont::Normal);
}

void TrendHoverCard::setContent(TrendHoverContent content, bool compact)
{
    m_content = std::move(content);
    m_compact = compact;
    const QFontMetrics title(titleFont());
    const QFontMetrics label(lineFont(false));
    const QFontMetrics value(lineFont(true));
    int width = title.horizontalAdvance(m_content.title);
    int height = title.height() + kTitleGap;
    const int lineHeight = std::max(label.height(), value.height());
    for (const TrendHoverLine &line : m_content.lines) {
        // The label is measured with its trailing space because paintEvent starts the value right
        // after that space.
        width = std::max(width, label.horizontalAdvance(line.label + QLatin1Char(' ')) + value.horizontalAdvance(line.value));
        height += kLineGap + lineHeight;
    }
    m_size = QSize(width + 2 * kCardInsetX + 1, height + 2 * kCardInsetY);
    resize(m_size);
    update();
}

QSize TrendHoverCard::sizeHint() const
{
    return m_size;
}

void TrendHoverCard::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::paintRoundedBox(p, QRectF(rect()), {ui::withAlpha(c.surfaceContainerHighest, kCardOpacity), trendOutlineColor(), kCardRadius});
    int y = kCardInsetY;
    p.setFont(titleFont());
    p.setPen(c.onSurface);
    const QFontMetrics title(p.font());
    p.drawText(QPoint(kCardInsetX, y + title.ascent()), m_content.title);
    y += title.height() + kTitleGap;
    const QFont labelFont = lineFont(false);
    const QFont valueFont = lineFont(true);
    const QFontMetrics label(labelFont);
    const QFontMetrics value(valueFont);
    const int lineHeight = std::max(label.height(), value.height());
    // One shared ascent puts the normal label and the demi-bold value on the same baseline even
    // when their metrics differ.
    const int ascent = std::max(label.ascent(), value.ascent());
    for (const TrendHoverLine &line : m_content.lines) {
        y += kLineGap;
        p.setFont(labelFont);
        p.setPen(c.onSurfaceVariant);
        const QString head = line.label + QLatin1Char(' ');
        p.drawText(QPoint(kCardInsetX, y + ascent), head);
        p.setFont(valueFont);
        p.setPen(line.color.value_or(c.onSurface));
        p.drawText(QPoint(kCardInsetX + label.horizontalAdvance(head), y + ascent), line.value);
        y += lineHeight;
    }
}

// ---- The view ---------------------------------------------------------------------------------

TrendCoinsView::TrendCoinsView(TrendTrackerState &state, settings::CardLayoutStore &layouts, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QString::fromLatin1(kArea));
    m_collection = new settings::CardCollection(layouts, QString::fromLatin1(kTrendTrackerLayoutId), this);
    m_card = new TrendHoverCard(this);
    m_context.state = &m_state;
    // Rows report hover positions in this widget's coordinates, which lets placeHoverCard use them
    // without mapping.
    m_context.area = this;
    connect(&m_state, &TrendTrackerState::hoverChanged, this, &TrendCoinsView::refreshHover);
    QPointer<TrendCoinsView> self(this);
    connect(m_collection->scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
        if (!self)
            return;
        // Scrolling moves the rows away from under the stored position, so the tooltip would
        // describe a point that is no longer there.
        if (self->m_state.hover().row)
            self->m_state.clearHover();
        self->schedulePreparation();
    });
}

// Many scroll steps in one pass of the event loop lead to a single preparation. The zero timer
// also lets the current call finish before the cards are looked up and measured.
void TrendCoinsView::schedulePreparation()
{
    if (m_preparationDue)
        return;
    m_preparationDue = true;
    QPointer<TrendCoinsView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the work starts, so that a request made during it is queued and not lost.
        self->m_preparationDue = false;
        self->prepareSparklines();
    });
}

// Finds the last row that has a card and takes the first usable sparkline size among the built
// ones. With 100 rows and cards for rows 0 to 11, it requests images for rows 12 to 35. Without a
// measured sparkline there is no size to paint at, so nothing is requested.
void TrendCoinsView::prepareSparklines()
{
    // The size of the sparklines built so far stands for the others (one width a column).
    int last = -1;
    QSize size;
    for (int k = 0; k < int(m_rows.size()); ++k) {
        QWidget *card = m_collection->card(k);
        if (!card)
            continue;
        last = k;
        if (size.isEmpty())
            if (auto *line = card->findChild<TrendSparkline *>(); line && line->width() > 0)
                size = line->size();
    }
    if (size.isEmpty())
        return;
    std::vector<widget_kit::SparklineImageRequest> requests;
    const double dpr = devicePixelRatioF();
    for (int k = last + 1; k < int(m_rows.size()) && int(requests.size()) < kPreparedAhead; ++k)
        requests.push_back({trendSparklinePainter(m_rows[size_t(k)]->seriesValues, std::nullopt), size, dpr});
    if (!requests.empty())
        widget_kit::prepareSparklineImages(std::move(requests));
}

void TrendCoinsView::setRows(TrendReply reply, std::vector<TrendRow> rows, int windowHours, bool compact,
                             std::function<void(const QString &)> onOpenCoin)
{
    // Compared before the old reply is released: m_context still holds it here, so a new reply
    // cannot sit at the same address and pass for the old one. Window hours and compact mode count
    // as new data too, because each sparkline keeps its own copy of the context, while the row
    // pointers and thus the card keys would stay the same.
    const bool newData = reply.get() != m_builtFor || windowHours != m_context.windowHours || compact != m_context.compact;
    m_builtFor = reply.get();
    m_context.reply = std::move(reply);
    m_context.windowHours = windowHours;
    m_context.compact = compact;
    m_context.onOpenCoin = std::move(onOpenCoin);
    m_rows = std::move(rows);
    const int insetX = compact ? kListInsetXCompact : kListInsetX;
    m_collection->setPadding(QMargins(insetX, kListTop, insetX, kListBottom));
    const int gap = compact ? kListGapCompact : kListGap;
    m_collection->setSeparatorBuilder([gap] {
        auto *space = new QWidget;
        space->setFixedHeight(gap);
        return space;
    });
    QPointer<TrendCoinsView> self(this);
    // The callbacks check the index against the current m_rows, which is why the rows are stored
    // before the collection is told the new count.
    m_collection->setItemKey([self](int index) {
        if (!self || index < 0 || index >= int(self->m_rows.size()))
            return QString();
        // The same row object of the same reply is the same card.
        return QString::number(quintptr(self->m_rows[size_t(index)]), 16);
    });
    if (newData) {
        m_collection->setItemBuilder([self](int index) -> QWidget * {
            if (!self || index < 0 || index >= int(self->m_rows.size()))
                return new QWidget;
            return buildTrendCoinRow(self->m_context, self->m_rows[size_t(index)]);
        });
        m_collection->dropSetAside();
    }
    m_collection->setItemCount(int(m_rows.size()));
    m_collection->rebuild();
    // Compact mode may have changed, and with it the fonts and size of a tooltip that is already
    // showing.
    refreshHover();
    schedulePreparation();
}

void TrendCoinsView::resizeEvent(QResizeEvent *event)
{
    // No layout manages the children: the collection is fitted by hand, and the tooltip is placed
    // again because its bounds have moved.
    QWidget::resizeEvent(event);
    m_collection->setGeometry(rect());
    placeHoverCard();
}

void TrendCoinsView::refreshHover()
{
    const SparklineHover &hover = m_state.hover();
    if (!hover.isSet()) {
        m_card->hide();
        return;
    }
    // The session may be null; the time zone is then passed as an empty string.
    const auth::SessionState *session = m_state.services().session;
    m_card->setContent(sparklineTooltip(l10n::catalogueOf(this), *hover.row, hover.point, session ? session->timezone() : QString()),
                       m_context.compact);
    // Placing comes after setContent, which resizes the card, because the position depends on the
    // card's size.
    placeHoverCard();
    m_card->show();
    m_card->raise();
}

void TrendCoinsView::placeHoverCard()
{
    const SparklineHover &hover = m_state.hover();
    if (!hover.isSet())
        return;
    ui::HoverTooltipLayout layout;
    layout.anchor = *hover.position;
    const QPointF at = layout.position(QSizeF(size()), QSizeF(m_card->size()));
    m_card->move(at.toPoint());
}

} // namespace analytics
