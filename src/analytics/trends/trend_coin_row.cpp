/*
 * Builds the card for one coin in the trend list: a header with the symbol link, chips and
 * intraday reading, then a note, a sparkline and a wrapping set of metric cells. The texts are
 * fixed when the card is built; what changes afterwards is the sparkline's cursor. Its hover lives
 * in the shared tracker state, not in the widget: mouse events write it there, and each sparkline
 * listens for the change and repaints when its own index differs from the last one noted. Without
 * a state the card still shows its data, but the hover and the tap on the lifecycle chip are off.
 */
#include "analytics/trends/trend_coin_row.h"

#include "analytics/trends/trend_lifecycle_history.h"

#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_vocabulary.h"
#include "core/json_coercion.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/rounded_box.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/charts/trend_sparkline.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace analytics {

namespace trend_row_parts {

constexpr int kRowInsetX = 12;
constexpr int kRowInsetXCompact = 9;
constexpr int kRowInsetY = 8;
constexpr int kHeaderGap = 8;
// Applies between lines when the chips wrap; kHeaderGap separates neighbours on one line.
constexpr int kHeaderLineGap = 4;
constexpr int kNoteGap = 4;
constexpr int kSparklineGap = 6;
constexpr int kMetricsGap = 5;
constexpr int kMetricGapX = 14;
constexpr int kMetricGapY = 4;
constexpr int kCellLineGap = 2;
constexpr int kMacroChipGap = 4;
constexpr int kNoteLines = 4;
constexpr double kSmallLabelPx = 11;
constexpr double kValuePx = 12;
constexpr double kLinkPx = 14;
// The link insets are added in sizeHint() and taken off again in paintEvent(), so both places must
// keep using the same values.
constexpr int kLinkInsetX = 2;
constexpr int kLinkInsetY = 1;
constexpr int kLinkRadius = 4;

// Both colours go into each scheme call, so the user's market colour scheme decides which one
// stands for a rise and which for a fall.
const QColor kScoreGreen(0x4C, 0xAF, 0x50);
const QColor kScoreRed(0xFF, 0x52, 0x52);

// Returns a widget without a parent; the layout it is added to takes it over. An empty colour is
// passed on as it is, which leaves the choice to PaintedText.
ui::PaintedText *text(const QString &value, double px, int weight = QFont::Normal, std::optional<QColor> color = std::nullopt)
{
    auto *t = new ui::PaintedText(value);
    t->setTextStyle(px, weight);
    t->setColor(color);
    return t;
}

// The colour is read from the theme once, here, so a later theme change reaches this text only
// when the row is built again.
ui::PaintedText *secondary(const QString &value)
{
    return text(value, kSmallLabelPx, QFont::Normal, ui::theme().colors().onSurfaceVariant);
}

// A label, a blank and its value, wrapping as one cell; the tooltip covers the whole cell.
QWidget *metricCell(const QString &label, QWidget *value, const QString &tip = QString(), const QString &key = QString())
{
    // The flow has no horizontal gap of its own, so the blank appended to the label is what
    // separates it from the value. In a narrow cell the value drops below the label.
    auto *cell = new QWidget;
    auto *flow = new ui::FlowLayout(cell, 0, kCellLineGap);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(secondary(label + QLatin1Char(' ')));
    flow->addWidget(value);
    if (!tip.isEmpty())
        ui::setPlainToolTip(cell, tip);
    if (!key.isEmpty())
        cell->setObjectName(key);
    return cell;
}

QWidget *valueText(const QString &value, std::optional<QColor> color = std::nullopt)
{
    return text(value, kValuePx, QFont::Normal, color);
}

// Adds only the plus; a minus has to come from trendWholeNumber. Zero gets no sign, and the test
// looks at the value before it is formatted.
QString signedWhole(double value)
{
    return (value > 0 ? QStringLiteral("+") : QString()) + trendWholeNumber(value);
}

// The row's card: the low surface inside a 1 px outline-variant border.
class RowCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Colours are looked up on each paint, so a repaint is enough for the card itself to follow a
    // theme change.
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()), {c.surfaceContainerLow, c.outlineVariant, ui::kRadiusM});
    }
};

} // namespace trend_row_parts

using namespace trend_row_parts;

// ---- The symbol link --------------------------------------------------------------------------

TrendSymbolLink::TrendSymbolLink(const QString &symbol, const QString &tip, std::function<void(const QString &)> onOpen,
                                 QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_onOpen(std::move(onOpen))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A blank symbol has nothing to open, so it gets no tooltip, hand cursor or keyboard focus.
    // The mouse and key handlers repeat the test on the trimmed symbol.
    if (!m_symbol.trimmed().isEmpty()) {
        ui::setPlainToolTip(this, tip);
        setAccessibleName(m_symbol);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

// Measuring and painting both go through this font; if they differed, the hinted width would no
// longer fit the drawn text.
QFont TrendSymbolLink::linkFont() const
{
    QFont f = ui::theme().font(ui::scaledFontSize(this, kLinkPx), QFont::Bold);
    f.setUnderline(true);
    return f;
}

QSize TrendSymbolLink::sizeHint() const
{
    const QFontMetrics fm(linkFont());
    // One pixel more than text and insets need, so rounding does not elide a symbol that has its
    // full width. A 40 px text gives 45; paintEvent takes off 4 and has 41 to draw in.
    return QSize(fm.horizontalAdvance(m_symbol) + 2 * kLinkInsetX + 1, fm.height() + 2 * kLinkInsetY);
}

// Lets a narrow header squeeze a long symbol down to about three wide letters and an ellipsis,
// while a symbol shorter than that keeps its full width. The text is elided in paintEvent.
QSize TrendSymbolLink::minimumSizeHint() const
{
    const QFontMetrics fm(linkFont());
    return QSize(std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("WWW…"))), sizeHint().height());
}

void TrendSymbolLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ui::ColorScheme &c = ui::theme().colors();
    // The tinted box is the keyboard focus mark; the invalid QColor stands in the border's place.
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintRoundedBox(p, QRectF(rect()), {ui::withAlpha(c.primary, 0.16), QColor(), kLinkRadius});
    }
    p.setFont(linkFont());
    p.setPen(m_symbol.trimmed().isEmpty() ? c.onSurface : c.primary);
    const QRect box = rect().adjusted(kLinkInsetX, kLinkInsetY, -kLinkInsetX, -kLinkInsetY);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(m_symbol, Qt::ElideRight, box.width()));
}

void TrendSymbolLink::mouseReleaseEvent(QMouseEvent *event)
{
    const QString symbol = m_symbol.trimmed();
    // Opens on release, and only inside the link, so a press can be called off by dragging away.
    // The callback receives the trimmed symbol, though the link draws it untrimmed.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !symbol.isEmpty() && m_onOpen)
        m_onOpen(symbol);
    QWidget::mouseReleaseEvent(event);
}

void TrendSymbolLink::keyPressEvent(QKeyEvent *event)
{
    const QString symbol = m_symbol.trimmed();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && !symbol.isEmpty()
        && m_onOpen) {
        m_onOpen(symbol);
        // Returning here keeps the key accepted; passing it to the base class would let it travel
        // on to the parent widget as well.
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- The sparkline ----------------------------------------------------------------------------

TrendSparkline::TrendSparkline(const TrendRowContext &context, TrendRow row, QWidget *parent)
    : QWidget(parent), m_context(context), m_row(row), m_symbol(row->symbol), m_values(row->seriesValues)
{
    setObjectName(QStringLiteral("trend-sparkline:") + m_symbol);
    setFixedHeight(context.compact ? kTrendSparklineCompactHeight : kTrendSparklineHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, Qt sends move events only while a button is down, and plain hovering would
    // show nothing.
    setMouseTracking(true);
    // Set before connecting, so the first change is compared with what this widget will show; a
    // sparkline rebuilt under a standing hover starts with its cursor in place.
    m_painted = hoveredIndex();
    if (m_context.state)
        connect(m_context.state, &TrendTrackerState::hoverChanged, this, &TrendSparkline::onHoverChanged);
}

QSize TrendSparkline::sizeHint() const
{
    return QSize(120, height());
}

// Matches by symbol, not by row pointer, so a sparkline built from a newer reply still shows a
// hover that was set on the earlier row of the same coin.
std::optional<int> TrendSparkline::hoveredIndex() const
{
    if (!m_context.state)
        return std::nullopt;
    const SparklineHover &hover = m_context.state->hover();
    if (!hover.row || hover.symbol != m_symbol)
        return std::nullopt;
    return hover.index;
}

// Reads the colour scheme and theme on each call, so nothing here goes stale between paints. An
// empty hovered index means no point is selected.
widget_kit::TrendSparklinePainter trendSparklinePainter(std::vector<double> values, std::optional<int> hovered)
{
    widget_kit::TrendSparklinePainter s;
    s.values = std::move(values);
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    s.positiveColor = scheme.upColor(kScoreGreen, kScoreRed);
    s.negativeColor = scheme.downColor(kScoreGreen, kScoreRed);
    s.midlineColor = trendOutlineColor();
    s.selectedIndex = hovered;
    s.cursorColor = ui::theme().colors().primary;
    return s;
}

widget_kit::TrendSparklinePainter TrendSparkline::painter() const
{
    return trendSparklinePainter(m_values, hoveredIndex());
}

void TrendSparkline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    painter().paint(p, QSizeF(size()));
}

// Each sparkline hears every change but repaints only if its own index moved. When the hover goes
// from point 5 of one coin to point 3 of another, the first sees 5 become empty, the second sees
// empty become 3, and the rest return early.
void TrendSparkline::onHoverChanged()
{
    const std::optional<int> now = hoveredIndex();
    if (now == m_painted)
        return;
    m_painted = now;
    update();
}

void TrendSparkline::updateSparklineHover(const QPointF &position)
{
    if (!m_context.state)
        return;
    const std::optional<int> index = trendSparklineIndex(position.x(), width(), int(m_values.size()));
    // No index for this position leaves the held hover untouched; clearing is left to the release
    // and leave handlers.
    if (!index)
        return;
    QWidget *area = m_context.area;
    if (!area || !isVisible() || !area->isVisible())
        return;
    // The position is stored in the coordinates of the shared area, going through global ones,
    // because the sparkline's own would mean nothing outside this row.
    const QPointF inArea = area->mapFromGlobal(mapToGlobal(position));
    const SparklineHover &held = m_context.state->hover();
    // Moves within the same point stop here, so the stored position stays where the pointer first
    // reached that point and listeners are not woken for each pixel.
    if (held.row && held.symbol == m_symbol && held.index == index)
        return;
    SparklineHover hover;
    hover.owner = m_context.reply;
    hover.row = m_row;
    hover.symbol = m_symbol;
    hover.index = index;
    hover.position = inArea;
    // The index was derived from m_values, while the points come from the row's series. If the
    // series is shorter, the hover goes out with its index but without a point.
    if (size_t(*index) < m_row->series.size())
        hover.point = m_row->series[size_t(*index)];
    m_context.state->setHover(std::move(hover));
}

void TrendSparkline::mousePressEvent(QMouseEvent *event)
{
    // A press sets the hover without waiting for a move, so a tap on a touch screen shows the
    // point too.
    updateSparklineHover(event->position());
    event->accept();
}

void TrendSparkline::mouseMoveEvent(QMouseEvent *event)
{
    // While a press drags on, the pointer belongs to the sparkline it started on; the one under
    // it takes the hover.
    if (event->buttons() != Qt::NoButton && !rect().contains(event->position().toPoint())) {
        if (QWidget *window = this->window()) {
            QWidget *under = window->childAt(window->mapFromGlobal(event->globalPosition().toPoint()));
            // childAt returns the deepest child, which need not be the sparkline, so the loop
            // climbs until it meets one or runs out of parents.
            for (; under && !qobject_cast<TrendSparkline *>(under); under = under->parentWidget()) {
            }
            if (auto *other = qobject_cast<TrendSparkline *>(under); other && other != this) {
                other->updateSparklineHover(other->mapFromGlobal(event->globalPosition()));
                return;
            }
        }
    }
    // Also reached when a drag leaves this sparkline without being over another one; the position
    // may then lie outside this widget.
    updateSparklineHover(event->position());
}

void TrendSparkline::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (m_context.state) {
        // Lifted over another row's sparkline: that row holds the hover now.
        const QString held = m_context.state->hover().symbol;
        // Uses a copy of the symbol, so the argument does not refer into the hover that the call
        // works on.
        m_context.state->clearHoverOf(held);
    }
}

void TrendSparkline::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Passes its own symbol, unlike the release handler, because another row may have taken the
    // hover by the time the pointer leaves this one.
    if (m_context.state)
        m_context.state->clearHoverOf(m_symbol);
}

// ---- The row ----------------------------------------------------------------------------------

QWidget *buildTrendCoinRow(const TrendRowContext &context, TrendRow rowPtr)
{
    const TrendCoin &row = *rowPtr;
    const l10n::AppLocalizations &l = l10n::catalogueOf(context.area.data());
    const QString symbol = row.symbol;
    const QString keySymbol = symbol;
    const bool compact = context.compact;
    const int w = context.windowHours;

    auto *card = new RowCard;
    card->setObjectName(QStringLiteral("trend-tracker-row:") + keySymbol);
    auto *column = new QVBoxLayout(card);
    const int insetX = compact ? kRowInsetXCompact : kRowInsetX;
    column->setContentsMargins(insetX, kRowInsetY, insetX, kRowInsetY);
    // With no spacing in the column, the gaps between its sections are the explicit addSpacing
    // calls below, each with its own size.
    column->setSpacing(0);

    // Header: the symbol and the chips on the left, the intraday reading on the right.
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(kHeaderGap);
    auto *left = new QWidget;
    auto *leftFlow = new ui::FlowLayout(left, kHeaderGap, kHeaderLineGap);
    leftFlow->setContentsMargins(0, 0, 0, 0);
    leftFlow->addWidget(new TrendSymbolLink(symbol, l.ttSymbolTip(), context.onOpenCoin));
    auto *timeline = new QWidget;
    timeline->setObjectName(QStringLiteral("trend-tracker-timeline:") + keySymbol);
    auto *timelineRow = new QHBoxLayout(timeline);
    timelineRow->setContentsMargins(0, 0, 0, 0);
    ui::InfoChip *lifecycleChip = trendLifecycleChip(l, row.lifecycle);
    if (context.state && !symbol.trimmed().isEmpty()) {
        // The chip opens the coin's lifecycle history.
        lifecycleChip->setTappable(true);
        // The tap may come long after this function has returned, so the lambda holds guarded
        // pointers and its own copy of the symbol, never the local row reference.
        QPointer<TrendTrackerState> state(context.state);
        QPointer<ui::InfoChip> chip(lifecycleChip);
        const QString coin = symbol.trimmed();
        QObject::connect(lifecycleChip, &ui::InfoChip::tapped, lifecycleChip, [state, chip, coin] {
            if (state && chip)
                ui::startDetached(state.data(), showLifecycleHistory(*state, coin, chip->window()), "Lifecycle history: ");
        });
    }
    timelineRow->addWidget(lifecycleChip);
    leftFlow->addWidget(timeline);
    leftFlow->addWidget(trendStatusChip(l, row.status));
    // The stretch gives the left side all remaining width, so the chips wrap there and the
    // intraday reading stays whole at the top right.
    headerRow->addWidget(left, 1);
    const double value = row.value.value_or(0);
    // The side is told in words, so the number is shown without its sign, while the colour still
    // uses the signed value: -42 reads as the side label and 42, coloured as a negative score.
    auto *intraday = text(l.ttIntraday() + QLatin1Char(' ') + trendSideLabel(l, row.side) + QLatin1Char(' ')
                              + trendWholeNumber(std::abs(value)),
                          kValuePx, QFont::Bold, trendScoreColor(value));
    intraday->setObjectName(QStringLiteral("trend-tracker-intraday:") + keySymbol);
    intraday->setToolTip(l.ttIntradayTip());
    headerRow->addWidget(intraday, 0, Qt::AlignTop | Qt::AlignRight);
    column->addWidget(header);

    column->addSpacing(kNoteGap);
    auto *note = secondary(trendRowNote(l, row));
    note->setMaxLines(kNoteLines);
    note->setObjectName(QStringLiteral("trend-tracker-hint:") + keySymbol);
    column->addWidget(note);

    column->addSpacing(kSparklineGap);
    column->addWidget(new TrendSparkline(context, rowPtr));

    column->addSpacing(kMetricsGap);
    auto *metrics = new QWidget;
    metrics->setObjectName(QStringLiteral("trend-tracker-metrics:") + keySymbol);
    auto *flow = new ui::FlowLayout(metrics, kMetricGapX, kMetricGapY);
    flow->setContentsMargins(0, 0, 0, 0);

    // The chip and its hold text share one widget, so the flow wraps them together and never parts
    // them.
    auto *macro = new QWidget;
    auto *macroRow = new QHBoxLayout(macro);
    macroRow->setContentsMargins(0, 0, 0, 0);
    macroRow->setSpacing(kMacroChipGap);
    macroRow->addWidget(macroTrendChip(l, row.trend));
    macroRow->addWidget(valueText(formatMacroHold(row, w)));
    flow->addWidget(metricCell(l.ttMetricMacro(), macro, l.ttMetricMacroTip(), QStringLiteral("trend-tracker-macro:") + keySymbol));

    // A missing velocity counts as zero, so this cell is present in each row.
    flow->addWidget(metricCell(l.ttMetricVelocity(),
                               valueText(signedWhole(row.trendVelocity.value_or(0)) + QStringLiteral("/h"))));

    // Shown only for a fresh reading that has a velocity. The arrow follows the sign of the
    // acceleration: velocity 12 with acceleration -3 reads "+12/h ▼", and a zero or missing
    // acceleration adds no arrow.
    if (row.liveFresh && row.liveVelocity) {
        const double acceleration = row.liveAcceleration.value_or(0);
        const QString mark = acceleration > 0 ? QStringLiteral(" ▲") : acceleration < 0 ? QStringLiteral(" ▼") : QString();
        flow->addWidget(metricCell(l.ttMetricLive(),
                                   valueText(signedWhole(*row.liveVelocity)
                                             + QStringLiteral("/h") + mark),
                                   l.ttMetricLiveTip(), QStringLiteral("trend-tracker-live:") + keySymbol));
    }

    flow->addWidget(metricCell(l.ttMetricConfidence(),
                               valueText(trendWholeNumber(row.confidence.value_or(0)) + QLatin1Char('%'))));
    flow->addWidget(metricCell(l.ttMetricConfirmations(),
                               valueText(QString::number(row.confirmationCount.value_or(0)))));
    flow->addWidget(metricCell(l.ttMetricTrendAge(), valueText(formatTrendAge(row, w))));
    const QString strongest = row.strongestTimeframe.trimmed();
    flow->addWidget(metricCell(l.ttMetricConfirming(), valueText(strongest.isEmpty() ? QStringLiteral("-") : strongest)));
    const QString detected = row.detectedTimeframe.trimmed();
    // Left out when it would repeat the cell before it. Detected "15m" with strongest "1h" shows
    // both; "1h" for both shows one. With no strongest timeframe, a dash stands beside the
    // detected one.
    if (!detected.isEmpty() && detected != strongest)
        flow->addWidget(metricCell(l.ttMetricFirstSeen(), valueText(detected)));
    const QString higher = row.higherTimeframeSide;
    // An empty side drops the cell. The comparison is exact and case-sensitive, and any other text
    // than the two known codes reads as mixed.
    if (!higher.isEmpty()) {
        QWidget *shown = nullptr;
        if (higher == QLatin1String("AGREE"))
            shown = valueText(l.ttHigherWith());
        else if (higher == QLatin1String("OPPOSE"))
            shown = valueText(l.ttHigherAgainst(), settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xFF, 0x98, 0x00)));
        else
            shown = valueText(l.ttHigherMixed());
        flow->addWidget(metricCell(l.ttMetricHigher(), shown, l.ttMetricHigherTip(), QStringLiteral("trend-tracker-higher:") + keySymbol));
    }
    const QString previous = row.previousLifecycle.trimmed();
    const QString lifecycle = row.lifecycle;
    // Needs a real change and a known age. The age stays in minutes however large it is, so 90
    // reads "90m".
    if (!previous.isEmpty() && previous != lifecycle && row.lifecycleAgeMinutes) {
        const QString change = trendLifecycleLabel(l, previous) + QStringLiteral(" → ") + trendLifecycleLabel(l, lifecycle)
                               + QStringLiteral(" · ") + QString::number(*row.lifecycleAgeMinutes)
                               + QLatin1Char('m');
        flow->addWidget(metricCell(l.ttMetricChanged(), valueText(change), QString(), QStringLiteral("trend-tracker-transition:") + keySymbol));
    }
    // A missing change drops the cell instead of reading as zero, so a shown zero is a reported
    // one.
    if (row.priceChangePct) {
        const double change = *row.priceChangePct;
        flow->addWidget(metricCell(l.ttMetricPrice(w), valueText(numtext::formatSignedPercent(change), trendScoreColor(change)),
                                   QString(), QStringLiteral("trend-tracker-price:") + keySymbol));
    }
    column->addWidget(metrics);
    return card;
}

} // namespace analytics
