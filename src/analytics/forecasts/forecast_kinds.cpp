/*
 * Registers a factory that builds the market forecast view for its section kind; the factory keeps
 * its own copy of the services, so it can run after the registering call has returned.
 */
#include "analytics/forecasts/forecast_kinds.h"

#include "analytics/forecasts/forecast_view.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace analytics {

void registerForecastsKinds(widget_kit::WidgetKinds &kinds, ForecastsServices services)
{
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kMarketForecast),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new MarketForecastView(services, params, parent);
                          });
}

} // namespace analytics
