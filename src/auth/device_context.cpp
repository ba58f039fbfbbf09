/*
 * Collects what sign-in requests report about this installation: a lasting identifier, the
 * application and system details, and separately the time zone. buildDeviceContext() fills one
 * object from several sources, tolerates failures of the package and device information, and
 * strips empty entries last. getInstallationId() is the part with lasting state, since it stores a
 * new identifier when no valid one is found.
 */
#include "auth/device_context.h"

#include "platform/services.h"
#include "platform/time_zone_name.h"

#include <QDebug>

namespace auth {

namespace {

void putText(json::Object &o, const char *key, const QString &value)
{
    o[key] = json::str(value);
}

// Entries that are null or the empty text are not sent; the others keep their order.
void removeEmptyEntries(json::Object &o)
{
    // Survivors are copied into a new object, which avoids erasing from the one being iterated.
    // Only null and "" are dropped; false, 0 or an empty array would stay.
    json::Object kept;
    for (const auto &entry : o) {
        const json::Value &v = entry.value();
        if (!v.is_null() && !(v.is_string() && v.as_string().empty()))
            kept.emplace(entry.key(), v);
    }
    o = std::move(kept);
}

} // namespace

bool isValidInstallationId(const QString &id)
{
    if (id.size() < 32 || id.size() > 128)
        return false;
    // Comparing code units with ASCII ranges rejects letters such as "é", which QChar::isLetter()
    // would accept.
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QCoro::Task<QString> getInstallationId()
{
    const QString key = QString::fromLatin1(kInstallationIdKey);
    std::optional<QString> value;
    try {
        value = co_await platform::secureStore().read(key);
    } catch (const std::exception &) {
        value.reset();
    }
    // Preferences are consulted when the secure store failed, had no entry or held a malformed
    // one.
    if (!value || !isValidInstallationId(*value))
        value = platform::preferences().getString(key);
    if (value && isValidInstallationId(*value))
        co_return *value;

    // 32 bytes are 256 bits, which at 6 bits per character make 43 characters without padding.
    // That lies within 32 to 128, and the base64url alphabet matches isValidInstallationId(), so
    // the next call accepts the stored value.
    const QString fresh = QString::fromLatin1(platform::secureRandomBytes(32).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    bool stored = true;
    try {
        co_await platform::secureStore().write(key, fresh);
    } catch (const std::exception &) {
        stored = false;
    }
    // Written only after the secure store refused; later calls reach this copy through the
    // fallback above.
    if (!stored)
        platform::preferences().setString(key, fresh);
    co_return fresh;
}

void addWindowsDeviceInfo(json::Object &context)
{
    try {
        const platform::DeviceInfo info = platform::systemInfo().deviceInfo();
        putText(context, "os_name", info.osName);
        putText(context, "os_version", info.osVersion);
        putText(context, "device_model", QStringLiteral("Windows PC"));
    } catch (const std::exception &) {
    }
}

QCoro::Task<json::Object> buildDeviceContext()
{
    json::Object context;
    putText(context, "installation_id", co_await getInstallationId());
    putText(context, "platform", QStringLiteral("windows"));
    putText(context, "device_type", QStringLiteral("desktop"));
    // Caught separately, so a failure here costs only the version and build entries.
    try {
        const platform::PackageInfo package = platform::systemInfo().packageInfo();
        putText(context, "app_version", package.version);
        putText(context, "app_build", package.buildNumber);
    } catch (const std::exception &) {
    }
    addWindowsDeviceInfo(context);
    removeEmptyEntries(context);
    co_return context;
}

QCoro::Task<QString> deviceTimeZone()
{
    try {
        co_return platform::normalizeTimeZoneName(platform::systemInfo().localTimeZone());
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to detect device timezone:" << e.what();
    }
    co_return QStringLiteral("UTC");
}

} // namespace auth
