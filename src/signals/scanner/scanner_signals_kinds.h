#pragma once
// Registers Scanner Signals (kind "scanner_signals") with the registry.
#include "signals/scanner/scanner_signals_services.h"

namespace widget_kit { class WidgetKinds; }

namespace sig {

void registerScannerSignalsKinds(widget_kit::WidgetKinds &kinds, ScannerSignalsServices services);

} // namespace sig
