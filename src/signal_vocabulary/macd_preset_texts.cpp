/*
 * Picks the name, description or signal-role text to show for a MACD preset. Both preset functions
 * look the key up in one fixed table and call the catalogue method its row points to on the
 * catalogue passed in, so no language is remembered between calls.
 */
#include "signal_vocabulary/macd_preset_texts.h"

#include "core/json_coercion.h"
#include "l10n/catalogue.h"

namespace sig {
namespace {

using L = l10n::AppLocalizations;

struct MacdPresetTexts {
    // A row says which catalogue method to call, not the text itself, so the table can be built
    // before there is a catalogue.
    const char *key;
    QString (L::*name)() const;
    QString (L::*description)() const;
};

const MacdPresetTexts kMacdPresetTexts[] = {
    {"balanced_intraday", &L::macdPresetBalancedIntraday, &L::macdPresetBalancedIntradayInfo},
    {"time_to_market", &L::macdPresetTimeToMarket, &L::macdPresetTimeToMarketInfo},
    {"volatility_controlled", &L::macdPresetVolatilityControlled, &L::macdPresetVolatilityControlledInfo},
    {"aggressive", &L::macdPresetAggressive, &L::macdPresetAggressiveInfo},
    {"system_baseline", &L::macdPresetSystemBaseline, &L::macdPresetSystemBaselineInfo},
};

// The match is exact, case and blanks included: "aggressive" finds its row, while "Aggressive"
// gives null and the callers return the preset's own text unchanged, even when it is empty.
const MacdPresetTexts *macdPresetKnown(const QString &key)
{
    for (const MacdPresetTexts &t : kMacdPresetTexts)
        if (key == QLatin1String(t.key))
            return &t;
    return nullptr;
}

} // namespace

QString macdPresetName(const QString &presetKey, const QString &ownName, const L &l)
{
    if (const MacdPresetTexts *known = macdPresetKnown(presetKey))
        return (l.*known->name)();
    return ownName;
}

QString macdPresetDescription(const QString &presetKey, const QString &ownDescription, const L &l)
{
    if (const MacdPresetTexts *known = macdPresetKnown(presetKey))
        return (l.*known->description)();
    return ownDescription;
}

QString macdPresetRoleLabel(const QString &role, const L &l)
{
    if (role == QLatin1String("early"))
        return l.macdRoleEarly();
    if (role == QLatin1String("setup"))
        return l.macdRoleSetup();
    if (role == QLatin1String("confirm"))
        return l.macdRoleConfirm();
    if (role == QLatin1String("trend"))
        return l.macdRoleTrend();
    return role;
}

} // namespace sig
