/*
 * Connects the signal history kind to its widget: registering stores a factory that builds one new
 * SignalHistoryWidget per call.
 */
#include "signals/history/signal_history_kinds.h"

#include "signals/history/signal_history_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace sig {

void registerSignalHistoryKinds(widget_kit::WidgetKinds &kinds, SignalHistoryServices services)
{
    // The lambda holds its own copy of the services, so it can run after this function has
    // returned.
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kSignalHistory),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new SignalHistoryWidget(services, params, parent);
                          });
}

} // namespace sig
