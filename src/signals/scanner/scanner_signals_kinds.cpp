/*
 * Registers a factory that builds a ScannerSignalsWidget for the dashboard's Scanner Signals
 * section. The factory keeps a copy of the services struct, but the copy holds plain pointers, so
 * what they point to must outlive the widgets made.
 */
#include "signals/scanner/scanner_signals_kinds.h"

#include "signals/scanner/scanner_signals_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace sig {

void registerScannerSignalsKinds(widget_kit::WidgetKinds &kinds, ScannerSignalsServices services)
{
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kScannerSignals),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new ScannerSignalsWidget(services, params, parent);
                          });
}

} // namespace sig
