// The registry's health checks, the choice of a region and its periodic recheck. Every check goes
// through the registry's own requests (never the backend client), so a failing region is never
// reported as server trouble by these checks themselves, no redirect is followed, and every
// failure is quiet: it only
// counts as an unhealthy region or a refused session. The choice among healthy regions follows
// sortOrder, never the measured latency.
#include "api/server_registry.h"

#include "api/api_client.h"
#include "api/response_decoding.h"
#include "api/registry_transport.h"
#include "core/http.h"
#include "platform/services.h"
#include "ui/async.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace api {

namespace {

// Shared by the /health and /profile checks: 200 and 204 pass, while 302 fails because redirects
// are not followed.
bool isRegionProbeSuccess(int status) { return status >= 200 && status <= 299; }

} // namespace

// The region is taken by value, so the coroutine owns its copy even if m_regions is replaced
// during the wait.
QCoro::Task<std::optional<int>> ServerRegistry::probeServerLatency(ServerRegion region)
{
    // Touches no member after the wait: probes of a registry that is gone end quietly.
    net::HttpRequest request;
    request.url = QUrl(region.baseUrl + QStringLiteral("/health"));
    // Read before the wait, while the registry still exists.
    request.timeout = m_timing.probeLimit;
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        const net::HttpReply reply = co_await sendRegistryRequest(std::move(request));
        // Taken before the body is decoded, so the figure covers the request alone.
        const qint64 elapsed = stopwatch.elapsed();
        if (!isRegionProbeSuccess(reply.status))
            co_return std::nullopt;
        const std::optional<json::Value> body = tryDecodeResponseJson(reply);
        if (!body || !body->is_object())
            co_return std::nullopt;
        // A missing status, one that is not a string and any other text all count as unhealthy;
        // the comparison is case-sensitive, so "OK" fails.
        const json::Value *status = json::find(body->as_object(), QStringLiteral("status"));
        if (!status || !status->is_string() || status->get_string() != "ok")
            co_return std::nullopt;
        co_return int(std::min<qint64>(elapsed, std::numeric_limits<int>::max()));
    } catch (const std::exception &) {
        // Timeouts and network errors become an empty result, so one failing probe cannot break
        // off the collecting loop in probeAllServers.
        co_return std::nullopt;
    }
}

QCoro::Task<QList<ServerRegion>> ServerRegistry::probeOneServer(QString code)
{
    // An unknown code gives the same empty list as an unhealthy region, so selectServer reports
    // both as no_healthy_server.
    const std::optional<ServerRegion> region = regionByCode(code);
    if (!region)
        co_return QList<ServerRegion>();
    QPointer<ServerRegistry> self(this);
    const std::optional<int> latency = co_await probeServerLatency(*region);
    if (!self)
        co_return QList<ServerRegion>();
    if (!latency)
        co_return QList<ServerRegion>();
    // Read after the wait, so latencies that other probes stored meanwhile are kept. A failed
    // probe leaves the region's earlier figure in place.
    QHash<QString, int> latencies = m_latencies;
    latencies.insert(region->regionCode, *latency);
    m_latencies = std::move(latencies);
    co_return QList<ServerRegion>{*region};
}

QCoro::Task<QList<ServerRegion>> ServerRegistry::probeAllServers(std::optional<QString> exclude)
{
    // A private copy, because m_regions may be replaced during the waits; the indexes of
    // candidates and measured must keep matching.
    QList<ServerRegion> candidates;
    for (const ServerRegion &r : m_regions)
        if (!exclude || r.regionCode != *exclude)
            candidates << r;
    QPointer<ServerRegistry> self(this);
    // Every probe starts here, so they all run at the same time; then each answer is collected.
    std::vector<QCoro::Task<std::optional<int>>> probes;
    probes.reserve(size_t(candidates.size()));
    for (const ServerRegion &r : candidates)
        probes.push_back(probeServerLatency(r));
    std::vector<std::optional<int>> measured;
    measured.reserve(probes.size());
    // Answers are collected in candidate order, whichever arrives first. As the probes overlap,
    // three silent regions with a 4000 ms limit cost about 4 seconds, not 12.
    for (auto &probe : probes)
        measured.push_back(co_await std::move(probe));
    if (!self)
        co_return QList<ServerRegion>();

    QHash<QString, int> latencies = m_latencies;
    QList<ServerRegion> healthy;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!measured[size_t(i)])
            continue;
        latencies.insert(candidates[i].regionCode, *measured[size_t(i)]);
        healthy << candidates[i];
    }
    m_latencies = std::move(latencies);
    // A region with sortOrder 10 that took 400 ms comes before one with sortOrder 20 that took 30
    // ms. The stable sort leaves regions of equal sortOrder in the order of m_regions.
    std::stable_sort(healthy.begin(), healthy.end(),
                     [](const ServerRegion &a, const ServerRegion &b) { return a.sortOrder < b.sortOrder; });
    co_return healthy;
}

// Only finds a region and records latencies; the address in force and the preference stay as they
// are.
QCoro::Task<std::optional<ServerRegion>> ServerRegistry::probePreferredServers(QString preference)
{
    if (preference == QLatin1String(kAutomaticRegion)) {
        const QList<ServerRegion> healthy = co_await probeAllServers();
        co_return healthy.isEmpty() ? std::nullopt : std::optional<ServerRegion>(healthy.first());
    }
    const QList<ServerRegion> one = co_await probeOneServer(preference);
    co_return one.isEmpty() ? std::nullopt : std::optional<ServerRegion>(one.first());
}

QCoro::Task<bool> ServerRegistry::isSessionAcceptedOn(ServerRegion region)
{
    // False can mean signed out, refused or unreachable. Callers that treat signed-out users
    // differently therefore test sessionToken() themselves first.
    const QString token = sessionToken();
    if (token.isEmpty())
        co_return false;
    net::HttpRequest request;
    request.url = QUrl(region.baseUrl + QStringLiteral("/profile"));
    request.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
    request.timeout = m_timing.probeLimit;
    try {
        const net::HttpReply reply = co_await sendRegistryRequest(std::move(request));
        co_return isRegionProbeSuccess(reply.status);
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<bool> ServerRegistry::isCurrentServerHealthy()
{
    const std::optional<ServerRegion> current = currentServerRegion();
    if (!current)
        co_return false;
    const std::optional<int> latency = co_await probeServerLatency(*current);
    co_return latency.has_value();
}

// Works in a fixed order: probe the candidates, check the session, apply the address, then store
// the preference. Each step that fails returns before the later ones, so a refused choice is never
// stored.
QCoro::Task<bool> ServerRegistry::selectServer(QString preference)
{
    // Returns before anything is touched: status keeps its earlier value and listeners are not
    // notified.
    if (m_regions.isEmpty() || m_switching)
        co_return false;
    // Captured before the first wait, so the catch block can put back the state from before this
    // attempt.
    const QString previousAddress = currentApiBaseUrl();
    const QString previousPreference = m_preference;
    const std::optional<QString> previousRegion = m_currentRegionCode;

    QPointer<ServerRegistry> self(this);
    // Cleared before the busy scope starts, so listeners told of the start do not see the previous
    // failure. Later failures set status before returning, so the scope's closing notification
    // already shows the reason.
    m_status.reset();
    // Set now and cleared on every way out (unless the registry is gone by then), notifying each time.
    ui::BusyScope switching(this, [this](bool on) {
        m_switching = on;
        announce();
    });

    try {
        QList<ServerRegion> candidates;
        if (preference == QLatin1String(kAutomaticRegion))
            candidates = co_await probeAllServers();
        else
            candidates = co_await probeOneServer(preference);
        if (!self)
            co_return false;
        if (candidates.isEmpty()) {
            m_status = QString::fromLatin1(serverstatus::kNoHealthyServer);
            co_return false;
        }

        std::optional<ServerRegion> chosen;
        // The token is read after the probes, so a sign-in or sign-out during them counts.
        if (sessionToken().isEmpty()) {
            chosen = candidates.first();
        } else {
            // One after another, in order: the first region that takes the session wins.
            for (const ServerRegion &candidate : candidates) {
                // With candidates A, B and C, where A refuses and B accepts, C is never asked. An
                // unreachable /profile counts as a refusal and the loop moves on.
                const bool accepted = co_await isSessionAcceptedOn(candidate);
                if (!self)
                    co_return false;
                if (accepted) {
                    chosen = candidate;
                    break;
                }
            }
        }
        if (!chosen) {
            m_status = QString::fromLatin1(serverstatus::kSessionNotAccepted);
            co_return false;
        }
        if (!applyServerRegion(*chosen)) {
            m_status = QString::fromLatin1(serverstatus::kUntrustedServer);
            co_return false;
        }
        // Stores what was asked for, not what was found: "automatic" stays "automatic" whichever
        // region was chosen.
        m_preference = preference;
        platform::preferences().setString(QString::fromLatin1(kServerRegionPreferenceKey), preference);
        co_return true;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Server region selection failed: ") + QString::fromUtf8(e.what());
        // The exception may have arrived after a wait, so the registry must be checked before its
        // members are restored.
        if (!self)
            co_return false;
        m_status = QString::fromLatin1(serverstatus::kServerCheckFailed);
        // An exception can also follow applyServerRegion, for instance while the preference is
        // being written, so address, preference and region code are all put back.
        setApiBaseUrl(previousAddress);  // takes effect only for a trusted address
        m_preference = previousPreference;
        m_currentRegionCode = previousRegion;
        co_return false;
    }
}

QCoro::Task<bool> ServerRegistry::switchToHealthyServer()
{
    QPointer<ServerRegistry> self(this);
    // Without a current region the exclusion is empty and every region is probed.
    const QList<ServerRegion> healthy = co_await probeAllServers(m_currentRegionCode);
    if (!self)
        co_return false;
    // Tries the healthy regions in sortOrder, going on when one has failed since the probe or
    // refuses the session.
    for (const ServerRegion &region : healthy) {
        // selectServer checks that region again, and stores its code as the preference.
        const bool switched = co_await selectServer(region.regionCode);
        if (!self)
            co_return false;
        if (switched)
            co_return true;
    }
    // Set only when there was nothing to try; otherwise the status left by the last selectServer
    // call stands.
    if (healthy.isEmpty())
        m_status = QString::fromLatin1(serverstatus::kNoHealthyServer);
    announce();
    co_return false;
}

QCoro::Task<bool> ServerRegistry::revalidateServerChoice()
{
    if (m_switching)
        co_return false;
    // Code and address are noted before the reload, which can replace the list they are compared
    // with.
    const std::optional<QString> rememberedCode = m_currentRegionCode;
    const QString addressInForce = currentApiBaseUrl();
    QPointer<ServerRegistry> self(this);
    // A failed reload ends here with the current choice untouched.
    const bool loaded = co_await loadServerRegistry();
    if (!self || !loaded)
        co_return false;
    const std::optional<ServerRegion> remembered = regionByCode(rememberedCode);
    // The region is still listed but has moved: selecting it by code checks the new address before
    // it is applied.
    if (remembered && remembered->baseUrl != normalizeBaseUrl(addressInForce))
        co_return co_await selectServer(remembered->regionCode);
    // Also taken when no region was current before the reload.
    if (!remembered)
        co_return co_await selectServer(QString::fromLatin1(kAutomaticRegion));
    announce();  // the list may have changed
    co_return true;
}

QCoro::Task<void> ServerRegistry::restoreServerForSession()
{
    if (m_regions.isEmpty() || sessionToken().isEmpty())
        co_return;
    QPointer<ServerRegistry> self(this);
    // Without a current region there is nothing to keep, so control goes straight to the automatic
    // selection.
    if (const std::optional<ServerRegion> current = currentServerRegion()) {
        const bool accepted = co_await isSessionAcceptedOn(*current);
        if (!self || accepted)
            co_return;
    }
    co_await selectServer(QString::fromLatin1(kAutomaticRegion));
}

void ServerRegistry::startServerRecheckTimer(ActivityTest isActive)
{
    // Starting again replaces the earlier timer, so two never run side by side. The interval is
    // read here; a later setTiming does not change a running timer.
    delete m_recheckTimer;
    m_recheckTimer = new QTimer(this);
    m_recheckTimer->setInterval(m_timing.recheckInterval);
    connect(m_recheckTimer, &QTimer::timeout, this, [this, isActive = std::move(isActive)] {
        // Asked at every tick, so the timer keeps running through inactive periods and rechecking
        // resumes by itself. An empty function means no recheck.
        if (!isActive || !isActive())
            return;
        ui::startDetached(this, revalidateServerChoice(), "Server region recheck failed: ");
    });
    m_recheckTimer->start();
}

bool ServerRegistry::recheckTimerActive() const { return m_recheckTimer && m_recheckTimer->isActive(); }

} // namespace api
