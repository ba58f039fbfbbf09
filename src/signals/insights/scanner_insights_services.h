#pragma once
// What the root hands Scanner Signal Insights.
namespace auth { class SessionState; }

namespace sig {

class SignalsApi;

struct ScannerInsightsServices {
    SignalsApi *api = nullptr;  // the session-bound signal calls
    auth::SessionState *session = nullptr;
};

} // namespace sig
