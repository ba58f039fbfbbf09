#pragma once
// The oscillator sub-panels drawn through the generic indicator panel (StochRSI, DMI, MACD, AO)
// and the small routines every oscillator panel shares: the visible value range, the "Needs n
// candles" text, the emphasised line width, the rising and falling colours and the zero label.
// The input builders are pure: series and readout in, the generic panel's inputs out.
#include "chart/indicators/oscillators.h"
#include "chart/model/chart_viewport.h"
#include "chart/panels/indicator_panel.h"
#include "plot/coordinate_map.h"
#include "plot/series.h"

#include <QColor>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace l10n {
class AppLocalizations;
}

namespace chart {

class PriceChartState;

struct VisibleRangeOptions {
    bool range0to100 = false;
    bool includeZero = false;
    std::vector<double> extraValues;
};
// (bottom, top) of the finite values of the series over the visible candles, widened by 8 % of
// the spread (by 1 % of the value, at least 1, when flat); (0, 100) when nothing is finite.
std::pair<double, double> visibleSeriesRange(const std::vector<const plot::Series *> &series, plot::IndexRange visible,
                                             const VisibleRangeOptions &options = {});
std::pair<double, double> visibleSeriesRange(const PriceChartState &state, int candleCount,
                                             const std::vector<const plot::Series *> &series,
                                             const VisibleRangeOptions &options = {});
// "Needs n candles" while the chart holds fewer than n candles, else nothing.
std::optional<QString> needsCandlesText(int candleCount, int needed, const l10n::AppLocalizations &texts);
// 1.5 on wide layouts, 1.1 on compact ones.
double emphasisLineWidth(const ChartScreen &screen);
// The market colour scheme's rising and falling colours (#4CAF50 / #EF5350 by default).
QColor upTrendColor();
QColor downTrendColor();
// The label of a zero reference line: "0".
std::optional<QString> zeroLineLabel(double value);

// The colours an oscillator build resolves.
struct OscillatorColors {
    QColor rising;
    QColor falling;
    QColor macdLine;
    QColor macdSignal;
    QColor text;
    QColor mutedText;
};
OscillatorColors currentOscillatorColors();

IndicatorPanelSpec stochRsiPanelSpec(const indicators::StochRsiSeries &series, int candleCount,
                                     const OscillatorColors &colors);
IndicatorPanelSpec dmiPanelSpec(const indicators::DmiSeries &series, int candleCount, plot::IndexRange visible,
                                const OscillatorColors &colors);
IndicatorPanelSpec aoPanelSpec(const plot::Series &ao, int candleCount, plot::IndexRange visible, int readoutIndex,
                               const OscillatorColors &colors, const l10n::AppLocalizations &texts);
// The MACD value range: always holds 0, ±1 when flat, a 10 % margin.
std::pair<double, double> macdValueRange(const indicators::MacdSeries &series, plot::IndexRange visible);
// "MACD(10,22,8)  DIF: …  DEA: …  MACD: …" as coloured spans; empty without a readout candle.
ReadoutRow macdLegend(const indicators::MacdSeries &series, int readoutIndex, const OscillatorColors &colors);
// `values`: the four series as held elsewhere (the rising and falling histogram bars, DIF, DEA);
// none: made from `series`.
IndicatorPanelSpec macdPanelSpec(const indicators::MacdSeries &series, int candleCount, plot::IndexRange visible,
                                 int readoutIndex, const OscillatorColors &colors, PanelSeriesList values = {});

// The builds over the chart state's cached series.
IndicatorPanelSpec buildStochRsiPanelSpec(PriceChartState &state);
IndicatorPanelSpec buildDmiPanelSpec(PriceChartState &state);
IndicatorPanelSpec buildMacdPanelSpec(PriceChartState &state);
// The MACD legend at the state's readout candle, without building the panel.
ReadoutRow buildMacdLegend(PriceChartState &state);
IndicatorPanelSpec buildAoPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts);

} // namespace chart
