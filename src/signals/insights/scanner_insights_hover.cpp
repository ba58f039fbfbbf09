/*
 * Turns scanner readings into localized text and draws the card that shows it. One set of
 * functions builds the multi-line text of a lane reading, another the coloured chips of the latest
 * reading, and both take their breakout wording from breakoutStatusLabel, whose empty result means
 * there is no breakout to show. The card is filled in two steps: setContent lays the text out and
 * fixes the card's size, and paintEvent then draws that stored layout without measuring again.
 */
#include "signals/insights/scanner_insights_hover.h"

#include "core/number_format.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/insights/scanner_insights_types.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widget_kit/column_labels.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace sig {

// Matches whole upper-case words, so "watch" or an unlisted status gives the empty string, which
// the callers take as no breakout. The direction matters for BREAKOUT alone: "SHORT" gives the
// bearish label and everything else, an empty direction included, the bullish one.
QString breakoutStatusLabel(const l10n::AppLocalizations &l, const QString &status, const QString &direction)
{
    if (status == QLatin1String("WATCH"))
        return l.ssiBreakoutWatch();
    if (status == QLatin1String("CONFIRMED"))
        return l.ssiConfirmedBreakout();
    if (status == QLatin1String("FAILED"))
        return l.ssiFailedBreakout();
    if (status == QLatin1String("BREAKOUT"))
        return direction == QLatin1String("SHORT") ? l.ssiBearishBreakdown() : l.ssiBullishBreakout();
    return QString();
}

// Builds the text from a fixed block of lines plus optional ones, so the number of lines varies
// with the reading. The figures are joined as the reading holds them; number formatting is left to
// breakoutDetailLines and latestReadingChips, which start from raw amounts.
QString laneHoverText(const l10n::AppLocalizations &l, const LaneHoverReading &row, const QString &timeZone)
{
    const QString locale = l.localeTag();
    const auto label = [&locale](const char *key) {
        return widget_kit::columnLabelForLocale(locale, QString::fromLatin1(key));
    };
    const auto tag = [&l](const SignalValue &value) { return formatIndicatorTag(l, value); };
    const auto direction = [&l](const SignalValue &value) { return formatDirection(l, value); };
    const QString sep = QStringLiteral(": ");
    const QString dot = QStringLiteral("  •  ");

    QStringList lines;
    lines << row.timeframe + QStringLiteral("  ") + insightTimeText(row.timestamp, timeZone);
    lines << label("trend") + sep + direction(row.trend) + dot + label("confidence_score") + sep + row.confidence;
    lines << label("price") + sep + row.price + dot + label("rsi_value") + sep + row.rsi + dot + label("atr") + sep + row.atr;
    lines << label("ema_tag") + sep + tag(row.emaTag);
    lines << label("obv_tag") + sep + tag(row.obvTag);
    lines << label("rsi_tag") + sep + tag(row.rsiTag);
    lines << label("macd_tag") + sep + tag(row.macdTag);
    lines << label("kdj_tag") + sep + tag(row.kdjTag) + QStringLiteral(" (K ") + row.kdjK + QStringLiteral(", D ") + row.kdjD
                 + QStringLiteral(", J ") + row.kdjJ + QLatin1Char(')');
    lines << label("bbi_tag") + sep + tag(row.bbiTag) + QStringLiteral(" (") + row.bbiValue + QLatin1Char(')');
    lines << label("early_warning_direction") + sep + direction(row.earlyWarningDirection);
    // The direction is upper-cased for the comparison with "SHORT" only; the line below shows the
    // original value through formatDirection.
    const QString breakout = breakoutStatusLabel(l, row.breakoutStatus, row.breakoutDirection.text().toUpper());
    if (!breakout.isEmpty()) {
        lines << breakout + sep + direction(row.breakoutDirection);
        // The optional fields are tested one by one, so a breakout that has a level but no support
        // loses just the support line.
        if (row.breakoutObservedAt)
            lines << label("observed_at") + sep + insightTimeText(*row.breakoutObservedAt, timeZone);
        if (row.breakoutLevel)
            lines << l.ssiBreakoutLevel() + sep + *row.breakoutLevel;
        if (row.supportLevel)
            lines << l.ssiSupport() + sep + *row.supportLevel;
        if (row.resistanceLevel)
            lines << l.ssiResistance() + sep + *row.resistanceLevel;
        if (row.breakoutVolumeRatio)
            lines << l.ssiVolumeExpansion() + sep + *row.breakoutVolumeRatio + QLatin1Char('x');
        if (row.breakoutAtrRatio)
            lines << l.ssiAtrExpansion() + sep + *row.breakoutAtrRatio + QLatin1Char('x');
        if (!row.breakoutAlignedTimeframes.isEmpty())
            lines << l.ssiAlignedTimeframes() + sep + row.breakoutAlignedTimeframes.join(QStringLiteral(", "));
    }
    lines << label("vwap_above") + sep + (row.vwapAbove ? QStringLiteral("✓") : QStringLiteral("−"));
    // The same caption can appear twice in one text: above for when the breakout was observed,
    // here for the time of a carried reading.
    if (row.carriedObservedAt)
        lines << label("observed_at") + sep + insightTimeText(*row.carriedObservedAt, timeZone);
    return lines.join(QLatin1Char('\n'));
}

// Gives the same breakout lines as the lane card, but without an observation time and with the
// amounts formatted here. A status without a label ends it early, so a caller can use the empty
// result as "no tooltip".
QString breakoutDetailLines(const l10n::AppLocalizations &l, const ScannerBreakoutDetails &breakout)
{
    const QString label = breakoutStatusLabel(l, breakout.upperStatus, breakout.upperDirection);
    if (label.isEmpty())
        return QString();
    const QString sep = QStringLiteral(": ");
    QStringList lines;
    lines << label + sep + formatDirection(l, breakout.direction);
    if (breakout.level)
        lines << l.ssiBreakoutLevel() + sep + numtext::formatAmount(*breakout.level);
    if (breakout.support)
        lines << l.ssiSupport() + sep + numtext::formatAmount(*breakout.support);
    if (breakout.resistance)
        lines << l.ssiResistance() + sep + numtext::formatAmount(*breakout.resistance);
    if (breakout.volumeRatio)
        lines << l.ssiVolumeExpansion() + sep + numtext::formatAmount(*breakout.volumeRatio) + QLatin1Char('x');
    if (breakout.atrRatio)
        lines << l.ssiAtrExpansion() + sep + numtext::formatAmount(*breakout.atrRatio) + QLatin1Char('x');
    const QString joined = breakout.alignedTimeframes.join(QStringLiteral(", "));
    if (!joined.isEmpty())
        lines << l.ssiAlignedTimeframes() + sep + joined;
    return lines.join(QLatin1Char('\n'));
}

// The chips come back in display order. The warning and breakout chips are left out when they have
// nothing to say, so a chip's position after the first five does not identify it.
std::vector<LatestChip> latestReadingChips(const l10n::AppLocalizations &l, const ScannerLatestReading &latest)
{
    const QColor up = settings::resolvedUpColor();
    const QColor down = settings::resolvedDownColor();
    const QColor neutral = settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E));
    const QColor muted = ui::theme().colors().onSurfaceVariant;
    const QString locale = l.localeTag();
    const QString sep = QStringLiteral(": ");
    const auto label = [&locale](const char *key) { return widget_kit::columnLabelForLocale(locale, QString::fromLatin1(key)); };
    std::vector<LatestChip> chips;
    chips.push_back({latest.timeframe + sep + formatDirection(l, latest.trend),
                     latest.trendLook == TileTrend::Rising ? up : (latest.trendLook == TileTrend::Falling ? down : neutral), QString()});
    chips.push_back({label("price") + sep + numtext::formatAmount(latest.price), muted, QString()});
    chips.push_back({label("confidence_score") + sep + numtext::formatAmount(latest.confidence), muted, QString()});
    chips.push_back({label("rsi_value") + sep + numtext::formatAmount(latest.rsi), muted, QString()});
    chips.push_back({label("atr") + sep + numtext::formatAmount(latest.atr), muted, QString()});
    // The colour follows the exact word "LONG"; a warning with another value takes the down
    // colour.
    if (!latest.earlyWarning.isEmpty())
        chips.push_back({label("early_warning_direction") + sep + formatDirection(l, latest.earlyWarningDirection),
                         latest.earlyWarning == QLatin1String("LONG") ? up : down, latest.earlyWarningReason});
    const ScannerBreakoutDetails &b = latest.breakout;
    const QString breakout = breakoutStatusLabel(l, b.upperStatus, b.upperDirection);
    if (!b.status.isEmpty() && !breakout.isEmpty()) {
        // The status decides before the direction. A FAILED breakout with direction SHORT is
        // therefore painted in the warning colour, not the down colour; the direction counts once
        // the status is BREAKOUT or CONFIRMED.
        const QColor colour = b.upperStatus == QLatin1String("WATCH")    ? settings::chartRoleColor(settings::ChartColor::Caution)
                              : b.upperStatus == QLatin1String("FAILED") ? settings::chartRoleColor(settings::ChartColor::Warning)
                              : b.upperDirection == QLatin1String("SHORT") ? down
                                                                           : up;
        chips.push_back({breakout, colour, breakoutDetailLines(l, b).trimmed()});
    }
    chips.push_back({l.ssiBullish() + sep + QString::number(latest.bullish), up, QString()});
    chips.push_back({l.ssiBearish() + sep + QString::number(latest.bearish), down, QString()});
    chips.push_back({l.ssiNeutral() + sep + QString::number(latest.other), neutral, QString()});
    return chips;
}

// A width of 300 gives 260, and 400 gives 360, cut to 280. At 200 the result is 210, so on a very
// narrow screen the minimum wins and the card is wider than the screen.
int laneHoverMaxWidth(int screenWidth)
{
    return std::clamp(screenWidth - kLaneHoverScreenInset, kLaneHoverMinWidth, kLaneHoverMaxWidth);
}

LaneHoverCard::LaneHoverCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    // The card lies over the lanes it describes. If it took the pointer, the plot below would stop
    // getting the moves that keep the card up to date.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LaneHoverCard::setContent(const QString &text, int maxWidth)
{
    const QFont font = ui::theme().font(ui::scaledFontSize(this, kLaneHoverFontPx), QFont::DemiBold);
    m_text = text;
    // One layout at the widest the card may take: a text none of whose lines wraps there is as
    // wide as its longest line and wraps nowhere narrower than that either, and one that wraps
    // takes the whole width; either way these are the lines it shows, shaped once.
    QString laidOut = text;
    // QTextLayout breaks lines at the line separator character, not at a newline. m_text keeps the
    // newlines, so text() returns what was passed in.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout.setText(laidOut);
    m_layout.setFont(font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    m_layout.setTextOption(option);
    const int widestInner = std::max(maxWidth - 2 * kLaneHoverPadX, 1);
    const qreal leading = QFontMetricsF(font).leading();
    // Starting one leading below zero cancels the leading added before the first line, which puts
    // that line at 0 and leaves leading between lines only. Should no line be made, the height
    // stays negative, hence the floor of 0 further down.
    qreal height = -leading;
    int widest = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(widestInner);
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, int(std::lround(line.naturalTextWidth())));
    }
    m_layout.endLayout();
    // A text with 3 newlines has 4 lines of its own; a fifth line in the layout means that one of
    // them wrapped. Unwrapped text 200 px wide under a limit of 280 gives a card of 200 + 20 + 2 =
    // 222 px.
    const bool wrapped = m_layout.lineCount() > int(text.count(QLatin1Char('\n'))) + 1;
    // As wide as the longest line needs, never wider than the limit.
    const int width = wrapped ? maxWidth : std::min(maxWidth, widest + 2 * kLaneHoverPadX + 2);
    setFixedWidth(width);
    setFixedHeight(int(std::ceil(std::max(height, qreal(0)))) + 2 * kLaneHoverPadY);
    update();
}

QString LaneHoverCard::text() const
{
    return m_text;
}

void LaneHoverCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintRoundedBox(p, QRectF(rect()), {ui::theme().colors().inverseSurface, ui::theme().colors().outlineVariant, kLaneHoverRadius});
    p.setPen(ui::theme().colors().onInverseSurface);
    // The lines were positioned from 0, so the padding is added here. Colours are read at each
    // paint, while the font stays the one setContent chose.
    m_layout.draw(&p, QPointF(kLaneHoverPadX, kLaneHoverPadY));
}

} // namespace sig
