#include "shell/kinds/feature_kinds.h"

#include "alerts/rsi_divergence_alert_card.h"
#include "shell/app_context.h"

namespace shell {

// The kinds of alerts/: the coin's RSI-divergence card of the price-alert screen.
void registerAlertsFeatureKinds(AppContext &context)
{
    alerts::registerRsiDivergenceCardKinds(context.widgetKinds, alerts::RsiDivergenceCardServices{&context.rsiDivergenceAlerts});
}

} // namespace shell
