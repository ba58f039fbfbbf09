#include "auth/establish_session.h"

#include "auth/session_state.h"
#include "auth/string_coercion.h"
#include "platform/services.h"

#include <QDebug>

namespace auth {

QCoro::Task<void> establishSession(SessionState &session, SessionStart start)
{
    session.accessToken = start.token;
    session.email = start.email;
    session.displayName = collapseWhitespaceOrNull(start.name);
    session.supportEmail = trimmedOrNull(start.supportEmail);
    session.isAdmin = start.isAdmin;
    session.isSubadmin = start.isSubadmin;
    if (!start.timezone.isEmpty())
        session.timezone = start.timezone;
    if (start.publicKey)
        session.publicKey = start.publicKey;
    session.rememberMe = start.rememberMe;

    platform::PreferenceStore &prefs = platform::preferences();
    const QString rememberKey = QString::fromLatin1(kRememberMePref);
    const QString emailKey = QString::fromLatin1(kUserEmailPref);
    const QString nameKey = QString::fromLatin1(kUserNamePref);
    const QString zoneKey = QString::fromLatin1(kUserTimezonePref);
    prefs.setBool(rememberKey, start.rememberMe);

    if (start.rememberMe) {
        prefs.setString(emailKey, start.email);
        if (session.displayName)
            prefs.setString(nameKey, *session.displayName);
        else
            prefs.remove(nameKey);
        prefs.setString(zoneKey, session.timezone);
        bool saved = true;
        try {
            auto saving = session.saveRememberedSession(start.expiry, session.publicKey, start.token);
            co_await std::move(saving);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Unable to remember the session:" << e.what();
            saved = false;
        }
        if (!saved) {
            Q_EMIT session.sessionNotRemembered();
            session.rememberMe = false;
            prefs.setBool(rememberKey, false);
            prefs.remove(emailKey);
            prefs.remove(nameKey);
            prefs.remove(zoneKey);
            session.removeLegacySessionPrefs();
        }
    } else {
        prefs.remove(emailKey);
        prefs.remove(nameKey);
        prefs.remove(zoneKey);
        co_await session.forgetRememberedLoginPassword();
        co_await session.clearRememberedSession();
    }
    session.armSessionExpiryTimer(start.expiry);
    session.handOffToken();
    session.notifyChanged();
}

} // namespace auth
