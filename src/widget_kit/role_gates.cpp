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

} // namespace widget_kit
