#include "signals/insights/scanner_insights_hover.h"

#include "core/json_coercion.h"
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

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sig {

namespace scanner_insights_hover_parts {

bool hoverHas(const json::Object &row, const char *key)
{
    const json::Value *v = row.if_contains(key);
    return v && !v->is_null();
}

} // namespace scanner_insights_hover_parts

using namespace scanner_insights_hover_parts;

QString breakoutStatusLabel(const l10n::AppLocalizations &l, const json::Object &row)
{
    return breakoutStatusLabel(l, json::memberText(row, "breakout_status").toUpper(),
                               json::memberText(row, "breakout_direction").toUpper());
}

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
    const QString breakout = breakoutStatusLabel(l, row.breakoutStatus, row.breakoutDirection.text().toUpper());
    if (!breakout.isEmpty()) {
        lines << breakout + sep + direction(row.breakoutDirection);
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
    if (row.carriedObservedAt)
        lines << label("observed_at") + sep + insightTimeText(*row.carriedObservedAt, timeZone);
    return lines.join(QLatin1Char('\n'));
}

QString breakoutDetailLines(const l10n::AppLocalizations &l, const json::Object &row)
{
    const QString label = breakoutStatusLabel(l, row);
    if (label.isEmpty())
        return QString();
    const auto amount = [&row](const char *key) { return numtext::formatAmount(numtext::LooseNumber::fromJson(row.if_contains(key))); };
    const QString sep = QStringLiteral(": ");
    QStringList lines;
    lines << label + sep + formatDirection(l, SignalValue(row.if_contains("breakout_direction")));
    if (hoverHas(row, "breakout_level"))
        lines << l.ssiBreakoutLevel() + sep + amount("breakout_level");
    if (hoverHas(row, "support_level"))
        lines << l.ssiSupport() + sep + amount("support_level");
    if (hoverHas(row, "resistance_level"))
        lines << l.ssiResistance() + sep + amount("resistance_level");
    if (hoverHas(row, "breakout_volume_ratio"))
        lines << l.ssiVolumeExpansion() + sep + amount("breakout_volume_ratio") + QLatin1Char('x');
    if (hoverHas(row, "breakout_atr_ratio"))
        lines << l.ssiAtrExpansion() + sep + amount("breakout_atr_ratio") + QLatin1Char('x');
    const json::Value *aligned = row.if_contains("breakout_aligned_timeframes");
    if (aligned && aligned->is_array()) {
        QStringList items;
        for (const json::Value &item : aligned->get_array())
            items << json::textOf(&item).value_or(QString());
        const QString joined = items.join(QStringLiteral(", "));
        if (!joined.isEmpty())
            lines << l.ssiAlignedTimeframes() + sep + joined;
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<LatestChip> latestReadingChips(const l10n::AppLocalizations &l, const json::Object &latest,
                                           const json::Object *latestByTimeframe)
{
    const QColor up = settings::resolvedUpColor();
    const QColor down = settings::resolvedDownColor();
    const QColor neutral = settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E));
    const QColor muted = ui::theme().colors().onSurfaceVariant;
    const QString locale = l.localeTag();
    const QString sep = QStringLiteral(": ");
    const auto trendColour = [&](const json::Value *trend) {
        const QString t = json::textOf(trend).value_or(QString()).toUpper();
        return t == QLatin1String("BULLISH") ? up : (t == QLatin1String("BEARISH") ? down : neutral);
    };
    std::vector<LatestChip> chips;
    chips.push_back({json::textOf(latest.if_contains("timeframe")).value_or(QString()) + sep
                         + formatDirection(l, SignalValue(latest.if_contains("trend"))),
                     trendColour(latest.if_contains("trend")), QString()});
    for (const char *key : {"price", "confidence_score", "rsi_value", "atr"})
        chips.push_back({widget_kit::columnLabelForLocale(locale, QString::fromLatin1(key)) + sep
                             + numtext::formatAmount(numtext::LooseNumber::fromJson(latest.if_contains(key))),
                         muted, QString()});
    const QString warning = json::textOf(latest.if_contains("early_warning_direction")).value_or(QString());
    if (!warning.isEmpty())
        chips.push_back({widget_kit::columnLabelForLocale(locale, QStringLiteral("early_warning_direction")) + sep
                             + formatDirection(l, SignalValue(latest.if_contains("early_warning_direction"))),
                         warning == QLatin1String("LONG") ? up : down,
                         json::textOf(latest.if_contains("early_warning_reason")).value_or(QString())});
    const QString status = json::textOf(latest.if_contains("breakout_status")).value_or(QString());
    const QString breakout = breakoutStatusLabel(l, latest);
    if (!status.isEmpty() && !breakout.isEmpty()) {
        const QString upper = status.toUpper();
        const QColor colour = upper == QLatin1String("WATCH")    ? settings::chartRoleColor(settings::ChartColor::Caution)
                              : upper == QLatin1String("FAILED") ? settings::chartRoleColor(settings::ChartColor::Warning)
                              : json::memberText(latest, "breakout_direction").toUpper() == QLatin1String("SHORT") ? down
                                                                                                  : up;
        chips.push_back({breakout, colour, breakoutDetailLines(l, latest).trimmed()});
    }
    int bullish = 0, bearish = 0, other = 0;
    if (latestByTimeframe)
        for (const auto &entry : *latestByTimeframe) {
            if (!entry.value().is_object())
                continue;
            const QString t = json::textOf(entry.value().get_object().if_contains("trend")).value_or(QString()).toUpper();
            if (t == QLatin1String("BULLISH"))
                ++bullish;
            else if (t == QLatin1String("BEARISH"))
                ++bearish;
            else
                ++other;
        }
    chips.push_back({l.ssiBullish() + sep + QString::number(bullish), up, QString()});
    chips.push_back({l.ssiBearish() + sep + QString::number(bearish), down, QString()});
    chips.push_back({l.ssiNeutral() + sep + QString::number(other), neutral, QString()});
    return chips;
}

int laneHoverMaxWidth(int screenWidth)
{
    return std::clamp(screenWidth - kLaneHoverScreenInset, kLaneHoverMinWidth, kLaneHoverMaxWidth);
}

LaneHoverCard::LaneHoverCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kLaneHoverPadX, kLaneHoverPadY, kLaneHoverPadX, kLaneHoverPadY);
    m_text = new QLabel;
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
}

void LaneHoverCard::setContent(const QString &text, int maxWidth)
{
    const QFont font = ui::theme().font(ui::scaledFontSize(this, kLaneHoverFontPx), QFont::DemiBold);
    m_text->setFont(font);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, ui::theme().colors().onInverseSurface);
    m_text->setPalette(palette);
    m_text->setText(text);
    // As wide as the longest line needs, never wider than the limit.
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int width = std::min(maxWidth, widest + 2 * kLaneHoverPadX + 2);
    setFixedWidth(width);
    const int inner = width - 2 * kLaneHoverPadX;
    setFixedHeight(m_text->heightForWidth(inner) + 2 * kLaneHoverPadY);
}

QString LaneHoverCard::text() const
{
    return m_text->text();
}

void LaneHoverCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintRoundedBox(p, QRectF(rect()), {ui::theme().colors().inverseSurface, ui::theme().colors().outlineVariant, kLaneHoverRadius});
}

} // namespace sig
