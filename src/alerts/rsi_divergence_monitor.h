#pragma once
// The on-device RSI-divergence alert engine: runs for one access token, reloading the alerts
// every 60 s and checking every 10 s.
#include "core/json.h"
#include "ui/notifier.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace alerts {

class RsiDivergenceMonitor : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr int kReloadMs = 60000;
    static constexpr int kCheckMs = 10000;

    explicit RsiDivergenceMonitor(QObject *parent = nullptr);
    ~RsiDivergenceMonitor() override;
    static RsiDivergenceMonitor &instance();

    const std::optional<QString> &token() const { return m_token; }
    // Called with the divergence signal when one fires.
    std::function<void(const json::Object &signal)> onTriggered;

    void startRsiDivergenceMonitor(const QString &token);
    void stopRsiDivergenceMonitor();
    bool running() const { return m_reload.isActive() && m_check.isActive(); }
    int reloadCount() const { return m_reloads; }

private:
    void loadRsiDivergenceAlerts();
    void check();

    std::optional<QString> m_token;
    QTimer m_reload;
    QTimer m_check;
    int m_reloads = 0;
};

} // namespace alerts
