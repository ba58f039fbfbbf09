#pragma once
// The on-device price alert engine: runs for one access token, reloading the alerts every 60 s
// and checking prices every 3 s.
#include "ui/notifier.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace alerts {

class PriceAlertMonitor : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr int kReloadMs = 60000;
    static constexpr int kCheckMs = 3000;

    explicit PriceAlertMonitor(QObject *parent = nullptr);
    ~PriceAlertMonitor() override;
    static PriceAlertMonitor &instance();

    const std::optional<QString> &token() const { return m_token; }
    // Called with the alert's identifier, the current price and the reference number when an alert fires.
    std::function<void(qint64 alertId, double price, double number)> onTriggered;

    void startPriceAlertMonitor(const QString &token);
    void stopPriceAlertMonitor();
    bool running() const { return m_reload.isActive() && m_check.isActive(); }
    int reloadCount() const { return m_reloads; }

private:
    void reloadAlerts();
    void checkPrices();

    std::optional<QString> m_token;
    QTimer m_reload;
    QTimer m_check;
    int m_reloads = 0;
};

} // namespace alerts
