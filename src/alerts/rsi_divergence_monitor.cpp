#include "alerts/rsi_divergence_monitor.h"

#include <QCoreApplication>

namespace alerts {

RsiDivergenceMonitor::RsiDivergenceMonitor(QObject *parent) : TokenMonitor(kReloadEvery, kCheckEvery, parent) {}

RsiDivergenceMonitor &RsiDivergenceMonitor::instance()
{
    static auto *monitor = new RsiDivergenceMonitor(QCoreApplication::instance());
    return *monitor;
}

} // namespace alerts
