#pragma once
// What the root hands the signal tables browser.
namespace auth { class SessionState; }

namespace sig {

class SignalsApi;
struct SignalsHooks;

struct SignalTablesServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
    SignalsHooks *hooks = nullptr;
};

} // namespace sig
