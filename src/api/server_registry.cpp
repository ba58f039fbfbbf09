/*
 * Keeps the list of server regions and chooses the one the application talks to.
 * initServerRegistry drives the sequence: load the list from a server, or else from the stored
 * cache, then restore the preference, probe the preferred servers and finally probe them all. Live
 * and cached entries both pass through parseServerRegion, so they meet the same rules, and
 * replaceRegions installs the list together with the address set derived from it. The coroutines
 * hold a QPointer to the registry and test it after each wait, because the object may be destroyed
 * meanwhile.
 */
#include "api/server_registry.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/response_decoding.h"
#include "build_settings.h"
#include "core/endpoints.h"
#include "api/registry_transport.h"
#include "core/http.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform/services.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace api {

namespace {

const QStringList &regionLanguageTags()
{
    static const QStringList tags{QStringLiteral("en"), QStringLiteral("ms"), QStringLiteral("zh"),
                                  QStringLiteral("zh_Hant")};
    return tags;
}

// Only a real JSON true counts; a missing member, null, 1 or the string "true" all read as false.
bool regionFlagOf(const json::Object &map, const char *key)
{
    const json::Value *v = json::find(map, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}

int regionSortOrderOf(const json::Object &map)
{
    const json::Value *v = json::find(map, QStringLiteral("sort_order"));
    if (!v || v->is_null())
        return 100;
    double value = 0;
    if (v->is_int64())
        value = double(v->get_int64());
    else if (v->is_uint64())
        value = double(v->get_uint64());
    else if (v->is_double())
        value = v->get_double();
    else
        throw RegionFormatError("sort_order is not a number");
    // Checked before the conversion, because NaN would pass through trunc and clamp unchanged and
    // has no defined int value.
    if (!std::isfinite(value))
        throw RegionFormatError("sort_order is not a finite number");
    value = std::trunc(value);
    // Clamping as double keeps the cast in range: 1e12 becomes 2147483647 where int has 32 bits.
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Accepts 2 to 32 characters starting with a lowercase letter: "hong_kong" passes, "a" and "1a" do
// not.
bool isRegionCode(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9_]{1,31}$"));
    return pattern.match(code).hasMatch();
}

// The URL parts that must be empty for a root address.
bool hasOnlySchemeHostAndPort(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && url.path().isEmpty() && !url.hasQuery()
        && !url.hasFragment();
}

} // namespace

// ---- The region record --------------------------------------------------------------------------

bool isHttpsRootUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.scheme() == QLatin1String("https") && hasOnlySchemeHostAndPort(url);
}

bool isLoopbackTestRootUrl(const QString &text)
{
    // QUrl::port() is -1 when the address names no port, so the port has to be written out.
    const QUrl url(text, QUrl::StrictMode);
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") && url.port() > 0
        && hasOnlySchemeHostAndPort(url);
}

bool isRegionRootUrl(const QString &text)
{
    return isHttpsRootUrl(text) || (buildsettings::kTestHooks && isLoopbackTestRootUrl(text));
}

// Returns nothing for an entry with a bad code, name or address, so callers can skip that entry
// and keep the others. The text members are trimmed first, and the code is lowercased before it is
// checked.
std::optional<ServerRegion> parseServerRegion(const json::Object &map)
{
    ServerRegion region;
    region.regionCode = json::memberText(map, "region_code").trimmed().toLower();
    region.displayName = json::memberText(map, "display_name").trimmed();
    if (const json::Object *names = json::object(json::find(map, QStringLiteral("display_names")))) {
        for (const auto &entry : *names) {
            const QString tag = json::toQString(entry.key()).trimmed();
            const QString name = json::textOf(&entry.value()).value_or(QString()).trimmed();
            // Tags are compared exactly, case included, so "zh_hant" is ignored; blank names are
            // dropped so that lookups fall through to another language.
            if (regionLanguageTags().contains(tag) && !name.isEmpty())
                region.displayNames.insert(tag, name);
        }
    }
    // Every parsed region thus has an "en" name, which regionDisplayNameFor relies on as its last
    // language.
    if (!region.displayNames.contains(QStringLiteral("en")))
        region.displayNames.insert(QStringLiteral("en"), region.displayName);
    region.baseUrl = normalizeBaseUrl(json::memberText(map, "base_url").trimmed());
    region.isDefault = regionFlagOf(map, "is_default");
    region.companyList = regionFlagOf(map, "company_list");
    if (!isRegionCode(region.regionCode) || region.displayName.isEmpty() || !isRegionRootUrl(region.baseUrl))
        return std::nullopt;
    // A sort order of the wrong type on an otherwise valid entry fails the whole reply.
    region.sortOrder = regionSortOrderOf(map);
    return region;
}

// Writes the member names that parseServerRegion reads, so a stored region can be parsed back
// through the same checks.
json::Object serverRegionToJson(const ServerRegion &region)
{
    json::Object names;
    for (auto it = region.displayNames.cbegin(); it != region.displayNames.cend(); ++it) {
        QByteArray key;
        names[json::sv(it.key(), key)] = json::str(it.value());
    }
    json::Object out;
    out["region_code"] = json::str(region.regionCode);
    out["display_name"] = json::str(region.displayName);
    out["display_names"] = std::move(names);
    out["base_url"] = json::str(region.baseUrl);
    out["is_default"] = region.isDefault;
    out["sort_order"] = region.sortOrder;
    // Left out when false, which regionFlagOf reads back as false.
    if (region.companyList)
        out["company_list"] = true;
    return out;
}

// Tries the most specific name first. For zh_TW the order is zh_Hant, zh, en; for ms_MY it is ms,
// then en. The plain display name serves only when none of these exists.
QString regionDisplayNameFor(const ServerRegion &region, QStringView localeTag)
{
    const l10n::LocaleId locale = l10n::LocaleId::parse(localeTag);
    const QString language = locale.language.toLower();
    QString key = language;
    if (language == QLatin1String("zh")) {
        const QString country = locale.country.toUpper();
        const bool traditional = locale.script.toLower() == QLatin1String("hant") || country == QLatin1String("HK")
            || country == QLatin1String("MO") || country == QLatin1String("TW");
        key = traditional ? QStringLiteral("zh_Hant") : QStringLiteral("zh");
    }
    for (const QString &tag : {key, language, QStringLiteral("en")}) {
        const auto it = region.displayNames.constFind(tag);
        if (it != region.displayNames.cend())
            return *it;
    }
    return region.displayName;
}

bool compareRegionsForDisplay(const ServerRegion &a, const ServerRegion &b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return a.displayName.compare(b.displayName, Qt::CaseSensitive) < 0;
}

void sortRegionsForDisplay(QList<ServerRegion> &regions)
{
    // Regions with equal order and name keep the sequence they arrived in.
    std::stable_sort(regions.begin(), regions.end(), compareRegionsForDisplay);
}

// Returns the list unchanged when a region is flagged as holding the company list or already has
// the default address. Otherwise a region made from the default address is put in front.
QList<ServerRegion> ensureCompanyHomeRegion(const QList<ServerRegion> &regions)
{
    if (std::any_of(regions.begin(), regions.end(), [](const ServerRegion &r) { return r.companyList; }))
        return regions;
    const QString home = normalizeBaseUrl(defaultApiBaseUrl());
    if (std::any_of(regions.begin(), regions.end(), [&home](const ServerRegion &r) { return r.baseUrl == home; }))
        return regions;
    const QUrl url(home);
    // Built as JSON and parsed, so the added region gets the same normalization and checks as a
    // received one; if the default address fails them, the list stays as it was.
    json::Object data;
    data["region_code"] = kCompanyHomeRegion;
    data["display_name"] = json::str(url.isValid() ? url.host() : QString());
    data["base_url"] = json::str(home);
    data["is_default"] = true;
    // Sorts ahead of entries without an order of their own, which get 100.
    data["sort_order"] = -1;
    const std::optional<ServerRegion> region = parseServerRegion(data);
    if (!region)
        return regions;
    QList<ServerRegion> out{*region};
    out.append(regions);
    return out;
}

QSet<QString> trustedBaseUrlsOf(const QList<ServerRegion> &regions)
{
    QSet<QString> out;
    for (const ServerRegion &r : regions) {
        const QString address = normalizeBaseUrl(r.baseUrl);
        // Addresses that are not region roots are left out of the set, even though their regions
        // stay in the list.
        if (isRegionRootUrl(address))
            out.insert(address);
    }
    return out;
}

// ---- The registry -----------------------------------------------------------------------------

ServerRegistry::ServerRegistry(const ApiClient &session, QObject *parent) : ServerRegistry(parent)
{
    // Not owned: sessionToken() reads through this pointer, so the session must outlive the
    // registry.
    m_session = &session;
}

ServerRegistry::ServerRegistry(QObject *parent) : ui::Notifier(parent) { initServerRegistryDefaults(); }

QString ServerRegistry::sessionToken() const { return m_session ? m_session->bearerToken() : QString(); }

ServerRegistry::~ServerRegistry() = default;  // the recheck timer is a child

void ServerRegistry::initServerRegistryDefaults()
{
    m_preference = QString::fromLatin1(kAutomaticRegion);
    m_currentRegionCode.reset();
    m_switching = false;
    m_status.reset();
    m_regions.clear();
    m_latencies.clear();
    // The pointer is cleared after the delete, so a second reset would not delete the same timer
    // twice.
    delete m_recheckTimer;
    m_recheckTimer = nullptr;
}

std::optional<ServerRegion> ServerRegistry::regionByCode(const std::optional<QString> &code) const
{
    if (!code)
        return std::nullopt;
    for (const ServerRegion &r : m_regions)
        if (r.regionCode == *code)
            return r;
    return std::nullopt;
}

// Only the argument is normalized here; the stored addresses were normalized by parseServerRegion,
// so a plain comparison is enough.
std::optional<ServerRegion> ServerRegistry::regionByBaseUrl(const QString &address) const
{
    const QString wanted = normalizeBaseUrl(address);
    for (const ServerRegion &r : m_regions)
        if (r.baseUrl == wanted)
            return r;
    return std::nullopt;
}

bool ServerRegistry::applyServerRegion(const ServerRegion &region)
{
    // The region code changes only once the address has been accepted, so a refusal leaves the
    // previous code in place.
    if (!setApiBaseUrl(region.baseUrl))
        return false;
    m_currentRegionCode = region.regionCode;
    return true;
}

// Needs the region list to be loaded: with an empty list, any stored region code turns into the
// automatic setting.
QString ServerRegistry::normalizeRegionPreference(const std::optional<QString> &stored) const
{
    if (!stored)
        return QString::fromLatin1(kAutomaticRegion);
    QString value = *stored;
    // Region codes cannot contain capitals, so this spelling could never match and is mapped to
    // one that can.
    if (value == QLatin1String("hongKong"))
        value = QStringLiteral("hong_kong");
    if (value != QLatin1String(kAutomaticRegion) && !regionByCode(value))
        return QString::fromLatin1(kAutomaticRegion);
    return value;
}

void ServerRegistry::replaceRegions(QList<ServerRegion> regions)
{
    // The home region is added first so that its address is included in the set built on the next
    // line.
    m_regions = ensureCompanyHomeRegion(regions);
    setTrustedBaseUrls(trustedBaseUrlsOf(m_regions));
}

// Asks the current address, then the default one, then those of the known regions, and stops at
// the first reply with at least one usable region. Any other outcome moves on to the next
// candidate; false means none was left, and the existing list is untouched.
QCoro::Task<bool> ServerRegistry::loadServerRegistry()
{
    QPointer<ServerRegistry> self(this);
    QStringList candidates;
    const auto addCandidate = [&candidates](const QString &address) {
        const QString normalized = normalizeBaseUrl(address);
        // Normalizing before the duplicate check keeps one server from being asked twice under two
        // spellings.
        if (!normalized.isEmpty() && !candidates.contains(normalized))
            candidates << normalized;
    };
    addCandidate(currentApiBaseUrl());
    addCandidate(defaultApiBaseUrl());
    for (const ServerRegion &r : m_regions)
        addCandidate(r.baseUrl);
    // The candidates, limit and site are copied before the first wait, so the loop does not read
    // members after resuming.
    const std::chrono::milliseconds limit = m_timing.registryLimit;
    const QString site = net::encodeComponent(QString::fromUtf8(buildsettings::kSiteOrigin));

    for (const QString &candidate : candidates) {
        try {
            // The registry's own requests: a failure here is never reported as server trouble.
            net::HttpRequest request;
            request.url = QUrl(candidate + QStringLiteral("/app-regions?site=") + site);
            request.timeout = limit;
            const net::HttpReply reply = co_await sendRegistryRequest(std::move(request));
            if (!self)
                co_return false;
            // Redirects are not followed by the transport, so a 3xx answer also ends up here and
            // counts as unusable.
            if (reply.status < 200 || reply.status > 299)
                continue;
            const json::Value decoded = json::decode(decodeResponseText(reply).toUtf8());
            if (!decoded.is_array())
                continue;
            QList<ServerRegion> parsed;
            for (const json::Value &item : decoded.as_array()) {
                // An entry that is not an object discards the whole reply through the handler
                // below, while an object that makes no valid region is merely skipped.
                if (!item.is_object())
                    throw FormatError(QStringLiteral("a registry entry is not an object"));
                if (auto region = parseServerRegion(item.as_object()))
                    parsed << *region;
            }
            if (parsed.isEmpty())
                continue;
            sortRegionsForDisplay(parsed);
            // Built before `parsed` is moved away, and before replaceRegions can add a home
            // region, so the cache holds only what the server sent. Loading the cache adds the
            // home region again if needed.
            json::Array cache;
            for (const ServerRegion &r : parsed)
                cache.push_back(serverRegionToJson(r));
            replaceRegions(std::move(parsed));
            platform::preferences().setString(QString::fromLatin1(kServerRegistryCacheKey),
                                              json::encodeText(json::Value(std::move(cache))));
            co_return true;
        } catch (const std::exception &e) {
            // The wait itself can throw after the registry is gone, so the check is needed on this
            // path too.
            if (!self)
                co_return false;
            qDebug().noquote() << QStringLiteral("API server registry load failed for ") + candidate
                                      + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    co_return false;
}

// Reads the stored list without touching the current one unless it succeeds; an absent, malformed
// or empty cache gives false instead of an exception.
bool ServerRegistry::loadCachedServerRegistry()
{
    try {
        const std::optional<QString> stored =
            platform::preferences().getString(QString::fromLatin1(kServerRegistryCacheKey));
        if (!stored || stored->isEmpty())
            return false;
        const json::Value decoded = json::decode(stored->toUtf8());
        if (!decoded.is_array())
            return false;
        QList<ServerRegion> regions;
        for (const json::Value &item : decoded.as_array()) {
            if (!item.is_object())
                return false;
            if (auto region = parseServerRegion(item.as_object()))
                regions << *region;
        }
        if (regions.isEmpty())
            return false;
        // Stored in display order already.
        replaceRegions(std::move(regions));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QCoro::Task<void> ServerRegistry::initServerRegistry()
{
    QPointer<ServerRegistry> self(this);
    const bool live = co_await loadServerRegistry();
    if (!self)
        co_return;
    // The cache is read only when no server delivered a list. With neither, the status is set and
    // the stored preference is not even read.
    if (!live && !loadCachedServerRegistry()) {
        m_status = QString::fromLatin1(serverstatus::kRegistryUnavailable);
        co_return;
    }
    auto &prefs = platform::preferences();
    // Has to follow the loading step, because the stored code is checked against the loaded
    // regions.
    m_preference = normalizeRegionPreference(prefs.getString(QString::fromLatin1(kServerRegionPreferenceKey)));
    // Starts from the region at the default address, if the list has one, so the code is defined
    // before probing settles the choice.
    if (const auto home = regionByBaseUrl(defaultApiBaseUrl()))
        m_currentRegionCode = home->regionCode;
    else
        m_currentRegionCode.reset();

    const std::optional<ServerRegion> preferred = co_await probePreferredServers(m_preference);
    if (!self)
        co_return;
    if (preferred) {
        applyServerRegion(*preferred);
        co_return;
    }
    const QList<ServerRegion> healthy = co_await probeAllServers();
    if (!self)
        co_return;
    // With no healthy server the stored preference is left alone, so the user's choice can be
    // tried again at the next start.
    if (healthy.isEmpty()) {
        m_status = QString::fromLatin1(serverstatus::kNoHealthyServer);
        co_return;
    }
    // Falling back to another server also gives up the chosen region: the automatic setting
    // replaces it both in memory and in the stored preferences.
    m_preference = QString::fromLatin1(kAutomaticRegion);
    applyServerRegion(healthy.first());
    prefs.setString(QString::fromLatin1(kServerRegionPreferenceKey), m_preference);
}

} // namespace api
