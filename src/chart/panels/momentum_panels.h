#pragma once
// The momentum oscillator sub-panels drawn through the generic indicator panel: RSI(6,12,24) with
// the state of RSI 12 at the readout candle, and KDJ(9,3,3). The spec builders are pure: series
// and readout in, the generic panel's inputs out; the state builders read the chart's cache.
#include "chart/indicators/momentum_volume.h"
#include "chart/panels/indicator_panel.h"
#include "chart/panels/oscillator_panels.h"

#include <QString>

namespace l10n {
class AppLocalizations;
}

namespace chart {

class PriceChartState;

// The colours of the momentum panels beyond the shared oscillator ones: role `rsi` (#BA68C8).
QColor rsiRoleColor();

// "RSI Overbought" from 70, "RSI Neutral" above 30, "RSI Oversold" at 30 or below; "Needs 13
// consecutive closes" without a value.
QString rsiStateText(double rsi12, const l10n::AppLocalizations &texts);

// `values`: the three lines as held elsewhere; none: copied from `series`.
IndicatorPanelSpec rsiPanelSpec(const indicators::RsiSeries &series, int candleCount, int readoutIndex,
                                const OscillatorColors &colors, const QColor &rsiColor,
                                const l10n::AppLocalizations &texts, PanelSeriesList values = {});
IndicatorPanelSpec kdjPanelSpec(const indicators::KdjSeries &series, int candleCount, plot::IndexRange visible,
                                const OscillatorColors &colors, const QColor &rsiColor,
                                const l10n::AppLocalizations &texts);

// The builds over the chart state's cached series.
IndicatorPanelSpec buildRsiPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);
// The RSI header's suffix (its state) at the state's readout candle, without building the panel.
QString buildRsiReadingSuffix(PriceChartState &state, const l10n::AppLocalizations &texts);
IndicatorPanelSpec buildKdjPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);

} // namespace chart
