#pragma once
// What the forecast model registry reads: the reply of its request (forecast_api.h) read once into
// records, each member with its stand-in. Read in forecast_registry_rules.cpp. Pure.
#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace analytics {

// One object of a symbol's `horizons`.
struct ForecastRegistryHorizon {
    std::optional<int> minutes;         // a whole-number `horizon_minutes`
    QString quality, variant, driftStatus;  // texts only, "" otherwise
    bool promising = false;             // `quality` is the text "PROMISING"
    QString brierSkill, maeSkill;       // formatFixed3 of the values
    // The counts as their texts, "—" when absent or null.
    QString trainCount, calibrationCount, heldOutCount;
    QStringList inputs, driftedFeatures;  // the compact texts of the lists' elements
    std::optional<QString> retainedFrom;  // shortVersion, when present and not null
    QStringList failures;                 // the texts of `failures` (codes)
    bool advantageNotEstablished = false;  // `advantage_established` is exactly false
};

// One object of a symbol's `versions`.
struct ForecastRegistryVersion {
    QString version;    // shortVersion
    QString trainedAt;  // a text only
    bool active = false;  // only the JSON value true
    QList<QPair<QString, QString>> qualities;  // the members of `quality` (when an object): minutes, code
};

// One object of a symbol's `events`.
struct ForecastRegistryEvent {
    QString createdAt;  // texts only
    QString eventType;
    std::optional<int> minutes;
};

// One object of `data`.
struct ForecastRegistryEntry {
    QString symbol;         // a text only
    QString activeVersion;  // shortVersion
    QString trainedAt;      // a text only
    QList<ForecastRegistryHorizon> horizons;
    QList<ForecastRegistryVersion> versions;
    QList<ForecastRegistryEvent> events;
};

struct ForecastRegistryReply {
    // `counts` members: absent or not a number reads 0, a fraction truncates.
    qint64 promising = 0, drift = 0, horizons = 0;
    QList<ForecastRegistryEntry> entries;  // the objects of `data`
};
ForecastRegistryReply readForecastRegistryReply(const json::Object &reply);

// The text of a value (empty when absent), cut to its first 8 characters.
QString shortVersion(const json::Value *value);

} // namespace analytics
