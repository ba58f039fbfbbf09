#pragma once
// Registers Trend Tracker (kind "trend_tracker") with the registry.
#include "analytics/trends/trend_tracker_services.h"

namespace widget_kit { class WidgetKinds; }

namespace analytics {

void registerTrendTrackerKinds(widget_kit::WidgetKinds &kinds, TrendTrackerServices services);

} // namespace analytics
