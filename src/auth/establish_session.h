#pragma once
// The one place where a sign-in becomes a session.
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace auth {

class SessionState;

struct SessionStart {
    QString token;
    QString email;
    bool isAdmin = false;
    bool isSubadmin = false;
    std::optional<QString> name;          // whitespace collapsed
    std::optional<QString> publicKey;     // kept from before when absent
    bool rememberMe = false;
    std::optional<QString> supportEmail;  // trimmed
    QString timezone;                     // kept from before when empty
    std::optional<qint64> expiry;         // seconds since the epoch
};

// Fills the session, stores or removes the remembered session and its preferences, arms the
// expiry timer, hands the token on (tokenIssued) and notifies once. When the remembered session
// cannot be saved, remember me turns itself off, the session emits sessionNotRemembered() and the
// sign-in still goes on.
QCoro::Task<void> establishSession(SessionState &session, SessionStart start);

} // namespace auth
