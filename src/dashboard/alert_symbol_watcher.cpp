/*
 * Keeps one alert watch registered for as long as the widget lives. The constructor,
 * setConfiguration and the destructor pair each watchAlertSymbol with one unwatchAlertSymbol, and
 * nothing is watched unless both symbol and monitor are set.
 */
#include "dashboard/alert_symbol_watcher.h"

#include <QVBoxLayout>

namespace dashboard {

AlertSymbolWatcher::AlertSymbolWatcher(std::optional<QString> symbol, AlertWatchTarget *monitor, QWidget *child, QWidget *parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_monitor(monitor), m_child(child)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (child)
        column->addWidget(child);
    if (m_symbol && m_monitor)
        m_monitor->watchAlertSymbol(*m_symbol);
}

AlertSymbolWatcher::~AlertSymbolWatcher()
{
    if (m_symbol && m_monitor)
        m_monitor->unwatchAlertSymbol(*m_symbol);
}

void AlertSymbolWatcher::setConfiguration(std::optional<QString> symbol, AlertWatchTarget *monitor)
{
    if (symbol == m_symbol && monitor == m_monitor)
        return;
    // The old pair is released before the members are overwritten, because unwatching needs the
    // old symbol.
    if (m_symbol && m_monitor)
        m_monitor->unwatchAlertSymbol(*m_symbol);
    m_symbol = std::move(symbol);
    m_monitor = monitor;
    if (m_symbol && m_monitor)
        m_monitor->watchAlertSymbol(*m_symbol);
}

} // namespace dashboard
