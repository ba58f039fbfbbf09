#pragma once
// Registers the market forecast widget (kind "market_forecast") with the registry.
#include "analytics/forecasts/forecast_services.h"

namespace widget_kit { class WidgetKinds; }

namespace analytics {

void registerForecastsKinds(widget_kit::WidgetKinds &kinds, ForecastsServices services);

} // namespace analytics
