#include "alerts/rsi_divergence_monitor.h"

#include <QCoreApplication>

namespace alerts {

RsiDivergenceMonitor::RsiDivergenceMonitor(QObject *parent) : ui::Notifier(parent)
{
    m_reload.setInterval(kReloadMs);
    m_check.setInterval(kCheckMs);
    connect(&m_reload, &QTimer::timeout, this, &RsiDivergenceMonitor::loadRsiDivergenceAlerts);
    connect(&m_check, &QTimer::timeout, this, &RsiDivergenceMonitor::check);
}

RsiDivergenceMonitor::~RsiDivergenceMonitor()
{
    m_reload.stop();
    m_check.stop();
}

RsiDivergenceMonitor &RsiDivergenceMonitor::instance()
{
    static RsiDivergenceMonitor *monitor = new RsiDivergenceMonitor(QCoreApplication::instance());
    return *monitor;
}

void RsiDivergenceMonitor::startRsiDivergenceMonitor(const QString &token)
{
    if (m_token == token)
        return;
    stopRsiDivergenceMonitor();
    m_token = token;
    m_reload.start();
    m_check.start();
    loadRsiDivergenceAlerts();
}

void RsiDivergenceMonitor::stopRsiDivergenceMonitor()
{
    m_token.reset();
    m_reload.stop();
    m_check.stop();
    notifyListeners();
}

void RsiDivergenceMonitor::loadRsiDivergenceAlerts()
{
    // The alert store and the divergence checks come with the alerts screens.
    ++m_reloads;
}

void RsiDivergenceMonitor::check() {}

} // namespace alerts
