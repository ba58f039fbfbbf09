/*
 * Turns a successful sign-in into the running session. It fills the token and profile in memory,
 * brings the preferences and the remembered session in line with the remember me choice, and only
 * then arms the expiry timer, hands the token on and publishes the change. The storage steps can
 * suspend, and during that time the new values are already in the session although publish() has
 * not run.
 */
#include "auth/establish_session.h"

#include "auth/session_state.h"
#include "auth/string_coercion.h"
#include "platform/services.h"

#include <QDebug>

namespace auth {

QCoro::Task<void> establishSession(SessionState &session, SessionStart start)
{
    // Must be taken before the first assignment, because publish() receives it at the end as the
    // earlier state.
    const SessionState::Before was = session.before();
    SessionProfile &profile = session.m_profile;
    session.m_token = start.token;
    profile.email = start.email;
    // Name and support address are assigned unconditionally, so earlier values do not survive,
    // unlike the time zone and public key below.
    profile.displayName = collapseWhitespaceOrNull(start.name);
    profile.supportEmail = trimmedOrNull(start.supportEmail);
    profile.isAdmin = start.isAdmin;
    profile.isSubadmin = start.isSubadmin;
    if (!start.timezone.isEmpty())
        profile.timezone = start.timezone;
    if (start.publicKey)
        profile.publicKey = start.publicKey;
    session.m_rememberMe = start.rememberMe;

    platform::PreferenceStore &prefs = platform::preferences();
    const QString rememberKey = QString::fromLatin1(kRememberMePref);
    const QString emailKey = QString::fromLatin1(kUserEmailPref);
    const QString nameKey = QString::fromLatin1(kUserNamePref);
    const QString zoneKey = QString::fromLatin1(kUserTimezonePref);
    prefs.setBool(rememberKey, start.rememberMe);

    if (start.rememberMe) {
        prefs.setString(emailKey, start.email);
        if (profile.displayName)
            prefs.setString(nameKey, *profile.displayName);
        else
            prefs.remove(nameKey);
        // Taken from the profile, not from `start`, so a zone kept from before is stored too.
        prefs.setString(zoneKey, profile.timezone);
        bool saved = true;
        try {
            co_await session.saveRememberedSession(start.expiry, profile.publicKey, start.token);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Unable to remember the session:" << e.what();
            saved = false;
        }
        // Undoes the preferences written above, so that none of them points to a remembered
        // session that was not saved. The session in memory stays and the steps at the end still
        // run.
        if (!saved) {
            Q_EMIT session.sessionNotRemembered();
            session.m_rememberMe = false;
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
    session.publish(was);
}

} // namespace auth
