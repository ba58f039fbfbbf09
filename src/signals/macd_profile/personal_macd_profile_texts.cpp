#include "signals/macd_profile/personal_macd_profile_texts.h"

#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/macd_preset_texts.h"

#include <QMap>
#include <QStringList>

namespace sig {
namespace {

using L = l10n::AppLocalizations;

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

QString macdPresetProfileSummary(const json::Object &preset, const L &l)
{
    QMap<QString, QString> byRole;
    const json::Value *profiles = json::find(preset, QStringLiteral("profiles"));
    if (profiles && profiles->is_array()) {
        for (const json::Value &item : profiles->as_array()) {
            if (!item.is_object())
                continue;
            const json::Object &profile = item.as_object();
            const std::optional<QString> role = json::textOf(json::find(profile, QStringLiteral("role")));
            if (!role)
                continue;
            byRole.insert(*role, json::memberText(profile, "fast_period") + QLatin1Char('-') + json::memberText(profile, "slow_period")
                                     + QLatin1Char('-') + json::memberText(profile, "signal_period"));
        }
    }
    QStringList entries;
    for (const char *role : {"early", "setup", "confirm", "trend"}) {
        const QString code = QString::fromLatin1(role);
        if (byRole.contains(code))
            entries.append(macdPresetRoleLabel(code, l) + QLatin1Char(' ') + byRole.value(code));
    }
    return entries.join(QStringLiteral(" · "));
}

QString macdPresetSuggestedUse(const json::Object &preset, const L &l)
{
    const QString key = json::memberText(preset, "preset_key");
    for (const MacdPresetUse &use : kMacdPresetUses)
        if (key == QLatin1String(use.key))
            return (l.*use.text)();
    return json::memberText(preset, "suggested_use");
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
