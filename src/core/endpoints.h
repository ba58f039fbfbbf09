#pragma once
// Base addresses of the backend and the exchanges, from the build settings.
// Builds with test hooks let tests (and the end-to-end run, through the environment)
// point them at loopback servers; the backend's build-time check still runs on the built-in value.
#include <QString>

namespace endpoints {

enum class Service { Backend, FuturesRest, FuturesStream, SpotRest, Bybit, Okx };

// The built-in address of a service.
QString builtIn(Service s);
// The address in force: a test override when one is set, else the built-in one.
QString base(Service s);

// Only effective in builds with test hooks; does nothing otherwise.
void setTestOverride(Service s, const QString &url);
void clearTestOverrides();
// Reads QUORVANE_TEST_<SERVICE>_URL variables (test-hook builds only).
void applyTestOverridesFromEnvironment();
bool testHooksEnabled();

} // namespace endpoints
