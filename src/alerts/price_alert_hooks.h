#pragma once
// How screens of other features open the alert screens: the composition root fills these slots
// for the run (the chart's "Price alerts" button, the dashboard's menu and search, the profile
// and settings hubs). An empty slot does nothing.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace alerts {

struct PriceAlertScreenHooks {
    // The coin's alert screen, with the chart's last close as the reference price when known.
    std::function<void(QWidget *from, const QString &symbol, std::optional<double> referencePrice)> openSymbolAlerts;
    std::function<void(QWidget *from)> openAllAlerts;
    std::function<void(QWidget *from)> openAlertSounds;
    std::function<void(QWidget *from)> openAlertControls;
};

} // namespace alerts
