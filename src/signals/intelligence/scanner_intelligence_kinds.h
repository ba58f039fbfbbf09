#pragma once
// Registers Scanner Intelligence (kind "scanner_intelligence") with the registry.
#include "signals/intelligence/scanner_intelligence_services.h"

namespace widget_kit { class WidgetKinds; }

namespace sig {

void registerScannerIntelligenceKinds(widget_kit::WidgetKinds &kinds, ScannerIntelligenceServices services);

} // namespace sig
