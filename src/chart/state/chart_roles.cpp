/*
 * Allows a session that is admin or subadmin; the chart-state overload passes its session to the
 * same test.
 */
#include "chart/state/chart_roles.h"

#include "auth/session_state.h"
#include "chart/state/price_chart_state.h"

namespace chart {

bool isChartRoleAllowed(const auth::SessionState &session) { return session.isAdmin() || session.isSubadmin(); }

bool isChartRoleAllowed(const PriceChartState &state) { return isChartRoleAllowed(state.session()); }

} // namespace chart
