/*
 * Reads the backend's JSON reply into plain records, tolerating missing members. The top-level
 * reader goes through the presets and uses the same profile list reader for each preset and for
 * the reply itself. Nothing here keeps a pointer into the JSON, so the records outlive the reply.
 */
#include "signals/macd_profile/personal_macd_profile_types.h"

#include "core/json_coercion.h"

namespace sig {

namespace {

MacdRoleProfiles readMacdRoleProfiles(const json::Object &holder)
{
    const json::Value *list = holder.if_contains("profiles");
    // An absent member stays distinct from an empty list, so callers can tell "not given" from
    // "given with no profiles".
    if (!list)
        return std::nullopt;
    std::vector<MacdRoleProfile> out;
    for (const json::Object *profile : json::rowList(list)) {
        // Later lookups go by role, so an entry without a role text is dropped rather than stored
        // under an empty name.
        const std::optional<QString> role = json::textOf(profile->if_contains("role"));
        if (!role)
            continue;
        out.push_back({*role, json::memberText(*profile, "fast_period"), json::memberText(*profile, "slow_period"),
                       json::memberText(*profile, "signal_period")});
    }
    return out;
}

} // namespace

QString MacdRoleProfile::period(const QString &key) const
{
    if (key == QLatin1String("fast_period"))
        return fastPeriod;
    if (key == QLatin1String("slow_period"))
        return slowPeriod;
    if (key == QLatin1String("signal_period"))
        return signalPeriod;
    return {};
}

MacdPresetRecord readMacdPreset(const json::Object &preset)
{
    MacdPresetRecord out;
    out.key = json::textOf(preset.if_contains("preset_key"));
    out.name = json::memberText(preset, "name");
    out.description = json::memberText(preset, "description");
    out.noiseLevel = json::memberText(preset, "noise_level");
    out.suggestedUse = json::memberText(preset, "suggested_use");
    const json::Value *isDefault = preset.if_contains("is_default");
    // The type is tested before get_bool, so a number or text such as "true" reads as false.
    out.isDefault = isDefault && isDefault->is_bool() && isDefault->get_bool();
    out.profiles = readMacdRoleProfiles(preset);
    return out;
}

PersonalMacdProfiles readPersonalMacdProfilesReply(const json::Object &reply)
{
    PersonalMacdProfiles out;
    for (const json::Object *preset : json::rowList(reply.if_contains("presets")))
        out.presets.push_back(readMacdPreset(*preset));
    out.profiles = readMacdRoleProfiles(reply);
    out.selectedKey = json::textOf(reply.if_contains("selected_preset_key"));
    out.pendingKey = json::textOf(reply.if_contains("pending_preset_key"));
    out.activeKey = json::textOf(reply.if_contains("active_preset_key"));
    out.status = json::textOf(reply.if_contains("status"));
    out.errorCode = json::textOf(reply.if_contains("error_code"));
    out.progressPct = json::parseDoubleLoose(reply.if_contains("progress_pct"));
    // The check keeps an absent or null value as none; parsing it anyway would store a number and
    // hide that the backend gave none. The same holds for warmupBars.
    if (json::hasValue(reply, "retention_days"))
        out.retentionDays = json::parseIntLoose(reply.if_contains("retention_days"));
    if (json::hasValue(reply, "warmup_bars"))
        out.warmupBars = json::parseIntLoose(reply.if_contains("warmup_bars"));
    return out;
}

} // namespace sig
