#pragma once
// The PnL widgets of the registry: Today's PnL (the Trends Info tab "pnl").
namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace widget_kit { class WidgetKinds; }

namespace trades {

struct PnlServices {
    auth::SessionState *session = nullptr;
    api::ApiClient *client = nullptr;  // the dashboard's client: the report and its export
};

// Today's PnL needs the host's trades interface; without one the kind's placeholder stays.
void registerPnlKinds(widget_kit::WidgetKinds &kinds, PnlServices services);

} // namespace trades
