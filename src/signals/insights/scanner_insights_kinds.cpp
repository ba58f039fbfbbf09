/*
 * Ties the scanner signal analysis section to a factory that creates its widget under the parent
 * it is given.
 */
#include "signals/insights/scanner_insights_kinds.h"

#include "signals/insights/scanner_insights_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace sig {

void registerScannerInsightsKinds(widget_kit::WidgetKinds &kinds, ScannerInsightsServices services)
{
    // The factory holds its own copy of the services, so it can run after this function returns.
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kScannerSignalAnalysis),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new ScannerSignalAnalysisWidget(services, params, parent);
                          });
}

} // namespace sig
