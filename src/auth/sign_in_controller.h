#pragma once
// The password sign-in: checks the form, sends /login, and turns an accepted reply into the
// session. It holds the busy state and raises the texts to show; it never navigates (the root
// swaps the home when the session's token changes).
#include "auth/sign_in_types.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace api { class ApiClient; }
namespace settings { class LocaleController; }

namespace auth {

class SessionState;

class SignInController : public QObject {
    Q_OBJECT
public:
    SignInController(SessionState &session, api::ApiClient &client, const settings::LocaleController &locale,
                     QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    // Ignored while busy. An empty e-mail (after trimming) or password raises the message at once.
    void submitPasswordSignIn(const PasswordSignIn &form);

Q_SIGNALS:
    void busyChanged(bool busy);
    // A text for the snack bar, in the current language.
    void messageRaised(const QString &text);
    // The reply was accepted and the session is about to start (before its token changes).
    void sessionStarting(const auth::SignInHints &hints);

private:
    void setBusy(bool busy);
    QCoro::Task<void> signIn(PasswordSignIn form);

    SessionState &m_session;
    api::ApiClient &m_client;
    const settings::LocaleController &m_locale;
    bool m_busy = false;
};

} // namespace auth
