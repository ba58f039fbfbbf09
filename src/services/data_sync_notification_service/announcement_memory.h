#pragma once
// The pure rules of the data-sync service's announcement job and session record: which key an
// announcement is remembered by, which announcements a first run still notifies, how the memory
// of handled keys is rewritten after a batch, and how the session record is read.
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace services {

// Keys kept in the memory of handled announcements.
inline constexpr int kMaxSeenAnnouncementKeys = 250;
// A first run notifies only announcements at most this old.
inline constexpr qint64 kFreshAnnouncementSeconds = 120;

// The item's trimmed `alert_key` when that is not empty, else its `id`, ":" and its `timestamp`
// (each empty when absent).
QString announcementKey(const json::Value &item);

// The item's `timestamp` reads as an ISO-8601 date-time (device-local time without a zone) and
// lies between 0 and 120 s before `now`, both ends included.
bool isFreshAnnouncement(const json::Value &item, const QDateTime &now);

// The memory after a batch: the batch's keys in the backend's order, then the remembered keys
// that are not in the batch, in their order; at most 250.
QStringList mergeSeenAnnouncementKeys(const QStringList &batchKeys, const QStringList &seen);

// The language of the service's own texts, picked from a locale tag: a lower-cased tag starting
// with "ms" is Malay, one containing "hant" Traditional Chinese, one starting with "zh"
// Simplified Chinese, anything else English. Gives "ms", "zh_Hant", "zh" or "en".
QString dataSyncLanguageTag(const QString &localeTag);

// The id of the notification of a key: FNV-1a of its UTF-8 bytes, lowest 31 bits, as the
// application's own alert notifications.
int dataSyncNotificationId(const QString &key);

// The session record the application leaves for the service.
struct DataSyncSessionRecord {
    QString authToken;
    QString baseUrl;     // without trailing "/"
    QString binanceUrl;  // without trailing "/"
    QString locale;      // "en" when absent or empty
};

// Reads the record's text; nothing when it is not a JSON object. Absent and null members are
// empty texts.
std::optional<DataSyncSessionRecord> parseDataSyncSession(const QString &text);

} // namespace services
