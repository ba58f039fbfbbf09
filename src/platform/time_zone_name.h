#pragma once
// The time-zone names the application keeps and sends.
#include <QString>

namespace platform {

// Trimmed; empty, "Etc/UTC", "Etc/GMT", "GMT" or a zone the system does not know give "UTC".
QString normalizeTimeZoneName(const QString &name);

} // namespace platform
