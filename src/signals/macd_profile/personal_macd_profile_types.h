#pragma once
// The records of the personal MACD profile reply (GET and PUT /me/macd-profiles): the presets the
// user can choose from, the periods of each signal role, the keys chosen and in force and how far
// the backend has prepared the history. readPersonalMacdProfilesReply is the one reader of it.
#include "core/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace sig {

// One role's periods as the backend gave them (12 and "12" both read "12").
struct MacdRoleProfile {
    QString role;
    QString fastPeriod;
    QString slowPeriod;
    QString signalPeriod;
    // fast_period, slow_period or signal_period; "" for any other key.
    QString period(const QString &key) const;
};

// A profile list: the entries that are objects with a role text, in order (a later entry of a
// role wins wherever they are looked up by role). Nothing when the member is absent; empty when
// it is null or not a list.
using MacdRoleProfiles = std::optional<std::vector<MacdRoleProfile>>;

struct MacdPresetRecord {
    std::optional<QString> key;  // preset_key; none when absent or null
    QString name;
    QString description;
    QString noiseLevel;
    QString suggestedUse;
    bool isDefault = false;  // exactly JSON true
    MacdRoleProfiles profiles;
};

struct PersonalMacdProfiles {
    std::vector<MacdPresetRecord> presets;  // the entries of `presets` that are objects
    MacdRoleProfiles profiles;              // the profiles in force
    std::optional<QString> selectedKey;
    std::optional<QString> pendingKey;
    std::optional<QString> activeKey;
    std::optional<QString> status;
    std::optional<QString> errorCode;
    double progressPct = 0;                  // parseDoubleLoose
    std::optional<qint64> retentionDays;     // none when absent or null
    std::optional<qint64> warmupBars;        // none when absent or null
};

MacdPresetRecord readMacdPreset(const json::Object &preset);
PersonalMacdProfiles readPersonalMacdProfilesReply(const json::Object &reply);

} // namespace sig
