/*
 * Turns announcement items, the list of handled keys and the stored session text into plain
 * values, with no I/O and no state of its own. The announcement job takes a key from each item,
 * asks about freshness while its memory is still uninitialized, and merges the batch's keys into
 * the remembered ones afterwards. JSON members are read through one helper that makes an absent
 * member an empty text, so the code tests for emptiness rather than presence.
 */
#include "services/data_sync_notification_service/announcement_memory.h"

#include "alerts/notification_id.h"
#include "core/json_coercion.h"

#include <QSet>

namespace services {

namespace {

QString dataSyncMemberText(const json::Value &object, const char *key)
{
    return json::textOf(json::find(object, QString::fromLatin1(key))).value_or(QString());
}

QString dataSyncWithoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

int dataSyncNotificationId(const QString &key) { return alerts::notificationIdOf(key); }

QString announcementKey(const json::Value &item)
{
    const QString alertKey = dataSyncMemberText(item, "alert_key").trimmed();
    if (!alertKey.isEmpty())
        return alertKey;
    return dataSyncMemberText(item, "id") + QLatin1Char(':') + dataSyncMemberText(item, "timestamp");
}

bool isFreshAnnouncement(const json::Value &item, const QDateTime &now)
{
    const QString stamp = dataSyncMemberText(item, "timestamp").trimmed();
    if (stamp.isEmpty())
        return false;
    QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(stamp, Qt::ISODate);
    if (!at.isValid())
        return false;
    const qint64 ageMs = at.msecsTo(now);
    // A stamp ahead of now gives a negative age and is not fresh; an age of 120000 ms still is,
    // 120001 ms is not.
    return ageMs >= 0 && ageMs <= kFreshAnnouncementSeconds * 1000;
}

QStringList mergeSeenAnnouncementKeys(const QStringList &batchKeys, const QStringList &seen)
{
    QStringList merged;
    QSet<QString> taken;
    auto add = [&](const QString &key) {
        // The first occurrence of a key wins: batch [c, b, c] with seen [b, a] gives [c, b, a].
        // Once the list is full, the tail of the remembered keys falls out.
        if (merged.size() >= kMaxSeenAnnouncementKeys || taken.contains(key))
            return;
        taken.insert(key);
        merged.append(key);
    };
    for (const QString &key : batchKeys)
        add(key);
    for (const QString &key : seen)
        add(key);
    return merged;
}

QString dataSyncLanguageTag(const QString &localeTag)
{
    const QString tag = localeTag.toLower();
    if (tag.startsWith(QLatin1String("ms")))
        return QStringLiteral("ms");
    // Has to come before the zh test: zh_Hant_TW also starts with zh and would otherwise get the
    // Simplified texts.
    if (tag.contains(QLatin1String("hant")))
        return QStringLiteral("zh_Hant");
    if (tag.startsWith(QLatin1String("zh")))
        return QStringLiteral("zh");
    return QStringLiteral("en");
}

std::optional<DataSyncSessionRecord> parseDataSyncSession(const QString &text)
{
    const std::optional<json::Value> decoded = json::tryDecode(text.toUtf8());
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    DataSyncSessionRecord record;
    record.authToken = dataSyncMemberText(*decoded, "auth_token");
    // The jobs append paths that begin with a slash, so a slash left here would be doubled in the
    // request address.
    record.baseUrl = dataSyncWithoutTrailingSlashes(dataSyncMemberText(*decoded, "base_url"));
    record.binanceUrl = dataSyncWithoutTrailingSlashes(dataSyncMemberText(*decoded, "binance_url"));
    record.locale = dataSyncMemberText(*decoded, "locale");
    if (record.locale.isEmpty())
        record.locale = QStringLiteral("en");
    return record;
}

} // namespace services
