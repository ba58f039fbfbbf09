#pragma once
// The data-sync service's announcement job: fetches the backend's recent announcements with the
// session the application left in secure storage, notifies the new ones while the application
// is not in front, and remembers every handled key in the preference store.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

namespace platform {
class Notifications;
class PreferenceStore;
class SecureStore;
} // namespace platform

namespace services {

inline constexpr char kDataSyncSessionKey[] = "data_sync_notification_session_v1";
inline constexpr char kSeenAlertKeysKey[] = "data_sync_seen_alert_keys_v1";
inline constexpr char kSeenInitializedKey[] = "data_sync_seen_initialized_v1";
// Every request of the service has this total limit.
inline constexpr std::chrono::milliseconds kDataSyncRequestTimeout{12000};

struct DataSyncDeps {
    platform::SecureStore *secureStore = nullptr;
    platform::PreferenceStore *preferences = nullptr;
    platform::Notifications *notifications = nullptr;
    // Now, in UTC.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // The application's start-up check of a backend address: true when a token may be sent
    // there. A record whose address fails it counts as unreadable.
    std::function<bool(const QString &baseUrl)> addressAccepted;
    // The title of notifications (the application's display name).
    QString notificationTitle;
};

// The body of an announcement notification in the language picked from a locale tag.
QString announcementNotificationText(const QString &localeTag);

// True when there is no usable session any more and the service is to stop; false when the job
// is done for now (also after any failure, which it keeps to itself).
QCoro::Task<bool> backgroundAnnouncementsJob(DataSyncDeps deps, bool notify);

// After the backend refused `refusedToken`: true (stop) when there is no record, when it cannot be
// read (it is deleted) or when it still holds that token (it is deleted); false when the
// application has stored another session meanwhile.
QCoro::Task<bool> readDataSyncSessionToken(platform::SecureStore *store, QString refusedToken);

} // namespace services
