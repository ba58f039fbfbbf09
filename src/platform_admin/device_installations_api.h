#pragma once
// The report of the application's recorded installations: the paged, filtered call under
// /admin/device-installations, its reply and the texts of its rows and chips.
#include "platform_admin/device_installations_types.h"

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

// GET /admin/device-installations with page, page_size, timezone, then search, platform,
// app_version and new_within when they are not empty.
QCoro::Task<DeviceInstallationsReply> fetchDeviceInstallations(api::ApiClient &client, DeviceInstallationsQuery query);

// The labels of a row's texts in the current language.
struct DeviceRowLabels {
    QString notSet, appVersion, firstSeen, lastSeen, linkedAccounts, linkedUsers;
};
// platform · device type · OS name OS version, trimmed.
QString deviceInstallationTitle(const DeviceInstallation &row, const QString &notSet);
// Five lines: app version, first seen, last seen (both in the user's time zone `timeZone`,
// company::formatTimestampInZone), linked accounts, linked users.
QString deviceInstallationSubtitle(const DeviceInstallation &row, const DeviceRowLabels &labels, const QString &timeZone);

} // namespace platform_admin
