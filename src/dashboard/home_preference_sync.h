#pragma once
// The signed-in home's side of the preference synchronisation: it starts the synchronisation for
// the session's preference scope, restarts it when the workspace changes, pulls when the
// application comes back to the foreground, has the scope's colours and card layouts read again
// after every start and every pull that changed something, and names the dashboard page so that
// such a change (or a workspace switch) builds a fresh one.
#include "core/one_shot_timer.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace api {
class ApiClient;
class PreferenceSyncService;
}
namespace auth { class SessionState; }
namespace settings { class AppActivityState; }


namespace dashboard {

// What follows the start of the synchronisation and every pull that changed a local value: the
// chart colours and the card layouts of the scope are read again. An empty slot reloads nothing.
struct SyncedPreferenceReloads {
    std::function<void(const std::optional<QString> &scope)> loadUserChartColors;
    std::function<void(const std::optional<QString> &scope)> reloadCardViewModes;
};

// What the root hands the home for the synchronisation.
struct HomeSyncSetup {
    api::ApiClient &backend;                // bound to the session
    settings::AppActivityState &activity;
    SyncedPreferenceReloads reloads;
    // Tests: the service (with its clock and timers) and the timer of the first display's wait;
    // empty, the service works on the preference store, the system clock and Qt timers.
    std::function<std::unique_ptr<api::PreferenceSyncService>()> makeService;
    std::unique_ptr<timing::OneShotTimer> firstDisplayTimer;
};

// "dashboard-" + workspace revision + "-settings-" + synchronisation revision.
QString dashboardPageKey(int workspaceRevision, int syncRevision);

class HomePreferenceSync : public QObject {
    Q_OBJECT
public:
    // The dashboard's first display waits at most this long for the start.
    static constexpr std::chrono::milliseconds kFirstDisplayWait{2000};

    HomePreferenceSync(const auth::SessionState &session, HomeSyncSetup setup, QObject *parent = nullptr);
    // Disposes of the service.
    ~HomePreferenceSync() override;

    // Starts the synchronisation for the session (once; later calls do nothing).
    void start();
    api::PreferenceSyncService &service() const { return *m_service; }

    QString pageKey() const;
    // True once the start has completed or the wait for it is over.
    bool readyForFirstDisplay() const { return m_ready; }

Q_SIGNALS:
    void firstDisplayReady();
    void pageKeyChanged(const QString &key);

private:
    void startForSession();
    void onWorkspaceChanged();
    void onTokenChanged();
    void onActivityChanged();
    void onSyncedPreferencesChanged();
    void markReady();

    const auth::SessionState &m_session;
    settings::AppActivityState &m_activity;
    SyncedPreferenceReloads m_reloads;
    std::unique_ptr<api::PreferenceSyncService> m_service;
    std::unique_ptr<timing::OneShotTimer> m_firstDisplayTimer;
    int m_workspaceRevision = 0;
    bool m_wasForeground = true;
    bool m_started = false;
    bool m_ready = false;
};

} // namespace dashboard
