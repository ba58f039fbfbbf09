#pragma once
// The work behind the two-factor screens: verifying an authenticator or recovery code at sign-in
// (/totp/verify), confirming the first code of a new authenticator during sign-in
// (/totp/setup/confirm) or when signed in (/profile/totp/confirm), handing the recovery codes to
// the user before anything else happens, and starting the session from a reply with a token.
// It holds the busy state and raises texts; it never navigates (the root swaps the home when the
// session's token changes).
#include "auth/sign_in_controller.h"
#include "auth/sign_in_types.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace api { class ApiClient; }
namespace settings { class LocaleController; }

namespace auth {

class SessionState;

// One authenticator enrolment: the sign-in reply's set-up (with `setupToken`), or a signed-in
// enrolment (with the session's `accessToken` and no set-up token).
struct AuthenticatorEnrolment {
    AuthenticatorSetupRequest request;
    std::optional<QString> accessToken;
    bool signedIn() const { return accessToken.has_value(); }
};

// The codes of a recovery-codes reply member as texts; empty when it is not a list.
QStringList recoveryCodesOf(const json::Object &reply);

class TwoFactorController : public QObject {
    Q_OBJECT
public:
    // Shows the codes and returns when the user has closed them.
    using RecoveryCodesPresenter = std::function<QCoro::Task<void>(QStringList codes)>;

    TwoFactorController(SessionState &session, api::ApiClient &client, const settings::LocaleController &locale,
                        QObject *parent = nullptr);

    void setRecoveryCodesPresenter(RecoveryCodesPresenter present) { m_presentCodes = std::move(present); }
    bool busy() const { return m_busy; }

    // Ignored while busy or for an empty code; any length is sent.
    void verifyAuthenticatorCode(const AuthenticatorCodeRequest &request, const QString &code);
    // A code that is not six characters raises its message; a complete one is ignored while busy.
    void confirmAuthenticatorSetup(const AuthenticatorEnrolment &enrolment, const QString &code);

Q_SIGNALS:
    void busyChanged(bool busy);
    void messageRaised(const QString &text);
    // A reply with a token was accepted; the session starts right after.
    void sessionStarting(const auth::SignInHints &hints);
    // A signed-in enrolment was confirmed (and its recovery codes were shown).
    void enrolmentConfirmed();

private:
    void setBusy(bool busy);
    QCoro::Task<void> verify(AuthenticatorCodeRequest request, QString code);
    QCoro::Task<void> confirm(AuthenticatorEnrolment enrolment, QString code);
    QCoro::Task<void> startSession(json::Object reply, QString email, bool rememberMe);

    SessionState &m_session;
    api::ApiClient &m_client;
    SignInController *m_signIn;
    RecoveryCodesPresenter m_presentCodes;
    bool m_busy = false;
};

} // namespace auth
