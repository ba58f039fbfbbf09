/*
 * Picks the address of each service at the moment it is asked for. base() prefers an entry in a
 * process-wide override map when test hooks are built in, and otherwise returns the trimmed build
 * setting. Overrides arrive through setTestOverride(), called directly or for each environment
 * variable found, and count from the next call of base().
 */
#include "core/endpoints.h"

#include "build_settings.h"

#include <QHash>
#include <QProcessEnvironment>

namespace endpoints {
namespace {
QHash<int, QString> &overrides()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static QHash<int, QString> map;
    return map;
}
const char *envName(Service s)
{
    switch (s) {
    case Service::Backend: return "QUORVANE_TEST_BACKEND_URL";
    case Service::FuturesRest: return "QUORVANE_TEST_FUTURES_REST_URL";
    case Service::FuturesStream: return "QUORVANE_TEST_FUTURES_STREAM_URL";
    case Service::SpotRest: return "QUORVANE_TEST_SPOT_REST_URL";
    case Service::Bybit: return "QUORVANE_TEST_BYBIT_URL";
    case Service::Okx: return "QUORVANE_TEST_OKX_URL";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "";
}
} // namespace

namespace {
QString builtInSetting(Service s)
{
    switch (s) {
    case Service::Backend: return QString::fromUtf8(buildsettings::kBaseUrl);
    case Service::FuturesRest: return QString::fromUtf8(buildsettings::kFuturesRestBaseUrl);
    case Service::FuturesStream: return QString::fromUtf8(buildsettings::kFuturesStreamBaseUrl);
    case Service::SpotRest: return QString::fromUtf8(buildsettings::kSpotRestBaseUrl);
    case Service::Bybit: return QString::fromUtf8(buildsettings::kBybitBaseUrl);
    case Service::Okx: return QString::fromUtf8(buildsettings::kOkxBaseUrl);
    }
    return {};
}
} // namespace

// Blanks around a build setting are not part of the address: start-up checks the same text that
// every request is built on.
QString builtIn(Service s) { return builtInSetting(s).trimmed(); }

QString base(Service s)
{
    if (buildsettings::kTestHooks) {
        auto it = overrides().constFind(int(s));
        // Presence decides, not content: an override is returned untrimmed, and an empty one set
        // directly still replaces the built-in address.
        if (it != overrides().constEnd())
            return *it;
    }
    return builtIn(s);
}

bool testHooksEnabled() { return buildsettings::kTestHooks; }

void setTestOverride(Service s, const QString &url)
{
    if (buildsettings::kTestHooks)
        overrides().insert(int(s), url);
}

void clearTestOverrides() { overrides().clear(); }

void applyTestOverridesFromEnvironment()
{
    if (!buildsettings::kTestHooks)
        return;
    const auto env = QProcessEnvironment::systemEnvironment();
    // A new Service has to be added to this list too, or its variable is not read.
    for (Service s : {Service::Backend, Service::FuturesRest, Service::FuturesStream, Service::SpotRest,
                      Service::Bybit, Service::Okx}) {
        const QString v = env.value(QString::fromLatin1(envName(s)));
        // An unset and an empty variable count the same and leave an earlier override in place.
        if (!v.isEmpty())
            setTestOverride(s, v);
    }
}

} // namespace endpoints
