#pragma once
// An on-device engine that runs for one access token on two timers: one reloads what it watches,
// the other checks it. Starting with another token restarts it; stopping forgets the token. Its
// backend calls go through client(), bound to the token it runs for: a call carries the token held
// when it started.
#include "api/api_client.h"
#include "core/repeating_timer.h"
#include "ui/notifier.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace alerts {

class TokenMonitor : public ui::Notifier {
    Q_OBJECT
public:
    TokenMonitor(std::chrono::milliseconds reloadEvery, std::chrono::milliseconds checkEvery, QObject *parent = nullptr);
    ~TokenMonitor() override;

    const std::optional<QString> &token() const { return m_token; }
    bool running() const { return m_reload.isActive() && m_check.isActive(); }
    int reloadCount() const { return m_reloads; }
    std::chrono::milliseconds reloadEvery() const { return m_reloadEvery; }
    std::chrono::milliseconds checkEvery() const { return m_checkEvery; }
    // The timers' clock (a test's); before the first start.
    void setTimerFactory(const timing::TimerFactory &factory);

    // Nothing happens for the token it already runs for; another token restarts both timers and
    // reloads at once.
    void start(const QString &token);
    // Forgets the token, stops both timers and notifies.
    void stop();

protected:
    // Bound to the token the engine runs for (none while stopped).
    api::ApiClient &client() { return m_client; }
    // Called at start and on every reload tick; `reloadCount()` counts the calls.
    virtual void reload() = 0;
    virtual void check() = 0;
    // Called by stop() before the listeners are notified: drops what belonged to the token.
    virtual void forget() {}

private:
    void onReload();

    std::optional<QString> m_token;
    api::ApiClient m_client{[this] { return m_token.value_or(QString()); }};
    std::chrono::milliseconds m_reloadEvery;
    std::chrono::milliseconds m_checkEvery;
    timing::RepeatingTimer m_reload{{}};
    timing::RepeatingTimer m_check{{}};
    int m_reloads = 0;
};

} // namespace alerts
