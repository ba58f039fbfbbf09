#pragma once
// What the root hands the coin pages of a company (member coins, coin requests).
namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace widget_kit { class WidgetKinds; }

namespace company {

struct CompanyCoinsServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

// Registers the member coins page and the request-coin page with the registry.
void registerCompanyCoinsKinds(widget_kit::WidgetKinds &kinds, CompanyCoinsServices services);

} // namespace company
