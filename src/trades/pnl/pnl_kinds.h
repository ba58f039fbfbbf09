#pragma once
// The PnL widgets of the registry: Today's PnL (the Trends Info tab "pnl").
#include <functional>

class QWidget;

namespace widget_kit { class WidgetKinds; }

namespace trades {

struct PnlServices {
    // Opens the daily PnL report over the dashboard body; empty: the card offers no report.
    std::function<void(QWidget *from)> openDailyReport;
};

// Today's PnL needs the host's trades interface; without one the kind's placeholder stays.
void registerPnlKinds(widget_kit::WidgetKinds &kinds, PnlServices services);

} // namespace trades
