#pragma once
// The password sign-in: checks the form, sends /login, and routes every sign-in reply to its next
// step: a started session, a two-factor screen, a message, or the offer to join the company. It
// holds the busy state and raises the texts to show; it never navigates (the root swaps the home
// when the session's token changes, and pushes the two-factor screens it asks for).
#include "auth/sign_in_types.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace api { class ApiClient; }
namespace l10n { class AppLocalizations; }
namespace settings { class LocaleController; }

namespace auth {

class SessionState;

// What a reply without a token asks for.
struct AuthenticatorSetupRequest {
    QString email;
    QString otpauthUri;
    QString setupToken;
    bool rememberMe = false;
};
struct AuthenticatorCodeRequest {
    QString email;
    QString challengeToken;
    bool rememberMe = false;
};

// The reason of a refused sign-in or code: the localized first `msg` of a `detail` list of
// objects, else the localized `detail` itself, else `fallback`.
QString errorDetailText(const l10n::AppLocalizations &l, const json::Object &reply, const QString &fallback);

class SignInController : public QObject {
    Q_OBJECT
public:
    // Asks the user whether to join the company; true to join.
    using JoinConfirmation = std::function<QCoro::Task<bool>(QString company)>;

    SignInController(SessionState &session, api::ApiClient &client, const settings::LocaleController &locale,
                     QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    // Without one, a join offer is declined.
    void setJoinConfirmation(JoinConfirmation confirm) { m_confirmJoin = std::move(confirm); }

    // Ignored while busy. An empty e-mail (after trimming) or password raises its message at once.
    void submitPasswordSignIn(const PasswordSignIn &form);
    // Routes one sign-in reply (from any source) for `email`; the first matching rule decides.
    QCoro::Task<void> handleSignInReply(json::Object reply, QString email, bool rememberMe);

Q_SIGNALS:
    void busyChanged(bool busy);
    // A text for the snack bar, in the current language.
    void messageRaised(const QString &text);
    // The reply was accepted and the session is about to start (before its token changes).
    void sessionStarting(const auth::SignInHints &hints);
    void authenticatorSetupRequested(const auth::AuthenticatorSetupRequest &request);
    void authenticatorCodeRequested(const auth::AuthenticatorCodeRequest &request);

private:
    void setBusy(bool busy);
    QCoro::Task<void> signIn(PasswordSignIn form);
    QCoro::Task<void> applySignInReply(const json::Object &reply, const QString &email, bool rememberMe);
    QCoro::Task<void> joinCompanyWithExistingAccount(json::Object reply, QString email, bool rememberMe);

    SessionState &m_session;
    api::ApiClient &m_client;
    const settings::LocaleController &m_locale;
    JoinConfirmation m_confirmJoin;
    bool m_busy = false;
};

} // namespace auth
