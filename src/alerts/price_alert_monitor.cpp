#include "alerts/price_alert_monitor.h"

#include <QCoreApplication>

namespace alerts {

PriceAlertMonitor::PriceAlertMonitor(QObject *parent) : ui::Notifier(parent)
{
    m_reload.setInterval(kReloadMs);
    m_check.setInterval(kCheckMs);
    connect(&m_reload, &QTimer::timeout, this, &PriceAlertMonitor::reloadAlerts);
    connect(&m_check, &QTimer::timeout, this, &PriceAlertMonitor::checkPrices);
}

PriceAlertMonitor::~PriceAlertMonitor()
{
    m_reload.stop();
    m_check.stop();
}

PriceAlertMonitor &PriceAlertMonitor::instance()
{
    static PriceAlertMonitor *monitor = new PriceAlertMonitor(QCoreApplication::instance());
    return *monitor;
}

void PriceAlertMonitor::startPriceAlertMonitor(const QString &token)
{
    if (m_token == token)
        return;
    stopPriceAlertMonitor();
    m_token = token;
    m_reload.start();
    m_check.start();
    reloadAlerts();
}

void PriceAlertMonitor::stopPriceAlertMonitor()
{
    m_token.reset();
    m_reload.stop();
    m_check.stop();
    notifyListeners();
}

void PriceAlertMonitor::reloadAlerts()
{
    // The alert store and the price checks come with the alerts screens.
    ++m_reloads;
}

void PriceAlertMonitor::checkPrices() {}

} // namespace alerts
