/*
 * Decides how one coin and timeframe tile is classified, labelled, explained in its tooltip and
 * matched by the filter. The source status is judged before the alignment, so a stale or
 * incomplete row does not show a direction, however its alignment reads. The legend sends sample
 * rows through the same classification as real tiles, which keeps the two in step. The tooltip
 * takes the finished status label from its caller and adds scores, tags, times and one line per
 * profile, using the number formatters here. The functions keep no state between calls; the
 * colours depend on the user's current settings.
 */
#include "analytics/pulse/market_pulse_tiles.h"

#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/label_formatters.h"
#include "widget_kit/column_labels.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace analytics {

namespace pulse_tile_parts {

const QColor kPulseTileGreen(0x4C, 0xAF, 0x50);
const QColor kPulseTileRed(0xF4, 0x43, 0x36);

QColor pulseRoleColor(settings::ChartColor role, QRgb fallback)
{
    // fromRgb ignores the alpha byte and gives an opaque colour, so the fallbacks can be written
    // as six digits.
    return settings::chartRoleColor(role, QColor::fromRgb(fallback));
}

PulseTileStatus pulseStatus(PulseStatusKind kind, const QColor &color, const char *icon, const QString &label)
{
    return {kind, color, QString::fromLatin1(icon), label};
}

} // namespace pulse_tile_parts

using namespace pulse_tile_parts;

PulseTileStatus pulseTileStatus(const l10n::AppLocalizations &l, PulseRow row)
{
    using K = PulseStatusKind;
    using settings::ChartColor;
    // A tile without a row looks the same as one whose scanner data is missing.
    if (!row)
        return pulseStatus(K::Missing, pulseRoleColor(ChartColor::Neutral, 0x607D8B), "cloud_off", l.mpMissing());
    const QString &source = row->sourceStatus;
    if (source == QLatin1String("MISSING_SCANNER"))
        return pulseStatus(K::Missing, pulseRoleColor(ChartColor::Neutral, 0x607D8B), "cloud_off", l.mpMissing());
    if (source == QLatin1String("STALE"))
        return pulseStatus(K::Stale, pulseRoleColor(ChartColor::Caution, 0xFFA000), "schedule", l.mpStale());
    if (source == QLatin1String("SCANNER_ONLY") || source == QLatin1String("INCOMPLETE"))
        return pulseStatus(K::Incomplete, pulseRoleColor(ChartColor::Caution, 0xFF8F00), "hourglass_bottom", l.mpIncomplete());
    const QString &alignment = row->alignment;
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    // The tests look for a part of the text and the first hit wins, so BULLISH_ALIGNED ends here,
    // and a text holding both BULL and CONFLICT would show as bullish. Moving a test changes such
    // cases.
    if (alignment.contains(QLatin1String("BULL")))
        return pulseStatus(K::Bullish, scheme.upColor(kPulseTileGreen, kPulseTileRed), "trending_up", l.mpBullish());
    if (alignment.contains(QLatin1String("BEAR")))
        return pulseStatus(K::Bearish, scheme.downColor(kPulseTileGreen, kPulseTileRed), "trending_down", l.mpBearish());
    if (alignment.contains(QLatin1String("CONFLICT")) || alignment.contains(QLatin1String("DIVERGENCE")))
        return pulseStatus(K::Conflict, pulseRoleColor(ChartColor::Warning, 0xFF9800), "warning_amber", l.mpConflict());
    // The tile stays Mixed whatever the MACD says; its direction only adds an arrow to the label,
    // and a direction other than these two exact texts adds none.
    if (alignment.contains(QLatin1String("MIXED"))) {
        const QString &direction = row->macdDirection;
        QString label = l.mpMixed();
        if (direction == QLatin1String("BULLISH"))
            label += QStringLiteral(" \u25B2");
        else if (direction == QLatin1String("BEARISH"))
            label += QStringLiteral(" \u25BC");
        return pulseStatus(K::Mixed, pulseRoleColor(ChartColor::Neutral, 0x607D8B), "call_split", label);
    }
    // Takes every alignment not matched above, an empty one included.
    return pulseStatus(K::Neutral, pulseRoleColor(ChartColor::Neutral, 0x9E9E9E), "remove_circle_outline", l.mpNeutral());
}

std::vector<PulseTileStatus> pulseLegendStatuses(const l10n::AppLocalizations &l)
{
    // Sets only the two fields that choose the status; the rest keep their defaults.
    const auto row = [](const char *source, const char *alignment) {
        PulseCell c;
        c.sourceStatus = QString::fromLatin1(source);
        c.alignment = QString::fromLatin1(alignment);
        return c;
    };
    // The order here is the order of the legend. STALE and SCANNER_ONLY need no alignment, since
    // the source status decides them first.
    const PulseCell rows[] = {row("COMPLETE", "BULLISH_ALIGNED"), row("COMPLETE", "BEARISH_ALIGNED"),
                                 row("COMPLETE", "NEUTRAL"),         row("COMPLETE", "MIXED"),
                                 row("COMPLETE", "CONFLICT"),        row("STALE", ""),
                                 row("SCANNER_ONLY", "")};
    std::vector<PulseTileStatus> out;
    for (const PulseCell &r : rows)
        out.push_back(pulseTileStatus(l, &r));
    // The eighth entry, Missing, comes from the null row.
    out.push_back(pulseTileStatus(l, nullptr));
    return out;
}

QString technicalDirectionLabel(const l10n::AppLocalizations &l, const QString &value)
{
    // Upper-casing makes this test accept any case, unlike the alignment tests above.
    const QString upper = value.toUpper();
    if (upper.contains(QLatin1String("BULL")))
        return l.mpBullish();
    if (upper.contains(QLatin1String("BEAR")))
        return l.mpBearish();
    return l.mpNeutral();
}

QString pulseHistogramText(double value)
{
    if (!std::isfinite(value))
        return numtext::notFiniteText();
    // Catches negative zero too, which would otherwise reach the formatters below.
    if (value == 0)
        return QStringLiteral("0");
    // The absolute value lets negative numbers follow the same rule: -1.23456 becomes -1.235,
    // while 0.0123456 keeps three significant digits as 0.0123.
    if (std::abs(value) >= 1)
        return numtext::fixed(value, 3);
    return numtext::precision(value, 3);
}

QString pulseRoundedText(double value)
{
    // Beyond the range of a whole number (or not finite) there is no whole number to show.
    if (!std::isfinite(value) || std::abs(value) >= 9.2e18)
        return numtext::notFiniteText();
    // A qint64 ends near 9.22e18, so the bound above keeps this cast in range. 2.5 gives 3 and
    // -2.5 gives -3; -0.4 rounds to negative zero, which the cast turns into a plain 0.
    return QString::number(qint64(std::round(value)));
}

std::vector<PulseProfileReading> pulseProfileDetails(const QStringList &profiles, const PulseCell &row)
{
    // Without any details the list stays empty; the listed profiles are then not added as MISSING.
    if (!row.profileDetails)
        return {};
    // A copy, because entries are added and reordered while the row stays const.
    std::vector<PulseProfileReading> readings(row.profileDetails->begin(), row.profileDetails->end());
    for (const QString &name : profiles) {
        const bool present =
            std::any_of(readings.begin(), readings.end(), [&](const PulseProfileReading &r) { return r.profile == name; });
        // The added entry is seen by the next pass, so a name listed twice is added only once.
        if (!present) {
            PulseProfileReading missing;
            missing.profile = name;
            missing.sourceStatus = QStringLiteral("MISSING");
            readings.push_back(std::move(missing));
        }
    }
    const auto rank = [&](const PulseProfileReading &r) {
        const qsizetype at = profiles.indexOf(r.profile);
        // Unlisted profiles share the rank just past the end. With two listed profiles these rank
        // 0 and 1 and every other one 2, where the name then decides.
        return at < 0 ? profiles.size() : at;
    };
    // Stable, so readings of the same profile keep the order they had in the row.
    std::stable_sort(readings.begin(), readings.end(), [&](const PulseProfileReading &a, const PulseProfileReading &b) {
        const qsizetype ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a.profile < b.profile;
    });
    return readings;
}

QString pulseTileTooltip(const l10n::AppLocalizations &l, const QStringList &profiles, PulseRow row,
                         const QString &key, const QString &timeframe, const QString &statusLabel, const QString &timeZone)
{
    const QString sep = QStringLiteral(": ");
    QStringList lines{key + QLatin1Char(' ') + timeframe, l.mpSourceStatus() + sep + statusLabel};
    // Without a row there is only the heading and the status; everything below reads the row.
    if (!row)
        return lines.join(QLatin1Char('\n'));
    lines << l.mpAlignmentScore() + sep + pulseRoundedText(row->alignmentScore);
    lines << l.mpScannerScore() + sep + pulseRoundedText(row->confidenceScore);
    const QString &technical = row->technicalStatus;
    // A technical status other than these three reads as neutral.
    const QString state = technical == QLatin1String("ALIGNED")    ? l.mpAligned()
                          : technical == QLatin1String("CONFLICT") ? l.mpConflict()
                          : technical == QLatin1String("WATCH")    ? l.mpWatchOnly()
                                                                   : l.mpNeutral();
    lines << QStringLiteral("KDJ/BBI: ") + state + QStringLiteral(" (") +
                 technicalDirectionLabel(l, row->technicalDirection) + QLatin1Char(')');
    // The names serve only to look up the localised column labels; the pointers refer to the row
    // and are used only within this call.
    const std::pair<const char *, const sig::SignalValue *> tags[] = {{"kdj_tag", &row->kdjTag}, {"bbi_tag", &row->bbiTag}};
    for (const auto &[tag, value] : tags)
        lines << widget_kit::columnLabelForLocale(l.localeTag(), QString::fromLatin1(tag)) + sep + sig::formatIndicatorTag(l, *value);
    // An age means nothing without its time, so both are left out when the timestamp is empty. An
    // age of 12 shows as "(12m)".
    if (!row->scannerSignalTimestamp.isEmpty())
        lines << l.mpScanner() + sep + shortPulseTimestamp(row->scannerSignalTimestamp, timeZone) + QStringLiteral(" (") +
                     QString::number(row->scannerAgeMinutes) + QStringLiteral("m)");
    if (!row->macdSignalTimestamp.isEmpty())
        lines << QStringLiteral("MACD: ") + shortPulseTimestamp(row->macdSignalTimestamp, timeZone) + QStringLiteral(" (") +
                     QString::number(row->macdAgeMinutes) + QStringLiteral("m)");
    for (const PulseProfileReading &reading : pulseProfileDetails(profiles, *row)) {
        const QString &name = reading.profile;
        const QString &source = reading.sourceStatus;
        // Only a complete reading shows its direction and numbers; any other shows just the reason
        // they are absent.
        if (source == QLatin1String("COMPLETE")) {
            lines << name + sep + technicalDirectionLabel(l, reading.direction) + QStringLiteral("  H ") +
                         pulseHistogramText(reading.histogram) + QStringLiteral("  \u0394 ") + pulseHistogramText(reading.histogramDelta);
        } else {
            // A source status not named here reads as incomplete.
            const QString label = source == QLatin1String("STALE") ? l.mpStale()
                                  : (source == QLatin1String("MISSING") || source == QLatin1String("MISSING_SCANNER"))
                                      ? l.mpMissing()
                                      : l.mpIncomplete();
            lines << name + sep + label;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

bool matchesPulseAlignment(const QString &filter, PulseRow row)
{
    // Comes before the null test, so "ALL" also keeps tiles that have no row.
    if (filter == QLatin1String(kPulseAll))
        return true;
    // Every other filter needs a complete row, so a stale or incomplete tile passes under "ALL"
    // alone, even if its alignment text would match.
    if (!row || row->sourceStatus != QLatin1String("COMPLETE"))
        return false;
    const QString &alignment = row->alignment;
    if (filter == QLatin1String("BULLISH"))
        return alignment.contains(QLatin1String("BULL"));
    if (filter == QLatin1String("BEARISH"))
        return alignment.contains(QLatin1String("BEAR"));
    // Compares the whole text: an empty or unknown alignment does not pass, although its tile is
    // drawn as neutral.
    if (filter == QLatin1String("NEUTRAL"))
        return alignment == QLatin1String("NEUTRAL");
    if (filter == QLatin1String("MIXED"))
        return alignment.contains(QLatin1String("MIXED"));
    // The same two words that lead to the Conflict status, though tested here without the earlier
    // direction tests.
    if (filter == QLatin1String("CONFLICT"))
        return alignment.contains(QLatin1String("CONFLICT")) || alignment.contains(QLatin1String("DIVERGENCE"));
    // An unknown filter value does not narrow further: every complete row passes.
    return true;
}

} // namespace analytics
