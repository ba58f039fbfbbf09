#pragma once
// The basis, long/short ratio and funding-rate sub-panels: each runs its data triggers, reads its
// candle-aligned series and hands the generic indicator panel its inputs, with "Fix connection"
// at the end of the header while its exchange load has failed.
#include "chart/panels/indicator_panel.h"

namespace l10n {
class AppLocalizations;
}

namespace chart {

class PriceChartState;

IndicatorPanelSpec buildBasisPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);
IndicatorPanelSpec buildLongShortRatioPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);
IndicatorPanelSpec buildFundingRatePanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);

} // namespace chart
