/*
 * Turns the backend's MACD presets into records, records into editor state, and edited state back
 * into a request body. Reading is lenient about single fields but strict about the list's shape. A
 * save runs from `saveMacdPreset` through `body` to a POST or a PUT, and the object in the reply
 * is read by the same `readMacdPreset` as the list. The functions share no state: the caller owns
 * the list, and `storeSavedPreset` and `sortMacdPresets` change it in place.
 */
#include "platform_admin/macd_presets_api.h"

#include "api/api_client.h"
#include "core/json_coercion.h"
#include "platform_admin/admin_records.h"

#include <algorithm>
#include <stdexcept>

namespace platform_admin {
namespace {

const QString kMacdPresetsPath = QStringLiteral("/admin/macd-profile-presets");
// The order in which the editor shows the roles, whatever order the preset's profiles have; a role
// is matched by its exact text.
const char *const kMacdPresetRoles[] = {"early", "setup", "confirm", "trend"};

} // namespace

MacdPreset readMacdPreset(const json::Object &preset)
{
    MacdPreset p;
    p.presetKey = json::memberText(preset, "preset_key");
    p.name = json::memberText(preset, "name");
    p.description = json::memberText(preset, "description");
    p.noiseLevel = json::memberText(preset, "noise_level");
    p.suggestedUse = json::memberText(preset, "suggested_use");
    p.enabled = json::memberText(preset, "status") != QLatin1String("DISABLED");
    p.isDefault = adminIsTrue(preset, "is_default");
    // Read twice on purpose: the text "20" gives a `sortKey` of 20 but no `sortOrder`, so the list
    // places the preset at 20 while the editor starts from its default of 100.
    const json::Value *order = json::find(preset, QStringLiteral("sort_order"));
    p.sortKey = json::number(order).value_or(0);
    if (order && order->is_number())
        p.sortOrder = json::number(order);
    if (const json::Array *list = json::array(json::find(preset, QStringLiteral("profiles"))))
        for (const json::Value &item : *list) {
            // An entry of another type is passed over, so one odd profile does not lose the
            // preset; the list reply below is stricter about its own entries.
            if (!item.is_object())
                continue;
            const json::Object &profile = item.as_object();
            p.profiles.append({json::memberText(profile, "role"), json::memberText(profile, "fast_period"),
                               json::memberText(profile, "slow_period"), json::memberText(profile, "signal_period")});
        }
    return p;
}

QList<MacdPreset> readMacdPresetsReply(const json::Array &list)
{
    QList<MacdPreset> presets;
    for (const json::Value &item : list) {
        // One wrong entry fails the whole reply, so a caller gets a complete list or an exception
        // and no shortened list.
        if (!item.is_object())
            throw std::runtime_error("MACD preset that is not an object");
        presets.append(readMacdPreset(item.as_object()));
    }
    return presets;
}

MacdPresetEditState MacdPresetEditState::fromPreset(const MacdPreset *preset)
{
    MacdPresetEditState s;
    // Without a preset the fields come from a default record: empty texts, enabled, not the
    // default. Only `isNew` tells the two cases apart later.
    const MacdPreset empty;
    const MacdPreset &p = preset ? *preset : empty;
    s.isNew = preset == nullptr;
    s.presetKey = p.presetKey;
    s.name = p.name;
    s.description = p.description;
    s.noiseLevel = p.noiseLevel;
    s.suggestedUse = p.suggestedUse;
    // Walks the known roles and takes the first profile of each: profiles trend, early, early give
    // the rows early (the first of the two) and trend.
    for (const char *role : kMacdPresetRoles) {
        const auto first = std::find_if(p.profiles.cbegin(), p.profiles.cend(),
                                        [role](const MacdPresetProfile &profile) { return profile.role == QLatin1String(role); });
        if (first != p.profiles.cend())
            s.roles.append({QString::fromLatin1(role), first->fastPeriod, first->slowPeriod, first->signalPeriod});
    }
    // Reached for a new preset and for one without a profile in a known role; the editor then
    // still has period fields to fill.
    if (s.roles.isEmpty())
        s.roles = {{QStringLiteral("confirm"), {}, {}, {}}, {QStringLiteral("trend"), {}, {}, {}}};
    s.enabled = p.enabled;
    s.isDefault = p.isDefault;
    // Cuts the fraction off, so 20.7 becomes 20. Without a numeric order the member's initial
    // value stays.
    if (p.sortOrder)
        s.sortOrder = int(*p.sortOrder);
    return s;
}

std::optional<json::Object> MacdPresetEditState::body() const
{
    json::Array profiles;
    for (const MacdPresetRolePeriods &r : roles) {
        // The periods are kept as typed until here. A single one that does not parse gives up the
        // whole body, so no request is built from part of the roles.
        const std::optional<qint64> fast = adminParseWholeNumber(r.fast);
        const std::optional<qint64> slow = adminParseWholeNumber(r.slow);
        const std::optional<qint64> signal = adminParseWholeNumber(r.signal);
        if (!fast || !slow || !signal)
            return std::nullopt;
        json::Object profile;
        profile["role"] = json::str(r.role);
        profile["fast_period"] = *fast;
        profile["slow_period"] = *slow;
        profile["signal_period"] = *signal;
        // The editor has no field for these three; each role is sent with the same fixed values.
        profile["enabled"] = true;
        profile["ma_period"] = kMacdPresetMaPeriod;
        profile["zero_tolerance_pct"] = kMacdPresetZeroTolerancePct;
        profiles.push_back(std::move(profile));
    }
    json::Object out;
    out["name"] = json::str(name.trimmed());
    out["description"] = json::str(description.trimmed());
    out["noise_level"] = json::str(noiseLevel.trimmed());
    out["suggested_use"] = json::str(suggestedUse.trimmed());
    out["status"] = enabled ? "ENABLED" : "DISABLED";
    out["is_default"] = isDefault;
    out["sort_order"] = sortOrder;
    out["profiles"] = std::move(profiles);
    // An existing preset is named by the path of its PUT, so its key stays out of the body.
    if (isNew)
        out["preset_key"] = json::str(presetKey.trimmed());
    return out;
}

QList<int> macdPresetSortOrderItems(int stored)
{
    QList<int> items(std::begin(kMacdPresetSortOrders), std::end(kMacdPresetSortOrders));
    // A stored 25 gives 10, 20, 25, 30 and so on; a stored 20 leaves the list as it is. The dialog
    // selects the stored order by looking it up in these items, so it has to be among them.
    if (!items.contains(stored)) {
        items.append(stored);
        std::sort(items.begin(), items.end());
    }
    return items;
}

QString macdPresetProfilesLine(const MacdPreset &preset, const std::function<QString(const QString &)> &roleLabel)
{
    // An empty period leaves its place between the dashes, as in "8--5"; a preset without profiles
    // gives an empty line.
    QStringList parts;
    for (const MacdPresetProfile &profile : preset.profiles)
        parts << roleLabel(profile.role) + QStringLiteral(": ") + profile.fastPeriod + QLatin1Char('-') + profile.slowPeriod
                     + QLatin1Char('-') + profile.signalPeriod;
    return parts.join(QStringLiteral("  •  "));
}

void storeSavedPreset(QList<MacdPreset> &presets, MacdPreset saved)
{
    const QString key = saved.presetKey;
    const auto same = std::find_if(presets.begin(), presets.end(), [&key](const MacdPreset &p) { return p.presetKey == key; });
    if (same != presets.end())
        *same = std::move(saved);
    else
        presets.append(std::move(saved));
    // Sorted again even after a replacement, since the edit may have changed the order. An
    // appended preset lands behind those with an equal sort key.
    sortMacdPresets(presets);
}

void sortMacdPresets(QList<MacdPreset> &presets)
{
    // Presets without a usable order have the key 0 and so come before one with 10.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const MacdPreset &a, const MacdPreset &b) { return a.sortKey < b.sortKey; });
}

QCoro::Task<QList<MacdPreset>> fetchMacdPresets(api::ApiClient &client)
{
    api::Call call;
    call.path = kMacdPresetsPath;
    const json::Array list = co_await client.fetchList(std::move(call));
    co_return readMacdPresetsReply(list);
}

QCoro::Task<MacdPreset> saveMacdPreset(api::ApiClient &client, std::optional<QString> presetKey, MacdPresetEditState edit)
{
    std::optional<json::Object> body = edit.body();
    if (!body)
        throw std::invalid_argument("MACD preset periods that are not whole numbers");
    // The argument chooses between PUT and POST, while `edit.isNew` decides whether the body holds
    // the key. The caller must keep the two in step: a key goes with an edit that is not new.
    if (presetKey)
        co_return readMacdPreset(co_await updateMacdPreset(client, *presetKey, std::move(*body)));
    co_return readMacdPreset(co_await createMacdPreset(client, std::move(*body)));
}

QCoro::Task<json::Object> createMacdPreset(api::ApiClient &client, json::Object body)
{
    api::Call call;
    call.method = "POST";
    call.path = kMacdPresetsPath;
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> updateMacdPreset(api::ApiClient &client, QString presetKey, json::Object body)
{
    // A dot segment would address the collection or the folder above it.
    if (presetKey.isEmpty() || presetKey == QLatin1String(".") || presetKey == QLatin1String(".."))
        throw std::invalid_argument("A MACD preset key that cannot name a preset");
    api::Call call;
    call.method = "PUT";
    // Encoding keeps the key within one segment: "a/b" becomes "a%2Fb" and does not add a level to
    // the path.
    call.path = kMacdPresetsPath + QLatin1Char('/') + api::segment(presetKey);
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace platform_admin
