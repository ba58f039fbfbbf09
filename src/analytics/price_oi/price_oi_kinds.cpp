/*
 * Hooks the Price / OI widget into the dashboard registry through a factory that builds one on
 * request.
 */
#include "analytics/price_oi/price_oi_kinds.h"

#include "analytics/price_oi/price_oi_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace analytics {

void registerPriceOiKinds(widget_kit::WidgetKinds &kinds, PriceOiServices services)
{
    // The services are captured by value, so the factory holds its own copy and can run after this
    // function has returned.
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kPriceOiAnalysis),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new PriceOiWidget(services, params, parent);
                          });
}

} // namespace analytics
