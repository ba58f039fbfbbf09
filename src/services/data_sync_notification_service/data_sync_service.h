#pragma once
// The background data-sync notification service. It runs only where a background service host
// exists; the desktop has none, so the application never starts it. It talks to the application
// only through the host's messages and runs one cycle at a time on a period drawn once per run.
#include "core/json.h"
#include "core/one_shot_timer.h"
#include "services/data_sync_notification_service/announcements_job.h"
#include "widget_kit/refresh_ticker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace services {

// What the service needs of a background service host: messages both ways and stopping.
class BackgroundServiceHost {
public:
    using Handler = std::function<void(const std::optional<json::Value> &arguments)>;
    virtual ~BackgroundServiceHost() = default;
    // Delivers the application's messages of one method name.
    virtual void subscribe(const QString &method, Handler handler) = 0;
    // Sends a message without arguments to the application.
    virtual void sendToApplication(const QString &method) = 0;
    virtual void stopService() = 0;
};

inline constexpr char kDataSyncStartEntryPoint[] = "dataSyncNotificationServiceOnStart";
inline constexpr int kVisibilityRounds = 4;
inline constexpr std::chrono::milliseconds kVisibilityRoundWait{500};

class DataSyncService : public QObject {
    Q_OBJECT
public:
    // An alert job of the cycle: true when there is no usable session any more.
    using Job = std::function<QCoro::Task<bool>()>;

    struct Setup {
        BackgroundServiceHost *host = nullptr;
        DataSyncDeps deps;
        // The cycle period before the refresh jitter, which is drawn once for the run.
        std::chrono::milliseconds cyclePeriod{30000};
        // The jitter's draws; none: a generator of the service's own.
        widget_kit::RefreshJitter *jitter = nullptr;
        timing::TimerFactory makeTimer = timing::makeQtOneShotTimer;
        // The two alert jobs; absent ones are not run.
        Job priceAlertJob;
        Job rsiDivergenceJob;
        // Called when the list-age of both alert jobs is to be forgotten (leaving the front).
        std::function<void()> forgetAlertLists;
    };

    explicit DataSyncService(Setup setup, QObject *parent = nullptr);
    ~DataSyncService() override;

    // Subscribes to the application's messages, runs the visibility handshake (at most four
    // rounds of 500 ms), the first cycle, and then starts the periodic cycle.
    QCoro::Task<void> start();
    // One cycle; does nothing before the handshake, while another runs, or once stopped.
    QCoro::Task<void> runCycle();
    void stop();

    bool isStopped() const { return m_stopped; }
    bool isReady() const { return m_ready; }
    bool appInForeground() const { return m_appInForeground; }

Q_SIGNALS:
    void handshakeStepEnded();

private:
    void onAppVisibility(const std::optional<json::Value> &arguments);
    void startCycleDetached();

    Setup m_setup;
    std::unique_ptr<timing::OneShotTimer> m_roundTimer;
    std::unique_ptr<widget_kit::RefreshTicker> m_cycleTicker;
    bool m_appInForeground = false;
    bool m_visibilityAnswered = false;
    bool m_ready = false;
    bool m_running = false;
    bool m_stopped = false;
};

} // namespace services
