#pragma once
// Which accounts may use the chart's role-gated parts (CVD divergences, the SMC overlay).
namespace auth {
class SessionState;
}

namespace chart {

class PriceChartState;

// True for ordinary accounts; an administrator only with the sub-administrator right as well.
bool isChartRoleAllowed(const auth::SessionState &session);
// The same for the chart's session.
bool isChartRoleAllowed(const PriceChartState &state);

} // namespace chart
