#pragma once
// The API server regions and the user's choice among them. Start-up creates the registry, reads
// the backend's list of regions (or its cached copy) and applies a healthy region's address as the
// base address of every backend call; the registry then re-checks that choice while the
// application runs, and the root and the region picker ask it to move elsewhere.
//
// The region list is read in server_registry.cpp; the health checks, the selection of a region and
// the periodic recheck are in server_selection.cpp.
#include "core/json.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QTimer;

namespace api {

class ApiClient;

struct ServerRegion {
    QString regionCode;                   // lower case, ^[a-z][a-z0-9_]{1,31}$
    QString displayName;                  // never empty
    QMap<QString, QString> displayNames;  // "en", "ms", "zh", "zh_Hant" -> name; "en" always present
    QString baseUrl;                      // a root address without a trailing "/"
    bool isDefault = false;
    int sortOrder = 100;
    bool companyList = false;

    bool operator==(const ServerRegion &) const = default;
};

// A registry entry whose `sort_order` is not a number: the whole reply is unusable.
class RegionFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The preference value that lets the application choose the region.
inline constexpr char kAutomaticRegion[] = "automatic";
// The region added in front when the registry lists neither the built-in address nor a company list.
inline constexpr char kCompanyHomeRegion[] = "company_home";
// Local preferences (not per user).
inline constexpr char kServerRegistryCacheKey[] = "server_region_registry_v1";
inline constexpr char kServerRegionPreferenceKey[] = "server_region_preference_v1";

// Why the last initialisation or selection failed (`ServerRegistry::status`).
namespace serverstatus {
inline constexpr char kRegistryUnavailable[] = "registry_unavailable";
inline constexpr char kNoHealthyServer[] = "no_healthy_server";
inline constexpr char kSessionNotAccepted[] = "session_not_accepted";
inline constexpr char kUntrustedServer[] = "untrusted_server";
inline constexpr char kServerCheckFailed[] = "server_check_failed";
} // namespace serverstatus

// ---- The region record --------------------------------------------------------------------------
// One registry entry (any value of any type) to a region, or nothing when it breaks a rule: the
// code (trimmed, lower-cased) must match ^[a-z][a-z0-9_]{1,31}$, the display name must not be
// empty and the address must be a region root (isRegionRootUrl). Throws RegionFormatError when
// `sort_order` is present and not a number.
std::optional<ServerRegion> parseServerRegion(const json::Object &map);
// The JSON form read by parseServerRegion; `company_list` only when true.
json::Object serverRegionToJson(const ServerRegion &region);

// An https address with a host and nothing after it: no user information, path, query or
// fragment (an explicit port is allowed).
bool isHttpsRootUrl(const QString &text);
// http://127.0.0.1:<port> and nothing else: the loopback servers of the test build.
bool isLoopbackTestRootUrl(const QString &text);
// What a region's address must be: an HTTPS root; builds with test hooks also take a loopback
// test root. A release build never accepts a plain-HTTP address.
bool isRegionRootUrl(const QString &text);

// The region's name for a locale tag ("zh-TW", "zh_Hant", "ms"): Traditional Chinese for the
// script Hant or the countries HK, MO and TW, then the bare language, then "en", then the
// display name.
QString regionDisplayNameFor(const ServerRegion &region, QStringView localeTag);

// Display order: ascending sortOrder, then displayName.
bool compareRegionsForDisplay(const ServerRegion &a, const ServerRegion &b);
void sortRegionsForDisplay(QList<ServerRegion> &regions);

// The list with a "company_home" region for the built-in address in front, unless a region has
// companyList or already has the built-in address.
QList<ServerRegion> ensureCompanyHomeRegion(const QList<ServerRegion> &regions);

// The addresses of `regions` that setApiBaseUrl may take.
QSet<QString> trustedBaseUrlsOf(const QList<ServerRegion> &regions);

// ---- The registry -----------------------------------------------------------------------------
class ServerRegistry : public ui::Notifier {
    Q_OBJECT
public:
    // Time limits and the recheck interval; tests make them short.
    struct Timing {
        std::chrono::milliseconds registryLimit{4000};  // one /app-regions candidate
        std::chrono::milliseconds probeLimit{4000};     // one /health or /profile check
        std::chrono::milliseconds recheckInterval{5 * 60 * 1000};
    };
    using ActivityTest = std::function<bool()>;

    // `session`: the backend client bound to the session, whose token the session checks send
    // (it outlives the registry). Without one no check sends a token.
    explicit ServerRegistry(const ApiClient &session, QObject *parent = nullptr);
    explicit ServerRegistry(QObject *parent = nullptr);
    ~ServerRegistry() override;

    // Resets every field to its default.
    void initServerRegistryDefaults();
    void setTiming(const Timing &timing) { m_timing = timing; }
    const Timing &timing() const { return m_timing; }

    // "automatic" or a region code.
    QString preference() const { return m_preference; }
    std::optional<QString> currentRegionCode() const { return m_currentRegionCode; }
    // True while a selection runs.
    bool switching() const { return m_switching; }
    std::optional<QString> status() const { return m_status; }
    // In display order.
    QList<ServerRegion> regions() const { return m_regions; }
    // The last successful health-check time per region code, in milliseconds.
    QHash<QString, int> latencies() const { return m_latencies; }

    std::optional<ServerRegion> regionByCode(const std::optional<QString> &code) const;
    std::optional<ServerRegion> regionByBaseUrl(const QString &address) const;
    std::optional<ServerRegion> currentServerRegion() const { return regionByCode(m_currentRegionCode); }
    bool hasServerRegions() const { return !m_regions.isEmpty(); }

    // Makes the region's address the one in force; false (nothing changed) when it is not trusted.
    bool applyServerRegion(const ServerRegion &region);
    // "hongKong" of older versions is "hong_kong"; nothing, and a code that names no region of
    // the list, is "automatic".
    QString normalizeRegionPreference(const std::optional<QString> &stored) const;

    // Reads the list from the address in force, the built-in one, then every known region's, one
    // after another; the first usable reply replaces the list and the trusted addresses and is
    // cached. Failures print and give false (the list stays); they never report server trouble.
    QCoro::Task<bool> loadServerRegistry();
    // The cached list of the last live reply; false when there is none usable.
    bool loadCachedServerRegistry();
    // Start-up: the list (live, else cached), the stored preference, and the first healthy region.
    QCoro::Task<void> initServerRegistry();

    // ---- Health and selection ----
    // The time /health took to answer 2xx with {"status":"ok"}, or nothing.
    QCoro::Task<std::optional<int>> probeServerLatency(ServerRegion region);
    // [the region] when it is healthy; its latency is recorded.
    QCoro::Task<QList<ServerRegion>> probeOneServer(QString code);
    // Every region but `exclude`, probed at the same time; the healthy ones by sortOrder.
    QCoro::Task<QList<ServerRegion>> probeAllServers(std::optional<QString> exclude = std::nullopt);
    // "automatic": the first healthy region; a code: that region when healthy.
    QCoro::Task<std::optional<ServerRegion>> probePreferredServers(QString preference);
    // Whether the region's /profile answers 2xx for the session's token (false without one).
    QCoro::Task<bool> isSessionAcceptedOn(ServerRegion region);
    QCoro::Task<bool> isCurrentServerHealthy();

    // Moves to the preferred region ("automatic" or a code): the first healthy candidate that
    // accepts the session (no check while signed out). On failure the previous region, preference
    // and address stay, and `status` says why. False at once while another selection runs.
    QCoro::Task<bool> selectServer(QString preference);
    // Moves to the first other healthy region that takes the session; its code becomes the preference.
    QCoro::Task<bool> switchToHealthyServer();
    // Re-reads the list; selects again when the current region went or its address changed.
    QCoro::Task<bool> revalidateServerChoice();
    // Start-up, after the session was restored: keeps the current region when it accepts the
    // session, else selects automatically (nothing while signed out).
    QCoro::Task<void> restoreServerForSession();
    // Revalidates every recheck interval while `isActive` holds.
    void startServerRecheckTimer(ActivityTest isActive);
    bool recheckTimerActive() const;

private:
    void replaceRegions(QList<ServerRegion> regions);
    void setStatus(std::optional<QString> status) { m_status = std::move(status); }
    void announce() { notifyListeners(); }
    QString sessionToken() const;

    const ApiClient *m_session = nullptr;
    Timing m_timing;
    QString m_preference;
    std::optional<QString> m_currentRegionCode;
    bool m_switching = false;
    std::optional<QString> m_status;
    QList<ServerRegion> m_regions;
    QHash<QString, int> m_latencies;
    QTimer *m_recheckTimer = nullptr;
};

} // namespace api
