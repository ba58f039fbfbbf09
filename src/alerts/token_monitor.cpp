/*
 * Drives one token's engine with a reload timer and a check timer. A start for a different token
 * goes through stop(), so listeners hear of the stopped state before the new token begins.
 */
#include "alerts/token_monitor.h"

namespace alerts {

TokenMonitor::TokenMonitor(std::chrono::milliseconds reloadEvery, std::chrono::milliseconds checkEvery, QObject *parent)
    : ui::Notifier(parent), m_reloadEvery(reloadEvery), m_checkEvery(checkEvery)
{
}

TokenMonitor::~TokenMonitor()
{
    m_reload.cancel();
    m_check.cancel();
}

void TokenMonitor::setTimerFactory(const timing::TimerFactory &factory)
{
    m_reload.cancel();
    m_check.cancel();
    m_reload = timing::RepeatingTimer(factory);
    m_check = timing::RepeatingTimer(factory);
}

void TokenMonitor::start(const QString &token)
{
    if (m_token == token)
        return;
    // Has to come before the assignment: stop() resets m_token.
    stop();
    m_token = token;
    m_reload.start(m_reloadEvery, [this] { onReload(); });
    m_check.start(m_checkEvery, [this] { check(); });
    // The first reload runs within start(); check() waits for its timer.
    onReload();
}

void TokenMonitor::stop()
{
    m_token.reset();
    m_reload.cancel();
    m_check.cancel();
    forget();
    notifyListeners();
}

void TokenMonitor::onReload()
{
    ++m_reloads;
    reload();
}

} // namespace alerts
