#pragma once
// Registers the strategy signals widget (kind "strategy_signals") with the registry.
#include "signals/strategy/strategy_signals_services.h"

namespace widget_kit { class WidgetKinds; }

namespace sig {

void registerStrategySignalsKinds(widget_kit::WidgetKinds &kinds, StrategySignalsServices services);

} // namespace sig
