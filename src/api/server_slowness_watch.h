#pragma once
// Watches the region in force after a request failed: it probes the region's health at a fixed
// interval and, when the region is still unhealthy once the window has passed since the first
// trouble, calls onUnhealthy once. One healthy answer ends the watch quietly. At most one probe
// is in flight.
#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace api {

class ServerSlownessWatch : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<QCoro::Task<bool>()>;
    // Milliseconds on the clock the watch measures its window with.
    using Clock = std::function<qint64()>;

    struct Settings {
        std::chrono::milliseconds window{30000};
        std::chrono::milliseconds interval{5000};
        Clock clock;  // empty: the wall clock
    };

    ServerSlownessWatch(Probe probe, std::function<void()> onUnhealthy, Settings settings, QObject *parent = nullptr);
    ~ServerSlownessWatch() override;

    // Nothing while running; otherwise notes the start and starts the periodic probe.
    void startServerSlownessWatch();
    void stopServerSlownessWatch();
    // One tick: probes unless a probe is in flight or the watch is idle.
    QCoro::Task<void> checkServerSlowness();

    bool running() const { return m_startedAt.has_value(); }
    bool busy() const { return m_busy; }
    std::optional<qint64> startedAt() const { return m_startedAt; }

private:
    qint64 now() const;

    Probe m_probe;
    std::function<void()> m_onUnhealthy;
    Settings m_settings;
    std::optional<qint64> m_startedAt;
    QTimer *m_timer = nullptr;
    bool m_busy = false;
    quint64 m_run = 0;  // raised by every stop: a probe of an earlier run is stale
};

} // namespace api
