/*
 * Puts Market Pulse in the widget registry: a factory stored under its section key builds a new
 * widget on each call.
 */
#include "analytics/pulse/market_pulse_kinds.h"

#include "analytics/pulse/market_pulse_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace analytics {

void registerMarketPulseKinds(widget_kit::WidgetKinds &kinds, MarketPulseServices services)
{
    // The factory keeps its own copy of the services, so the pointers in it must outlive the
    // registration.
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kMarketPulse),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new MarketPulseWidget(services, params, parent);
                          });
}

} // namespace analytics
