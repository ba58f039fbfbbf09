/*
 * Adds a factory for the tracker widget to the registry. The factory keeps its own copy of the
 * services, so the objects they point to must outlive it, and each widget is created under the
 * given parent.
 */
#include "analytics/trends/trend_tracker_kinds.h"

#include "analytics/trends/trend_tracker_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace analytics {

void registerTrendTrackerKinds(widget_kit::WidgetKinds &kinds, TrendTrackerServices services)
{
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kTrendTracker),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new TrendTrackerWidget(services, params, parent);
                          });
}

} // namespace analytics
