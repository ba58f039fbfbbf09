/*
 * Answers role questions from the session's workspace kind, tenant role and two flags, keeping no
 * state. The tenant role counts only in a company workspace and is compared letter for letter, so
 * "owner" passes no check.
 */
#include "widget_kit/role_gates.h"

#include "auth/session_state.h"

namespace widget_kit {

bool isCompanyOwnerOrAdmin(const auth::SessionState &session)
{
    if (!session.isCompanyWorkspace())
        return false;
    const QString role = session.tenantRole().value_or(QString());
    return role == QLatin1String("OWNER") || role == QLatin1String("ADMIN");
}

bool isCompanyOwner(const auth::SessionState &session)
{
    return session.isCompanyWorkspace() && session.tenantRole().value_or(QString()) == QLatin1String("OWNER");
}

bool canManageTrades(bool companyWorkspace, const QString &tenantRole, bool isAdmin, bool isSubadmin)
{
    if (companyWorkspace)
        return tenantRole == QLatin1String("OWNER") || tenantRole == QLatin1String("ADMIN");
    // A tenant role of OWNER gives nothing here: outside a company workspace the two flags alone
    // decide.
    return isAdmin || isSubadmin;
}

bool canManageTrades(const auth::SessionState &session)
{
    return canManageTrades(session.isCompanyWorkspace(), session.tenantRole().value_or(QString()), session.isAdmin(),
                           session.isSubadmin());
}

} // namespace widget_kit
