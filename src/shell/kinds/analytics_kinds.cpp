#include "shell/kinds/feature_kinds.h"

#include "analytics/forecasts/forecast_kinds.h"
#include "analytics/structure/structure_kinds.h"
#include "shell/app_context.h"

namespace shell {

// The kinds of analytics/ (the forecasts, confirmation, structure, trend and pulse widgets): each
// family's register…Kinds call goes here, with its services built from the context. A kind not
// registered here shows the registry's placeholder.
void registerAnalyticsFeatureKinds(AppContext &context)
{
    analytics::ForecastsServices forecasts;
    forecasts.client = &context.backend;
    forecasts.session = &context.session;
    forecasts.activity = &context.activity;
    analytics::registerForecastsKinds(context.widgetKinds, std::move(forecasts));

    analytics::registerStructureKinds(context.widgetKinds, analytics::StructureServices{});
}

} // namespace shell
