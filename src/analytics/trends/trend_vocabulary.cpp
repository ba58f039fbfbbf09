/*
 * Turns the codes of a trend reply into labels, explanations, icons, colours and ready-made chips.
 * Statuses and lifecycles each have a static table, and find() picks the row that the small
 * accessors read, so one row carries nearly everything about a code. Sides, macro trends and
 * scores have no table here and are decided by their own functions. Texts come from the catalogue
 * passed in, and colours are worked out at each call from the current theme and market settings,
 * so a chip already made keeps its old ones until it is rebuilt.
 */
#include "analytics/trends/trend_vocabulary.h"

#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/material_icon_names.h"
#include "ui/keys.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"

namespace analytics {

namespace trend_vocabulary_parts {

using L = l10n::AppLocalizations;

// One row per code. Texts are held as pointers to catalogue methods, not strings, so the static
// tables serve every language.
struct Entry {
    const char *code;
    QString (L::*label)() const;
    QString (L::*explanation)() const;
    const char *icon;
    // A chart colour role with its default; no role: a colour of its own (below).
    std::optional<settings::ChartColor> role;
    // Opaque ARGB, read only when role is set; rows without a role leave it 0.
    QRgb fallback;
};

// Row order carries meaning: trendStatusCodes() lists the codes in this order, and the last row
// stands in for unknown codes, so a new status goes above quiet.
const std::vector<Entry> &statuses()
{
    using C = settings::ChartColor;
    static const std::vector<Entry> table{
        {"flipped", &L::ttStatusFlipped, &L::ttStatusFlippedExplain, "swap_vert", C::Warning, 0xFFFF5722},
        {"fading", &L::ttStatusFading, &L::ttStatusFadingExplain, "hourglass_bottom", C::Caution, 0xFFFFA000},
        {"counter_trend", &L::ttStatusCounterTrend, &L::ttStatusCounterTrendExplain, "call_split", C::Special, 0xFFE040FB},
        {"building", &L::ttStatusBuilding, &L::ttStatusBuildingExplain, "bolt", C::Info, 0xFF03A9F4},
        {"choppy", &L::ttStatusChoppy, &L::ttStatusChoppyExplain, "waves", C::Neutral, 0xFF607D8B},
        {"strong", &L::ttStatusStrong, &L::ttStatusStrongExplain, "verified_outlined", C::Special, 0xFF536DFE},
        {"steady", &L::ttStatusSteady, &L::ttStatusSteadyExplain, "horizontal_rule", std::nullopt, 0},
        {"quiet", &L::ttStatusQuiet, &L::ttStatusQuietExplain, "pause_circle_outline", std::nullopt, 0},
    };
    return table;
}

// As with the statuses, dormant must stay last. Confirmed and failed have no role because
// trendLifecycleColor() takes their colours from the market scheme.
const std::vector<Entry> &lifecycles()
{
    using C = settings::ChartColor;
    static const std::vector<Entry> table{
        {"accelerating", &L::sigLifecycleAccelerating, &L::ttLifecycleAcceleratingExplain, "rocket_launch_outlined", C::Info,
         0xFF03A9F4},
        {"emerging", &L::sigLifecycleEmerging, &L::ttLifecycleEmergingExplain, "sensors", C::Info, 0xFF00BCD4},
        {"reversing", &L::sigLifecycleReversing, &L::ttLifecycleReversingExplain, "sync_alt", C::Warning, 0xFFFF5722},
        {"exhausting", &L::sigLifecycleExhausting, &L::ttLifecycleExhaustingExplain, "trending_down", C::Caution, 0xFFFFA000},
        {"confirmed", &L::sigConfirmed, &L::ttLifecycleConfirmedExplain, "verified_outlined", std::nullopt, 0},
        {"failed", &L::sigLifecycleFailed, &L::ttLifecycleFailedExplain, "close", std::nullopt, 0},
        {"dormant", &L::sigLifecycleDormant, &L::ttLifecycleDormantExplain, "horizontal_rule", std::nullopt, 0},
    };
    return table;
}

// The entry of a code matched exactly; the last entry (quiet, dormant) for anything else.
const Entry &find(const std::vector<Entry> &table, const QString &code)
{
    for (const Entry &entry : table)
        if (code == QLatin1String(entry.code))
            return entry;
    // Needs a table with at least one row. The match is case-sensitive, so "Fading" gives the
    // quiet row. The reference stays valid because the tables are static and not changed after
    // they are built.
    return table.back();
}

QStringList codesOf(const std::vector<Entry> &table)
{
    QStringList codes;
    for (const Entry &entry : table)
        codes.append(QString::fromLatin1(entry.code));
    return codes;
}

// The row's fallback goes along as the default for the role. A row without a role takes the
// theme's outline colour.
QColor roleColor(const Entry &entry)
{
    if (entry.role)
        return settings::chartRoleColor(*entry.role, QColor::fromRgba(entry.fallback));
    return trendOutlineColor();
}

// Green and red are passed as a pair, and the market colour scheme decides which of them stands
// for up and which for down.
const QColor kScoreGreen(0x4C, 0xAF, 0x50);
const QColor kScoreRed(0xFF, 0x52, 0x52);
const QColor kConfirmedGreen(0x00, 0x96, 0x88);
const QColor kConfirmedRed(0xF4, 0x43, 0x36);

// Both pass the pair in the same order; the method called makes the difference. The scheme is read
// at each call, so a changed preference shows at the next build.
QColor rising() { return settings::currentMarketColorScheme().upColor(kScoreGreen, kScoreRed); }
QColor falling() { return settings::currentMarketColorScheme().downColor(kScoreGreen, kScoreRed); }

// The chip has no parent yet, so the caller must put it in a layout or otherwise own it. This
// holds for the chip functions below as well.
ui::InfoChip *smallChip(const QString &label, const QColor &color)
{
    auto *chip = new ui::InfoChip(label, color);
    chip->setChipSize(ui::AppChipSize::Small);
    chip->setEmphasised(true);
    return chip;
}

} // namespace trend_vocabulary_parts

using namespace trend_vocabulary_parts;

// Built once at the first call, which is enough because codes do not depend on language or theme.
const QStringList &trendStatusCodes()
{
    static const QStringList codes = codesOf(statuses());
    return codes;
}

const QStringList &trendLifecycleCodes()
{
    static const QStringList codes = codesOf(lifecycles());
    return codes;
}

// The member access binds tighter than .*, so the row is found first and its method pointer is
// then called on l.
QString trendStatusLabel(const L &l, const QString &code) { return (l.*find(statuses(), code).label)(); }
QString trendStatusExplanation(const L &l, const QString &code) { return (l.*find(statuses(), code).explanation)(); }
QString trendStatusIcon(const QString &code) { return QString::fromLatin1(find(statuses(), code).icon); }
QColor trendStatusColor(const QString &code) { return roleColor(find(statuses(), code)); }

QString trendLifecycleLabel(const L &l, const QString &code) { return (l.*find(lifecycles(), code).label)(); }
QString trendLifecycleExplanation(const L &l, const QString &code) { return (l.*find(lifecycles(), code).explanation)(); }
QString trendLifecycleIcon(const QString &code) { return QString::fromLatin1(find(lifecycles(), code).icon); }

// Confirmed and failed are caught before roleColor(), which would give them the plain outline. The
// found row's code is compared, so an unknown code is treated as dormant.
QColor trendLifecycleColor(const QString &code)
{
    const Entry &entry = find(lifecycles(), code);
    const QLatin1String c(entry.code);
    if (c == QLatin1String("confirmed"))
        return settings::currentMarketColorScheme().upColor(kConfirmedGreen, kConfirmedRed);
    if (c == QLatin1String("failed"))
        return settings::currentMarketColorScheme().downColor(kScoreGreen, kScoreRed);
    return roleColor(entry);
}

// Only the exact upper-case codes count as a side; "long" or an empty code reads as neutral.
QString trendSideLabel(const L &l, const QString &code)
{
    if (code == QLatin1String("LONG"))
        return l.ttLong();
    if (code == QLatin1String("SHORT"))
        return l.ttShort();
    return l.ttNeutral();
}

// A blank code gives an empty label. Otherwise the signal vocabulary is asked first, and a code it
// has no label for is shown as it came with spaces for underscores: "SOME_STATE" becomes "SOME
// STATE".
QString macroTrendLabel(const L &l, const QString &code)
{
    if (code.trimmed().isEmpty())
        return QString();
    if (const sig::OptionalLabel label =
            sig::formatTableSpecificValue(l, QStringLiteral("trend_states"), QStringLiteral("trend"), sig::SignalValue(code)))
        return *label;
    QString text = code;
    return text.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QColor trendOutlineColor()
{
    return ui::theme().colors().outline;
}

// There is no dead zone: 0.01 already counts as rising. Zero takes the outline colour, and so does
// NaN, since both comparisons fail for it.
QColor trendScoreColor(double value)
{
    if (value > 0)
        return rising();
    if (value < 0)
        return falling();
    return trendOutlineColor();
}

// Matches anywhere in the code and in any case, so "strong_up" is rising. UP is tested first and
// wins if a code holds both words.
QColor macroTrendColor(const QString &code)
{
    const QString upper = code.toUpper();
    if (upper.contains(QLatin1String("UP")))
        return rising();
    if (upper.contains(QLatin1String("DOWN")))
        return falling();
    return trendOutlineColor();
}

ui::InfoChip *trendStatusChip(const L &l, const QString &code)
{
    auto *chip = smallChip(trendStatusLabel(l, code), trendStatusColor(code));
    chip->setIcon(ui::materialGlyphName(trendStatusIcon(code)));
    chip->setTooltip(trendStatusExplanation(l, code));
    // The object name keeps the raw code, with quiet standing in for an empty one. An unknown code
    // "xyz" therefore looks quiet but is named with "xyz".
    chip->setObjectName(QStringLiteral("trend-tracker-status-chip:") + (code.isEmpty() ? QStringLiteral("quiet") : code));
    return chip;
}

// Unlike the status chip, its tooltip offers the history instead of explaining the code. The
// semantic label joins the lifecycle and that hint, so the accessible text carries both.
ui::InfoChip *trendLifecycleChip(const L &l, const QString &code)
{
    auto *chip = smallChip(trendLifecycleLabel(l, code), trendLifecycleColor(code));
    chip->setIcon(ui::materialGlyphName(trendLifecycleIcon(code)));
    chip->setTrailingIcon(QStringLiteral("history"));
    chip->setTooltip(l.ttLifecycleHistory());
    chip->setSemanticLabel(trendLifecycleLabel(l, code) + QStringLiteral(" · ") + l.ttLifecycleHistory());
    chip->setObjectName(QStringLiteral("trend-tracker-lifecycle-chip:") + code);
    return chip;
}

ui::InfoChip *macroTrendChip(const L &l, const QString &code)
{
    return smallChip(macroTrendLabel(l, code), macroTrendColor(code));
}

// Lists the glyph names the chips here can use. Icons in the tables are picked up by themselves,
// but the lifecycle chip's trailing history icon is in no row and is added by hand, as any further
// one must be.
QStringList trendVocabularyGlyphs()
{
    QStringList glyphs;
    for (const Entry &entry : statuses())
        glyphs.append(ui::materialGlyphName(QString::fromLatin1(entry.icon)));
    for (const Entry &entry : lifecycles())
        glyphs.append(ui::materialGlyphName(QString::fromLatin1(entry.icon)));
    glyphs << QStringLiteral("history");
    // The tables share icons: strong and confirmed use the same one, as do steady and dormant.
    glyphs.removeDuplicates();
    return glyphs;
}

} // namespace analytics
