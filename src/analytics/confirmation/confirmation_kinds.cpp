/*
 * Two kind names of the widget registry are tied here to factories, which build the confirmation
 * view or the one-coin page from the services, the host's params and the parent passed at call
 * time.
 */
#include "analytics/confirmation/confirmation_kinds.h"

#include "analytics/confirmation/confirmation_page.h"
#include "analytics/confirmation/confirmation_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace analytics {

void registerConfirmationKinds(widget_kit::WidgetKinds &kinds, ConfirmationServices services)
{
    // Each factory captures its own copy of the services, so it can run after this function has
    // returned, and more than once.
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kMarketConfirmation),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new MarketConfirmationWidget(services, params, parent);
                          });
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kMarketConfirmationPage),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new MarketConfirmationPage(services, params, parent);
                          });
}

} // namespace analytics
