#pragma once
// The managed MACD profile presets as their page and editor show them: one record per preset,
// read once where the list or a saved preset arrives (`readMacdPreset`, in macd_presets_api.cpp).
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace boost::json { class array; class object; }

namespace platform_admin {

// One entry of a preset's `profiles`: the role and its periods as text (numbers in decimal, the
// empty text when absent or null).
struct MacdPresetProfile {
    QString role;
    QString fastPeriod;
    QString slowPeriod;
    QString signalPeriod;
};

struct MacdPreset {
    QString presetKey;
    QString name;
    QString description;
    QString noiseLevel;
    QString suggestedUse;
    bool enabled = true;    // any `status` but "DISABLED"
    bool isDefault = false; // `is_default` is JSON true
    // `sort_order` when it is a JSON number (the editor's choice starts from it, cut to a whole number).
    std::optional<double> sortOrder;
    // The order the list sorts by: `sort_order` as a number, a numeric text too; 0 otherwise.
    double sortKey = 0;
    QList<MacdPresetProfile> profiles;  // the entries that are objects, in order
};

MacdPreset readMacdPreset(const boost::json::object &preset);
// The list reply; throws when an entry is not an object.
QList<MacdPreset> readMacdPresetsReply(const boost::json::array &list);

} // namespace platform_admin

Q_DECLARE_METATYPE(platform_admin::MacdPreset)
