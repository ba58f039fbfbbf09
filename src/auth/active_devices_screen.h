#pragma once
// The Active Devices page: the backend sessions of the signed-in user (one per signed-in device
// or browser), the one of this application marked, and sign-out of one other device or of all of
// them. The list loads when first shown and again on a refresh (F5 or the app-bar button) and
// after each sign-out; a failed load keeps the list on screen.
#include "auth/active_devices_types.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <exception>
#include <functional>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }

namespace auth {

class SessionState;

// GET /sessions (exactly 200): the objects of the reply list read, in order; a reply that is not a
// list fails.
QCoro::Task<QList<ActiveSession>> fetchSessions(api::ApiClient &client);
// DELETE /sessions/<id>; below 400 is success.
QCoro::Task<void> revokeSessionRequest(api::ApiClient &client, qint64 id);
// POST /sessions/revoke-others; below 400 is success.
QCoro::Task<void> revokeOtherSessionsRequest(api::ApiClient &client);

// A 4 s snack bar with the localized text of the error, queued after the one on screen.
void showErrorSnackBar(QWidget *screen, const std::exception &error);
// The same with "Error: " in front: the platform administration pages.
void showAdminErrorSnackBar(QWidget *screen, const std::exception &error);

class ActiveDevicesScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "active-devices-screen";
    static constexpr char kTitle[] = "active-devices-title";
    static constexpr char kSignOutOthers[] = "active-devices-sign-out-others";
    static constexpr char kRefresh[] = "active-devices-refresh";
    static constexpr char kLoading[] = "active-devices-loading";
    static constexpr char kList[] = "active-devices-list";
    // Per row, followed by the session's position in the list.
    static constexpr char kRowPrefix[] = "active-devices-row-";
    static constexpr char kRowTitle[] = "active-devices-row-title";
    static constexpr char kRowSubtitle[] = "active-devices-row-subtitle";
    static constexpr char kCurrentChip[] = "active-devices-current";
    static constexpr char kSignOutDevice[] = "active-devices-sign-out";

    ActiveDevicesScreen(SessionState &session, api::ApiClient &client, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    const QList<ActiveSession> &sessions() const { return m_sessions; }

    QCoro::Task<void> loadSessions();
    QCoro::Task<void> revokeSession(qint64 id);
    QCoro::Task<void> revokeOtherSessions();

protected:
    void retranslate() override;
    void restyle() override;

private:
    // Sends the revocation, then reads the sessions again; a failure shows its message instead.
    QCoro::Task<void> revokeThenReload(std::function<QCoro::Task<void>()> revoke);
    void refresh();
    void rebuildRows();

    SessionState &m_session;
    api::ApiClient &m_client;
    QList<ActiveSession> m_sessions;
    bool m_loading = true;
    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_signOutOthers = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
};

} // namespace auth
