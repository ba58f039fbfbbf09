#pragma once
// What the root hands the signal tables browser.
#include "signals/tables/signal_table_columns.h"

namespace auth { class SessionState; }

namespace sig {

class SignalsApi;
struct SignalsHooks;

struct SignalTablesServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
    SignalsHooks *hooks = nullptr;
    // The display rule of the columns.
    ColumnVisibility columnVisible;
};

} // namespace sig
