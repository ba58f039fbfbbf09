#include "alerts/price_alert_monitor.h"

#include <QCoreApplication>

namespace alerts {

PriceAlertMonitor::PriceAlertMonitor(QObject *parent) : TokenMonitor(kReloadEvery, kCheckEvery, parent) {}

PriceAlertMonitor &PriceAlertMonitor::instance()
{
    static auto *monitor = new PriceAlertMonitor(QCoreApplication::instance());
    return *monitor;
}

} // namespace alerts
