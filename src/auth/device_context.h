#pragma once
// What unauthenticated sign-in requests tell the backend about this device.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace auth {

inline constexpr char kInstallationIdKey[] = "registration_installation_id_v1";

// 32 to 128 characters of A-Z, a-z, 0-9, '_' or '-'.
bool isValidInstallationId(const QString &id);
// The stored installation identifier (secure storage, else preferences), or a new one
// (32 random bytes, base64url without padding) stored in secure storage, else in preferences.
QCoro::Task<QString> getInstallationId();

// {installation_id, platform, device_type, app_version, app_build, os_name, os_version,
// device_model} with empty entries removed; built anew for every request.
QCoro::Task<json::Object> buildDeviceContext();
// Adds os_name, os_version and device_model; a failure to read device information adds nothing.
void addWindowsDeviceInfo(json::Object &context);

// The device's IANA zone name (platform::normalizeTimeZoneName), "UTC" when it cannot be read.
QCoro::Task<QString> deviceTimeZone();

} // namespace auth
