/*
 * Ties a watch on a target to an object's lifetime, and lets a widget either own that object or
 * borrow one. Without both a coin and a target nothing is watched.
 */
#include "widget_kit/alert_symbol_watcher.h"

#include <QVBoxLayout>

namespace widget_kit {

AlertSymbolWatch::AlertSymbolWatch(std::optional<QString> symbol, AlertWatchTarget *monitor)
{
    setConfiguration(std::move(symbol), monitor);
}

AlertSymbolWatch::~AlertSymbolWatch()
{
    if (m_symbol && m_monitor)
        m_monitor->unwatchAlertSymbol(*m_symbol);
}

void AlertSymbolWatch::setConfiguration(std::optional<QString> symbol, AlertWatchTarget *monitor)
{
    if (symbol == m_symbol && monitor == m_monitor)
        return;
    // The old pair is released while its values are still held: going from BTC to ETH on one
    // target calls unwatch BTC, then watch ETH.
    if (m_symbol && m_monitor)
        m_monitor->unwatchAlertSymbol(*m_symbol);
    m_symbol = std::move(symbol);
    m_monitor = monitor;
    if (m_symbol && m_monitor)
        m_monitor->watchAlertSymbol(*m_symbol);
}

AlertSymbolWatcher::AlertSymbolWatcher(std::optional<QString> symbol, AlertWatchTarget *monitor, QWidget *child, QWidget *parent)
    : QWidget(parent), m_own(std::in_place, std::move(symbol), monitor), m_watch(&*m_own)
{
    hold(child);
}

// m_own stays empty here, so destroying the widget leaves the watch in `kept` running.
AlertSymbolWatcher::AlertSymbolWatcher(AlertSymbolWatch &kept, std::optional<QString> symbol, AlertWatchTarget *monitor,
                                       QWidget *child, QWidget *parent)
    : QWidget(parent), m_watch(&kept)
{
    kept.setConfiguration(std::move(symbol), monitor);
    hold(child);
}

void AlertSymbolWatcher::hold(QWidget *child)
{
    m_child = child;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Adding the child to the layout makes this widget its parent, so both are deleted together.
    if (child)
        column->addWidget(child);
}

void AlertSymbolWatcher::setConfiguration(std::optional<QString> symbol, AlertWatchTarget *monitor)
{
    m_watch->setConfiguration(std::move(symbol), monitor);
}

} // namespace widget_kit
