#include "platform_admin/macd_presets_api.h"

#include "api/api_client.h"
#include "core/json_coercion.h"
#include "platform_admin/admin_records.h"

#include <algorithm>
#include <stdexcept>

namespace platform_admin {
namespace {

const QString kMacdPresetsPath = QStringLiteral("/admin/macd-profile-presets");
const char *const kMacdPresetRoles[] = {"early", "setup", "confirm", "trend"};

double macdPresetsSortKey(const json::Object &preset)
{
    return json::number(json::find(preset, QStringLiteral("sort_order"))).value_or(0);
}

} // namespace

MacdPresetEditState MacdPresetEditState::fromPreset(const json::Object *preset)
{
    MacdPresetEditState s;
    const json::Object empty;
    const json::Object &p = preset ? *preset : empty;
    s.isNew = preset == nullptr;
    s.presetKey = json::memberText(p, "preset_key");
    s.name = json::memberText(p, "name");
    s.description = json::memberText(p, "description");
    s.noiseLevel = json::memberText(p, "noise_level");
    s.suggestedUse = json::memberText(p, "suggested_use");
    QList<json::Object> profiles;
    if (const json::Array *list = json::array(json::find(p, QStringLiteral("profiles"))))
        for (const json::Value &item : *list)
            if (item.is_object())
                profiles.append(item.as_object());
    for (const char *role : kMacdPresetRoles) {
        const auto first = std::find_if(profiles.cbegin(), profiles.cend(), [role](const json::Object &profile) {
            return json::memberText(profile, "role") == QLatin1String(role);
        });
        if (first != profiles.cend())
            s.roles.append({QString::fromLatin1(role), json::memberText(*first, "fast_period"),
                            json::memberText(*first, "slow_period"), json::memberText(*first, "signal_period")});
    }
    if (s.roles.isEmpty())
        s.roles = {{QStringLiteral("confirm"), {}, {}, {}}, {QStringLiteral("trend"), {}, {}, {}}};
    s.enabled = json::memberText(p, "status") != QLatin1String("DISABLED");
    s.isDefault = adminIsTrue(p, "is_default");
    if (const std::optional<double> order = json::number(json::find(p, QStringLiteral("sort_order")));
        order && json::find(p, QStringLiteral("sort_order"))->is_number())
        s.sortOrder = int(*order);
    return s;
}

std::optional<json::Object> MacdPresetEditState::body() const
{
    json::Array profiles;
    for (const MacdPresetRolePeriods &r : roles) {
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
    if (isNew)
        out["preset_key"] = json::str(presetKey.trimmed());
    return out;
}

QList<int> macdPresetSortOrderItems(int stored)
{
    QList<int> items(std::begin(kMacdPresetSortOrders), std::end(kMacdPresetSortOrders));
    if (!items.contains(stored)) {
        items.append(stored);
        std::sort(items.begin(), items.end());
    }
    return items;
}

QString macdPresetProfilesLine(const json::Object &preset, const std::function<QString(const QString &)> &roleLabel)
{
    QStringList parts;
    if (const json::Array *list = json::array(json::find(preset, QStringLiteral("profiles"))))
        for (const json::Value &item : *list) {
            if (!item.is_object())
                continue;
            const json::Object &profile = item.as_object();
            parts << roleLabel(json::memberText(profile, "role")) + QStringLiteral(": ") + json::memberText(profile, "fast_period")
                         + QLatin1Char('-') + json::memberText(profile, "slow_period") + QLatin1Char('-')
                         + json::memberText(profile, "signal_period");
        }
    return parts.join(QStringLiteral("  •  "));
}

void storeSavedPreset(QList<json::Object> &presets, json::Object saved)
{
    const QString key = json::memberText(saved, "preset_key");
    const auto same = std::find_if(presets.begin(), presets.end(),
                                   [&key](const json::Object &p) { return json::memberText(p, "preset_key") == key; });
    if (same != presets.end())
        *same = std::move(saved);
    else
        presets.append(std::move(saved));
    sortMacdPresets(presets);
}

void sortMacdPresets(QList<json::Object> &presets)
{
    std::stable_sort(presets.begin(), presets.end(), [](const json::Object &a, const json::Object &b) {
        return macdPresetsSortKey(a) < macdPresetsSortKey(b);
    });
}

QCoro::Task<QList<json::Object>> fetchMacdPresets(api::ApiClient &client)
{
    api::Call call;
    call.path = kMacdPresetsPath;
    const json::Array list = co_await client.fetchList(std::move(call));
    QList<json::Object> presets;
    for (const json::Value &item : list) {
        if (!item.is_object())
            throw std::runtime_error("MACD preset that is not an object");
        presets.append(item.as_object());
    }
    co_return presets;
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
    call.path = kMacdPresetsPath + QLatin1Char('/') + api::segment(presetKey);
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace platform_admin
