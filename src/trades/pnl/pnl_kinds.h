#pragma once
// The PnL widgets of the registry: Today's PnL (the Trends Info tab "pnl").
#include <QString>

#include <functional>

class QWidget;
namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace widget_kit { class WidgetKinds; }

namespace trades {

struct PnlServices {
    auth::SessionState *session = nullptr;
    api::ApiClient *client = nullptr;  // the dashboard's client: the report and its export
    // The closed trades of one day as a page of its own (the signal tables browser).
    std::function<void(QWidget *from, const QString &dateKey, const QString &title)> openDayTrades;
};

// Today's PnL needs the host's trades interface; without one the kind's placeholder stays.
void registerPnlKinds(widget_kit::WidgetKinds &kinds, PnlServices services);

} // namespace trades
