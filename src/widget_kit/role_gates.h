#pragma once
// The company roles that features check before offering an action: pure functions of the session.
namespace auth { class SessionState; }

namespace widget_kit {

// A company workspace where the user's role is OWNER or ADMIN.
bool isCompanyOwnerOrAdmin(const auth::SessionState &session);
// A company workspace where the user's role is OWNER.
bool isCompanyOwner(const auth::SessionState &session);

} // namespace widget_kit
