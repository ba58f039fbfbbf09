/*
 * Runs the registration functions of the feature folders one after another on the same context.
 * Only the chart's also receives the root's hooks.
 */
#include "shell/kinds/feature_kinds.h"

namespace shell {

void registerFeatureKinds(AppContext &context, RootKindHooks root)
{
    registerDashboardFeatureKinds(context);
    registerAlertsFeatureKinds(context);
    registerChartFeatureKinds(context, root);
    registerSignalsFeatureKinds(context);
    registerAnalyticsFeatureKinds(context);
    registerTradesFeatureKinds(context);
    registerCompanyFeatureKinds(context);
    registerPlatformAdminFeatureKinds(context);
}

} // namespace shell
