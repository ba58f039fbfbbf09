/*
 * Connects the Scanner Intelligence section to a factory that makes its page on request.
 */
#include "signals/intelligence/scanner_intelligence_kinds.h"

#include "signals/intelligence/scanner_intelligence_page.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace sig {

void registerScannerIntelligenceKinds(widget_kit::WidgetKinds &kinds, ScannerIntelligenceServices services)
{
    // The factory may run after this function has returned, so it holds its own copy of the
    // services and gives each page one.
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kScannerIntelligence),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new ScannerIntelligencePage(services, params, parent);
                          });
}

} // namespace sig
