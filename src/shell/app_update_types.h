#pragma once
// The latest release as the update check reads it from /app-releases/latest (readLatestRelease).
// Defined in app_update.cpp.
#include "core/json.h"

#include <QMap>
#include <QString>

namespace shell {

struct LatestRelease {
    QString versionName;            // `version_name` when a string
    qint64 buildNumber = 0;         // `build_number`: a finite number's whole part; 0 otherwise
    qint64 minimumBuildNumber = 0;  // `minimum_build_number`, read as `build_number`
    bool mandatory = false;         // only the JSON boolean true
    QString downloadUrl;            // `download_url` when a string
    QMap<QString, QString> releaseNotes;  // `release_notes`: its string members, language tag to text
};

LatestRelease readLatestRelease(const json::Object &release);

} // namespace shell
