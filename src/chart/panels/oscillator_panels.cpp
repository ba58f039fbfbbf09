/*
 * Turns cached oscillator series into the specs the indicator panels draw: values, colours, axis
 * bounds, reference lines and readout text. The functions taking a series work from their
 * arguments alone, while the `build...` functions take the chart state, parse the payload, count
 * the candles, fetch the series from the indicator cache and pass everything on. That order
 * matters, since the count and the cache are read after parsing. MACD goes one step further and
 * keeps its histogram, split by sign, in the same cache, so that a new candle extends the bars
 * instead of recomputing them.
 */
#include "chart/panels/oscillator_panels.h"

#include "chart/indicators/checkpoints.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "chart/state/price_chart_state.h"
#include "core/number_format.h"
#include "l10n/app_localizations.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

namespace {

// Share of the value span added both below and above. A span of 10 gets 0.8 on each side here and
// 1.0 with the MACD margin.
constexpr double kOscRangeMargin = 0.08;
constexpr double kMacdRangeMargin = 0.10;
constexpr double kDmiReference = 25;

double oscValueAt(const plot::Series &s, int index)
{
    // An index outside the series, such as -1 for no readout candle, reads as absent; callers test
    // the result with isfinite.
    if (index < 0 || size_t(index) >= s.size())
        return plot::kAbsent;
    return s[size_t(index)];
}

plot::IndexRange oscClamp(plot::IndexRange visible, size_t size)
{
    // A window of {-5, 300} over 200 values becomes {0, 199}. For an empty series `last` is -1, so
    // loops from first to last run zero times.
    visible.first = std::max(visible.first, 0);
    visible.last = std::min(visible.last, int(size) - 1);
    return visible;
}

IndicatorPanelSpec oscBaseSpec(const char *id, int candleCount)
{
    IndicatorPanelSpec spec;
    spec.panelId = QString::fromLatin1(id);
    spec.candleCount = candleCount;
    return spec;
}


int oscCandleCount(PriceChartState &state)
{
    // Without a payload the count is 0, and the builders go on with an empty panel.
    const CandlePayloadPtr &payload = state.payload();
    return payload ? payload->candleCount() : 0;
}

} // namespace

std::pair<double, double> visibleSeriesRange(const std::vector<const plot::Series *> &series, plot::IndexRange visible,
                                             const VisibleRangeOptions &options)
{
    // The bounds start inverted, so the first finite value sets both. Values from 20 to 70 give a
    // margin of 4 and the range {16, 74}.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    // The 0 to 100 option wins over includeZero when both are set. The margin still applies to it,
    // giving -8 to 108 unless a value lies further out.
    if (options.range0to100) {
        lo = 0;
        hi = 100;
    } else if (options.includeZero) {
        lo = hi = 0;
    }
    // A NaN here loses both comparisons and changes nothing, while an infinite value leads to the
    // {0, 100} fallback below.
    for (double v : options.extraValues) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    for (const plot::Series *s : series) {
        if (!s)
            continue;
        const plot::IndexRange r = oscClamp(visible, s->size());
        for (int i = r.first; i <= r.last; ++i) {
            const double v = (*s)[size_t(i)];
            // Gaps in a series must not reach the bounds, as an infinite value would discard the
            // whole range.
            if (!std::isfinite(v))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Reached when nothing finite is in view and no option gave a starting value.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return {0, 100};
    // A flat line has no span to take a share of, so it gets 1 % of its value but at least 1: 500
    // gives 495 to 505, 20 gives 19 to 21. The axis therefore keeps some height.
    const double margin = lo != hi ? kOscRangeMargin * (hi - lo) : std::max(0.01 * std::abs(lo), 1.0);
    return {lo - margin, hi + margin};
}

std::pair<double, double> visibleSeriesRange(const PriceChartState &state, int candleCount,
                                             const std::vector<const plot::Series *> &series,
                                             const VisibleRangeOptions &options)
{
    return visibleSeriesRange(series, state.visibleCandleRange(candleCount), options);
}

std::optional<QString> needsCandlesText(int candleCount, int needed, const l10n::AppLocalizations &texts)
{
    // No text means there are enough candles; exactly `needed` is enough.
    if (candleCount >= needed)
        return std::nullopt;
    return texts.oscillatorNeedsCandles(needed);
}

double emphasisLineWidth(const ChartScreen &screen) { return screen.wide ? 1.5 : 1.1; }

QColor upTrendColor() { return settings::resolvedUpColor(); }

QColor downTrendColor() { return settings::resolvedDownColor(); }

std::optional<QString> zeroLineLabel(double) { return QStringLiteral("0"); }

OscillatorColors currentOscillatorColors()
{
    // Colours are read anew on each call, so a spec built after a theme or settings change picks
    // up the new ones.
    OscillatorColors c;
    c.rising = upTrendColor();
    c.falling = downTrendColor();
    c.macdLine = settings::chartRoleColor(settings::ChartColor::MacdLine);
    c.macdSignal = settings::chartRoleColor(settings::ChartColor::MacdSignal);
    c.text = ui::theme().colors().onSurface;
    c.mutedText = ui::theme().colors().onSurfaceVariant;
    return c;
}

IndicatorPanelSpec stochRsiPanelSpec(const indicators::StochRsiSeries &series, int candleCount,
                                     const OscillatorColors &colors)
{
    IndicatorPanelSpec spec = oscBaseSpec("stochrsi", candleCount);
    spec.seriesValues = {series.k, series.d};
    spec.seriesColors = {colors.macdLine, colors.macdSignal};
    spec.title = QStringLiteral("StochRSI(14,14,3,3)");
    // StochRSI stays between 0 and 100, so the bounds are fixed and panning does not rescale the
    // panel.
    spec.maxValue = 100;
    spec.minValue = 0;
    spec.options.seriesLabels = {QStringLiteral("K"), QStringLiteral("D")};
    spec.options.referenceLines = {20, 80};
    spec.options.valueInterval = 50;
    return spec;
}

IndicatorPanelSpec dmiPanelSpec(const indicators::DmiSeries &series, int candleCount, plot::IndexRange visible,
                                const OscillatorColors &colors)
{
    IndicatorPanelSpec spec = oscBaseSpec("dmi", candleCount);
    spec.seriesValues = {series.plusDi, series.minusDi, series.adx};
    spec.seriesColors = {colors.rising, colors.falling, colors.macdLine};
    const auto [bottom, top] = visibleSeriesRange({&series.plusDi, &series.minusDi, &series.adx}, visible);
    spec.maxValue = top;
    // The floor is at most 0. Values from 10 to 40 give a bottom of 7.6, which becomes 0; values
    // from 1 to 41 give -2.2, which is kept.
    spec.minValue = bottom > 0 ? 0 : bottom;
    spec.title = QStringLiteral("DMI(14,14)");
    spec.options.seriesLabels = {QStringLiteral("+DI"), QStringLiteral("-DI"), QStringLiteral("ADX")};
    spec.options.referenceLines = {kDmiReference};
    return spec;
}

IndicatorPanelSpec aoPanelSpec(const plot::Series &ao, int candleCount, plot::IndexRange visible, int readoutIndex,
                               const OscillatorColors &colors, const l10n::AppLocalizations &texts)
{
    IndicatorPanelSpec spec = oscBaseSpec("ao", candleCount);
    // The values are split by sign because a colour belongs to a whole series. Each candle fills
    // at most one of the two, and 0 counts as positive.
    plot::Series positive(ao.size(), plot::kAbsent), negative(ao.size(), plot::kAbsent);
    for (size_t i = 0; i < ao.size(); ++i) {
        if (!std::isfinite(ao[i]))
            continue;
        (ao[i] >= 0 ? positive : negative)[i] = ao[i];
    }
    spec.seriesValues = {std::move(positive), std::move(negative)};
    spec.seriesColors = {colors.rising, colors.falling};
    spec.options.barSeriesCount = 2;
    VisibleRangeOptions range;
    // Bars grow from zero, so zero must be in view even when all visible values lie on one side: 2
    // to 5 gives -0.4 to 5.4.
    range.includeZero = true;
    std::tie(spec.minValue, spec.maxValue) = visibleSeriesRange({&ao}, visible, range);
    spec.options.referenceLines = {0};
    spec.options.referenceLabelFormatter = zeroLineLabel;
    // The title carries the value at the readout candle, so it changes with that candle as well as
    // with the data.
    const double v = oscValueAt(ao, readoutIndex);
    spec.title = QStringLiteral("AO: ") + (std::isfinite(v) ? numtext::formatAmount(v) : texts.derivNoData());
    return spec;
}

std::pair<double, double> macdValueRange(const indicators::MacdSeries &series, plot::IndexRange visible)
{
    // Starting at 0 keeps the zero line in view and leaves finite bounds even with no data. Values
    // from -2 to 6 give -2.8 to 6.8.
    double lo = 0, hi = 0;
    for (const plot::Series *s : {&series.dif, &series.dea, &series.histogram}) {
        const plot::IndexRange r = oscClamp(visible, s->size());
        for (int i = r.first; i <= r.last; ++i) {
            const double v = (*s)[size_t(i)];
            if (!std::isfinite(v))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Equal bounds mean that all visible values are 0 or absent; the result is then -1.2 to 1.2.
    if (lo == hi) {
        lo -= 1;
        hi += 1;
    }
    const double margin = kMacdRangeMargin * (hi - lo);
    return {lo - margin, hi + margin};
}

ReadoutRow macdLegend(const indicators::MacdSeries &series, int readoutIndex, const OscillatorColors &colors)
{
    // No readout candle gives an empty row; an index past the end still gives the row, with each
    // amount formatted from an empty optional.
    if (readoutIndex < 0)
        return {};
    auto amount = [](double v) { return numtext::formatAmount(std::isfinite(v) ? std::optional<double>(v) : std::nullopt); };
    const double dif = oscValueAt(series.dif, readoutIndex);
    const double dea = oscValueAt(series.dea, readoutIndex);
    const double hist = oscValueAt(series.histogram, readoutIndex);
    // The same split at zero as for the bars, so the text has the colour of the bar it describes.
    const QColor histColor = !std::isfinite(hist) ? colors.text : hist >= 0 ? colors.rising : colors.falling;
    return {{QStringLiteral("MACD(10,22,8)"), colors.mutedText},
            {QStringLiteral("DIF: ") + amount(dif), colors.macdLine},
            {QStringLiteral("DEA: ") + amount(dea), colors.macdSignal},
            {QStringLiteral("MACD: ") + amount(hist), histColor}};
}

namespace {

// The histogram as two bar series: rising (at or above 0) and falling.
struct MacdBars {
    // Both have the histogram's length, and at each candle at most one holds a value.
    plot::Series rising, falling;
};

// Each bar reads its own histogram value, and a histogram value only its candle and those before:
// bars of `previous` before candle `keep` are taken as they are, the rest are computed.
// With `spare` (older bars alike with `previous` before `spareSame`), the bars are written over it.
MacdBars macdBarsOf(const plot::Series &histogram, const MacdBars *previous = nullptr, int keep = 0, MacdBars *spare = nullptr,
                    int spareSame = 0)
{
    const size_t n = histogram.size();
    MacdBars bars;
    // Moving the spare lets its buffers be reused and leaves the spare itself emptied. Without one
    // the target is fresh, so no leading part of it may count as already matching.
    if (spare && previous)
        bars = std::move(*spare);
    else
        spareSame = 0;
    // The prefix cannot exceed any of the series involved. With `keep` at 499, 500 histogram
    // values and 499 previous bars, 499 bars are kept and only the last is computed. The max with
    // 0 comes before the cast, as a negative number would turn into a huge size.
    const int kept = previous ? int(std::min({size_t(std::max(0, keep)), n, previous->rising.size(), previous->falling.size()})) : 0;
    // Both series must have their full length before the raw pointers are taken, because the loop
    // writes through them up to n.
    indicators::startFromPrefix(bars.rising, previous ? &previous->rising : nullptr, kept, int(n), plot::kAbsent, spareSame);
    indicators::startFromPrefix(bars.falling, previous ? &previous->falling : nullptr, kept, int(n), plot::kAbsent, spareSame);
    // Both series are written at every candle, without a branch on the sign.
    double *up = bars.rising.data(), *down = bars.falling.data();
    for (size_t i = size_t(kept); i < n; ++i) {
        const double v = histogram[i];
        // An infinite value would pass a sign test, so finiteness is checked as well; such a
        // candle is absent from both series.
        const bool finite = std::isfinite(v);
        up[i] = finite && v >= 0 ? v : plot::kAbsent;
        down[i] = finite && v < 0 ? v : plot::kAbsent;
    }
    return bars;
}

// The bars carry no running state: a resume needs only the previous bars.
struct MacdBarsCheckpoint {};

} // namespace

IndicatorPanelSpec macdPanelSpec(const indicators::MacdSeries &series, int candleCount, plot::IndexRange visible,
                                 int readoutIndex, const OscillatorColors &colors, PanelSeriesList values)
{
    IndicatorPanelSpec spec = oscBaseSpec("macd", candleCount);
    // An empty list asks for the bars to be computed and the lines copied here. A caller that
    // passes its own list must use this same order: rising, falling, DIF, DEA.
    if (values.empty()) {
        MacdBars bars = macdBarsOf(series.histogram);
        values.reserve(4);
        values.push_back(std::move(bars.rising));
        values.push_back(std::move(bars.falling));
        values.push_back(series.dif);
        values.push_back(series.dea);
    }
    spec.seriesValues = std::move(values);
    spec.seriesColors = {colors.rising, colors.falling, colors.macdLine, colors.macdSignal};
    // The first two series are the bars and the rest are lines, so this count and the colours
    // depend on the order of the values.
    spec.options.barSeriesCount = 2;
    spec.options.isolatedDots = false;
    spec.options.crosshairFromPointer = false;
    // Legend and bounds are read from `series`, not from the values handed in, so both must come
    // from the same calculation.
    spec.options.legend = macdLegend(series, readoutIndex, colors);
    std::tie(spec.minValue, spec.maxValue) = macdValueRange(series, visible);
    spec.title = QStringLiteral("MACD(10,22,8)");
    return spec;
}

IndicatorPanelSpec buildStochRsiPanelSpec(PriceChartState &state)
{
    state.parseCandlePayloadData();
    const int n = oscCandleCount(state);
    return stochRsiPanelSpec(indicators::stochRsiSeries(state.indicatorCache()), n, currentOscillatorColors());
}

IndicatorPanelSpec buildDmiPanelSpec(PriceChartState &state)
{
    state.parseCandlePayloadData();
    const int n = oscCandleCount(state);
    return dmiPanelSpec(indicators::dmiSeries(state.indicatorCache()), n, state.visibleCandleRange(n),
                        currentOscillatorColors());
}

IndicatorPanelSpec buildMacdPanelSpec(PriceChartState &state)
{
    state.parseCandlePayloadData();
    const int n = oscCandleCount(state);
    indicators::IndicatorCache &cache = state.indicatorCache();
    const indicators::MacdSeries &series = indicators::macdSeries(cache);
    // The bars are kept with the candle list's indicators: a pan hands the panel the same series.
    const MacdBars &bars = cache.getOrResume<MacdBars, MacdBarsCheckpoint>(
        "panel-macd-bars", [&](const indicators::ResumeFrom<MacdBars, MacdBarsCheckpoint> *from) {
            // Without a `from` the whole histogram is split. Otherwise the last member reports how
            // many leading bars were taken over from the previous ones; it repeats the clamp in
            // macdBarsOf, and the two must change together.
            return indicators::Resumable<MacdBars, MacdBarsCheckpoint>{
                macdBarsOf(series.histogram, from ? &from->previous : nullptr, from ? from->firstChanged : 0,
                             from ? from->spare : nullptr, from ? from->spareSame : 0),
                {},
                from ? int(std::min({size_t(std::max(0, from->firstChanged)), series.histogram.size(), from->previous.rising.size(),
                                     from->previous.falling.size()}))
                     : 0};
        });
    // The bars and the MACD series have separate owners in the cache, so each needs its own handle
    // to go with the series taken from it.
    const std::shared_ptr<const MacdBars> barsHeld = cache.sharedOf(bars);
    const std::shared_ptr<const indicators::MacdSeries> held = cache.sharedOf(series);
    PanelSeriesList values;
    values.reserve(4);
    values.push_back(sharedSeriesOf(barsHeld, bars.rising));
    values.push_back(sharedSeriesOf(barsHeld, bars.falling));
    values.push_back(sharedSeriesOf(held, series.dif));
    values.push_back(sharedSeriesOf(held, series.dea));
    return macdPanelSpec(series, n, state.visibleCandleRange(n), state.readoutCandleIndex(n), currentOscillatorColors(),
                         std::move(values));
}

ReadoutRow buildMacdLegend(PriceChartState &state)
{
    // Gives the legend without building a spec. It uses the same series and readout index as the
    // full build, so the two show the same numbers.
    state.parseCandlePayloadData();
    return macdLegend(indicators::macdSeries(state.indicatorCache()), state.readoutCandleIndex(oscCandleCount(state)),
                      currentOscillatorColors());
}

IndicatorPanelSpec buildAoPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    state.parseCandlePayloadData();
    const int n = oscCandleCount(state);
    // The split by sign is redone on each build here; only the AO series itself comes from the
    // cache.
    return aoPanelSpec(indicators::aoSeries(state.indicatorCache()), n, state.visibleCandleRange(n),
                       state.readoutCandleIndex(n), currentOscillatorColors(), texts);
}

} // namespace chart
