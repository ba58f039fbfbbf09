/*
 * Refuses admins the chart unless they are also subadmins; other sessions pass.
 */
#include "chart/chart_roles.h"

#include "auth/session_state.h"

namespace chart {

bool isChartRoleAllowed(const auth::SessionState &session) { return !session.isAdmin() || session.isSubadmin(); }

} // namespace chart
