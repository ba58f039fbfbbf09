#pragma once
// The signed-in session and the current workspace, shared by the whole application.
#include "core/json.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace api { class ApiClient; }

namespace auth {

inline constexpr char kPersonal[] = "PERSONAL";
inline constexpr char kCompany[] = "COMPANY";

// Secure-storage and preference keys of the remembered session.
inline constexpr char kRememberedSessionSecureKey[] = "remembered_session_secure_v1";
inline constexpr char kRememberedLoginPasswordKey[] = "remembered_login_password_v1";
inline constexpr char kRememberMePref[] = "remember_me";
inline constexpr char kUserEmailPref[] = "user_email";
inline constexpr char kUserNamePref[] = "user_name";
inline constexpr char kUserTimezonePref[] = "user_timezone";

// One workspace the user belongs to.
struct TenantMembership {
    qint64 id = 0;
    QString name;
    QString tenantType = QString::fromLatin1(kPersonal);
    QString role = QStringLiteral("MEMBER");
    std::optional<QString> corpId;

    bool operator==(const TenantMembership &) const = default;
};

// `id` must be a number (truncated); throws api::FormatError otherwise or for a non-object.
TenantMembership parseTenantMembership(const json::Value &value);
bool isCompanyMembership(const TenantMembership &membership);

class SessionState : public ui::Notifier {
    Q_OBJECT
public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    explicit SessionState(QObject *parent = nullptr);
    ~SessionState() override;

    // ---- Fields (reset values as initialised) ----
    std::optional<QString> accessToken;
    std::optional<QString> publicKey;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> supportEmail;
    bool isAdmin = false;
    bool isSubadmin = false;
    bool isActive = true;
    bool rememberMe = false;
    QString timezone = QStringLiteral("UTC");
    std::optional<qint64> tenantId;
    std::optional<QString> tenantName;
    QString tenantType = QString::fromLatin1(kPersonal);
    std::optional<QString> tenantRole;
    std::optional<QString> corpId;
    QList<TenantMembership> tenants;
    int workspaceRevision = 0;

    // Run after the session expired (set once by start-up).
    std::function<void()> onSessionExpired;
    // Given the new token after a restore, a sign-in or a workspace switch (start-up hands it
    // to the data-sync session); not awaited.
    std::function<void(const QString &token)> onTokenChanged;

    // The token, "" when absent.
    QString token() const { return accessToken.value_or(QString()); }
    bool hasToken() const { return accessToken && !accessToken->isEmpty(); }
    bool isCompanyWorkspace() const { return tenantType == QLatin1String(kCompany); }
    bool tenantsLoading() const { return m_tenantsLoading; }
    bool signingOut() const { return m_signingOut; }
    bool recoveringWorkspace() const { return m_recoveringWorkspace; }
    bool homeCompanyChecked() const { return m_homeCompanyChecked; }

    // Setters that notify.
    void setIsAdmin(bool value);
    void setIsSubadmin(bool value);
    // Tells listeners about changes made to the fields directly.
    void notifyChanged() { notifyListeners(); }
    // Calls onTokenChanged with the current token.
    void handOffToken();

    // ---- Session life ----
    // Start-up: restores the remembered session when remember me is on and it has not expired.
    QCoro::Task<void> restoreRememberedSession();
    // Arms the one-shot expiry timer (seconds since the epoch); an expiry already reached ends
    // the session locally at once; nothing arms no timer.
    void armSessionExpiryTimer(std::optional<qint64> expirySeconds);
    void cancelExpiryTimer();
    // Workspace fields of a sign-in reply; does not notify.
    void applyTenantInfo(const json::Object &reply);
    QCoro::Task<void> signOut(bool forget = true, bool notifyServer = true);
    QCoro::Task<void> resetSessionState(bool forget);
    // The token is already invalid: clear the session without telling the backend.
    QCoro::Task<void> expireSessionLocally();
    // The expiry timer fired: tell the backend, clear the session.
    QCoro::Task<void> endExpiredSession();

    // ---- Workspaces ----
    QCoro::Task<void> loadTenantMemberships(api::ApiClient *client = nullptr);
    QCoro::Task<void> switchWorkspace(qint64 tenantId, api::ApiClient *client = nullptr);
    // Moves to another workspace after access to the current company was lost; gives the lost
    // company's name ("" without one) when it switched, nothing otherwise.
    QCoro::Task<std::optional<QString>> handleTenantAccessLost();
    // Applies a workspace reply ({tenant, access_token, public_key_expiry}): new token and
    // workspace, expiry timer, remembered record, workspaceRevision + 1, notify. Throws
    // StateError "Workspace token is missing" (changing nothing) when the token is absent.
    QCoro::Task<void> applyWorkspaceReply(json::Object reply);
    // The 403 hook's action: recovers and shows the lost-access snack bar.
    QCoro::Task<void> onTenantAccessDenied();

    // ---- Remembered session storage ----
    QCoro::Task<std::optional<json::Object>> readRememberedSession();
    QCoro::Task<void> writeRememberedSession(json::Object record);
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
    // Remember me was asked for, but secure storage could not keep the session on this device.
    void sessionNotRemembered();

private:
    void onExpiryStep();
    void startExpiryStep();
    void applyMembership(const TenantMembership &membership);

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
