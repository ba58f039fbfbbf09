/*
 * Turns preset data into display text for the personal profile page. Text for known codes comes
 * from the catalogue passed in, and the backend's own data fills the rest. The three functions
 * share no state and depend on no order of calls.
 */
#include "signals/macd_profile/personal_macd_profile_texts.h"

#include "l10n/catalogue.h"
#include "signal_vocabulary/macd_preset_texts.h"

#include <QMap>
#include <QStringList>

namespace sig {
namespace {

using L = l10n::AppLocalizations;

// Pairs a preset key with a catalogue getter, so the text is fetched in the caller's language at
// call time.
struct MacdPresetUse {
    const char *key;
    QString (L::*text)() const;
};

const MacdPresetUse kMacdPresetUses[] = {
    {"balanced_intraday", &L::mppUseBalancedIntraday},
    {"time_to_market", &L::mppUseTimeToMarket},
    {"volatility_controlled", &L::mppUseVolatilityControlled},
    {"aggressive", &L::mppUseAggressive},
    {"system_baseline", &L::mppUseSystemBaseline},
};

} // namespace

QString macdPresetProfileSummary(const MacdPresetRecord &preset, const L &l)
{
    // Collecting by role first separates display order from reply order: profiles listed as trend,
    // early still print early first. Inserting the same role again replaces its earlier periods.
    QMap<QString, QString> byRole;
    if (preset.profiles)
        for (const MacdRoleProfile &profile : *preset.profiles)
            byRole.insert(profile.role, profile.fastPeriod + QLatin1Char('-') + profile.slowPeriod + QLatin1Char('-') + profile.signalPeriod);
    QStringList entries;
    for (const char *role : {"early", "setup", "confirm", "trend"}) {
        const QString code = QString::fromLatin1(role);
        if (byRole.contains(code))
            entries.append(macdPresetRoleLabel(code, l) + QLatin1Char(' ') + byRole.value(code));
    }
    return entries.join(QStringLiteral(" · "));
}

QString macdPresetSuggestedUse(const MacdPresetRecord &preset, const L &l)
{
    const QString key = preset.key.value_or(QString());
    // Keys must match exactly, case included. A preset without a key falls through to its own
    // suggestedUse.
    for (const MacdPresetUse &use : kMacdPresetUses)
        if (key == QLatin1String(use.key))
            return (l.*use.text)();
    return preset.suggestedUse;
}

QString macdNoiseLevelLabel(const QString &noiseLevel, const L &l)
{
    const QString code = noiseLevel.trimmed().toUpper();
    if (code == QLatin1String("HIGH"))
        return l.mppNoiseHigh();
    if (code == QLatin1String("MEDIUM_HIGH"))
        return l.mppNoiseMediumHigh();
    if (code == QLatin1String("MEDIUM_LOW"))
        return l.mppNoiseMediumLow();
    return l.mppNoiseMedium();
}

} // namespace sig
