#pragma once
// What the root hands Scanner Signal Insights.
#include <functional>

#include <QtGlobal>

namespace auth { class SessionState; }

namespace sig {

class SignalsApi;

struct ScannerInsightsServices {
    SignalsApi *api = nullptr;  // the session-bound signal calls
    auth::SessionState *session = nullptr;
    std::function<qint64()> clock;  // epoch milliseconds for the older-history throttle; empty: the system clock
};

} // namespace sig
