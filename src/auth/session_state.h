#pragma once
// The signed-in session and the current workspace, shared by the whole application. Its fields are
// read through getters; a change tells listeners which part moved: tokenChanged() (signed in, out,
// or a new token), profileChanged() (who is signed in), workspaceChanged() (the workspace and the
// list of workspaces); changed() follows every change, including the busy flags.
#include "auth/session_types.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace api { class ApiClient; }

namespace auth {

// Secure-storage and preference keys of the remembered session.
inline constexpr char kRememberedSessionSecureKey[] = "remembered_session_secure_v1";
inline constexpr char kRememberedLoginPasswordKey[] = "remembered_login_password_v1";
inline constexpr char kRememberMePref[] = "remember_me";
inline constexpr char kUserEmailPref[] = "user_email";
inline constexpr char kUserNamePref[] = "user_name";
inline constexpr char kUserTimezonePref[] = "user_timezone";

// What sign-out forgets besides the session: remember me, the remembered e-mail, name and time
// zone and the saved login password.
enum class RememberedChoices { Forget, Keep };
// Whether sign-out tells the backend (POST /logout); skipped when the account is already gone.
enum class LogoutRequest { Send, Skip };

struct SessionStart;

class SessionState : public ui::Notifier {
    Q_OBJECT
public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    explicit SessionState(QObject *parent = nullptr);
    ~SessionState() override;

    // ---- Reading ----
    const std::optional<QString> &accessToken() const { return m_token; }
    // The token, "" when absent.
    QString token() const { return m_token.value_or(QString()); }
    bool hasToken() const { return m_token && !m_token->isEmpty(); }
    const SessionProfile &profile() const { return m_profile; }
    const std::optional<QString> &email() const { return m_profile.email; }
    const std::optional<QString> &displayName() const { return m_profile.displayName; }
    const std::optional<QString> &supportEmail() const { return m_profile.supportEmail; }
    const std::optional<QString> &publicKey() const { return m_profile.publicKey; }
    bool isAdmin() const { return m_profile.isAdmin; }
    bool isSubadmin() const { return m_profile.isSubadmin; }
    bool isActive() const { return m_profile.isActive; }
    const QString &timezone() const { return m_profile.timezone; }
    bool rememberMe() const { return m_rememberMe; }
    const Workspace &workspace() const { return m_workspace; }
    const std::optional<qint64> &tenantId() const { return m_workspace.tenantId; }
    const std::optional<QString> &tenantName() const { return m_workspace.tenantName; }
    const QString &tenantType() const { return m_workspace.tenantType; }
    const std::optional<QString> &tenantRole() const { return m_workspace.tenantRole; }
    const std::optional<QString> &corpId() const { return m_workspace.corpId; }
    bool isCompanyWorkspace() const { return m_workspace.isCompany(); }
    const QList<TenantMembership> &tenants() const { return m_tenants; }
    int workspaceRevision() const { return m_workspaceRevision; }
    bool tenantsLoading() const { return m_tenantsLoading; }
    bool signingOut() const { return m_signingOut; }
    bool recoveringWorkspace() const { return m_recoveringWorkspace; }
    // The one-time switch to the build's site company has been considered (loadTenantMemberships):
    // once a run, and again after the session expired; a sign-out keeps it.
    bool homeCompanyChecked() const { return m_homeCompanyChecked; }

    // ---- Setting one part (each notifies that part) ----
    void setToken(std::optional<QString> token);
    void setProfile(SessionProfile profile);
    void setWorkspace(Workspace workspace);
    void setRememberMe(bool rememberMe);
    void setIsAdmin(bool value);
    void setIsSubadmin(bool value);
    // Emits tokenIssued() with the current token.
    void handOffToken();

    // ---- Session life ----
    // Start-up: restores the remembered session when remember me is on and it has not expired.
    QCoro::Task<void> restoreRememberedSession();
    // Arms the one-shot expiry timer (seconds since the epoch); an expiry already reached ends
    // the session locally at once; nothing arms no timer.
    void armSessionExpiryTimer(std::optional<qint64> expirySeconds);
    void cancelExpiryTimer();
    // The workspace of a sign-in reply (readSignInWorkspace); notifies nothing (the session start
    // that follows does).
    void applyTenantInfo(const Workspace &workspace);
    // Tells the backend (POST /logout, failures ignored; not with LogoutRequest::Skip) and clears
    // the session.
    QCoro::Task<void> signOut(RememberedChoices choices = RememberedChoices::Forget,
                              LogoutRequest logout = LogoutRequest::Send);
    QCoro::Task<void> resetSessionState(RememberedChoices choices);
    // The token is already invalid: clear the session without telling the backend.
    QCoro::Task<void> expireSessionLocally();
    // The expiry timer fired: tell the backend, clear the session.
    QCoro::Task<void> endExpiredSession();
    // The application is leaving: closes the server session when the user stays signed in
    // (remember me on with a token), else signs out keeping the remembered choices. Failures are ignored.
    QCoro::Task<void> endSessionOnAppExit();

    // ---- Workspaces ----
    QCoro::Task<void> loadTenantMemberships();
    QCoro::Task<void> switchWorkspace(qint64 tenantId);
    // Moves to another workspace after access to the current company was lost; gives the lost
    // company's name ("" without one) when it switched, nothing otherwise.
    QCoro::Task<std::optional<QString>> handleTenantAccessLost();
    // Applies a workspace reply (readWorkspaceReply): new token and workspace, expiry timer,
    // remembered record, workspaceRevision + 1, notify. Throws StateError "Workspace token is
    // missing" (changing nothing) when the token is absent or empty.
    QCoro::Task<void> applyWorkspaceReply(WorkspaceReply reply);
    // The 403 hook's action: recovers and, when it moved, emits workspaceAccessLost().
    QCoro::Task<void> onTenantAccessDenied();

    // ---- Remembered session storage ----
    // Throws when secure storage cannot be written.
    QCoro::Task<void> saveRememberedSession(std::optional<qint64> expirySeconds, std::optional<QString> publicKey,
                                            QString token);
    QCoro::Task<void> clearRememberedSession();
    void removeLegacySessionPrefs();
    QCoro::Task<void> forgetRememberedLoginPassword();

    // ---- Time ----
    void setClock(Clock clock);
    qint64 nowMs() const;
    qint64 nowSeconds() const { return nowMs() / 1000; }
    // Longest single wait of the expiry timer; longer expiries re-arm in steps.
    void setMaxTimerStepMs(int ms) { m_maxTimerStepMs = ms; }
    bool expiryTimerActive() const;
    std::optional<qint64> armedExpiry() const { return m_armedExpiry; }

Q_SIGNALS:
    void tokenChanged();
    void profileChanged();
    void workspaceChanged();
    // The new token after a restore, a sign-in or a workspace switch (start-up hands it to the
    // data-sync session).
    void tokenIssued(const QString &token);
    // The session ended because its token expired or was refused.
    void sessionExpired();
    // Access to a company was lost and the session moved to another workspace; the lost
    // company's name, "" without one.
    void workspaceAccessLost(const QString &companyName);
    // Remember me was asked for, but secure storage could not keep the session on this device.
    void sessionNotRemembered();

private:
    friend QCoro::Task<void> establishSession(SessionState &session, SessionStart start);

    // The parts as they were before a change; publish() emits what differs, then changed().
    struct Before {
        std::optional<QString> token;
        SessionProfile profile;
        Workspace workspace;
        QList<TenantMembership> tenants;
        int workspaceRevision;
    };
    Before before() const;
    void publish(const Before &before);

    void onExpiryStep();
    void startExpiryStep();
    void applyMembership(const TenantMembership &membership);

    std::optional<QString> m_token;
    SessionProfile m_profile;
    Workspace m_workspace;
    QList<TenantMembership> m_tenants;
    int m_workspaceRevision = 0;
    bool m_rememberMe = false;

    std::unique_ptr<api::ApiClient> m_client;  // bound to this session's token
    bool m_tenantsLoading = false;
    bool m_signingOut = false;
    bool m_recoveringWorkspace = false;
    bool m_homeCompanyChecked = false;
    Clock m_clock;
    QTimer *m_expiryTimer = nullptr;
    std::optional<qint64> m_armedExpiry;
    qint64 m_deadlineMs = 0;
    int m_maxTimerStepMs = 24 * 24 * 3600 * 1000;  // 24 days, within QTimer's int range
};

} // namespace auth
