#pragma once
// The on-device price alert engine: runs for one access token, reloading the alerts every 60 s
// and checking prices every 3 s.
#include "alerts/token_monitor.h"

#include <functional>

namespace alerts {

class PriceAlertMonitor : public TokenMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReloadEvery{60000};
    static constexpr std::chrono::milliseconds kCheckEvery{3000};

    explicit PriceAlertMonitor(QObject *parent = nullptr);

    // Called with the alert's identifier, the current price and the reference number when an alert fires.
    std::function<void(qint64 alertId, double price, double number)> onTriggered;

    void startPriceAlertMonitor(const QString &token) { start(token); }
    void stopPriceAlertMonitor() { stop(); }

private:
    // The alert store and the price checks come with the alerts screens.
    void reload() override {}
    void check() override {}
};

} // namespace alerts
