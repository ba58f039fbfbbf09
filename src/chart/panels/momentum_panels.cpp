/*
 * Turns RSI and KDJ series into the inputs of the generic indicator panel. The state builders have
 * the chart state parse its candle payload, take the candle count, the series and the readout
 * candle or visible range from it, and pass these to the spec builders, which set colours, bounds,
 * labels and reference lines without touching the state. RSI lines are handed on shared with the
 * indicator cache, KDJ lines as copies. The RSI state text is also reachable by itself through the
 * same helper, so both ways give the same words.
 */
#include "chart/panels/momentum_panels.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "chart/state/price_chart_state.h"
#include "l10n/app_localizations.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"

#include <cmath>

namespace chart {

namespace {

constexpr double kRsiOverbought = 70;
constexpr double kRsiOversold = 30;

// A negative index or one past the end reads as absent, so callers can pass a readout index
// without checking it first.
double momentumValueAt(const plot::Series &s, int index)
{
    if (index < 0 || size_t(index) >= s.size())
        return plot::kAbsent;
    return s[size_t(index)];
}

int momentumCandleCount(PriceChartState &state)
{
    const CandlePayloadPtr &payload = state.payload();
    return payload ? payload->candleCount() : 0;
}

} // namespace

QColor rsiRoleColor() { return settings::chartRoleColor(settings::ChartColor::Rsi); }

QString rsiStateText(double rsi12, const l10n::AppLocalizations &texts)
{
    // Has to come before the comparisons: NaN fails both of them and would end up as oversold.
    if (!std::isfinite(rsi12))
        return texts.rsiNeedsConsecutiveCloses();
    if (rsi12 >= kRsiOverbought)
        return texts.rsiOverbought();
    if (rsi12 > kRsiOversold)
        return texts.rsiNeutral();
    return texts.rsiOversold();
}

namespace {

QString rsiReadingSuffix(const indicators::RsiSeries &series, int readoutIndex, const l10n::AppLocalizations &texts)
{
    // Index 1 is the second line, period 12 of the title's 6, 12 and 24; the other two lines have
    // no say in the state.
    return QStringLiteral(" · ") + rsiStateText(momentumValueAt(series[1], readoutIndex), texts);
}

} // namespace

IndicatorPanelSpec rsiPanelSpec(const indicators::RsiSeries &series, int candleCount, int readoutIndex,
                                const OscillatorColors &colors, const QColor &rsiColor,
                                const l10n::AppLocalizations &texts, PanelSeriesList values)
{
    IndicatorPanelSpec spec;
    spec.panelId = QStringLiteral("rsi");
    spec.candleCount = candleCount;
    // The test is for emptiness alone, so a list that is passed in has to bring all three lines,
    // in the order of the colours and labels below.
    spec.seriesValues = values.empty() ? PanelSeriesList{series[0], series[1], series[2]} : std::move(values);
    spec.seriesColors = {colors.macdLine, colors.macdSignal, rsiColor};
    // Fixed bounds, so panning does not rescale the RSI axis.
    spec.maxValue = 100;
    spec.minValue = 0;
    spec.title = QStringLiteral("RSI(6,12,24)");
    spec.options.seriesLabels = {QStringLiteral("RSI1"), QStringLiteral("RSI2"), QStringLiteral("RSI3")};
    // The same constants decide the state text, so the drawn lines and the words change together.
    spec.options.referenceLines = {kRsiOversold, kRsiOverbought};
    spec.options.valueInterval = 50;
    spec.options.readingSuffix = rsiReadingSuffix(series, readoutIndex, texts);
    return spec;
}

IndicatorPanelSpec kdjPanelSpec(const indicators::KdjSeries &series, int candleCount, plot::IndexRange visible,
                                const OscillatorColors &colors, const QColor &rsiColor,
                                const l10n::AppLocalizations &texts)
{
    IndicatorPanelSpec spec;
    spec.panelId = QStringLiteral("kdj");
    spec.candleCount = candleCount;
    spec.seriesValues = {series.k, series.d, series.j};
    spec.seriesColors = {colors.macdLine, colors.macdSignal, rsiColor};
    VisibleRangeOptions range;
    // J is 3K - 2D and can leave 0 to 100 (K 90 and D 70 give 130), so the bounds come from all
    // three lines over the visible candles instead of being fixed.
    range.range0to100 = true;
    std::tie(spec.minValue, spec.maxValue) = visibleSeriesRange({&series.k, &series.d, &series.j}, visible, range);
    const std::optional<QString> needs = needsCandlesText(candleCount, indicators::kKdjWindow, texts);
    spec.title = needs ? QStringLiteral("KDJ(9,3,3): ") + *needs : QStringLiteral("KDJ(9,3,3)");
    spec.options.seriesLabels = {QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("J")};
    spec.options.referenceLines = {20, 80};
    return spec;
}

IndicatorPanelSpec buildRsiPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    state.parseCandlePayloadData();
    const int n = momentumCandleCount(state);
    indicators::IndicatorCache &cache = state.indicatorCache();
    const indicators::RsiSeries &series = indicators::rsiSeries(cache);
    // Shared with the cache: a pan hands the panel the same series.
    const std::shared_ptr<const indicators::RsiSeries> held = cache.sharedOf(series);
    PanelSeriesList values;
    values.reserve(series.size());
    // Each pointer refers to one line but owns the whole RSI result, so the lines stay valid for
    // the panel even after the cache lets go of it.
    for (const plot::Series &line : series)
        values.push_back(sharedSeriesOf(held, line));
    return rsiPanelSpec(series, n, state.readoutCandleIndex(n), currentOscillatorColors(), rsiRoleColor(), texts,
                        std::move(values));
}

QString buildRsiReadingSuffix(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    state.parseCandlePayloadData();
    return rsiReadingSuffix(indicators::rsiSeries(state.indicatorCache()), state.readoutCandleIndex(momentumCandleCount(state)),
                            texts);
}

IndicatorPanelSpec buildKdjPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    state.parseCandlePayloadData();
    const int n = momentumCandleCount(state);
    return kdjPanelSpec(indicators::kdjSeries(state.indicatorCache()), n, state.visibleCandleRange(n),
                        currentOscillatorColors(), rsiRoleColor(), texts);
}

} // namespace chart
