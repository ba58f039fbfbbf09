#pragma once
// Registers Price / OI Insights (kind "price_oi_analysis") with the registry.
#include "analytics/price_oi/price_oi_services.h"

namespace widget_kit { class WidgetKinds; }

namespace analytics {

void registerPriceOiKinds(widget_kit::WidgetKinds &kinds, PriceOiServices services);

} // namespace analytics
