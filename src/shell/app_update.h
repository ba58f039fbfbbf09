#pragma once
// The application update check: asks the backend (or, in the store channel, the store through the
// runner) whether a newer release exists, decides whether to offer it, and opens or skips an offer.
#include "api/api_client.h"
#include "platform/method_channel.h"
#include "shell/app_update_types.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace shell {

inline constexpr char kDefaultStoreChannel[] = "microsoft_store";
inline constexpr char kUpdateLastCheckKey[] = "app_update_last_check_v1";
inline constexpr char kUpdateSkippedBuildKey[] = "app_update_skipped_build_v1";
inline constexpr char kUpdateSkippedStoreKey[] = "app_update_skipped_store_v1";
inline constexpr char kStoreUpdateChannel[] = "app/store_update";
// The runner may never answer the store check: after this it counts as "store_unavailable".
inline constexpr std::chrono::milliseconds kStoreCheckLimit{15000};

// The build's distribution channel, trimmed and lower-cased; empty means the store channel.
QString distributionChannel(const QString &setting);
QString distributionChannel();

struct StoreUpdateResult {
    bool available = false;
    QString latestVersion;
    qint64 latestBuildNumber = 0;
};

// Asks the store through the runner's channel and opens the application's store page.
class StoreUpdater {
public:
    explicit StoreUpdater(std::chrono::milliseconds limit = kStoreCheckLimit, QString productId = {});
    virtual ~StoreUpdater() = default;
    // Throws platform::PlatformError: "store_unavailable" without an answer in time, or the runner's error.
    virtual QCoro::Task<StoreUpdateResult> checkStoreUpdate();
    // Opens the store's product page; false without a product id or when it cannot be opened.
    virtual bool openStore();

private:
    std::chrono::milliseconds m_limit;
    QString m_productId;
};

// A store updater only for the store channel.
std::shared_ptr<StoreUpdater> storeUpdaterForChannel(const QString &channel);

struct AppUpdateOffer {
    QString currentVersion;
    qint64 installedBuild = 0;
    QString versionName;
    qint64 buildNumber = 0;
    bool required = false;
    QString downloadUrl;
    QMap<QString, QString> releaseNotes;  // language tag to text
    std::shared_ptr<StoreUpdater> storeUpdater;
};

QString offerKey(const AppUpdateOffer &offer);
// The notes for a locale identifier ("zh_Hant", "en_US"): whole tag, its language, "en", the first note.
QString releaseNotesFor(const AppUpdateOffer &offer, const QString &locale);
// "2.0.2 (21)"; the version alone below build 1; the build alone without a version.
QString formatVersionLabel(const QString &version, qint64 buildNumber);

// GET /app-releases/latest for the platform and channel, read; nothing on 404.
QCoro::Task<std::optional<LatestRelease>> fetchLatestRelease(api::ApiClient &api, QString channel);

class AppUpdateChecker {
public:
    AppUpdateChecker(std::shared_ptr<StoreUpdater> storeUpdater = storeUpdaterForChannel(distributionChannel()),
                     QString channel = distributionChannel());

    // The offer to show, or nothing. `force` shows a skipped release again.
    QCoro::Task<std::optional<AppUpdateOffer>> checkAppUpdate(bool force = false);
    const std::shared_ptr<StoreUpdater> &storeUpdater() const { return m_storeUpdater; }

private:
    QCoro::Task<std::optional<AppUpdateOffer>> checkStore(bool force, qint64 installedBuild, QString currentVersion);

    api::ApiClient m_api;  // unbound: the release request carries no token
    std::shared_ptr<StoreUpdater> m_storeUpdater;
    QString m_channel;
};

// Opens the store page, or the download address when it is https; whether something was opened.
bool openAppUpdate(const AppUpdateOffer &offer);
// Remembers the offer so that the automatic check does not offer it again.
void skipAppUpdate(const AppUpdateOffer &offer);

} // namespace shell
