/*
 * Turns candle volumes and the OBV, BRAR and WVF series into inputs for the generic panel. The
 * build functions let the state parse its payload first, then collect the series, candle count,
 * visible range and, where needed, the readout candle, and pass them to spec functions that do not
 * see the state. Volume bars are split by candle direction into two series, kept in the indicator
 * cache and resumed from the first changed candle. The volume legend can also be built alone, for
 * a crosshair move.
 */
#include "chart/panels/volume_panels.h"

#include "chart/indicators/checkpoints.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "chart/state/price_chart_state.h"
#include "core/number_format.h"
#include "l10n/app_localizations.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr double kBrarReference = 100;
constexpr double kVolumeAxisHeadroom = 1.1;

double volumeValueAt(const plot::Series &s, int index)
{
    if (index < 0 || size_t(index) >= s.size())
        return plot::kAbsent;
    return s[size_t(index)];
}

// Unlike volumeValueAt, this gives 0 for a missing or non-finite volume, so the axis maximum and
// the legend have a number to work with.
double volumeAt(std::span<const double> values, int index)
{
    if (index < 0 || size_t(index) >= values.size())
        return 0;
    const double v = values[size_t(index)];
    return std::isfinite(v) ? v : 0;
}

int volumeCandleCount(PriceChartState &state)
{
    const CandlePayloadPtr &payload = state.payload();
    return payload ? payload->candleCount() : 0;
}


QString amountText(double v) { return numtext::formatAmount(v); }

} // namespace

QColor williamsVixFixRoleColor()
{
    return settings::chartRoleColor(settings::ChartColor::WilliamsVixFix);
}

// Values, colours and labels are matched by position: OBV first, MAOBV second. The range covers
// the visible candles, so a pan rescales the panel: visible values from 100 to 200 give 92 to 208.
// Zero is not forced in, so large values with little change still fill the panel.
IndicatorPanelSpec obvPanelSpec(const plot::Series &obv, const plot::Series &maObv, int candleCount,
                                plot::IndexRange visible, const ChartScreen &screen, const OscillatorColors &colors)
{
    IndicatorPanelSpec spec;
    spec.panelId = QStringLiteral("obv");
    spec.candleCount = candleCount;
    spec.seriesValues = {obv, maObv};
    spec.seriesColors = {colors.rising, colors.macdLine};
    std::tie(spec.minValue, spec.maxValue) = visibleSeriesRange({&obv, &maObv}, visible);
    spec.title = QStringLiteral("OBV(30)");
    spec.options.seriesLabels = {QStringLiteral("OBV"), QStringLiteral("MAOBV")};
    spec.options.lineWidth = emphasisLineWidth(screen);
    spec.options.readingFormatter = amountText;
    return spec;
}

IndicatorPanelSpec brarPanelSpec(const indicators::BrarSeries &series, int candleCount, plot::IndexRange visible,
                                 const OscillatorColors &colors)
{
    IndicatorPanelSpec spec;
    spec.panelId = QStringLiteral("brar");
    spec.candleCount = candleCount;
    spec.seriesValues = {series.br, series.ar};
    spec.seriesColors = {colors.macdLine, colors.macdSignal};
    VisibleRangeOptions range;
    // The reference value joins the range so that the line at 100 stays in view when both series
    // lie wholly above or below it.
    range.extraValues = {kBrarReference};
    std::tie(spec.minValue, spec.maxValue) = visibleSeriesRange({&series.br, &series.ar}, visible, range);
    spec.title = QStringLiteral("BRAR(26)");
    spec.options.seriesLabels = {QStringLiteral("BR"), QStringLiteral("AR")};
    spec.options.referenceLines = {kBrarReference};
    spec.options.referenceLabelFormatter = [](double) -> std::optional<QString> { return QStringLiteral("100"); };
    spec.options.showGrid = true;
    return spec;
}

// Has three outcomes: a value with its state, the text for too few candles, or the no-data text
// when there are enough candles but no value at the readout candle.
QString wvfTitle(const indicators::WvfSeries &series, int candleCount, int readoutIndex,
                 const l10n::AppLocalizations &texts)
{
    const QString prefix = QStringLiteral("WVF(22): ");
    const double v = volumeValueAt(series.values, readoutIndex);
    if (std::isfinite(v)) {
        const bool fear = size_t(readoutIndex) < series.highFear.size() && series.highFear[size_t(readoutIndex)];
        return prefix + numtext::formatAmount(v) + QStringLiteral(" · ") + (fear ? texts.wvfHighFear() : texts.wvfNormal());
    }
    return prefix + needsCandlesText(candleCount, indicators::kWvfPeriod, texts).value_or(texts.derivNoData());
}

// Splits one series into two of equal length so that high-fear bars get their own colour. Values
// {absent, 3, 9} with fear flags {0, 0, 1} give normal {absent, 3, absent} and fear {absent,
// absent, 9}.
IndicatorPanelSpec wvfPanelSpec(const indicators::WvfSeries &series, int candleCount, plot::IndexRange visible,
                                int readoutIndex, const OscillatorColors &colors, const QColor &wvfColor,
                                const l10n::AppLocalizations &texts)
{
    IndicatorPanelSpec spec;
    spec.panelId = QStringLiteral("wvf");
    spec.candleCount = candleCount;
    const size_t n = series.values.size();
    plot::Series normal(n, plot::kAbsent), fear(n, plot::kAbsent);
    for (size_t i = 0; i < n; ++i) {
        const double v = series.values[i];
        if (std::isnan(v))
            continue;
        (i < series.highFear.size() && series.highFear[i] ? fear : normal)[i] = v;
    }
    spec.seriesValues = {std::move(normal), std::move(fear)};
    spec.seriesColors = {wvfColor, colors.falling};
    spec.options.barSeriesCount = 2;
    VisibleRangeOptions range;
    range.includeZero = true;
    std::tie(spec.minValue, spec.maxValue) = visibleSeriesRange({&series.values}, visible, range);
    spec.title = wvfTitle(series, candleCount, readoutIndex, texts);
    return spec;
}

// The averages count too, since they can rise above every visible bar: after volumes 500, 10, 10,
// 10, 10 with the first candle scrolled out, the five-candle mean is still 108. The result is 0
// when no visible value is positive.
double volumeAxisTop(const VolumeInputs &inputs, plot::IndexRange visible)
{
    double top = 0;
    const int last = std::min(visible.last, int(inputs.volume.size()) - 1);
    for (int i = std::max(visible.first, 0); i <= last; ++i) {
        top = std::max(top, volumeAt(inputs.volume, i));
        for (const plot::Series *ma : {inputs.ma5, inputs.ma10}) {
            const double v = ma ? volumeValueAt(*ma, i) : plot::kAbsent;
            if (std::isfinite(v))
                top = std::max(top, v);
        }
    }
    return top;
}

// An unchanged close counts as rising. A candle without open or close, or with NaN in either,
// counts as falling because the test fails.
QColor volumeBarColor(const VolumeInputs &inputs, int index, const OscillatorColors &colors)
{
    const bool rising = index >= 0 && size_t(index) < inputs.open.size() && size_t(index) < inputs.close.size()
                        && inputs.close[size_t(index)] >= inputs.open[size_t(index)];
    return rising ? colors.rising : colors.falling;
}

// An empty row makes the slot leave out the header controls. An average not available at the
// readout candle shows as a dash, a missing volume as zero. The averages take the colours of their
// lines in volumePanelSpec.
ReadoutRow volumeLegend(const VolumeInputs &inputs, int readoutIndex, const OscillatorColors &colors)
{
    if (inputs.volume.empty() || readoutIndex < 0)
        return {};
    auto average = [&](const plot::Series *ma) {
        const double v = ma ? volumeValueAt(*ma, readoutIndex) : plot::kAbsent;
        return std::isfinite(v) ? numtext::formatAmount(v) : QStringLiteral("-");
    };
    // The legend reads the same in every language.
    return {{QStringLiteral("VOLUME"), colors.mutedText},
            {QStringLiteral("Vol: ") + numtext::formatAmount(volumeAt(inputs.volume, readoutIndex)), colors.text},
            {QStringLiteral("MA(5): ") + average(inputs.ma5), colors.macdLine},
            {QStringLiteral("MA(10): ") + average(inputs.ma10), colors.macdSignal}};
}

namespace {

// Bars of one colour form one drawn series: rising candles first, then falling ones.
struct VolumeBars {
    plot::Series rising, falling;
};

// Each bar reads its own candle only: bars of `previous` before candle `keep` are taken as they
// are (a tick changes the last candle or two), the rest are computed.
// With `spare` (older bars alike with `previous` before `spareSame`), the bars are written over it.
VolumeBars volumeBarsOf(const VolumeInputs &inputs, bool oneColor, const VolumeBars *previous = nullptr, int keep = 0,
                        VolumeBars *spare = nullptr, int spareSame = 0)
{
    const size_t n = inputs.volume.size();
    VolumeBars bars;
    if (spare && previous)
        bars = std::move(*spare);
    else
        spareSame = 0;
    // Clamped to what exists on both sides: with keep 998, a previous length of 999 and 1000
    // volumes, 998 bars are kept and two computed; if the list shrinks to 500, at most 500 are
    // kept.
    const int kept = previous ? int(std::min({size_t(std::max(0, keep)), n, previous->rising.size(), previous->falling.size()})) : 0;
    indicators::startFromPrefix(bars.rising, previous ? &previous->rising : nullptr, kept, int(n), plot::kAbsent, spareSame);
    indicators::startFromPrefix(bars.falling, previous ? &previous->falling : nullptr, kept, int(n), plot::kAbsent, spareSame);
    // Both series are written at every candle, without a branch on the direction: rising and
    // falling candles alternate at random, which a branch predicts badly on a long history.
    const size_t directed = std::min({n, inputs.open.size(), inputs.close.size()});
    // Taken after the two calls above, which set up the storage; both series must be n long by
    // then, since the loop writes up to n - 1 through these pointers.
    double *up = bars.rising.data(), *down = bars.falling.data();
    for (size_t i = size_t(kept); i < n; ++i) {
        const double v = inputs.volume[i];
        const double bar = std::isfinite(v) ? v : 0.0;
        // Keeps the rule of volumeBarColor: volume 50 with open and close both 10 puts 50 in
        // rising and kAbsent in falling. With one colour every computed bar goes to rising.
        const bool isUp = oneColor || (i < directed && inputs.close[i] >= inputs.open[i]);
        up[i] = isUp ? bar : plot::kAbsent;
        down[i] = isUp ? plot::kAbsent : bar;
    }
    return bars;
}

// The bars carry no running state: a resume needs only the previous bars.
struct VolumeBarsCheckpoint {};

} // namespace

// A list passed in must hold rising bars, falling bars, MA5 and MA10 in that order, as colours are
// matched by position and the first two series are the bars. For an empty list the bars are made
// and the averages copied here.
IndicatorPanelSpec volumePanelSpec(const VolumeInputs &inputs, int candleCount, plot::IndexRange visible,
                                   int readoutIndex, const ChartScreen &screen, const OscillatorColors &colors,
                                   PanelSeriesList series)
{
    IndicatorPanelSpec spec;
    spec.panelId = QStringLiteral("volume");
    spec.candleCount = candleCount;
    if (series.empty()) {
        // A bar goes with the rising ones when its colour is the rising colour (volumeBarColor).
        VolumeBars bars = volumeBarsOf(inputs, colors.falling == colors.rising);
        series.reserve(4);
        series.push_back(std::move(bars.rising));
        series.push_back(std::move(bars.falling));
        // An empty series holds the place of a missing average, so MA10 keeps the fourth colour.
        series.push_back(inputs.ma5 ? *inputs.ma5 : plot::Series{});
        series.push_back(inputs.ma10 ? *inputs.ma10 : plot::Series{});
    }
    spec.seriesValues = std::move(series);
    spec.seriesColors = {colors.rising, colors.falling, colors.macdLine, colors.macdSignal};
    spec.options.barSeriesCount = 2;
    spec.options.isolatedDots = false;
    spec.options.crosshairFromPointer = false;
    spec.options.lineWidth = chartMarkerScale(screen);
    spec.options.pointerTagFormatter = [](double v) { return numtext::formatCompactNumber(v); };
    spec.options.legend = volumeLegend(inputs, readoutIndex, colors);
    const double top = volumeAxisTop(inputs, visible);
    spec.minValue = 0;
    // With no volume in view the axis runs from 0 to 1 instead of having no height; a top of 200
    // gives 220.
    spec.maxValue = top > 0 ? top * kVolumeAxisHeadroom : 1;
    spec.title = QStringLiteral("VOLUME");
    return spec;
}

IndicatorPanelSpec buildObvPanelSpec(PriceChartState &state)
{
    state.parseCandlePayloadData();
    const int n = volumeCandleCount(state);
    indicators::IndicatorCache &cache = state.indicatorCache();
    // No readout index is passed, which is why crosshairHeaderOf can let this panel follow the
    // crosshair by its header alone.
    return obvPanelSpec(indicators::obvSeries(cache), indicators::maObvSeries(cache), n, state.visibleCandleRange(n),
                        state.screen(), currentOscillatorColors());
}

IndicatorPanelSpec buildBrarPanelSpec(PriceChartState &state)
{
    state.parseCandlePayloadData();
    const int n = volumeCandleCount(state);
    return brarPanelSpec(indicators::brarSeries(state.indicatorCache()), n, state.visibleCandleRange(n),
                         currentOscillatorColors());
}

IndicatorPanelSpec buildWvfPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    state.parseCandlePayloadData();
    const int n = volumeCandleCount(state);
    return wvfPanelSpec(indicators::wvfSeries(state.indicatorCache()), n, state.visibleCandleRange(n),
                        state.readoutCandleIndex(n), currentOscillatorColors(), williamsVixFixRoleColor(), texts);
}

namespace {

VolumeInputs volumeInputsOf(PriceChartState &state)
{
    indicators::IndicatorCache &cache = state.indicatorCache();
    VolumeInputs inputs;
    inputs.volume = state.candleFieldSeries(QStringLiteral("volume"));
    inputs.open = state.candleFieldSeries(QStringLiteral("open"));
    inputs.close = state.candleFieldSeries(QStringLiteral("close"));
    // These point into the cache instead of copying, so the inputs must not outlive the cached
    // series.
    inputs.ma5 = &indicators::volumeMa5Series(cache);
    inputs.ma10 = &indicators::volumeMa10Series(cache);
    return inputs;
}

} // namespace

IndicatorPanelSpec buildVolumePanelSpec(PriceChartState &state)
{
    state.parseCandlePayloadData();
    const int n = volumeCandleCount(state);
    const VolumeInputs inputs = volumeInputsOf(state);
    const OscillatorColors colors = currentOscillatorColors();
    // The bars are kept with the candle list's indicators: a pan hands the panel the same series.
    indicators::IndicatorCache &cache = state.indicatorCache();
    const bool oneColor = colors.falling == colors.rising;
    // Two keys, because the bars differ: with one colour they are all in rising. A shared key
    // could hand out bars split by the other rule after a change of colours.
    const VolumeBars &bars = cache.getOrResume<VolumeBars, VolumeBarsCheckpoint>(
        oneColor ? "panel-volume-bars-one-colour" : "panel-volume-bars",
        [&](const indicators::ResumeFrom<VolumeBars, VolumeBarsCheckpoint> *from) {
            // The last member repeats the calculation of `kept` in volumeBarsOf, the number of
            // leading bars taken over unchanged, so the two must be altered together. Without an
            // earlier result it is 0.
            return indicators::Resumable<VolumeBars, VolumeBarsCheckpoint>{
                volumeBarsOf(inputs, oneColor, from ? &from->previous : nullptr, from ? from->firstChanged : 0,
                             from ? from->spare : nullptr, from ? from->spareSame : 0),
                {},
                from ? int(std::min({size_t(std::max(0, from->firstChanged)), inputs.volume.size(), from->previous.rising.size(),
                                     from->previous.falling.size()}))
                     : 0};
        });
    // Shared ownership lets the panel hold both bar series without a copy; each is tied to the
    // object that contains it.
    const std::shared_ptr<const VolumeBars> barsHeld = cache.sharedOf(bars);
    PanelSeriesList series;
    series.reserve(4);
    series.push_back(sharedSeriesOf(barsHeld, bars.rising));
    series.push_back(sharedSeriesOf(barsHeld, bars.falling));
    series.push_back(sharedSeriesOf(cache.sharedOf(*inputs.ma5), *inputs.ma5));
    series.push_back(sharedSeriesOf(cache.sharedOf(*inputs.ma10), *inputs.ma10));
    return volumePanelSpec(inputs, n, state.visibleCandleRange(n), state.readoutCandleIndex(n), state.screen(), colors,
                           std::move(series));
}

// Skips the bars and the axis range, which do not depend on the readout candle; crosshairHeaderOf
// calls it on a crosshair move.
ReadoutRow buildVolumeLegend(PriceChartState &state)
{
    state.parseCandlePayloadData();
    return volumeLegend(volumeInputsOf(state), state.readoutCandleIndex(volumeCandleCount(state)), currentOscillatorColors());
}

} // namespace chart
