#pragma once
// Registers VIRE Dozazo Rizevazo (kind "signal_history") with the registry.
#include "signals/history/signal_history_services.h"

namespace widget_kit { class WidgetKinds; }

namespace sig {

void registerSignalHistoryKinds(widget_kit::WidgetKinds &kinds, SignalHistoryServices services);

} // namespace sig
