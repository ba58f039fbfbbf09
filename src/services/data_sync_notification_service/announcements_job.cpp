/*
 * Runs one announcement check as a coroutine: read the session, fetch the list, show what is new,
 * then store the handled keys. The boolean result steers the service, true meaning stop, so a
 * missing session gives true while network, parsing and storage failures give false and leave the
 * next run to try again. The key memory and its initialized flag are written together at the end,
 * after the notifications. A refused token leads to a second look at the secure store, because the
 * session may have been replaced while the request was under way.
 */
#include "services/data_sync_notification_service/announcements_job.h"

#include "core/http.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "services/data_sync_notification_service/announcement_memory.h"

#include <QDebug>
#include <QSet>
#include <QUrlQuery>

namespace services {

QString announcementNotificationText(const QString &localeTag)
{
    // The service runs without the application's current catalogue: it looks its language up itself.
    return l10n::lookupAppLocalizations(dataSyncLanguageTag(localeTag))->dataSyncAnnouncementBody();
}

QCoro::Task<bool> readDataSyncSessionToken(platform::SecureStore *store, QString refusedToken)
{
    const QString key = QString::fromLatin1(kDataSyncSessionKey);
    std::optional<QString> text;
    // A co_await is not allowed inside a catch handler, so the failure is only noted here and the
    // record is removed after the handler has ended.
    bool unreadable = false;
    try {
        text = co_await store->read(key);
    } catch (const std::exception &) {
        unreadable = true;
    }
    if (unreadable) {
        try {
            co_await store->remove(key);
        } catch (const std::exception &) {
        }
        // The answer is stop even when the removal failed too, since no token can be had from the
        // record.
        co_return true;
    }
    if (!text || text->isEmpty())
        co_return true;
    const std::optional<DataSyncSessionRecord> record = parseDataSyncSession(*text);
    // Comparing with the refused token protects a newer login: only a record that is malformed or
    // still holds that very token is deleted.
    if (!record || record->authToken == refusedToken) {
        co_await store->remove(key);
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> backgroundAnnouncementsJob(DataSyncDeps deps, bool notify)
{
    std::optional<QString> text;
    try {
        text = co_await deps.secureStore->read(QString::fromLatin1(kDataSyncSessionKey));
    } catch (const std::exception &) {
        // A failed read says nothing about whether a session exists, so the service is not stopped
        // for it; only an empty or absent record does that.
        co_return false;
    }
    if (!text || text->isEmpty())
        co_return true;
    const std::optional<DataSyncSessionRecord> session = parseDataSyncSession(*text);
    if (!session)
        co_return false;
    if (session->authToken.isEmpty() || session->baseUrl.isEmpty())
        co_return false;
    // Comes before the request is built, so the bearer token goes out only to an accepted address.
    // Without a check function every address is refused.
    if (!deps.addressAccepted || !deps.addressAccepted(session->baseUrl))
        co_return false;

    try {
        net::HttpRequest request;
        QUrl url(session->baseUrl + QStringLiteral("/dashboard/common-announcements"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("window_minutes"), QStringLiteral("10"));
        query.addQueryItem(QStringLiteral("timezone"), QStringLiteral("UTC"));
        url.setQuery(query);
        request.url = url;
        request.timeout = kDataSyncRequestTimeout;
        request.headers.append({"Authorization", "Bearer " + session->authToken.toUtf8()});
        const net::HttpReply reply = co_await net::send(request);
        if (reply.status == 401 || reply.status == 403) {
            const bool stop = co_await readDataSyncSessionToken(deps.secureStore, session->authToken);
            co_return stop;
        }
        if (reply.status != 200)
            co_return false;
        const std::optional<json::Value> body = json::tryDecode(reply.body);
        const json::Array *data = body && body->is_object() ? json::array(*body, QStringLiteral("data")) : nullptr;
        if (!data)
            co_return false;
        // The pointers refer into body, which has to stay alive and unchanged until the loop below
        // is done.
        QList<const json::Value *> items;
        for (const json::Value &element : *data)
            if (element.is_object())
                items.append(&element);

        deps.preferences->reload();
        const bool initialized = deps.preferences->getBool(QString::fromLatin1(kSeenInitializedKey)).value_or(false);
        const QStringList seenList = deps.preferences->getStringList(QString::fromLatin1(kSeenAlertKeysKey)).value_or(QStringList());
        QSet<QString> seen(seenList.cbegin(), seenList.cend());
        const QDateTime now = deps.now();
        QStringList visited;
        // Walks the backend's list from its end, so notifications appear in the reverse of the
        // list's order.
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            const json::Value &item = **it;
            const QString key = announcementKey(item);
            visited.append(key);
            // While uninitialized, an item five minutes old is remembered but not shown, which
            // keeps a first run from announcing the whole window. With notify false nothing is
            // shown, yet the keys are still remembered and will not be announced later.
            if (notify && !seen.contains(key) && (initialized || isFreshAnnouncement(item, now))) {
                const int id = dataSyncNotificationId(key);
                const QString body = announcementNotificationText(session->locale);
                const bool shown = co_await deps.notifications->show(id, deps.notificationTitle, body, key);
                Q_UNUSED(shown);
            }
            // Also stops a key that occurs twice in one batch from being shown twice.
            seen.insert(key);
        }
        QStringList batch;
        // Turns the visiting order back into the backend's order, which the merge relies on when
        // it cuts the list at its limit.
        for (auto it = visited.crbegin(); it != visited.crend(); ++it)
            batch.append(*it);
        deps.preferences->setStringList(QString::fromLatin1(kSeenAlertKeysKey), mergeSeenAnnouncementKeys(batch, seenList));
        // Set after an empty batch as well, so from the next run on an unseen item is shown
        // whatever its age.
        deps.preferences->setBool(QString::fromLatin1(kSeenInitializedKey), true);
        deps.preferences->flush();
    } catch (const std::exception &) {
        co_return false;
    }
    co_return false;
}

} // namespace services
