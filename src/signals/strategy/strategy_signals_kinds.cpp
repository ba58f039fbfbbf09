/*
 * Ties the strategy signals widget to its kind: the host's registry gets a factory that builds it
 * from the captured services.
 */
#include "signals/strategy/strategy_signals_kinds.h"

#include "signals/strategy/strategy_signals_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace sig {

void registerStrategySignalsKinds(widget_kit::WidgetKinds &kinds, StrategySignalsServices services)
{
    // The lambda holds its own copy of the services, so it can run after this call has returned.
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kStrategySignals),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new StrategySignalsWidget(services, params, parent);
                          });
}

} // namespace sig
