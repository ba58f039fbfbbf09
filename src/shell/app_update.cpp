/*
 * Finds out whether a newer release can be offered, and opens or skips that offer. With a store
 * updater the store decides whether there is an update and the backend's release only adds
 * details; without one the backend's build number decides alone. Both ways end in an
 * AppUpdateOffer, whose storeUpdater pointer later tells the key, open and skip functions which
 * way it came. Skips and the time of the last check are kept in the platform preferences, so a
 * skip written here is what the next check compares against.
 */
#include "shell/app_update.h"

#include "build_settings.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/async.h"
#include "ui/future.h"

#include <QDateTime>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace shell {
namespace {

constexpr char kUpdateStoreUnavailable[] = "store_unavailable";

using StoreAnswer = std::optional<platform::MethodResult>;

// Takes the channel and the completer by value, because this detached task can outlive the check
// that started it when the time limit ends the wait first.
QCoro::Task<void> relayStoreAnswer(platform::MethodChannel channel, ui::Completer<StoreAnswer> done)
{
    platform::MethodResult result = co_await channel.invoke(QStringLiteral("check"));
    done.complete(std::move(result));
}

// Gives 0 for a missing or non-finite value and drops fractions, so 21.9 becomes 21. The finite
// test comes first because converting NaN or infinity to an integer is undefined.
qint64 releaseInteger(const json::Object &release, const char *key)
{
    const std::optional<double> value = json::number(json::find(release, QString::fromLatin1(key)));
    if (!value || !std::isfinite(*value))
        return 0;
    return qint64(std::trunc(*value));
}

bool releaseMandatory(const json::Object &release)
{
    const json::Value *value = json::find(release, QStringLiteral("mandatory"));
    // Only a JSON true counts; a string "true" or the number 1 leaves the release optional.
    return value && value->is_bool() && value->as_bool();
}

QMap<QString, QString> releaseNotesOf(const json::Object &release)
{
    QMap<QString, QString> notes;
    if (const json::Object *map = json::object(json::find(release, QStringLiteral("release_notes")))) {
        for (const auto &entry : *map) {
            // A note that is not text is left out on its own and the other languages are kept.
            if (entry.value().is_string())
                notes.insert(json::toQString(entry.key()), json::toQString(entry.value().as_string()));
        }
    }
    return notes;
}

// Called once an answer has arrived; a request that throws leaves the earlier time in place.
void storeCheckTime()
{
    platform::preferences().setInt(QString::fromLatin1(kUpdateLastCheckKey), QDateTime::currentMSecsSinceEpoch());
}

} // namespace

LatestRelease readLatestRelease(const json::Object &release)
{
    LatestRelease read;
    read.versionName = json::memberString(release, "version_name");
    read.buildNumber = releaseInteger(release, "build_number");
    read.minimumBuildNumber = releaseInteger(release, "minimum_build_number");
    read.mandatory = releaseMandatory(release);
    read.downloadUrl = json::memberString(release, "download_url");
    read.releaseNotes = releaseNotesOf(release);
    return read;
}

QString distributionChannel(const QString &setting)
{
    const QString channel = setting.trimmed().toLower();
    return channel.isEmpty() ? QString::fromLatin1(kDefaultStoreChannel) : channel;
}

QString distributionChannel() { return distributionChannel(QString::fromUtf8(buildsettings::kReleaseChannel)); }

// ---- Store updater ---------------------------------------------------------------------------

StoreUpdater::StoreUpdater(std::chrono::milliseconds limit, QString productId)
    : m_limit(limit), m_productId(std::move(productId))
{
}

// Races the runner's reply against a single-shot timer: both hold the same completer, and the wait
// resumes with whichever completes it first. An empty answer therefore means the time ran out,
// while a MethodResult means the runner replied.
QCoro::Task<StoreUpdateResult> StoreUpdater::checkStoreUpdate()
{
    ui::Completer<StoreAnswer> done;
    ui::startDetached(nullptr, relayStoreAnswer(platform::MethodChannel(QString::fromLatin1(kStoreUpdateChannel)), done),
                      "Store update check failed: ");
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [done]() mutable { done.complete(std::nullopt); });
    limit.start(m_limit);
    const StoreAnswer answer = co_await done.future();
    limit.stop();

    const QString unavailable = QString::fromLatin1(kUpdateStoreUnavailable);
    if (!answer)
        throw platform::PlatformError(unavailable, QStringLiteral("The store did not answer"));
    if (const auto *error = std::get_if<platform::MethodError>(&*answer))
        throw platform::PlatformError(error->code, error->message);
    const auto *success = std::get_if<platform::MethodSuccess>(&*answer);
    // Covers a result that is neither an error nor a success, and a success whose value is not an
    // object.
    if (!success || !success->result.is_object())
        throw platform::PlatformError(unavailable, QStringLiteral("The store gave no answer"));
    const json::Object &reply = success->result.as_object();
    StoreUpdateResult result;
    const json::Value *available = json::find(reply, QStringLiteral("available"));
    result.available = available && available->is_bool() && available->as_bool();
    // No build number is read from the reply, so latestBuildNumber stays 0 and checkStore matches
    // this result by version name.
    result.latestVersion = json::string(json::find(reply, QStringLiteral("latestVersion"))).value_or(QString());
    co_return result;
}

bool StoreUpdater::openStore()
{
    if (m_productId.isEmpty())
        return false;
    QUrl page(QStringLiteral("ms-windows-store://pdp/"));
    // Encoding the id keeps characters such as & or = from being read as further query parameters.
    page.setQuery(QStringLiteral("productid=") + QString::fromLatin1(QUrl::toPercentEncoding(m_productId)));
    return platform::launcher().openUrl(page);
}

std::shared_ptr<StoreUpdater> storeUpdaterForChannel(const QString &channel)
{
    // The null result is what sends AppUpdateChecker down the backend path.
    if (channel != QLatin1String(kDefaultStoreChannel))
        return nullptr;
    return std::make_shared<StoreUpdater>(kStoreCheckLimit, QString::fromUtf8(buildsettings::kStoreProductId));
}

// ---- Offers ----------------------------------------------------------------------------------

QString offerKey(const AppUpdateOffer &offer)
{
    if (!offer.storeUpdater)
        return QString::number(offer.buildNumber);
    // The version is part of the key because the build can be 0 when the store names no build, as
    // in "store:2.0.3:0".
    return QStringLiteral("store:") + offer.versionName + u':' + QString::number(offer.buildNumber);
}

QString releaseNotesFor(const AppUpdateOffer &offer, const QString &locale)
{
    const QMap<QString, QString> &notes = offer.releaseNotes;
    // For "zh_Hant" this tries "zh_Hant", "zh", then "en". Tags must match exactly, and the last
    // resort below is the first note in key order, since QMap sorts its keys.
    for (const QString &tag : {locale, locale.section(u'_', 0, 0), QStringLiteral("en")}) {
        const auto found = notes.constFind(tag);
        if (found != notes.constEnd())
            return found.value();
    }
    return notes.isEmpty() ? QString() : notes.first();
}

QString formatVersionLabel(const QString &version, qint64 buildNumber)
{
    if (buildNumber < 1)
        return version;
    if (!version.isEmpty())
        return version + QStringLiteral(" (") + QString::number(buildNumber) + u')';
    return QString::number(buildNumber);
}

QCoro::Task<std::optional<LatestRelease>> fetchLatestRelease(api::ApiClient &api, QString channel)
{
    api::Call call;
    call.path = QStringLiteral("/app-releases/latest");
    call.query = {{QStringLiteral("platform"), QStringLiteral("windows")}, {QStringLiteral("channel"), channel}};
    call.auth = api::Auth::None;
    call.siteHeaders = true;
    const std::optional<json::Object> reply = co_await api.fetchOptionalObject(std::move(call));
    if (!reply)
        co_return std::nullopt;
    co_return readLatestRelease(*reply);
}

// ---- The check -------------------------------------------------------------------------------

AppUpdateChecker::AppUpdateChecker(std::shared_ptr<StoreUpdater> storeUpdater, QString channel)
    : m_storeUpdater(std::move(storeUpdater)), m_channel(std::move(channel))
{
}

// The checker must outlive the returned task, which uses its members after waiting.
QCoro::Task<std::optional<AppUpdateOffer>> AppUpdateChecker::checkAppUpdate(bool force)
{
    const platform::PackageInfo package = platform::systemInfo().packageInfo();
    bool parsed = false;
    qint64 installedBuild = package.buildNumber.trimmed().toLongLong(&parsed);
    // An unreadable installed build counts as 0, so a release with a positive build is newer.
    if (!parsed)
        installedBuild = 0;
    if (m_storeUpdater)
        co_return co_await checkStore(force, installedBuild, package.version);

    const std::optional<LatestRelease> release = co_await fetchLatestRelease(m_api, m_channel);
    storeCheckTime();
    if (!release)
        co_return std::nullopt;
    const qint64 build = release->buildNumber;
    const qint64 minimum = release->minimumBuildNumber;
    // This comes before the mandatory and force tests, so neither can offer a build that is
    // already installed.
    if (installedBuild >= build)
        co_return std::nullopt;
    // Installed build 18 with a minimum of 20 makes the update required even when the release is
    // not marked mandatory.
    const bool required = release->mandatory || installedBuild < minimum;
    const qint64 skipped = platform::preferences().getInt(QString::fromLatin1(kUpdateSkippedBuildKey)).value_or(0);
    // Skipping build 21 also hides lower builds, while 22 is offered again. A required release or
    // a forced check ignores the skip.
    if (!required && !force && skipped >= build)
        co_return std::nullopt;
    AppUpdateOffer offer;
    offer.currentVersion = package.version;
    offer.installedBuild = installedBuild;
    offer.versionName = release->versionName;
    offer.buildNumber = build;
    offer.required = required;
    offer.downloadUrl = release->downloadUrl;
    offer.releaseNotes = release->releaseNotes;
    co_return offer;
}

// Asks the store first and stops if it has nothing. The backend's release is then used for its
// name, build and notes only if it describes the same version the store offers.
QCoro::Task<std::optional<AppUpdateOffer>> AppUpdateChecker::checkStore(bool force, qint64 installedBuild,
                                                                       QString currentVersion)
{
    // This copy keeps the updater alive across the wait and is later handed to the offer.
    std::shared_ptr<StoreUpdater> updater = m_storeUpdater;
    const StoreUpdateResult store = co_await updater->checkStoreUpdate();
    storeCheckTime();
    if (!store.available)
        co_return std::nullopt;
    std::optional<LatestRelease> release;
    try {
        release = co_await fetchLatestRelease(m_api, m_channel);
    } catch (const std::exception &) {
        release.reset();  // the store's answer stands without the backend's details
    }
    bool matches = false;
    if (release) {
        const qint64 releaseBuild = release->buildNumber;
        const QString &releaseName = release->versionName;
        if (store.latestBuildNumber > 0)
            matches = store.latestBuildNumber == releaseBuild;
        else
            matches = !releaseName.isEmpty()
                && (store.latestVersion == releaseName || store.latestVersion.startsWith(releaseName + u'.'));
    }
    // The mandatory flag belongs to one release and needs a match, but the minimum build judges
    // the installed one and applies without it.
    const bool required = (matches && release->mandatory) || (release && installedBuild < release->minimumBuildNumber);
    AppUpdateOffer offer;
    offer.currentVersion = currentVersion;
    offer.installedBuild = installedBuild;
    offer.versionName = matches ? release->versionName : store.latestVersion;
    offer.buildNumber = store.latestBuildNumber > 0 ? store.latestBuildNumber
                                                    : (matches ? release->buildNumber : 0);
    offer.required = required;
    if (matches)
        offer.releaseNotes = release->releaseNotes;
    offer.storeUpdater = updater;
    // The offer is filled in before this test because its key is made from the final version name
    // and build.
    if (!required && !force
        && platform::preferences().getString(QString::fromLatin1(kUpdateSkippedStoreKey)) == offerKey(offer))
        co_return std::nullopt;
    co_return offer;
}

bool openAppUpdate(const AppUpdateOffer &offer)
{
    if (offer.storeUpdater)
        return offer.storeUpdater->openStore();
    const QUrl url(offer.downloadUrl, QUrl::StrictMode);
    // Strict parsing, the https scheme and a non-empty host are all required before the backend's
    // address reaches the launcher.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    return platform::launcher().openUrl(url);
}

// Each kind has its own preference: a store offer is later compared by equal key, a backend offer
// by build number.
void skipAppUpdate(const AppUpdateOffer &offer)
{
    if (offer.storeUpdater)
        platform::preferences().setString(QString::fromLatin1(kUpdateSkippedStoreKey), offerKey(offer));
    else
        platform::preferences().setInt(QString::fromLatin1(kUpdateSkippedBuildKey), offer.buildNumber);
}

} // namespace shell
