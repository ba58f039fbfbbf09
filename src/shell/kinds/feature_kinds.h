#pragma once
// The one place where the real widgets of the registry's kinds are registered. Each feature
// folder has its file here (`<feature>_kinds.cpp`) that builds its families' services from the
// application context and calls their `register<Family>Kinds(kinds, services)`; the root calls
// registerFeatureKinds once, after the context is made. A kind no feature registers stays a
// widget_kit::WidgetPlaceholder.
#include <functional>

namespace chart { class PriceChartScreen; }
namespace company { struct CompanyUsersServices; }

namespace shell {

class AppContext;

// What registration needs of the root beside the context.
struct RootKindHooks {
    // A chart screen: the dashboard's card, or the full-screen workspace when `workspace`.
    std::function<chart::PriceChartScreen *(bool workspace, std::function<void(bool loading)> onLoadingChanged)>
        makeChartScreen;
};

void registerFeatureKinds(AppContext &context, RootKindHooks root);

// One per feature folder.
void registerDashboardFeatureKinds(AppContext &context);
void registerAlertsFeatureKinds(AppContext &context);
void registerChartFeatureKinds(AppContext &context, const RootKindHooks &root);
void registerSignalsFeatureKinds(AppContext &context);
void registerAnalyticsFeatureKinds(AppContext &context);
void registerTradesFeatureKinds(AppContext &context);
void registerCompanyFeatureKinds(AppContext &context);
void registerPlatformAdminFeatureKinds(AppContext &context);

// What the user administration screens are made of on this context (the Systems hub's audit trail too).
company::CompanyUsersServices companyUsersServices(AppContext &context);

} // namespace shell
