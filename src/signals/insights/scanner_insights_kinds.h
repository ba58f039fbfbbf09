#pragma once
// Registers Scanner Signal Insights (kind "scanner_signal_analysis") with the registry.
#include "signals/insights/scanner_insights_services.h"

namespace widget_kit { class WidgetKinds; }

namespace sig {

void registerScannerInsightsKinds(widget_kit::WidgetKinds &kinds, ScannerInsightsServices services);

} // namespace sig
