/*
 * Turns session and activity signals into calls on one preference synchronisation service. start()
 * connects the signals, arms the first-display timer and launches a run for the session's scope; a
 * new workspace revision launches another, and a return to the foreground asks for a pull. When a
 * run ends or the service's revision changes, the scope's colours and layouts are reloaded. The
 * page key joins both revisions, so a change in either names a new page.
 */
#include "dashboard/home_preference_sync.h"

#include "api/preference_sync_service.h"
#include "auth/session_state.h"
#include "core/one_shot_timer.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "ui/async.h"
#include "widget_kit/preference_scope.h"

namespace dashboard {

// Workspace revision 2 and synchronisation revision 5 give "dashboard-2-settings-5".
QString dashboardPageKey(int workspaceRevision, int syncRevision)
{
    return QStringLiteral("dashboard-") + QString::number(workspaceRevision) + QStringLiteral("-settings-") +
           QString::number(syncRevision);
}

HomePreferenceSync::HomePreferenceSync(const auth::SessionState &session, HomeSyncSetup setup, QObject *parent)
    : QObject(parent),
      m_session(session),
      m_activity(setup.activity),
      m_reloads(std::move(setup.reloads)),
      m_service(setup.makeService ? setup.makeService()
                                  : std::make_unique<api::PreferenceSyncService>(setup.backend, platform::preferences())),
      m_firstDisplayTimer(setup.firstDisplayTimer ? std::move(setup.firstDisplayTimer) : timing::makeQtOneShotTimer()),
      m_workspaceRevision(session.workspaceRevision()),
      m_wasForeground(setup.activity.foreground())
{
}

// The timer's callback captures this, so it is cancelled before the members go.
HomePreferenceSync::~HomePreferenceSync()
{
    m_firstDisplayTimer->cancel();
    m_service->dispose();
}

void HomePreferenceSync::start()
{
    if (m_started)
        return;
    m_started = true;
    // Read again because the signals are connected only below, so a workspace change since
    // construction went unheard.
    m_workspaceRevision = m_session.workspaceRevision();
    connect(&m_session, &auth::SessionState::workspaceChanged, this, &HomePreferenceSync::onWorkspaceChanged);
    connect(&m_session, &auth::SessionState::tokenChanged, this, &HomePreferenceSync::onTokenChanged);
    connect(&m_activity, &ui::Notifier::changed, this, &HomePreferenceSync::onActivityChanged);
    // The reloads are called before the new key is announced, so they precede any page built for
    // that key.
    connect(m_service.get(), &api::PreferenceSyncService::revisionChanged, this, [this] {
        onSyncedPreferencesChanged();
        Q_EMIT pageKeyChanged(pageKey());
    });
    // Bounds the wait: markReady() runs after two seconds even if the run started below has not
    // ended.
    m_firstDisplayTimer->start(kFirstDisplayWait, [this] { markReady(); });
    startForSession();
}

QString HomePreferenceSync::pageKey() const { return dashboardPageKey(m_workspaceRevision, m_service->revision()); }

void HomePreferenceSync::startForSession()
{
    // Whether it pulled or failed, the scope's colours and layouts are read once it has ended.
    ui::startDetached(this, m_service->startPreferenceSync(widget_kit::preferenceScope(m_session)),
                      "Dashboard settings sync (pull) failed: ", [this] {
                          onSyncedPreferencesChanged();
                          markReady();
                      });
}

void HomePreferenceSync::onWorkspaceChanged()
{
    if (m_session.workspaceRevision() == m_workspaceRevision)
        return;
    // Stored first, since pageKey() below builds the key from it.
    m_workspaceRevision = m_session.workspaceRevision();
    startForSession();
    Q_EMIT pageKeyChanged(pageKey());
}

void HomePreferenceSync::onTokenChanged()
{
    // Signed out: nothing more is sent with a token that is gone.
    if (!m_session.hasToken())
        m_service->stopPreferenceSync();
}

void HomePreferenceSync::onActivityChanged()
{
    const bool foreground = m_activity.foreground();
    // Only the step from background to foreground pulls; a change signal while already in the
    // foreground does not.
    const bool returned = foreground && !m_wasForeground;
    m_wasForeground = foreground;
    if (returned)
        ui::startDetached(this, m_service->pullPreferencesIfStale(), "Dashboard settings sync (pull) failed: ");
}

void HomePreferenceSync::onSyncedPreferencesChanged()
{
    const std::optional<QString> scope = widget_kit::preferenceScope(m_session);
    if (m_reloads.loadUserChartColors)
        m_reloads.loadUserChartColors(scope);
    if (m_reloads.reloadCardViewModes)
        m_reloads.reloadCardViewModes(scope);
}

void HomePreferenceSync::markReady()
{
    // The timer and every finished run arrive here; the first one wins, so firstDisplayReady is
    // emitted once.
    if (m_ready)
        return;
    m_ready = true;
    m_firstDisplayTimer->cancel();
    Q_EMIT firstDisplayReady();
}

} // namespace dashboard
