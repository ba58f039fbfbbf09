#pragma once
// Which accounts may use the chart's role-gated parts (CVD divergences, the SMC overlay).
namespace auth {
class SessionState;
}

namespace chart {

class PriceChartState;

// True for administrators and sub-administrators; every other account depends on the backend's
// access check.
bool isChartRoleAllowed(const auth::SessionState &session);
// The same for the chart's session.
bool isChartRoleAllowed(const PriceChartState &state);

} // namespace chart
