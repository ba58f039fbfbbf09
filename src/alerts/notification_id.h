#pragma once
// The id of a desktop notification: a stable hash (FNV-1a over the key's UTF-8 bytes) cut to its
// lowest 31 bits, so the same key always replaces its own notification.
#include <QByteArray>
#include <QString>

namespace alerts {

inline int notificationIdOf(const QString &key)
{
    quint32 hash = 2166136261u;
    for (const char byte : key.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return int(hash & 0x7fffffffu);
}

} // namespace alerts
