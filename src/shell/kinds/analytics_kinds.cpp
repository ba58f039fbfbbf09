/*
 * Fills one bundle of services for each widget family and registers that family's kinds with
 * context.widgetKinds. The bundles hold pointers into the AppContext and not copies, so the
 * families share one backend client and one session, and the context has to outlive whatever uses
 * the registered kinds. Four of the bundles also carry a function that creates a chart button on
 * demand.
 */
#include "shell/kinds/feature_kinds.h"

#include "analytics/agreement/agreement_kinds.h"
#include "analytics/confirmation/confirmation_kinds.h"
#include "analytics/forecasts/forecast_kinds.h"
#include "analytics/price_oi/price_oi_kinds.h"
#include "analytics/pulse/market_pulse_kinds.h"
#include "analytics/structure/structure_kinds.h"
#include "analytics/trends/trend_tracker_kinds.h"
#include "dashboard/open_in_my_chart_button.h"
#include "shell/app_context.h"

namespace shell {

// The kinds of analytics/ (the forecasts, confirmation, structure, trend and pulse widgets): each
// family's register…Kinds call goes here, with its services built from the context. A kind not
// registered here shows the registry's placeholder.
void registerAnalyticsFeatureKinds(AppContext &context)
{
    // The blocks below follow this pattern: declare the bundle, point its members at the context,
    // then move it into the register call. The local is not used after the move.
    analytics::ForecastsServices forecasts;
    forecasts.client = &context.backend;
    forecasts.session = &context.session;
    forecasts.activity = &context.activity;
    analytics::registerForecastsKinds(context.widgetKinds, std::move(forecasts));
    analytics::ConfirmationServices confirmation;
    confirmation.client = &context.backend;
    confirmation.session = &context.session;
    confirmation.activity = &context.activity;
    // The agreement, trend and pulse families get this same object, so card layouts are held in
    // one place.
    confirmation.cardLayouts = &context.cardLayouts;
    confirmation.jitter = &context.refreshJitter;
    // Runs when a button is wanted, which can be after this function has returned; the captured
    // reference is to the context itself, which must still be alive then. Each call creates a new
    // button and passes it no parent, so the caller has to take care of it.
    confirmation.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe,
                                              int size) -> QWidget * {
        return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
    };
    analytics::registerConfirmationKinds(context.widgetKinds, std::move(confirmation));

    analytics::SourceAgreementServices agreement;
    agreement.client = &context.backend;
    agreement.session = &context.session;
    agreement.cardLayouts = &context.cardLayouts;
    analytics::registerSourceAgreementKinds(context.widgetKinds, std::move(agreement));

    analytics::PriceOiServices priceOi;
    priceOi.client = &context.backend;
    priceOi.session = &context.session;
    priceOi.activity = &context.activity;
    // The declared QWidget * result keeps the button's concrete type out of what the family sees.
    priceOi.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe, int size) -> QWidget * {
        return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
    };
    analytics::registerPriceOiKinds(context.widgetKinds, std::move(priceOi));

    analytics::StructureServices structure;
    // One object fills both members, so a change made through one is seen through the other.
    structure.coins = &context.linkedCoins;
    structure.linkedCoin = &context.linkedCoins;
    structure.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe, int size) -> QWidget * {
        return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
    };
    structure.client = &context.backend;
    structure.session = &context.session;
    structure.activity = &context.activity;
    structure.jitter = &context.refreshJitter;
    analytics::registerStructureKinds(context.widgetKinds, std::move(structure));

    analytics::TrendTrackerServices trends;
    trends.client = &context.backend;
    trends.session = &context.session;
    trends.activity = &context.activity;
    trends.cardLayouts = &context.cardLayouts;
    // The same jitter object as for confirmation and structure, not one per family.
    trends.jitter = &context.refreshJitter;
    analytics::registerTrendTrackerKinds(context.widgetKinds, std::move(trends));

    analytics::MarketPulseServices pulse;
    pulse.client = &context.backend;
    pulse.session = &context.session;
    pulse.cardLayouts = &context.cardLayouts;
    pulse.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe, int size) -> QWidget * {
        return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
    };
    analytics::registerMarketPulseKinds(context.widgetKinds, std::move(pulse));
}

} // namespace shell
