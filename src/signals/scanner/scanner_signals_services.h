#pragma once
// What the root hands Scanner Signals.
namespace auth { class SessionState; }

namespace sig {

class SignalsApi;

struct ScannerSignalsServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
};

} // namespace sig
