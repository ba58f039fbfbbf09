/*
 * Assembles the inputs of three chart sub-panels from the shared chart state. Each builder fetches
 * the candles, asks the derivatives data to load what it needs, and then reads the series for
 * those candles, the candle index to read out and a value range for the visible candles. It packs
 * these with texts, colours and formatters into an IndicatorPanelSpec. The load requests come
 * before the series are read, and no drawing happens here.
 */
#include "chart/panels/derivatives_panel_views.h"

#include "chart/model/candle_payload.h"
#include "chart/model/derivatives_panels.h"
#include "chart/panels/derivatives_connection_help.h"
#include "chart/panels/oscillator_panels.h"
#include "chart/state/derivatives_loading.h"
#include "chart/state/price_chart_state.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/theme.h"

#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace chart {

namespace {

constexpr double kDerivZeroFillAlpha = 0.16;

// Asks for the payload to be parsed before reading it. A missing payload and a payload without
// data both give the empty list, so the builders run with zero candles instead of testing for
// null.
const CandleList &derivCandlesOf(PriceChartState &state)
{
    // Static because the function returns a reference that the builders go on using after the
    // call.
    static const CandleList none{std::vector<CandleRecord>{}};
    state.parseCandlePayloadData();
    const CandlePayloadPtr &payload = state.payload();
    return payload && payload->data() ? *payload->data() : none;
}

QColor derivWithAlpha(QColor c, double alpha)
{
    // Replaces the colour's own alpha instead of scaling it, so the result does not depend on how
    // opaque the input was.
    c.setAlphaF(float(alpha));
    return c;
}

QWidget *derivHelpButton(PriceChartState &state, bool failed, const char *panelId)
{
    // The callback can run long after the panel was built. The guarded pointer turns null when the
    // state is destroyed, and the callback then gives a fixed name.
    QPointer<PriceChartState> guard(&state);
    return binanceHelpAccessory(failed, QString::fromLatin1(panelId), [guard] {
        return guard ? guard->appDisplayName() : QStringLiteral("Quorvane");
    });
}

} // namespace

IndicatorPanelSpec buildBasisPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    const CandleList &candles = derivCandlesOf(state);
    DerivativesData &data = state.derivatives();
    data.ensureLongShortAndBasisLoaded(candles);
    data.ensureMarketHistoryLoaded(candles);
    const plot::Series &series = data.marketStatsSeriesOf(candles).basisPercent;
    const int n = candles.size();
    const int readout = state.readoutCandleIndex(n);
    const double range = basisAxisRange(series, state.visibleCandleRange(n));
    const QColor color = settings::chartRoleColor(settings::ChartColor::Basis);
    const DerivativesPanelTexts header = basisPanelTexts(candles, series, readout, state.currentTimeMs(), texts);

    IndicatorPanelSpec spec;
    spec.panelId = QString::fromLatin1(derivpanel::kBasis);
    spec.candleCount = n;
    // Copies the series, so the spec does not depend on the derivatives data keeping its own.
    spec.seriesValues = {series};
    spec.seriesColors = {color};
    // The axis is symmetric, which puts the zero line at mid-height. With a range of 0.2 it runs
    // from -0.2 to 0.2 with a label step of 0.1.
    spec.maxValue = range;
    spec.minValue = -range;
    spec.title = header.title;
    spec.options.conditionText = header.condition;
    spec.options.conditionColor = color;
    spec.options.referenceLines = {0.0};
    spec.options.valueInterval = range / 2;
    spec.options.showGrid = true;
    spec.options.valueFormatter = formatBasisPercent;
    spec.options.referenceLabelFormatter = [](double v) -> std::optional<QString> { return formatBasisPercent(v); };
    spec.options.headerAccessory = derivHelpButton(state, data.basisFailed(), derivpanel::kBasis);
    return spec;
}

IndicatorPanelSpec buildLongShortRatioPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    const CandleList &candles = derivCandlesOf(state);
    DerivativesData &data = state.derivatives();
    data.ensureLongShortAndBasisLoaded(candles);
    data.ensureMarketHistoryLoaded(candles);
    const MarketStatsSeries &stats = data.marketStatsSeriesOf(candles);
    const int n = candles.size();
    const int readout = state.readoutCandleIndex(n);
    const PanelValueRange range = longShortAxisRange(stats, state.visibleCandleRange(n));

    IndicatorPanelSpec spec;
    spec.panelId = QString::fromLatin1(derivpanel::kLongShort);
    spec.candleCount = n;
    spec.seriesValues = {stats.globalAccounts, stats.topAccounts, stats.topPositions};
    // Colours pair with seriesValues by position, so both lists must keep the same order.
    spec.seriesColors = {upTrendColor(),
                         settings::chartRoleColor(settings::ChartColor::TopAccounts),
                         settings::chartRoleColor(settings::ChartColor::TopPositions)};
    spec.minValue = range.min;
    spec.maxValue = range.max;
    spec.title = longShortTitle(candles, stats, readout, state.currentTimeMs(), texts);
    // Without labels the header row consists of the title alone.
    if (const std::optional<QStringList> labels = longShortSeriesLabels(stats, readout, texts))
        spec.options.seriesLabels = *labels;
    spec.options.referenceLines = {1.0};
    // Captured by value, since the formatter lives on in the spec after this call. It ignores its
    // argument because 1.0 is the sole reference line.
    const QString neutral = neutralRatioLabel(texts);
    spec.options.referenceLabelFormatter = [neutral](double) -> std::optional<QString> { return neutral; };
    spec.options.valueFormatter = [](double v) { return numtext::fixed(v, 2); };
    spec.options.lineWidth = emphasisLineWidth(state.screen());
    spec.options.showGrid = true;
    spec.options.headerAccessory = derivHelpButton(state, data.longShortFailed(), derivpanel::kLongShort);
    return spec;
}

IndicatorPanelSpec buildFundingRatePanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    const CandleList &candles = derivCandlesOf(state);
    DerivativesData &data = state.derivatives();
    data.ensureDerivativesSnapshotLoaded(candles);
    data.ensurePremiumIndexLoaded();
    const plot::Series &funding = data.derivativesSeriesOf(candles).funding;
    const int n = candles.size();
    const int readout = state.readoutCandleIndex(n);
    const PanelValueRange range = fundingAxisRange(funding, state.visibleCandleRange(n));
    auto [positive, negative] = splitFundingSeries(funding);

    FundingReadout r;
    // The value stays unset when the readout index is outside the series or the candle has no
    // rate. The sign test comes first because a negative index would turn into a huge size_t.
    if (readout >= 0 && size_t(readout) < funding.size() && !std::isnan(funding[size_t(readout)]))
        r.value = funding[size_t(readout)];
    r.intervalHours = data.fundingIntervalHours();
    // The n > 0 test matters for an empty chart: a readout of -1 would otherwise equal n - 1 and
    // count as the last candle.
    r.readoutIsLast = n > 0 && readout == n - 1;
    r.payloadSymbol = state.symbol().value_or(QString());
    r.premiumIndex = data.premiumIndex();
    r.nowMs = state.currentTimeMs();
    const FundingPanelTexts header = fundingPanelTexts(r, texts);

    const QColor rising = upTrendColor();
    const QColor falling = downTrendColor();
    IndicatorPanelSpec spec;
    spec.panelId = QString::fromLatin1(derivpanel::kFunding);
    spec.candleCount = n;
    // The rates are split in two series so that each part gets its own colour; the order matches
    // rising, then falling.
    spec.seriesValues = {std::move(positive), std::move(negative)};
    spec.seriesColors = {rising, falling};
    spec.minValue = range.min;
    spec.maxValue = range.max;
    spec.title = header.title;
    spec.options.conditionText = header.condition;
    spec.options.conditionColor = header.tone == FundingTone::Rising    ? rising
                                  : header.tone == FundingTone::Falling ? falling
                                                                        : ui::theme().colors().onSurfaceVariant;
    spec.options.lineWidth = emphasisLineWidth(state.screen());
    spec.options.showGrid = true;
    spec.options.valueInterval = range.max / 2;
    spec.options.stepLines = true;
    spec.options.zeroFill = ZeroFill{derivWithAlpha(rising, kDerivZeroFillAlpha), derivWithAlpha(falling, kDerivZeroFillAlpha)};
    spec.options.referenceLines = {0.0, 0.01};
    const QString zeroLabel = fundingReferenceLabel(0.0, texts);
    const QString baseLabel = fundingReferenceLabel(0.01, texts);
    spec.options.referenceLabelFormatter = [zeroLabel, baseLabel](double v) -> std::optional<QString> {
        // An exact comparison works because the panel passes back the very values listed in
        // referenceLines.
        return v == 0 ? zeroLabel : baseLabel;
    };
    spec.options.valueFormatter = formatBasisPercent;
    return spec;
}

} // namespace chart
