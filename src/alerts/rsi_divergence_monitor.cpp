#include "alerts/rsi_divergence_monitor.h"

namespace alerts {

RsiDivergenceMonitor::RsiDivergenceMonitor(QObject *parent) : TokenMonitor(kReloadEvery, kCheckEvery, parent) {}

} // namespace alerts
