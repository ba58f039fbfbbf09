#pragma once
// The managed MACD profile presets as the platform administrators maintain them: the calls under
// /admin/macd-profile-presets, the editor's state and request body, and how a saved preset takes
// its place in the list.
#include "core/json.h"
#include "platform_admin/macd_presets_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace api { class ApiClient; }

namespace platform_admin {

inline constexpr int kMacdPresetSortOrders[] = {10, 20, 30, 40, 50, 100, 200};
inline constexpr int kMacdPresetDefaultSortOrder = 100;
inline constexpr int kMacdPresetMaPeriod = 10;
inline constexpr double kMacdPresetZeroTolerancePct = 0.0005;

// The periods of one role as typed.
struct MacdPresetRolePeriods {
    QString role;
    QString fast;
    QString slow;
    QString signal;
};

// What the editor edits. The text fields by key: preset_key, name, description, noise_level,
// suggested_use.
struct MacdPresetEditState {
    bool isNew = true;
    QString presetKey;
    QString name;
    QString description;
    QString noiseLevel;
    QString suggestedUse;
    QList<MacdPresetRolePeriods> roles;  // early, setup, confirm, trend: those the preset has
    bool enabled = true;
    bool isDefault = false;
    int sortOrder = kMacdPresetDefaultSortOrder;

    // From a preset (none: a new one, editing the roles confirm and trend).
    static MacdPresetEditState fromPreset(const MacdPreset *preset);
    // The request body, keys in the backend's order (`preset_key` last, for a new preset only);
    // nothing when a period is not a whole number.
    std::optional<json::Object> body() const;
};

// The sort orders the editor offers, with a stored one outside them added in its place.
QList<int> macdPresetSortOrderItems(int stored);
// The card's subtitle line of the profiles: "Early: 8-21-5  •  Setup: ..." with `roleLabel`.
QString macdPresetProfilesLine(const MacdPreset &preset, const std::function<QString(const QString &)> &roleLabel);
// Replaces the first preset of the same key (else appends) and sorts by `sort_order` ascending.
void storeSavedPreset(QList<MacdPreset> &presets, MacdPreset saved);
// Sorts by `sort_order` ascending (numerically), keeping the order of equal ones.
void sortMacdPresets(QList<MacdPreset> &presets);

// The presets as the backend lists them, read (`readMacdPresetsReply`).
QCoro::Task<QList<MacdPreset>> fetchMacdPresets(api::ApiClient &client);
// Sends the edit (its `body`) as an update of `presetKey`, or as a new preset without one, and
// reads the saved preset of the reply. An edit whose periods are not whole numbers is refused
// before anything is sent.
QCoro::Task<MacdPreset> saveMacdPreset(api::ApiClient &client, std::optional<QString> presetKey, MacdPresetEditState edit);
QCoro::Task<json::Object> createMacdPreset(api::ApiClient &client, json::Object body);
// PUT to the key as one percent-encoded path segment; an empty key, "." and ".." are refused
// before anything is sent.
QCoro::Task<json::Object> updateMacdPreset(api::ApiClient &client, QString presetKey, json::Object body);

} // namespace platform_admin
