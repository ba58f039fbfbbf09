#pragma once
// The signal tables browser as the registry's signal tables page. The view state map holds
// "table", "title", "filterColumn" and "filterValue" (the search column and text), "status",
// "date" and "embedded"; the host's back and full-screen actions become the embedded header's
// buttons, and a new refresh tick reloads the page.
#include "signals/tables/signal_tables_services.h"

namespace widget_kit { class WidgetKinds; }

namespace sig {

void registerSignalTablesKinds(widget_kit::WidgetKinds &kinds, SignalTablesServices services);

} // namespace sig
