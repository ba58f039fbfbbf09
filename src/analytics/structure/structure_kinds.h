#pragma once
// Registers the Market Brief's cards (kinds "market_brief_view" and "market_brief_summary") and the
// BTC leverage flush panel (kind "leverage_flush").
#include "analytics/structure/structure_services.h"

namespace widget_kit { class WidgetKinds; }

namespace analytics {

void registerStructureKinds(widget_kit::WidgetKinds &kinds, StructureServices services);

} // namespace analytics
