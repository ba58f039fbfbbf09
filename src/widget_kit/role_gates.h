#pragma once
// The company roles that features check before offering an action: pure functions of the session.
#include <QString>

namespace auth { class SessionState; }

namespace widget_kit {

// A company workspace where the user's role is OWNER or ADMIN.
bool isCompanyOwnerOrAdmin(const auth::SessionState &session);
// A company workspace where the user's role is OWNER.
bool isCompanyOwner(const auth::SessionState &session);

// The right to manage simulated trades (and the announcements): in a company workspace the roles
// OWNER and ADMIN; in the personal workspace the administrator flag, else the sub-administrator
// flag. It only hides actions; the backend decides every request.
bool canManageTrades(bool companyWorkspace, const QString &tenantRole, bool isAdmin, bool isSubadmin);
bool canManageTrades(const auth::SessionState &session);

} // namespace widget_kit
