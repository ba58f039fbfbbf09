#include "alerts/price_alert_monitor.h"

namespace alerts {

PriceAlertMonitor::PriceAlertMonitor(QObject *parent) : TokenMonitor(kReloadEvery, kCheckEvery, parent) {}

} // namespace alerts
