/*
 * Registers the real widgets of three dashboard families. My Coins takes its services from
 * myCoinsServices, which makeMyCoinsPage uses too, so the widget and the page follow the same
 * links.
 */
#include "shell/kinds/feature_kinds.h"

#include "dashboard/my_coins_screen.h"
#include "dashboard/recent_alerts_page.h"
#include "dashboard/record_details_view.h"
#include "shell/app_context.h"
#include "shell/kinds/kind_pages.h"

namespace shell {

void registerDashboardFeatureKinds(AppContext &context)
{
    widget_kit::WidgetKinds &kinds = context.widgetKinds;
    dashboard::registerMyCoinsKinds(kinds, myCoinsServices(context));
    dashboard::registerRecentAlertsKinds(
        kinds, dashboard::RecentAlertsServices{context.session, context.backend, &context.linkedCoins, &context.router});
    dashboard::registerRecordDetailsKinds(kinds, dashboard::RecordDetailsServices{context.session});
}

} // namespace shell
