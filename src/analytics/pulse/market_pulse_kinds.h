#pragma once
// Registers Market Pulse (kind "market_pulse") with the registry.
#include "analytics/pulse/market_pulse_services.h"

namespace widget_kit { class WidgetKinds; }

namespace analytics {

void registerMarketPulseKinds(widget_kit::WidgetKinds &kinds, MarketPulseServices services);

} // namespace analytics
