/*
 * Builds the panel inputs for taker flow, trade count, large trades, liquidations and open
 * interest, and holds the chip that switches divergence marks on and off. A builder takes the
 * parsed candles, asks the data owner to load what it needs, reads series that run parallel to the
 * candles, derives the axis from the visible range and words the header for the readout candle.
 * Taker flow and trade count draw on one shared load; large trades and liquidations keep their
 * computed series in the indicator cache. Missing data ends in a header text and absent values, so
 * a spec comes back in those cases too.
 */
#include "chart/panels/order_flow_panels.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "chart/model/liquidation_buffers.h"
#include "chart/panels/derivatives_connection_help.h"
#include "chart/panels/oscillator_panels.h"
#include "chart/price_panel/chart_axes.h"
#include "chart/state/chart_roles.h"
#include "chart/state/derivatives_loading.h"
#include "chart/state/price_chart_state.h"
#include "chart/state/taker_flow_loading.h"
#include "core/number_format.h"
#include "l10n/app_localizations.h"
#include "market_data/binance_access.h"
#include "market_data/large_trades_feed.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace chart {

namespace {

constexpr double kOpenInterestLineAlpha = 0.32;
constexpr double kChipOnFillAlpha = 0.18;
constexpr double kChipBorderAlpha = 0.6;
constexpr double kChipFontPx = 10;
constexpr double kDivergenceLabelFontPx = 10;
// Share of the half axis at which divergence labels sit: with a range of 100 they stand at 78 or
// -78, inside the plot.
constexpr double kDivergenceLabelShare = 0.78;
constexpr double kDivergenceDotRadius = 2.6;
constexpr double kDivergenceBandAlpha = 0.12;
constexpr double kLiquidationsUnavailableBound = 1;
// Height on the 0 to 1 axis that stands for no change. It has to equal kOiBarBase, or the line
// labelled "0" would part from the foot of the bars.
constexpr double kOiChangeReference = 0.2;
constexpr double kOiValueInterval = 0.2;
constexpr double kOiBarBase = 0.2;
constexpr int kCompactCountLimit = 1000;

const QString kTakerFlowId = QStringLiteral("takerFlow");
const QString kTradeCountId = QStringLiteral("tradeCount");
const QString kLargeTradesId = QStringLiteral("largeTrades");
const QString kLiquidationsId = QStringLiteral("liquidations");
const QString kOpenInterestId = QStringLiteral("oi");

// Parses first, then returns a reference into the payload, or to a static empty list when there is
// none, so builders need no null check. The reference is good only while that payload lives.
const CandleList &orderFlowCandlesOf(PriceChartState &state)
{
    static const CandleList none{std::vector<CandleRecord>{}};
    state.parseCandlePayloadData();
    const CandlePayloadPtr &payload = state.payload();
    return payload && payload->data() ? *payload->data() : none;
}

QColor orderFlowWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QString compact(double v) { return numtext::formatCompactNumber(v); }

QWidget *orderFlowHelpButton(PriceChartState &state, bool failed, const QString &panelId)
{
    // The callback may be asked for the name after the chart state is gone; the guarded pointer
    // then reads as null and the fallback name is used.
    QPointer<PriceChartState> guard(&state);
    return binanceHelpAccessory(failed, panelId, [guard] { return guard ? guard->appDisplayName() : QStringLiteral("Quorvane"); });
}

// The bounds are tested before the element is read, so an index of -1 or one beyond a shorter
// series counts as no data. In the overload for counts a recorded 0 is present; an empty optional
// is not.
bool orderFlowHas(const plot::Series &s, int i) { return i >= 0 && size_t(i) < s.size() && !plot::isAbsent(s[size_t(i)]); }
bool orderFlowHas(const CountSeries &s, int i) { return i >= 0 && size_t(i) < s.size() && s[size_t(i)].has_value(); }

// An index outside the candles gives an empty string instead of a read past the list.
QString candleTimeLabel(const PriceChartState &state, const CandleList &candles, int index)
{
    if (index < 0 || index >= candles.size())
        return QString();
    return formatCandleTimeLabel(state, candles.at(index).timestamp);
}

} // namespace

// ---- Colours ------------------------------------------------------------------------------------

QColor priceOiCategoryColor(PriceOiCategory category)
{
    switch (category) {
    case PriceOiCategory::PriceUpOiUp: return settings::newLongsColor();
    case PriceOiCategory::PriceDownOiUp: return settings::chartRoleColor(settings::ChartColor::OiNewShorts);
    case PriceOiCategory::PriceUpOiDown: return settings::chartRoleColor(settings::ChartColor::OiShortCovering);
    case PriceOiCategory::PriceDownOiDown: return settings::longLiquidationColor();
    }
    // Reached only by a value outside the four categories. The switch has no default, so a
    // compiler can warn when a category is added without a colour.
    return settings::newLongsColor();
}

QString priceOiConditionText(PriceOiCategory category, const l10n::AppLocalizations &texts)
{
    switch (category) {
    case PriceOiCategory::PriceUpOiUp: return texts.oiPriceUpOiUp();
    case PriceOiCategory::PriceDownOiUp: return texts.oiPriceDownOiUp();
    case PriceOiCategory::PriceUpOiDown: return texts.oiPriceUpOiDown();
    case PriceOiCategory::PriceDownOiDown: return texts.oiPriceDownOiDown();
    }
    return QString();
}

// ---- The "Div" chip -----------------------------------------------------------------------------

bool takerDivergencesShown(const PriceChartState &state)
{
    // The stored choice is not enough: a role that is not allowed hides the divergences while the
    // choice itself stays as it was.
    return state.takerDivergencesOn() && isChartRoleAllowed(state);
}

void PriceChartState::setTakerDivergencesOn(bool on)
{
    // Setting the value it already has returns here, which spares a state change and another save
    // of the preferences.
    if (!m_mount.isMounted() || m_takerDivergencesOn == on)
        return;
    stateChange([&] { m_takerDivergencesOn = on; });
    // Started after the flag has changed, so the preferences being saved can take in the new
    // value.
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
}

TakerDivergenceChip::TakerDivergenceChip(PriceChartState &state, const l10n::AppLocalizations &texts, QWidget *parent)
    : QAbstractButton(parent), m_state(&state)
{
    setObjectName(QString::fromLatin1(kTakerDivergenceChipKey));
    setCheckable(true);
    // Set before `toggled` is connected; the other way round, building a chip for a choice that is
    // on would call the setter.
    setChecked(state.takerDivergencesOn());
    setText(texts.takerFlowDivChip());
    setToolTip(texts.takerFlowDivTooltip());
    setAccessibleName(texts.takerFlowDivChip());
    setAccessibleDescription(texts.takerFlowDivTooltip());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_state)
            m_state->setTakerDivergencesOn(on);
    });
}

QSize TakerDivergenceChip::sizeHint() const
{
    // Measured in bold although the unchecked chip is painted in medium weight, so toggling does
    // not change its size.
    QFont f = ui::theme().font(ui::scaledFontSize(this, kChipFontPx), QFont::Bold);
    const QFontMetrics fm(f);
    return QSize(fm.horizontalAdvance(text()) + 2 * ui::kSpacingS, fm.height() + ui::kSpacingXs);
}

void TakerDivergenceChip::paintEvent(QPaintEvent *)
{
    const auto &colors = ui::theme().colors();
    const bool on = isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a thin antialiased line on pixel centres. Only the focus ring uses
    // this box; the chip's own shape takes the full rectangle.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    ui::paintRoundedBox(p, QRectF(rect()),
                        {on ? orderFlowWithAlpha(colors.primary, kChipOnFillAlpha) : QColor(),
                         orderFlowWithAlpha(on ? colors.primary : colors.outline, kChipBorderAlpha), ui::kRadiusS});
    if (hasFocus()) {
        p.setPen(QPen(colors.primary, ui::kBorderWidth, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), ui::kRadiusS, ui::kRadiusS);
    }
    p.setFont(ui::theme().font(ui::scaledFontSize(this, kChipFontPx), on ? QFont::Bold : QFont::Medium));
    p.setPen(on ? colors.primary : colors.onSurfaceVariant);
    p.drawText(rect(), Qt::AlignCenter, text());
}

TakerDivergenceChip *buildTakerDivergenceToggle(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    // Created without a parent: the caller owns the chip until it adds it to a layout or gives it
    // a parent.
    return new TakerDivergenceChip(state, texts);
}

QString readoutCandleTimeText(const PriceChartState &state, const CandleRecord &candle, qint64 intervalMs)
{
    const std::optional<QString> close = formatServerDateTime(candle.timestamp, intervalMs);
    // Position 11 with length 5 picks HH:MM out of text shaped like "YYYY-MM-DD HH:MM"; 16
    // characters is the shortest text that holds all five. Shorter or missing text falls back to
    // the chart's own candle label.
    if (close && close->size() >= 16)
        return close->mid(11, 5);
    return formatCandleTimeLabel(state, candle.timestamp);
}

// ---- Taker flow ---------------------------------------------------------------------------------

IndicatorPanelSpec buildTakerFlowPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    const CandleList &candles = orderFlowCandlesOf(state);
    TakerFlowData &data = state.takerFlow();
    // Asked for before the series is read. Candles that have no values yet take the no-data
    // branches below.
    data.ensureTakerFlowLoaded(candles);
    const TakerFlowSeries &series = data.takerFlowSeriesOf(candles);
    const int n = candles.size();
    const int r = state.readoutCandleIndex(n);
    // The scale comes from the visible candles, and the CVD is normalised to it so that the line
    // can share an axis with the volume bars. Panning can therefore change both the bounds and the
    // drawn line.
    const TakerFlowScale scale = takerFlowScale(series, state.visibleCandleRange(n));
    const QColor rising = upTrendColor();
    const QColor falling = downTrendColor();
    const QColor cvdColor = settings::chartRoleColor(settings::ChartColor::MacdSignal);

    IndicatorPanelSpec spec;
    spec.panelId = kTakerFlowId;
    spec.candleCount = n;
    // The order matters: barSeriesCount makes the first two bars and leaves the third a line, and
    // the colours follow the same order.
    spec.seriesValues = {series.buyVolume, series.sellVolume, scale.normalisedCvd};
    spec.seriesColors = {rising, falling, cvdColor};
    spec.maxValue = scale.range;
    spec.minValue = -scale.range;
    spec.options.barSeriesCount = 2;
    // Half the range on a symmetric axis: a range of 400 gives steps of 200 between -400 and 400,
    // with 0 in the middle.
    spec.options.valueInterval = scale.range / 2;
    spec.options.valueFormatter = compact;
    spec.options.referenceLines = {0.0};
    spec.options.referenceLabelFormatter = zeroLineLabel;
    spec.options.showGrid = true;
    if (orderFlowHas(series.buyVolume, r) && orderFlowHas(series.sellVolume, r)) {
        const double buy = series.buyVolume[size_t(r)];
        const double sell = series.sellVolume[size_t(r)];
        // Sell volume is stored negative so that its bars hang below zero; the sum is therefore
        // the net flow. Buy 120 and sell -80 give +40, and the header shows the sell side as 80.
        const double net = buy + sell;
        spec.title = texts.takerFlowHeader(compact(buy), compact(std::abs(sell)),
                                           (net >= 0 ? QStringLiteral("+") : QString()) + compact(net));
    } else {
        spec.title = texts.takerFlowName() + QStringLiteral(": ") + texts.orderFlowNoData();
    }
    // The reading takes the raw CVD; the drawn line holds normalised values that mean nothing as
    // an amount.
    if (orderFlowHas(series.cvd, r))
        spec.options.readingSuffix = QStringLiteral(" · CVD ") + compact(series.cvd[size_t(r)]);

    const bool roleAllowed = isChartRoleAllowed(state);
    const bool shown = takerDivergencesShown(state);
    const CvdDivergences &divergences = data.takerDivergencesOf(candles, shown);
    if (shown) {
        const QColor muted = ui::theme().colors().onSurfaceVariant;
        const double lineWidth = state.screen().wide ? 1.2 : 0.9;
        const QFont labelFont = ui::theme().font(ui::scaledFontSize(state.screen().compact, kDivergenceLabelFontPx));
        // One layer collects the labels of all divergences, while each divergence gets a line
        // layer of its own.
        auto labels = std::make_shared<plot::ScatterLayer>(QString::fromLatin1(kTakerDivergenceLabelsLayer));
        labels->font = labelFont;
        int lineNo = 0;
        for (const CvdDivergence &d : divergences) {
            const QColor kind = d.bullish ? rising : falling;
            // A straight line from the first swing to the second (the series holds every candle
            // between them on that line), with a dot at both ends.
            plot::Series points(size_t(n), plot::kAbsent);
            const int first = d.firstIndex;
            const int second = d.secondIndex;
            // Both ends must lie inside the list and have a CVD value, and `first < second` keeps
            // the division below from being by zero. Otherwise the points stay absent.
            if (first >= 0 && second < n && first < second && orderFlowHas(scale.normalisedCvd, first)
                && orderFlowHas(scale.normalisedCvd, second)) {
                // Taken from the normalised CVD, the values that are drawn, so the dashed line
                // starts and ends on the visible curve.
                const double from = scale.normalisedCvd[size_t(first)];
                const double to = scale.normalisedCvd[size_t(second)];
                // Linear interpolation between the swings: from 10 at candle 4 to 20 at candle 8,
                // candle 6 gets 10 + 10 * 2 / 4 = 15.
                for (int j = first; j <= second; ++j)
                    points[size_t(j)] = from + (to - from) * double(j - first) / double(second - first);
            }
            auto line = std::make_shared<plot::LineLayer>(QString::fromLatin1(kTakerDivergenceLinePrefix)
                                                              + QString::number(lineNo++),
                                                          std::move(points), kind, lineWidth);
            line->dashes = {4, 3};
            line->isolatedDots = false;
            // The two indices are captured by value because the painter is called long after this
            // loop pass. It skips the interpolated points between the swings, and save and restore
            // keep its pen and brush from reaching later drawing.
            line->pointPainter = [first, second](QPainter &painter, const QPointF &pixel, int index, double,
                                                 const QColor &color) {
                if (index != first && index != second)
                    return;
                painter.save();
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.drawEllipse(pixel, kDivergenceDotRadius, kDivergenceDotRadius);
                painter.restore();
            };
            spec.options.extraSeries.push_back(line);
            plot::ScatterPoint label;
            // The midpoint may fall between two candles: swings at 10 and 15 put the label at
            // 12.5. Bullish labels go to the upper half, bearish ones to the lower.
            label.x = (d.firstIndex + d.secondIndex) / 2.0;
            label.y = (d.bullish ? kDivergenceLabelShare : -kDivergenceLabelShare) * scale.range;
            label.text = d.bullish ? texts.takerFlowBullLabel() : texts.takerFlowBearLabel();
            label.color = kind;
            labels->points.push_back(label);
            // Half a candle more at either end shades the outer candles in full: swings at 10 and
            // 15 give 9.5 to 15.5, six candles wide.
            spec.options.candleBands.push_back(
                CandleBand{orderFlowWithAlpha(kind, kDivergenceBandAlpha), d.firstIndex - 0.5, d.secondIndex + 0.5});
        }
        // Added after the loop, so the labels follow all divergence lines in the list; without
        // labels there is no empty layer.
        if (!labels->points.empty())
            spec.options.extraSeries.push_back(labels);
        const std::optional<CvdDivergence> hovered = hoveredCvdDivergence(divergences, r);
        // Tells "no divergence found" from "no CVD to search": the first is a statement about the
        // data and must not appear while every value is absent.
        const bool anyCvd = std::any_of(series.cvd.begin(), series.cvd.end(), [](double v) { return !plot::isAbsent(v); });
        if (hovered) {
            const QString kindText = hovered->bullish ? texts.takerFlowBullishDivergence() : texts.takerFlowBearishDivergence();
            spec.options.conditionText = QStringLiteral("◆ ") + kindText + QStringLiteral(" · ")
                + candleTimeLabel(state, candles, hovered->firstIndex) + QStringLiteral(" → ")
                + candleTimeLabel(state, candles, hovered->secondIndex);
            spec.options.conditionColor = hovered->bullish ? rising : falling;
        } else {
            // Stays a single blank when there is no CVD at all, so the state line has a text but
            // claims nothing about divergences.
            QString summary = QStringLiteral(" ");
            if (anyCvd)
                summary = divergences.empty()
                    ? texts.takerFlowNoDivergence()
                    : texts.takerFlowDivergenceSummary(int(divergences.size()),
                                                       candleTimeLabel(state, candles, divergences.back().secondIndex));
            spec.options.conditionText = summary;
            spec.options.conditionColor = muted;
        }
    }

    // The header's accessory row: the chip (for allowed roles) and "Fix connection" while the
    // last load was incomplete. Its key names what it holds, so the panel keeps an unchanged row.
    const bool incomplete = data.takerFlowIncomplete();
    if (roleAllowed || incomplete) {
        // Has no parent here; the panel takes the row over through headerAccessory, so a spec that
        // is not handed to a panel leaves it to the caller to delete.
        auto *row = new QWidget;
        // A panel keeps its old row when the new one has the same name. Whatever else the row
        // comes to show has to go into this name too, or the change would not appear.
        row->setObjectName(QStringLiteral("price-takerFlow-accessory:%1/%2/%3")
                               .arg(roleAllowed)
                               .arg(state.takerDivergencesOn())
                               .arg(incomplete));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(ui::kSpacingXs);
        if (roleAllowed)
            layout->addWidget(buildTakerDivergenceToggle(state, texts));
        // The help button can be null, in which case the row holds the chip alone.
        if (QWidget *help = orderFlowHelpButton(state, incomplete, kTakerFlowId))
            layout->addWidget(help);
        spec.options.headerAccessory = row;
    }
    return spec;
}

// ---- Trade count --------------------------------------------------------------------------------

IndicatorPanelSpec buildTradeCountPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    const CandleList &candles = orderFlowCandlesOf(state);
    TakerFlowData &data = state.takerFlow();
    // The same load the taker flow panel asks for, held by the same data object.
    data.ensureTakerFlowLoaded(candles);
    const TradeCountSeries &series = data.tradeCountSeriesOf(candles);
    const int n = candles.size();
    const plot::IndexRange visible = state.visibleCandleRange(n);
    double peak = 0;
    // Only the lower end is clamped; an index past the last candle is turned away by orderFlowHas.
    for (int j = std::max(0, visible.first); j <= visible.last; ++j)
        if (orderFlowHas(series.tradeCount, j))
            peak = std::max(peak, double(*series.tradeCount[size_t(j)]));
    // With no trades in view the axis would have no height, so it falls back to a peak of 1.
    if (!(peak > 0))
        peak = 1;
    // Leaves a tenth of the peak free above the tallest bar: a peak of 200 gives a top of 220 and
    // a step of 110.
    const double top = peak * 1.1;
    const int r = state.readoutCandleIndex(n);

    IndicatorPanelSpec spec;
    spec.panelId = kTradeCountId;
    spec.candleCount = n;
    // The total count is not drawn; it sets the axis above and the header below. Both drawn lists
    // are bars from zero upwards, hence the minimum of 0.
    spec.seriesValues = {series.buyDominantCount, series.sellDominantCount};
    spec.seriesColors = {upTrendColor(), downTrendColor()};
    spec.maxValue = top;
    spec.minValue = 0;
    spec.options.barSeriesCount = 2;
    spec.options.valueInterval = top / 2;
    spec.options.valueFormatter = compact;
    if (!orderFlowHas(series.tradeCount, r)) {
        spec.title = texts.tradeCountName() + QStringLiteral(": ") + texts.orderFlowNoData();
    } else {
        const qint64 count = *series.tradeCount[size_t(r)];
        // 999 is written out in full, 1000 goes through the compact format.
        const QString countText = count < kCompactCountLimit ? QString::number(count) : compact(double(count));
        // The share can be missing on a candle that has a count, so it is tested separately and
        // shown as "-".
        const QString shareText = orderFlowHas(series.takerBuyShare, r)
            ? QString::number(takerBuySharePercent(series.takerBuyShare[size_t(r)])) + QLatin1Char('%')
            : QStringLiteral("-");
        spec.title = texts.tradeCountHeader(countText, shareText);
    }
    spec.options.headerAccessory = orderFlowHelpButton(state, data.takerFlowIncomplete(), kTradeCountId);
    return spec;
}

// ---- Large trades -------------------------------------------------------------------------------

const LargeTradesSeries &largeTradesSeriesOf(PriceChartState &state, const CandleList &candles)
{
    // Read outside the cached function, so it is also brought up to date when the cache already
    // holds the result.
    const MarketHistorySeries &history = state.derivatives().marketHistorySeriesOf(candles);
    return state.indicatorCache().getOrCompute(derivkeys::kLargeTrades, [&] {
        const market::LargeTradesFeed *feed = state.largeTradesFeed();
        // The record is a local copy that lives until the computation returns, which keeps the
        // pointer passed below valid. Without a feed the pointer is null and the series rest on
        // the history alone.
        const std::optional<LargeTradeRecord> record =
            feed ? std::optional<LargeTradeRecord>(largeTradeRecordOf(feed->buckets())) : std::nullopt;
        return computeLargeTradesSeries(candles, record ? &*record : nullptr, history);
    });
}

IndicatorPanelSpec buildLargeTradesPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    const CandleList &candles = orderFlowCandlesOf(state);
    state.derivatives().ensureMarketHistoryLoaded(candles);
    const LargeTradesSeries &series = largeTradesSeriesOf(state, candles);
    const int n = candles.size();
    // One bound for both sides, so buy and sell bars are drawn to the same scale around zero.
    const double range = mirroredBarRange(series.buyVolume, series.sellVolume, state.visibleCandleRange(n));
    const int r = state.readoutCandleIndex(n);
    const market::LargeTradesFeed *feed = state.largeTradesFeed();
    const QString name = texts.largeTradesName() + QStringLiteral(": ");

    IndicatorPanelSpec spec;
    spec.panelId = kLargeTradesId;
    spec.candleCount = n;
    spec.seriesValues = {series.buyVolume, series.sellVolume};
    spec.seriesColors = {upTrendColor(), downTrendColor()};
    spec.maxValue = range;
    spec.minValue = -range;
    spec.options.barSeriesCount = 2;
    spec.options.valueInterval = range / 2;
    spec.options.valueFormatter = compact;
    spec.options.referenceLines = {0.0};
    spec.options.referenceLabelFormatter = zeroLineLabel;
    // The order of the cases decides which message wins: a stream error hides even a recorded
    // reading, then a missing threshold, then a readout candle without a record.
    if (feed && feed->streamError()) {
        spec.title = name + texts.orderFlowStreamUnavailable();
    } else if (!series.thresholdLevel) {
        spec.title = name + texts.largeTradesLoading();
    } else if (!orderFlowHas(series.tradeCount, r)) {
        spec.title = name + texts.orderFlowNotRecorded();
    } else {
        // A candle with a trade count may still lack one side; that side counts as 0 instead of
        // blanking the whole reading.
        const double buy = orderFlowHas(series.buyVolume, r) ? series.buyVolume[size_t(r)] : 0.0;
        const double sell = orderFlowHas(series.sellVolume, r) ? series.sellVolume[size_t(r)] : 0.0;
        const double net = buy + sell;
        // The sign has to stand before the dollar sign, so the net amount is formatted without it:
        // -1500 becomes "-$" and the compact form of 1500.
        spec.title = texts.largeTradesHeader(QStringLiteral("$") + compact(buy), QStringLiteral("$") + compact(-sell),
                                             (net >= 0 ? QStringLiteral("+$") : QStringLiteral("-$")) + compact(std::abs(net)),
                                             int(*series.tradeCount[size_t(r)]));
    }
    // Independent of the title: the threshold is shown as soon as it is known, even beside an
    // error message.
    if (series.thresholdLevel) {
        QString suffix = QStringLiteral(" · ") + texts.largeTradesThreshold(QStringLiteral("$") + compact(levelToUsd(*series.thresholdLevel)));
        if (feed && feed->buckets().coverageStartMs()) {
            // Finds the oldest candle that has a count and names its time as the start of the
            // record; candles before it had nothing recorded.
            for (int j = 0; j < n; ++j)
                if (orderFlowHas(series.tradeCount, j)) {
                    suffix += QStringLiteral(" · ") + texts.orderFlowSince(candleTimeLabel(state, candles, j));
                    break;
                }
        }
        spec.options.readingSuffix = suffix;
    }
    // Help is offered while the feed is retrying as well, though the title reports only an
    // outright stream error.
    spec.options.headerAccessory =
        orderFlowHelpButton(state, feed && (feed->streamError() || feed->retrying()), kLargeTradesId);
    return spec;
}

// ---- Liquidations -------------------------------------------------------------------------------

const LiquidationsSeries &liquidationsSeriesOf(PriceChartState &state, const CandleList &candles)
{
    const MarketHistorySeries &history = state.derivatives().marketHistorySeriesOf(candles);
    return state.indicatorCache().getOrCompute(derivkeys::kLiquidations, [&] {
        // An explicit liquidation symbol goes first; otherwise the chart's symbol is converted to
        // its stream form. With neither, no buffer is looked up and the record is null.
        std::optional<QString> key = state.liquidationSymbol();
        if (!key && state.symbol())
            key = market::toStreamSymbol(*state.symbol());
        const LiquidationBuffer *record = key ? state.liquidationBuffers().buffer(*key) : nullptr;
        return computeLiquidationsSeries(candles, record, history);
    });
}

IndicatorPanelSpec buildLiquidationsPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    const CandleList &candles = orderFlowCandlesOf(state);
    const int n = candles.size();
    IndicatorPanelSpec spec;
    spec.panelId = kLiquidationsId;
    spec.candleCount = n;
    spec.seriesColors = {upTrendColor(), downTrendColor()};
    spec.options.barSeriesCount = 2;
    spec.options.referenceLines = {0.0};
    spec.options.referenceLabelFormatter = zeroLineLabel;
    // Above this interval the panel gets two absent series of full length and an axis from -1 to
    // 1, and returns before any history load is requested. The "4h" in the title is written out,
    // not derived from the limit, so a new limit has to change both.
    if (candleIntervalMs(candles) > kLiquidationsMaxIntervalMs) {
        spec.seriesValues = {plot::Series(size_t(n), plot::kAbsent), plot::Series(size_t(n), plot::kAbsent)};
        spec.maxValue = kLiquidationsUnavailableBound;
        spec.minValue = -kLiquidationsUnavailableBound;
        spec.title = texts.liquidationsUnavailable(texts.liquidationsName(), QStringLiteral("4h"));
        return spec;
    }
    state.derivatives().ensureMarketHistoryLoaded(candles);
    const LiquidationsSeries &series = liquidationsSeriesOf(state, candles);
    const double range = mirroredBarRange(series.shortVolume, series.longVolume, state.visibleCandleRange(n));
    const int r = state.readoutCandleIndex(n);
    // Liquidated shorts rise above zero in the up colour, liquidated longs hang below it in the
    // down colour.
    spec.seriesValues = {series.shortVolume, series.longVolume};
    spec.maxValue = range;
    spec.minValue = -range;
    spec.options.valueInterval = range / 2;
    spec.options.valueFormatter = compact;
    const QString name = texts.liquidationsName() + QStringLiteral(": ");
    if (state.liquidationStreamFailed()) {
        spec.title = name + texts.orderFlowStreamUnavailable();
    } else if (!orderFlowHas(series.eventCount, r)) {
        spec.title = name + texts.orderFlowNotRecorded();
    } else {
        // Long volume is stored negative for drawing, so the sign is turned for the header: -50
        // reads as 50.
        const double longs = orderFlowHas(series.longVolume, r) ? -series.longVolume[size_t(r)] : 0.0;
        const double shorts = orderFlowHas(series.shortVolume, r) ? series.shortVolume[size_t(r)] : 0.0;
        spec.title = texts.liquidationsHeader(QStringLiteral("$") + compact(longs), QStringLiteral("$") + compact(shorts),
                                              int(*series.eventCount[size_t(r)]));
    }
    // Tested on its own, so the start of the record is shown even when the readout candle has no
    // events or the stream has failed.
    if (series.firstRecordedIndex)
        spec.options.readingSuffix =
            QStringLiteral(" · ") + texts.orderFlowSince(candleTimeLabel(state, candles, *series.firstRecordedIndex));
    spec.options.headerAccessory = orderFlowHelpButton(state, state.liquidationStreamFailed(), kLiquidationsId);
    return spec;
}

// ---- Open interest ------------------------------------------------------------------------------

IndicatorPanelSpec buildOpenInterestPanelSpec(PriceChartState &state, const l10n::AppLocalizations &texts)
{
    const CandleList &candles = orderFlowCandlesOf(state);
    DerivativesData &data = state.derivatives();
    data.ensureDerivativesSnapshotLoaded(candles);
    const plot::Series &oi = data.derivativesSeriesOf(candles).openInterest;
    const int n = candles.size();
    const int r = state.readoutCandleIndex(n);
    // The candle whose value the header shows. It can differ from the readout candle, and is empty
    // when there is no value to show.
    const std::optional<int> s = openInterestShownIndex(oi, r, n);
    const plot::IndexRange visible = state.visibleCandleRange(n);
    // These bounds are in open interest units and feed only the layout, which places bars, line
    // and segments on a common 0 to 1 axis.
    const auto [bottom, top] = visibleSeriesRange({&oi}, visible);
    const OpenInterestLayout layout = layoutOpenInterest(oi, candles, visible, bottom, top);

    IndicatorPanelSpec spec;
    spec.panelId = kOpenInterestId;
    spec.candleCount = n;
    spec.seriesValues = {layout.risingChange, layout.fallingChange, layout.line};
    // The whole line is drawn faintly; the segments added below carry the full category colours
    // along it.
    spec.seriesColors = {upTrendColor(), downTrendColor(),
                         orderFlowWithAlpha(settings::chartRoleColor(settings::ChartColor::OpenInterest),
                                            kOpenInterestLineAlpha)};
    // The index serves both as position in layout.segments and as PriceOiCategory value, so the
    // enum's order and the segments' order have to match. Appended after the bars and the line,
    // the segments do not disturb the first two places that barSeriesCount relies on.
    for (int c = 0; c < 4; ++c) {
        spec.seriesValues.push_back(layout.segments[size_t(c)]);
        spec.seriesColors.push_back(priceOiCategoryColor(PriceOiCategory(c)));
    }
    spec.maxValue = 1.0;
    spec.minValue = 0.0;
    spec.options.barSeriesCount = 2;
    spec.options.barBase = kOiBarBase;
    spec.options.isolatedDots = false;
    spec.options.referenceLines = {kOiChangeReference};
    // The line stands at height 0.2 but means a change of zero, so its label is a fixed text and
    // ignores the value.
    spec.options.referenceLabelFormatter = [](double) -> std::optional<QString> { return QStringLiteral("0"); };
    spec.options.valueInterval = kOiValueInterval;
    const OpenInterestScale scale = layout.scale;
    // Turns a height between 0 and 1 back into an open interest amount for the axis. The scale is
    // captured by value because the formatter outlives the layout.
    spec.options.valueFormatter = [scale](double y) { return formatOpenInterestTick(y, scale); };

    if (!s) {
        spec.title = texts.oiTitle(texts.orderFlowNoData());
    } else if (*s != r) {
        // The value belongs to another candle than the one being read, so the title also gives
        // that candle's time.
        spec.title = texts.oiLatestPending(compact(oi[size_t(*s)]),
                                           readoutCandleTimeText(state, candles.at(*s), candleIntervalMs(candles)));
    } else {
        const double value = oi[size_t(*s)];
        QString text = compact(value);
        // The change needs a value on the candle directly before; across a gap only the amount
        // itself is shown.
        if (*s >= 1 && orderFlowHas(oi, *s - 1)) {
            const double before = oi[size_t(*s - 1)];
            // A previous value of 0 leaves out the percentage, which would divide by zero, but
            // keeps the absolute change. From 1000 to 1050 the text gains +5 % and a change of
            // +50.
            if (before != 0) {
                const double pct = (value - before) / before * 100;
                text += QStringLiteral(" (") + (pct >= 0 ? QStringLiteral("+") : QString())
                    + numtext::formatTwoDecimalsOrDash(pct) + QStringLiteral("%)");
            }
            const double change = value - before;
            text += QStringLiteral(" · Δ ") + (change >= 0 ? QStringLiteral("+") : QString()) + compact(change);
        }
        // Amount times the close of the same candle: 2000 at a close of 50 is about 100000 USDT.
        text += QStringLiteral(" · ≈ ") + compact(value * candles.at(*s).close) + QStringLiteral(" USDT");
        spec.title = texts.oiTitle(text);
    }
    // Uses the candle the header shows, not the readout candle, so the state line and the value
    // above it speak of the same one. The first candle has no predecessor to compare with and gets
    // no state line.
    if (s && *s >= 1)
        if (const std::optional<PriceOiCategory> c = priceOiCategoryAt(oi, candles, *s)) {
            spec.options.conditionText = QStringLiteral("━ ") + priceOiConditionText(*c, texts);
            spec.options.conditionColor = priceOiCategoryColor(*c);
        }
    return spec;
}

} // namespace chart
