#pragma once
// The on-device RSI-divergence alert engine: runs for one access token, reloading the alerts
// every 60 s and checking every 10 s.
#include "alerts/token_monitor.h"
#include "core/json.h"

#include <functional>

namespace alerts {

class RsiDivergenceMonitor : public TokenMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReloadEvery{60000};
    static constexpr std::chrono::milliseconds kCheckEvery{10000};

    explicit RsiDivergenceMonitor(QObject *parent = nullptr);

    // Called with the divergence signal when one fires.
    std::function<void(const json::Object &signal)> onTriggered;

    void startRsiDivergenceMonitor(const QString &token) { start(token); }
    void stopRsiDivergenceMonitor() { stop(); }

private:
    // The alert store and the divergence checks come with the alerts screens.
    void reload() override {}
    void check() override {}
};

} // namespace alerts
