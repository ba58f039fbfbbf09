#pragma once
// The report of the application's recorded installations: the paged, filtered call under
// /admin/device-installations, its reply and the texts of its rows and chips.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace api { class ApiClient; }

namespace platform_admin {

inline constexpr int kDeviceInstallationsPageSize = 50;

// What one request asks for; empty filters are left out of the query.
struct DeviceInstallationsQuery {
    qint64 page = 1;
    QString search;      // sent trimmed
    QString platform;
    QString appVersion;
    QString newWithin;   // "24h" or "7d"
    QString timezone;
};

struct DeviceInstallationsReply {
    std::optional<json::Object> summary;
    json::Array rows;
    qint64 total = 0;
    qint64 page = 1;
};

// The reply read by key; a member of another type than expected throws.
DeviceInstallationsReply parseDeviceInstallations(const json::Object &reply, qint64 askedPage);
// GET /admin/device-installations with page, page_size, timezone, then search, platform,
// app_version and new_within when they are not empty.
QCoro::Task<DeviceInstallationsReply> fetchDeviceInstallations(api::ApiClient &client, DeviceInstallationsQuery query);

// The entries of a count object, largest count first.
QList<QPair<QString, qint64>> deviceCountChips(const json::Object *counts);
// The value's text trimmed, or `notSet` when absent or blank.
QString deviceFieldText(const json::Value *value, const QString &notSet);

// The labels of a row's texts in the current language.
struct DeviceRowLabels {
    QString notSet, appVersion, firstSeen, lastSeen, linkedAccounts, linkedUsers;
};
// platform · device type · OS name OS version, trimmed.
QString deviceInstallationTitle(const json::Object &row, const QString &notSet);
// Five lines: app version, first seen, last seen (both in the user's time zone `timeZone`,
// company::formatTimestampInZone), linked accounts, linked users.
QString deviceInstallationSubtitle(const json::Object &row, const DeviceRowLabels &labels, const QString &timeZone);

} // namespace platform_admin
