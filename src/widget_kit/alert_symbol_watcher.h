#pragma once
// Keeps the coin of a card watched by the price alert engine while the card is on screen, so the
// engine fetches its price even without an alert. The engine is reached through AlertWatchTarget
// (AlertWatchOf adapts the engine where both are known); the watcher holds exactly one watch for
// its coin from construction to destruction, and every change of coin or engine moves that watch.
// A card rebuilt over and over keeps its watch in the page (AlertSymbolWatch), so a rebuild with
// the same coin never watches anew.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace widget_kit {

class AlertWatchTarget {
public:
    virtual ~AlertWatchTarget() = default;
    virtual void watchAlertSymbol(const QString &coin) = 0;
    virtual void unwatchAlertSymbol(const QString &coin) = 0;
};

// The price alert engine (or anything with the two calls) as a watch target.
template<typename Monitor>
class AlertWatchOf final : public AlertWatchTarget {
public:
    explicit AlertWatchOf(Monitor &monitor) : m_monitor(monitor) {}
    void watchAlertSymbol(const QString &coin) override { m_monitor.watchAlertSymbol(coin); }
    void unwatchAlertSymbol(const QString &coin) override { m_monitor.unwatchAlertSymbol(coin); }

private:
    Monitor &m_monitor;
};

// Exactly one watch of a coin on a target, from construction to destruction: every change of
// coin or target moves it, and the same coin (equal texts) on the same target changes nothing.
class AlertSymbolWatch {
public:
    AlertSymbolWatch() = default;
    AlertSymbolWatch(std::optional<QString> symbol, AlertWatchTarget *monitor);
    ~AlertSymbolWatch();
    AlertSymbolWatch(const AlertSymbolWatch &) = delete;
    AlertSymbolWatch &operator=(const AlertSymbolWatch &) = delete;

    void setConfiguration(std::optional<QString> symbol, AlertWatchTarget *monitor);
    const std::optional<QString> &symbol() const { return m_symbol; }
    AlertWatchTarget *monitor() const { return m_monitor; }

private:
    std::optional<QString> m_symbol;
    AlertWatchTarget *m_monitor = nullptr;
};

class AlertSymbolWatcher : public QWidget {
    Q_OBJECT
public:
    // Shows `child` (owned) unchanged. The target must outlive the watcher.
    AlertSymbolWatcher(std::optional<QString> symbol, AlertWatchTarget *monitor, QWidget *child, QWidget *parent = nullptr);
    // The same over a watch that outlives this widget (a page's, kept across rebuilds of what it
    // shows): the watch is moved to `symbol` and `monitor`, and stays when the widget goes.
    AlertSymbolWatcher(AlertSymbolWatch &kept, std::optional<QString> symbol, AlertWatchTarget *monitor, QWidget *child,
                       QWidget *parent = nullptr);

    // A new configuration: the same coin (equal texts) on the same target changes nothing.
    void setConfiguration(std::optional<QString> symbol, AlertWatchTarget *monitor);
    const std::optional<QString> &symbol() const { return m_watch->symbol(); }
    QWidget *child() const { return m_child; }

private:
    void hold(QWidget *child);

    std::optional<AlertSymbolWatch> m_own;
    AlertSymbolWatch *m_watch;
    QPointer<QWidget> m_child;
};

} // namespace widget_kit
