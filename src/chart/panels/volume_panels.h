#pragma once
// The volume-based sub-panels: On-Balance Volume with its average, the BRAR sentiment pair, the
// Williams VIX Fix with its high-fear bars (all through the generic indicator panel) and the
// volume panel, which keeps the generic panel's frame but builds its own bars, averages and
// legend. The spec builders are pure; the state builders read the chart's cache.
#include "chart/indicators/momentum_volume.h"
#include "chart/panels/indicator_panel.h"
#include "chart/panels/oscillator_panels.h"

#include <QString>

#include <span>

namespace l10n {
class AppLocalizations;
}

namespace chart {

class PriceChartState;

// Role `williamsVixFix` (#BDBDBD).
QColor williamsVixFixRoleColor();

IndicatorPanelSpec obvPanelSpec(const plot::Series &obv, const plot::Series &maObv, int candleCount,
                                plot::IndexRange visible, const ChartScreen &screen, const OscillatorColors &colors);
IndicatorPanelSpec brarPanelSpec(const indicators::BrarSeries &series, int candleCount, plot::IndexRange visible,
                                 const OscillatorColors &colors);
// "WVF(22): " + value + " · " + "High fear" or "Normal"; without a value at the readout candle
// "WVF(22): " + "Needs 22 candles" or "No data".
QString wvfTitle(const indicators::WvfSeries &series, int candleCount, int readoutIndex,
                 const l10n::AppLocalizations &texts);
IndicatorPanelSpec wvfPanelSpec(const indicators::WvfSeries &series, int candleCount, plot::IndexRange visible,
                                int readoutIndex, const OscillatorColors &colors, const QColor &wvfColor,
                                const l10n::AppLocalizations &texts);

// The volume panel's inputs.
struct VolumeInputs {
    std::span<const double> volume;  // per candle, 0 where the field is not a number
    std::span<const double> open;
    std::span<const double> close;
    const plot::Series *ma5 = nullptr;
    const plot::Series *ma10 = nullptr;
};
// The largest visible volume or average (0 when there is none); the axis runs to 1.1 x it, or to 1.
double volumeAxisTop(const VolumeInputs &inputs, plot::IndexRange visible);
// Rising colour when close >= open, else falling colour.
QColor volumeBarColor(const VolumeInputs &inputs, int index, const OscillatorColors &colors);
// "VOLUME  Vol: …  MA(5): …  MA(10): …" as coloured spans; empty without candles or a readout candle.
ReadoutRow volumeLegend(const VolumeInputs &inputs, int readoutIndex, const OscillatorColors &colors);
// `series`: the four series as held elsewhere (the rising and falling bars, MA(5), MA(10)); none:
// made from `inputs`.
IndicatorPanelSpec volumePanelSpec(const VolumeInputs &inputs, int candleCount, plot::IndexRange visible,
                                   int readoutIndex, const ChartScreen &screen, const OscillatorColors &colors,
                                   PanelSeriesList series = {});

// The builds over the chart state's cached series.
IndicatorPanelSpec buildObvPanelSpec(PriceChartState &state);
IndicatorPanelSpec buildBrarPanelSpec(PriceChartState &state);
IndicatorPanelSpec buildWvfPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);
IndicatorPanelSpec buildVolumePanelSpec(PriceChartState &state);
// The volume legend at the state's readout candle, without building the panel.
ReadoutRow buildVolumeLegend(PriceChartState &state);

} // namespace chart
