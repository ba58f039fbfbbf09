/*
 * Builds preference keys that differ by account and company workspace, and falls back to the bare
 * key when there is no account to name.
 */
#include "widget_kit/preference_scope.h"

#include "auth/session_state.h"

namespace widget_kit {

std::optional<QString> preferenceScope(const auth::SessionState &session)
{
    if (!session.email())
        return std::nullopt;
    // Lower-cased so that different spellings of one e-mail share the same keys.
    QString scope = session.email()->trimmed().toLower();
    if (scope.isEmpty())
        return std::nullopt;
    // A company workspace without a tenant id uses the account's plain scope.
    if (session.isCompanyWorkspace() && session.tenantId())
        scope += QStringLiteral(".workspace.") + QString::number(*session.tenantId());
    return scope;
}

QString userScopedPrefKey(const auth::SessionState &session, const QString &key)
{
    const std::optional<QString> scope = preferenceScope(session);
    return scope ? key + QLatin1Char('_') + *scope : key;
}

QString userScopedPrefKey(const auth::SessionState *session, const char *key)
{
    const QString bare = QString::fromLatin1(key);
    return session ? userScopedPrefKey(*session, bare) : bare;
}

} // namespace widget_kit
