/*
 * Registers the price chart kinds; the chart screen factory comes from the root's hooks, not from
 * the context.
 */
#include "shell/kinds/feature_kinds.h"

#include "chart/page/hosted_price_chart.h"
#include "shell/app_context.h"

namespace shell {

void registerChartFeatureKinds(AppContext &context, const RootKindHooks &root)
{
    chart::registerPriceChartKinds(context.widgetKinds, chart::PriceChartKindServices{root.makeChartScreen});
}

} // namespace shell
