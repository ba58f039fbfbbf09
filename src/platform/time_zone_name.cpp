/*
 * Settles some spellings of UTC by comparison and asks the system facility about the rest.
 */
#include "platform/time_zone_name.h"

#include "platform/services.h"

namespace platform {

QString normalizeTimeZoneName(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty() || t == QLatin1String("Etc/UTC") || t == QLatin1String("Etc/GMT") || t == QLatin1String("GMT"))
        return QStringLiteral("UTC");
    try {
        if (!systemInfo().isKnownTimeZone(t))
            return QStringLiteral("UTC");
    } catch (const std::exception &) {
        // A missing facility throws too, and must not fail the caller.
        return QStringLiteral("UTC");
    }
    return t;
}

} // namespace platform
