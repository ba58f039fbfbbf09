#include "alerts/token_monitor.h"

namespace alerts {

TokenMonitor::TokenMonitor(std::chrono::milliseconds reloadEvery, std::chrono::milliseconds checkEvery, QObject *parent)
    : ui::Notifier(parent)
{
    m_reload.setInterval(reloadEvery);
    m_check.setInterval(checkEvery);
    connect(&m_reload, &QTimer::timeout, this, &TokenMonitor::onReload);
    connect(&m_check, &QTimer::timeout, this, [this] { check(); });
}

TokenMonitor::~TokenMonitor()
{
    m_reload.stop();
    m_check.stop();
}

void TokenMonitor::start(const QString &token)
{
    if (m_token == token)
        return;
    stop();
    m_token = token;
    m_reload.start();
    m_check.start();
    onReload();
}

void TokenMonitor::stop()
{
    m_token.reset();
    m_reload.stop();
    m_check.stop();
    forget();
    notifyListeners();
}

void TokenMonitor::onReload()
{
    ++m_reloads;
    reload();
}

} // namespace alerts
