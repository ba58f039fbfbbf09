/*
 * Turns the chart state's candles, indicator results and settings into a layered plot, and hosts
 * that plot in a widget with its header, drawing tools, badge and readout. pricePanelInputsOf
 * gathers what one build reads; PricePanel::rebuild then tries the two shortcuts,
 * updatePricePanelView for a pan and updatePricePanelLastCandle for a tick, before it falls back
 * to buildPricePanelPlot. The shortcuts rely on PricePanelTail, which shares layers with the shown
 * model and records what they were made from, so an input that affects a layer has to be compared
 * there. The crosshair overlay and the readout are refreshed apart from the layers, so moving the
 * pointer needs no build.
 */
#include "chart/price_panel/price_panel.h"

#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_layer.h"
#include "chart/drawings/drawing_tool_texts.h"
#include "chart/drawings/drawing_toolbar.h"
#include "chart/drawings/fib_settings_dialog.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/overlay_producers.h"
#include "chart/indicators/stop_and_reverse_overlays.h"
#include "chart/indicators/trend_overlays.h"
#include "chart/model/candle_payload.h"
#include "chart/model/chart_page_layout.h"
#include "chart/price_panel/candle_layer.h"
#include "chart/price_panel/chart_crosshair.h"
#include "chart/price_panel/liquidity_heatmap_layer.h"
#include "chart/price_panel/liquidity_settings_sheet.h"
#include "chart/price_panel/ohlc_readout.h"
#include "chart/price_panel/overlay_line_layer.h"
#include "chart/price_panel/price_overlay_painters.h"
#include "chart/price_panel/smc_overlay_layer.h"
#include "chart/price_panel/smc_status_badge.h"
#include "chart/price_panel/swing_chip_layer.h"
#include "chart/state/price_chart_state.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "market_data/timeframes.h"
#include "plot/bar_layers.h"
#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace chart {

namespace {

// The liquidity settings sheet over the price panel, while the panel is there.
QCoro::Task<std::optional<indicators::LiquiditySettings>> askLiquiditySettingsOver(QPointer<QWidget> panel,
                                                                                    indicators::LiquiditySettingsPtr current,
                                                                                    std::optional<double> bucketSize)
{
    // The panel is a guarded pointer because it may be destroyed before the sheet opens; the
    // caller then gets no settings. The coroutine frame holds the current pointer by value while
    // the sheet is awaited.
    if (!panel || !current)
        co_return std::nullopt;
    co_return co_await indicators::showLiquiditySettingsSheet(panel, *current, bucketSize);
}

constexpr int kPanelPadLeft = 8, kPanelPadTop = 12, kPanelPadRight = 14, kPanelPadBottom = 10;
constexpr int kPanelHeaderGap = 4;
constexpr int kValuesToggleSize = 48;
constexpr int kOlderRingSize = 16;
constexpr int kOlderRingInset = 4;
constexpr int kLiquidityButtonTop = 2;
constexpr int kLiquidityIconSize = 16;
constexpr double kPanelAxisFontPx = 10;

// The overlay lines that widen the price scale, of the enabled overlays that have a result.
std::vector<const plot::Series *> panelScaleOverlays(const indicators::PriceOverlayResults &r)
{
    // Collects addresses, not copies, so the series must outlive the list; updatePricePanelView
    // also compares these addresses to see whether the overlays changed. For the Donchian, Keltner
    // and Bollinger results only the upper and lower lines take part, and Supertrend does not
    // widen the scale.
    std::vector<const plot::Series *> out;
    if (r.ma)
        for (const plot::Series &s : *r.ma)
            out.push_back(&s);
    if (r.ema)
        for (const plot::Series &s : *r.ema)
            out.push_back(&s);
    if (r.bbi)
        out.push_back(r.bbi);
    if (r.sar)
        out.push_back(&r.sar->values);
    if (r.dc)
        out.insert(out.end(), {&r.dc->upper, &r.dc->lower});
    if (r.kc)
        out.insert(out.end(), {&r.kc->upper, &r.kc->lower});
    if (r.ichimoku)
        out.insert(out.end(), {&r.ichimoku->conversion, &r.ichimoku->base, &r.ichimoku->leadingSpanA,
                               &r.ichimoku->leadingSpanB, &r.ichimoku->lagging});
    if (r.boll)
        out.insert(out.end(), {&r.boll->upper, &r.boll->lower});
    return out;
}

// The candles the drawing layer maps and measures over, from candle `first` on.
drawings::DrawingLayerInputs drawingLayerInputsOf(PriceChartState &state, size_t first = 0)
{
    drawings::DrawingLayerInputs in;
    const std::vector<CandleRecord> &records = state.parseCandlePayloadData();
    // Limits the start to the list's end, since subspan must not begin past it; a larger value
    // gives empty columns.
    first = std::min(first, records.size());
    // The four columns grow in step, so one index names the same candle in each of them.
    for (std::vector<double> *v : {&in.candleTimes, &in.candleHighs, &in.candleLows, &in.candleVolumes})
        v->reserve(records.size() - first);
    for (const CandleRecord &r : std::span(records).subspan(first)) {
        in.candleTimes.push_back(double(r.openTimeMs));
        in.candleHighs.push_back(r.high);
        in.candleLows.push_back(r.low);
        in.candleVolumes.push_back(r.volume);
    }
    in.timeZoneName = state.timeZoneName();
    return in;
}

} // namespace

// What a build keeps for the next rebuild to reuse. The axis source, the candle layer and the
// overlay layers are the very objects the shown model paints, so a write to them changes the plot.
// The series pointers and overlay results are only compared by address, never read through. A
// build without a tail can be replaced but not updated.
struct PricePanelTail {
    std::shared_ptr<TimeAxisSource> axisSource;
    std::shared_ptr<plot::CandleLayer> candles;
    OverlayLineLayerSet overlays;
    // The overlay results and the series the build read (a pan keeps them).
    indicators::PriceOverlayResults results;
    const plot::Series *open = nullptr, *high = nullptr, *low = nullptr, *close = nullptr;
    std::vector<const plot::Series *> scaleOverlays;
    std::optional<int> timeframeMinutes;
    ChartScreen screen;
    double panelHeight = 0, timeAxisHeight = 0, bodyWidth = 0;
    std::optional<double> frozenMin, frozenMax;
    bool allTdCountsShown = false;
    // What the layers read besides the candles, the overlays and the scale.
    PricePanelStyle style;
    QWidget *candleLayer = nullptr;
    plot::ViewTransform *transform = nullptr;
    plot::LayerPtr drawings;
    double markerScale = 0;
    double smallFontSize = 0;
};

// The SMC setups of the chart's own symbol and timeframe, placed on its candles; none while the
// overlay is off or the stored reply belongs to another chart.
static std::shared_ptr<const SmcOverlayPicture> smcOverlayPictureOf(PriceChartState &state, const PricePanelStyle &style,
                                                                    SmcOverlayMemo *memo)
{
    // Returns the picture from the memo when the reply, the candle list, the texts, the sizes and
    // the colours are all unchanged, and otherwise places the setups anew. Without a payload, or
    // without its symbol and timeframe, there is nothing to match the setups against.
    if (!state.isSmcOverlayOn() || !state.payload())
        return nullptr;
    const std::optional<QString> symbol = state.payload()->symbol();
    const std::optional<QString> timeframe = state.payload()->timeframe();
    if (!symbol || !timeframe)
        return nullptr;
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    const SmcOverlayStyle colours{style.rising,
                                  style.falling,
                                  settings::chartRoleColor(settings::ChartColor::SmcGap),
                                  settings::chartRoleColor(settings::ChartColor::SmcEntry),
                                  QColor::fromRgba(settings::kSmcNeutral),
                                  style.surface};
    const SmcSetupTexts texts{l.smcGuideSweep(),        l.smcGuideBos(),         l.smcSetupRowEntry(),
                              l.smcSetupRowStopLoss(), l.smcSetupRowTakeProfit(), l.smcSetupChipTime(),
                              l.smcSetupChipExpired()};
    const double fontSize = state.chartSmallFontSize();
    const double lineWidth = chartMarkerScale(state.screen()) * 0.75;
    const void *reply = state.smcOverlay().get();
    const void *candles = state.payload()->data().get();
    // Everything besides the reply and the candles that shapes the picture goes into one string
    // key. A new style or text input of buildSmcOverlay has to be added here, or the memo would go
    // on returning a picture made with the old value.
    QStringList inputs{*symbol, *timeframe, QString::number(fontSize), QString::number(lineWidth), texts.sweep, texts.bos,
                       texts.entry, texts.stop, texts.target, texts.timeLimit, texts.expired};
    for (const QColor &c : {colours.rising, colours.falling, colours.gap, colours.entry, colours.neutral, colours.labelFill})
        inputs << QString::number(c.rgba(), 16);
    const QString key = inputs.join(QLatin1Char('|'));
    // A hit may return a null picture: that no setup could be placed is remembered too, so the
    // placement is not repeated at each rebuild.
    if (memo && memo->reply == reply && memo->candles == candles && memo->inputs == key)
        return memo->picture;
    std::shared_ptr<const SmcOverlayPicture> picture;
    const std::vector<SmcSetup> &setups = state.smcSetupsForChart(*symbol, *timeframe);
    if (!setups.empty()) {
        const std::vector<SmcPlacedSetup> placed = placeSmcSetups(setups, state.smcCandleOpenTimes());
        if (!placed.empty())
            picture = std::make_shared<const SmcOverlayPicture>(buildSmcOverlay(placed, colours, texts, fontSize, lineWidth));
    }
    if (memo)
        *memo = SmcOverlayMemo{reply, candles, key, picture};
    return picture;
}

// Resolves colours, fonts and texts for the widget at the moment of the call. rebuild calls it
// each time and the update functions compare the result with the stored one, so a change of theme,
// text scale or language reaches the layers through a whole build.
PricePanelStyle pricePanelStyleFor(const QWidget *widget)
{
    const settings::MarketColorScheme scheme = settings::marketColorSchemeOf(widget);
    const ui::ColorScheme &colors = ui::theme().colors();
    PricePanelStyle style;
    style.rising = scheme.resolvedUpColor();
    style.falling = scheme.resolvedDownColor();
    style.grid = colors.outlineVariant;
    style.axisLabels = colors.onSurfaceVariant;
    style.axisFont = ui::theme().font(ui::scaledFontSize(widget, kPanelAxisFontPx));
    style.text = colors.onSurface;
    style.surface = colors.surface;
    style.zoneFont = ui::theme().font(ui::scaledFontSize(widget, kPanelAxisFontPx), QFont::DemiBold);
    style.markerFont = ui::theme().font(ui::scaledFontSize(widget, kPanelAxisFontPx), QFont::Medium);
    const l10n::AppLocalizations &l = l10n::catalogueOf(widget);
    style.swingHigh = l.swingHigh();
    style.swingLow = l.swingLow();
    style.visibleHigh = l.chartVisibleHighLabel();
    style.visibleLow = l.chartVisibleLowLabel();
    style.divergenceUp = l.chartDivergenceUp();
    style.divergenceDown = l.chartDivergenceDown();
    style.divergenceUpForming = l.chartDivergenceUpForming();
    style.divergenceDownForming = l.chartDivergenceDownForming();
    style.background = chartPanelsBackground(ui::theme().brightness());
    return style;
}

// Adds the overlay layers from the bottom up: fills, lines, zones, divergences, swing bands, TD
// counts, SMC setups. build.scale must be set before the call, because the TD labels take their
// price range from it.
static void addPriceOverlayLayers(plot::PlotModel &model, const PricePanelInputs &in, const PricePanelStyle &style,
                                  PricePanelBuild &build)
{
    const indicators::PriceOverlayResults &r = in.results;
    const int n = in.candles->size();
    const OverlayDirectionColors directions{style.rising, style.falling};
    // Overlay lines (the crosshair line is the plot's overlay, above every layer).
    OverlayLineLayerSet lines = overlayLineLayerSet(buildOverlayLineChart(r, in.markerScale, n, directions));
    // Inserting copies the shared pointers, so the model and the tail end up holding the same
    // layer objects. The move into the tail has to come after both insertions.
    model.layers.insert(model.layers.end(), lines.fills.begin(), lines.fills.end());
    model.layers.insert(model.layers.end(), lines.lines.begin(), lines.lines.end());
    if (build.tail)
        build.tail->overlays = std::move(lines);
    if (r.sr && !r.sr->empty())
        model.layers.push_back(srZonesLayer(*r.sr, SrZonesStyle{style.rising, style.falling, style.zoneFont}));
    QFont chipFont = ui::theme().font(in.smallFontSize, QFont::Bold);
    if (r.rsidiv && !r.rsidiv->empty())
        model.layers.push_back(rsiDivergenceLayer(*r.rsidiv, RsiDivergenceStyle{style.rising, style.falling, style.surface, chipFont},
                                                  RsiDivergenceTexts{style.divergenceUp, style.divergenceDown,
                                                                     style.divergenceUpForming, style.divergenceDownForming}));
    if (r.swing) {
        std::vector<PriceLevelMarker> markers;
        if (r.swing->swingHigh) {
            // A swing high takes the falling colour and a swing low the rising one. The last value
            // is isHigh, which makes the band hang below a high and stand above a low.
            markers.push_back({QPointF(r.swing->swingHigh->index, r.swing->swingHigh->price), style.falling, style.swingHigh, true});
        }
        if (r.swing->swingLow) {
            markers.push_back({QPointF(r.swing->swingLow->index, r.swing->swingLow->price), style.rising, style.swingLow, false});
        }
        model.layers.push_back(swingMarkersLayer(std::move(markers)));
    }
    if (r.td) {
        TdCountLabelInputs td;
        td.counts = r.td;
        td.highs = in.high;
        td.lows = in.low;
        td.allShown = in.allTdCountsShown;
        td.smallFontSize = in.smallFontSize;
        td.minY = build.scale.minY;
        td.maxY = build.scale.maxY;
        td.colors = directions;
        model.layers.push_back(buildTdCountLayer(td));
    }
    if (in.smc)
        model.layers.push_back(smcOverlayLayer(in.smc));
}

// The swing chips and the visible high and low markers, the top label layer: they step around
// the TD count labels of the visible candles.
static void addSwingChipLayer(plot::PlotModel &model, const PricePanelInputs &in, const PricePanelStyle &style,
                              const PricePanelBuild &build)
{
    // Needs the model's bounds and the build's scale to be set already. Its layer has to be the
    // last one added, since updatePricePanelView finds it at the end of the list and replaces it
    // there.
    const indicators::PriceOverlayResults &r = in.results;
    SwingChipInputs chips;
    // These are the boxes of the TD labels for the visible candles only, so they go stale with a
    // pan; the chip layer is rebuilt then. The price limits are passed maximum first here.
    if (r.td)
        chips.obstacles = indicators::layoutTdSequentialLabels(*r.td, *in.high, *in.low, in.allTdCountsShown,
                                                               in.visible.first, in.visible.last, in.smallFontSize,
                                                               build.scale.maxY, build.scale.minY);
    if (in.smc) {
        // The SMC label boxes join the same obstacle list, so the chips step around both kinds of
        // label.
        const std::vector<indicators::PriceLabelPlacement> &boxes = smcLabelBoxes(*in.smc);
        chips.obstacles.insert(chips.obstacles.end(), boxes.begin(), boxes.end());
    }
    if (r.swing) {
        if (r.swing->swingHigh)
            chips.swingLabels.push_back({style.falling, true, style.swingHigh, r.swing->swingHigh->index, r.swing->swingHigh->price});
        if (r.swing->swingLow)
            chips.swingLabels.push_back({style.rising, false, style.swingLow, r.swing->swingLow->index, r.swing->swingLow->price});
    }
    // The highest and lowest visible candles come from the scale, which worked them out for the
    // same visible range.
    chips.highestIndex = build.scale.hiIndex;
    chips.highestPrice = build.scale.hi;
    chips.lowestIndex = build.scale.loIndex;
    chips.lowestPrice = build.scale.lo;
    chips.minX = model.bounds.minX;
    chips.maxX = model.bounds.maxX;
    chips.minY = build.scale.minY;
    chips.maxY = build.scale.maxY;
    chips.style = SwingChipStyle{ui::theme().font(in.smallFontSize, QFont::Bold), style.markerFont, style.text, style.surface, style.visibleHigh, style.visibleLow};
    model.layers.push_back(swingChipLayer(std::move(chips)));
}

namespace {

// The price scale the panel's inputs give (its bounds, grid and axis labels).
std::optional<PriceScale> pricePanelScaleOf(const PricePanelInputs &in)
{
    // The whole build and both shortcuts get their scale through this one function. They compare
    // scales for exact equality, so computing one of them in another way could make equal inputs
    // look different.
    PriceScaleInputs scaleIn;
    scaleIn.highs = *in.high;
    scaleIn.lows = *in.low;
    scaleIn.visible = in.visible;
    scaleIn.overlays = in.overlays;
    scaleIn.tdRoom = in.tdOn;
    scaleIn.panelHeight = in.panelHeight;
    scaleIn.timeAxisHeight = in.timeAxisHeight;
    scaleIn.smallFontSize = in.smallFontSize;
    scaleIn.frozenMin = in.frozenMin;
    scaleIn.frozenMax = in.frozenMax;
    return computePriceScale(scaleIn);
}

} // namespace

std::optional<PricePanelBuild> buildPricePanelPlot(const PricePanelInputs &in, const PricePanelStyle &style)
{
    const int n = in.candles ? in.candles->size() : 0;
    // Past this point the candles and the four price series can be dereferenced without further
    // checks.
    if (n == 0 || !in.open || !in.high || !in.low || !in.close)
        return std::nullopt;
    const std::optional<PriceScale> scale = pricePanelScaleOf(in);
    if (!scale)
        return std::nullopt;

    PricePanelBuild build;
    build.scale = *scale;
    build.visible = in.visible;
    build.labelInterval = timeLabelInterval(in.visible);
    build.screen = in.screen;
    build.candles = in.candles;
    build.timeframeMinutes = in.timeframeMinutes;
    build.axisLabels = style.axisLabels;
    build.axisFont = style.axisFont;
    const plot::Bounds bounds{chartMinX(in.screen, n), chartMaxX(in.screen, n), scale->minY, scale->maxY};
    const indicators::PriceOverlayResults &r = in.results;
    // A tail is kept only when every layer in the model can be updated by the shortcuts. The
    // heatmap, SMC, TD, zone, swing and divergence layers cannot, so the presence of one of them
    // leaves the tail null and each rebuild then makes a whole new model.
    if (!in.heatmap && !in.smc && !r.td && !r.sr && !r.swing && !r.rsidiv) {
        build.tail = std::make_shared<PricePanelTail>();
        build.tail->style = style;
        build.tail->candleLayer = in.candleLayer;
        build.tail->transform = in.transform;
        build.tail->drawings = in.drawings;
        build.tail->markerScale = in.markerScale;
        build.tail->smallFontSize = in.smallFontSize;
        build.tail->results = in.results;
        build.tail->open = in.open;
        build.tail->high = in.high;
        build.tail->low = in.low;
        build.tail->close = in.close;
        // The list of addresses is copied, and a later pan compares it element by element with the
        // new one.
        build.tail->scaleOverlays = in.overlays;
        build.tail->timeframeMinutes = in.timeframeMinutes;
        build.tail->screen = in.screen;
        build.tail->panelHeight = in.panelHeight;
        build.tail->timeAxisHeight = in.timeAxisHeight;
        build.tail->frozenMin = in.frozenMin;
        build.tail->frozenMax = in.frozenMax;
        build.tail->allTdCountsShown = in.allTdCountsShown;
    }

    // The axis titles and the tail share this object. Replacing its candle list on a tick
    // therefore gives the existing axis the new candles without building the titles again.
    auto source = std::make_shared<TimeAxisSource>();
    source->candles = in.candles;
    source->timeframeMinutes = in.timeframeMinutes;
    source->candleLayer = in.candleLayer;
    source->transform = in.transform;
    source->plotInset = plotInsetWidth(in.screen);
    source->bounds = bounds;
    if (build.tail)
        build.tail->axisSource = source;
    const ChartAxisStyle axisStyle{in.screen, style.axisLabels, style.axisFont, style.axisFont};

    auto model = std::make_shared<plot::PlotModel>();
    model->bounds = bounds;
    model->background = style.background;
    model->axes = buildChartAxisTitles(axisStyle, build.labelInterval, source);

    // The layers, bottom first. The liquidity heatmap and ladder go first once the live data holds
    // a feed; price tags, overlay lines, zones, divergences, swing points, TD counts, SMC setups,
    // drawings and swing chips follow the candles as their inputs arrive.
    if (in.heatmap)
        if (plot::LayerPtr heatmap = in.heatmap(bounds))
            model->layers.push_back(std::move(heatmap));
    // The body width depends on the rendered width and scale, not only on the candles. It is
    // recorded so that the shortcuts can refuse when a resize or a zoom has changed it.
    build.bodyWidth = candleBodyWidth(in.screen, plot::renderedWidthOf(in.candleLayer), in.renderedScale, n, in.allTdCountsShown);
    if (build.tail)
        build.tail->bodyWidth = build.bodyWidth;
    CandleLayerInputs candles;
    candles.open = in.open;
    candles.high = in.high;
    candles.low = in.low;
    candles.close = in.close;
    candles.rising = style.rising;
    candles.falling = style.falling;
    candles.gridColor = style.grid;
    candles.bodyWidth = build.bodyWidth;
    candles.wickWidth = candleWickWidth(in.screen, build.bodyWidth);
    // The last argument receives the candle layer for the tail, or is null when no tail is kept.
    // Without that layer a tick could not change the last candle in place.
    for (plot::LayerPtr &layer : buildCandlestickLayers(in.screen, candles, build.tail ? &build.tail->candles : nullptr))
        model->layers.push_back(std::move(layer));
    addPriceOverlayLayers(*model, in, style, build);
    if (in.drawings)
        model->layers.push_back(in.drawings);
    // Comes after the drawings so that the chips are on top and last in the list.
    addSwingChipLayer(*model, in, style, build);

    build.model = std::move(model);
    return build;
}

// Whether two candles open at the same time with the same stamp; a stamp shared by both lists
// (a tick's list is made from the one before) is not read again.
static bool samePricePanelCandleTime(const CandleRecord &a, const CandleRecord &b)
{
    return a.openTimeMs == b.openTimeMs && (a.timestamp.isSharedWith(b.timestamp) || a.timestamp == b.timestamp);
}

// Tells rebuild whether a new model can be shown while the painted axes are kept. The cheap
// comparisons come first, because the walk over the candles grows with their number.
bool priceAxesAlike(const PricePanelBuild &previous, const PricePanelBuild &next)
{
    if (!(previous.screen == next.screen) || previous.labelInterval != next.labelInterval
        || previous.timeframeMinutes != next.timeframeMinutes || previous.axisLabels != next.axisLabels
        || previous.axisFont != next.axisFont || !previous.candles || !next.candles)
        return false;
    // The same list object holds the same times, which spares the walk.
    if (previous.candles == next.candles)
        return true;
    const std::vector<CandleRecord> &a = previous.candles->records();
    const std::vector<CandleRecord> &b = next.candles->records();
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!samePricePanelCandleTime(a[i], b[i]))
            return false;
    return true;
}

namespace {

// Both shortcuts depend on this comparison to notice a changed look. A field added to
// PricePanelStyle must be added here as well, or kept layers would go on showing its old value.
bool samePanelStyle(const PricePanelStyle &a, const PricePanelStyle &b)
{
    return a.rising == b.rising && a.falling == b.falling && a.grid == b.grid && a.axisLabels == b.axisLabels
           && a.axisFont == b.axisFont && a.text == b.text && a.surface == b.surface && a.zoneFont == b.zoneFont
           && a.chipFont == b.chipFont && a.markerFont == b.markerFont && a.swingHigh == b.swingHigh
           && a.swingLow == b.swingLow && a.visibleHigh == b.visibleHigh && a.visibleLow == b.visibleLow
           && a.divergenceUp == b.divergenceUp && a.divergenceDown == b.divergenceDown
           && a.divergenceUpForming == b.divergenceUpForming && a.divergenceDownForming == b.divergenceDownForming
           && a.background == b.background;
}

// Besides the limits this compares the visible extremes and their candles, because a tick keeps
// the chip layer that shows them. A pan makes that layer anew and so compares only minY and maxY.
bool sameScale(const PriceScale &a, const PriceScale &b)
{
    return a.minY == b.minY && a.maxY == b.maxY && a.lo == b.lo && a.hi == b.hi && a.loIndex == b.loIndex
           && a.hiIndex == b.hiIndex;
}

// Whether `now` holds `kept`'s values before its last one, bit for bit (an absent value equals an
// absent value), and as many.
template <typename T>
bool sameBeforeLast(const std::vector<T> &kept, const std::vector<T> &now, size_t knownSame = 0)
{
    if (kept.size() != now.size())
        return false;
    // Skips the leading values the caller already knows to be equal, limited to the size of the
    // list.
    const size_t from = std::min(knownSame, now.size());
    // With 500 values of which 480 are known, this compares the 19 values at 480 to 498 and leaves
    // out the last one, 499. The size test covers the case where nothing remains before the last
    // value, and it keeps the unsigned count from wrapping on an empty list.
    return now.size() < from + 2 || std::memcmp(kept.data() + from, now.data() + from, (now.size() - 1 - from) * sizeof(T)) == 0;
}

// Expects both lists to have the same size, as sameBeforeLast has checked; kept.back() needs at
// least one element.
template <typename T>
void setLast(std::vector<T> &kept, const std::vector<T> &now)
{
    if (!now.empty())
        kept.back() = now.back();
}

} // namespace

// Applies a tick that changed nothing but the last candle. Every test comes before the first
// write, so a false result leaves the build and its layers as they were and the caller can go on
// to a whole build. A test added later has to stay above the writes.
bool updatePricePanelLastCandle(PricePanelBuild &build, const PricePanelInputs &in, const PricePanelStyle &style)
{
    PricePanelTail *tail = build.tail.get();
    const int n = in.candles ? in.candles->size() : 0;
    // An equal candle count is required: a newly opened candle moves the bounds and the axis,
    // which this path does not touch.
    if (!tail || !tail->candles || !tail->axisSource || n == 0 || !build.candles || build.candles->size() != n || !in.open
        || !in.high || !in.low || !in.close)
        return false;
    // Every layer that reads more than its own candle's points takes a whole build.
    const indicators::PriceOverlayResults &r = in.results;
    if (in.heatmap || in.smc || r.td || r.sr || r.swing || r.rsidiv)
        return false;
    // The visible range must be the same, since the chips and the time labels were placed for it.
    // The remaining comparisons cover what the kept layers took from the inputs and the style.
    if (!(in.screen == build.screen) || in.visible.first != build.visible.first || in.visible.last != build.visible.last
        || in.timeframeMinutes != build.timeframeMinutes || in.candleLayer != tail->candleLayer
        || in.transform != tail->transform || in.drawings != tail->drawings || in.markerScale != tail->markerScale
        || in.smallFontSize != tail->smallFontSize || !samePanelStyle(style, tail->style))
        return false;
    if (candleBodyWidth(in.screen, plot::renderedWidthOf(in.candleLayer), in.renderedScale, n, in.allTdCountsShown) != build.bodyWidth)
        return false;
    // The same candle times (the time axis reads them) and the same candles before the last.
    // Candles the new list is known to keep from the built one are not read again.
    // The candle layer holds the built list's columns (its last points as the ticks since left them).
    const size_t knownSame = size_t(in.candles->knownSameLeadingCandles(*build.candles).value_or(0));
    if (build.candles != in.candles) {
        const std::vector<CandleRecord> &a = build.candles->records();
        const std::vector<CandleRecord> &b = in.candles->records();
        // The last candle is included here, unlike in the price comparisons below: its prices may
        // change but its time may not, because the axis labels depend on it. Both lists are
        // equally long, as checked above.
        for (size_t i = knownSame; i < a.size(); ++i)
            if (!samePricePanelCandleTime(a[i], b[i]))
                return false;
    }
    plot::CandleLayer &candles = *tail->candles;
    // The layer's own columns are compared, not the earlier series, because the layer is what
    // stays on the screen.
    if (!sameBeforeLast(candles.open, *in.open, knownSame) || !sameBeforeLast(candles.high, *in.high, knownSame)
        || !sameBeforeLast(candles.low, *in.low, knownSame) || !sameBeforeLast(candles.close, *in.close, knownSame))
        return false;
    // The same scale: the bounds, the grid, the axis labels and the visible high and low markers stay.
    const std::optional<PriceScale> scale = pricePanelScaleOf(in);
    // A tick that sets a new visible high or low, or that stretches the price range, ends here and
    // takes a whole build.
    if (!scale || !sameScale(*scale, build.scale))
        return false;
    // The same overlay lines, each changed at most in its last point.
    const OverlayLineChart overlays = buildOverlayLineChart(r, in.markerScale, n, OverlayDirectionColors{style.rising, style.falling});
    OverlayLineLayerSet &kept = tail->overlays;
    // A different number of lines means that an overlay was switched on or off, or gained or lost
    // a part.
    if (overlays.lines.size() != kept.lines.size())
        return false;
    std::vector<OverlayFill> fills;
    // Applies the same rule by which overlayLineLayerSet leaves fills out, so that index f below
    // names the same fill in this list, in madeFills and in the fill layers.
    for (const OverlayFill &f : overlays.fills)
        if (f.from >= 0 && f.to >= 0 && size_t(f.from) < overlays.lines.size() && size_t(f.to) < overlays.lines.size())
            fills.push_back(f);
    if (fills.size() != kept.madeFills.size())
        return false;
    for (size_t f = 0; f < fills.size(); ++f)
        if (fills[f].from != kept.madeFills[f].from || fills[f].to != kept.madeFills[f].to || fills[f].color != kept.madeFills[f].color)
            return false;
    for (size_t i = 0; i < overlays.lines.size(); ++i) {
        const OverlayLine &line = overlays.lines[i];
        const plot::LineLayer &layer = *kept.lines[i];
        // The layer's name ends in a colon and the line's id, which ties position i to the same
        // overlay part as before. The radius is raised to at least 0 for the comparison. The
        // values are compared in full, as knownSame speaks of candles and not of overlay values,
        // which may change further back.
        if (!layer.name().endsWith(QLatin1Char(':') + line.id) || layer.color != line.color || layer.width != line.width
            || !layer.dashes.empty() != line.dashed || layer.dotRadius != std::max(0.0, line.dotRadius)
            || !sameBeforeLast(layer.values, line.values)
            || (line.dotRadius > 0 && !sameBeforeLast(layer.pointColors, line.dotColors)))
            return false;
    }

    // Only the last point of each layer changes.
    setLast(candles.open, *in.open);
    setLast(candles.high, *in.high);
    setLast(candles.low, *in.low);
    setLast(candles.close, *in.close);
    // The colour follows the new prices, as a tick can turn a rising candle into a falling one. A
    // close equal to the open takes the falling colour.
    if (size_t(n) <= candles.colors.size())
        candles.colors[size_t(n) - 1] = candles.close[size_t(n) - 1] > candles.open[size_t(n) - 1] ? style.rising.rgba()
                                                                                                : style.falling.rgba();
    for (size_t i = 0; i < overlays.lines.size(); ++i) {
        plot::LineLayer &layer = *kept.lines[i];
        setLast(layer.values, overlays.lines[i].values);
        // Only dotted lines have a colour per candle, and only for them was the size of that list
        // checked.
        if (overlays.lines[i].dotRadius > 0)
            setLast(layer.pointColors, overlays.lines[i].dotColors);
    }
    for (size_t f = 0; f < fills.size(); ++f) {
        // A fill layer holds its own copies of its two edges. Without this step the fill would end
        // at the old values while the lines show the new ones.
        setLast(kept.fills[f]->first, overlays.lines[size_t(fills[f].from)].values);
        setLast(kept.fills[f]->second, overlays.lines[size_t(fills[f].to)].values);
    }
    // From here on the build stands for the new list, and the next tick is compared against it.
    // The axis source has to follow, as the axis reads its candles from there.
    build.candles = in.candles;
    tail->axisSource->candles = in.candles;
    return true;
}

namespace {

// Compares addresses, not values: two results are the same when they point to the same series in
// the indicator cache.
bool samePriceOverlayResults(const indicators::PriceOverlayResults &a, const indicators::PriceOverlayResults &b)
{
    return a.ma == b.ma && a.ema == b.ema && a.bbi == b.bbi && a.boll == b.boll && a.sar == b.sar
           && a.supertrend == b.supertrend && a.dc == b.dc && a.kc == b.kc && a.ichimoku == b.ichimoku && a.td == b.td
           && a.sr == b.sr && a.swing == b.swing && a.rsidiv == b.rsidiv;
}

} // namespace

// Applies a pan: the candle list must be the same object, and only the scale's extremes, the time
// labels and the chips are renewed. As in the tick's update, all tests precede the first change to
// the build.
bool updatePricePanelView(PricePanelBuild &build, const PricePanelInputs &in, const PricePanelStyle &style)
{
    PricePanelTail *tail = build.tail.get();
    const int n = in.candles ? in.candles->size() : 0;
    if (!tail || !build.model || n == 0 || in.candles != build.candles)
        return false;
    // The same candle list reads the same results from the indicator cache: the layers stay.
    if (in.heatmap || in.smc || !(in.screen == tail->screen) || in.timeframeMinutes != tail->timeframeMinutes
        || in.candleLayer != tail->candleLayer || in.transform != tail->transform || in.drawings != tail->drawings
        || in.markerScale != tail->markerScale || in.smallFontSize != tail->smallFontSize
        || in.allTdCountsShown != tail->allTdCountsShown || in.panelHeight != tail->panelHeight
        || in.timeAxisHeight != tail->timeAxisHeight || in.frozenMin != tail->frozenMin || in.frozenMax != tail->frozenMax
        || in.open != tail->open || in.high != tail->high || in.low != tail->low || in.close != tail->close
        || in.overlays != tail->scaleOverlays || !samePriceOverlayResults(in.results, tail->results)
        || !samePanelStyle(style, tail->style))
        return false;
    if (candleBodyWidth(in.screen, plot::renderedWidthOf(in.candleLayer), in.renderedScale, n, in.allTdCountsShown) != tail->bodyWidth)
        return false;
    const std::optional<PriceScale> scale = pricePanelScaleOf(in);
    // Equal limits are enough here. The visible high or low may be another candle after the pan,
    // and the new chip layer picks that up.
    if (!scale || scale->minY != build.scale.minY || scale->maxY != build.scale.maxY)
        return false;
    const plot::PlotModel &was = *build.model;
    // Confirms that the last layer really is the chip layer before it is removed below; another
    // layer at the end would otherwise be lost.
    if (was.layers.empty() || !was.layers.back() || was.layers.back()->name() != QLatin1String(kSwingChipLayer))
        return false;
    // Every layer but the swing chips, which place the visible high and low anew; the time
    // labels step by the view's candles.
    auto model = std::make_shared<plot::PlotModel>(was);
    // The copied model shares all other layers with the shown one. It is a separate object on
    // purpose: rebuild recognises a pan by the changed model pointer, and the model on show keeps
    // its own layer list.
    model->layers.pop_back();
    // Must precede addSwingChipLayer, which reads the extremes and the price range from the build.
    build.scale = *scale;
    build.visible = in.visible;
    // The titles are built again only when the label step changes, and they use the existing axis
    // source, so later ticks still reach them.
    if (const int interval = timeLabelInterval(in.visible); interval != build.labelInterval) {
        build.labelInterval = interval;
        model->axes = buildChartAxisTitles(ChartAxisStyle{in.screen, style.axisLabels, style.axisFont, style.axisFont}, interval,
                                           tail->axisSource);
    }
    addSwingChipLayer(*model, in, style, build);
    build.model = std::move(model);
    return true;
}

// The inputs of one build from the state; none without candles.
static std::optional<PricePanelInputs> pricePanelInputsOf(PriceChartState &state, double panelHeight, const PricePanelStyle &style,
                                                          QWidget *candleLayer, const LiquidityHeatmapLayer *heatmap,
                                                          plot::LayerPtr drawings, SmcOverlayMemo *smcMemo)
{
    const std::vector<CandleRecord> &records = state.parseCandlePayloadData();
    const int n = int(records.size());
    if (n == 0)
        return std::nullopt;
    PricePanelInputs in;
    in.screen = state.screen();
    in.candles = state.payload()->data();
    // The payload's own timeframe comes before the state's, so the labels describe the candles
    // that are shown.
    const std::optional<QString> timeframe = state.payload()->timeframe() ? state.payload()->timeframe() : state.timeframe();
    in.timeframeMinutes = timeframe ? market::chartTimeframeMinutes(*timeframe) : std::nullopt;
    // These are addresses of series the state owns; the inputs do not extend their lifetime.
    in.close = &state.candleFieldSeries(QStringLiteral("close"));
    in.low = &state.candleFieldSeries(QStringLiteral("low"));
    in.high = &state.candleFieldSeries(QStringLiteral("high"));
    in.open = &state.candleFieldSeries(QStringLiteral("open"));
    in.results = indicators::readPriceOverlays(state.indicatorCache(), state.enabledIndicators(), state.overlayProducers());
    in.overlays = panelScaleOverlays(in.results);
    in.tdOn = in.results.td != nullptr;
    in.markerScale = chartMarkerScale(state.screen());
    in.smallFontSize = state.chartSmallFontSize();
    // False whenever the TD overlay is off, and notePricePanelBuild writes this value back.
    // Switching TD off therefore also resets the state's choice to show every count.
    in.allTdCountsShown = in.tdOn && state.showAllTdCounts();
    in.visible = state.visibleCandleRange(n);
    in.panelHeight = panelHeight;
    in.timeAxisHeight = state.timeAxisHeight();
    in.frozenMin = state.frozenPriceMin();
    in.frozenMax = state.frozenPriceMax();
    in.renderedScale = state.renderedScale();
    in.candleLayer = candleLayer;
    in.transform = &state.transform();
    in.drawings = std::move(drawings);
    in.smc = smcOverlayPictureOf(state, style, smcMemo);
    if (heatmap) {
        // Ties the time axis to candle indices for the heatmap: the last index, its open time and
        // the candle interval.
        const CandleTimeBase time{n - 1, records.back().openTimeMs, candleIntervalMs(*in.candles)};
        // Captures the heatmap as a plain pointer. That holds because the function is called only
        // while the build runs, and the inputs do not outlive the build.
        in.heatmap = [heatmap, time](const plot::Bounds &b) { return heatmap->paintLayer(time, b.minX, b.maxX, b.minY, b.maxY); };
    }
    return in;
}

// What a build tells the state: the price range it shows and whether every TD count shows.
static void notePricePanelBuild(PriceChartState &state, const PricePanelInputs &in, const PricePanelBuild *build)
{
    // A failed build clears the remembered price range, so the state does not keep one that is no
    // longer shown.
    state.setLastPriceRange(build ? std::optional<double>(build->scale.minY) : std::nullopt,
                            build ? std::optional<double>(build->scale.maxY) : std::nullopt);
    state.setShowAllTdCounts(in.allTdCountsShown);
}

std::optional<PricePanelBuild> buildPricePanelModel(PriceChartState &state, double panelHeight,
                                                    const PricePanelStyle &style, QWidget *candleLayer,
                                                    const LiquidityHeatmapLayer *heatmap,
                                                    plot::LayerPtr drawings, SmcOverlayMemo *smcMemo)
{
    const std::optional<PricePanelInputs> in = pricePanelInputsOf(state, panelHeight, style, candleLayer, heatmap,
                                                                  std::move(drawings), smcMemo);
    if (!in)
        return std::nullopt;
    std::optional<PricePanelBuild> build = buildPricePanelPlot(*in, style);
    // Reported even when the plot could not be built. Without candles there are no inputs, and the
    // state is left as it was.
    notePricePanelBuild(state, *in, build ? &*build : nullptr);
    return build;
}

bool updatePricePanelModel(PricePanelBuild &build, PriceChartState &state, double panelHeight, const PricePanelStyle &style,
                           QWidget *candleLayer, const LiquidityHeatmapLayer *heatmap, plot::LayerPtr drawings,
                           SmcOverlayMemo *smcMemo)
{
    // Without a tail neither shortcut can succeed, so the work of gathering the inputs is spared.
    if (!build.tail)
        return false;
    const std::optional<PricePanelInputs> in = pricePanelInputsOf(state, panelHeight, style, candleLayer, heatmap,
                                                                  std::move(drawings), smcMemo);
    // The pan comes first because it needs the same candle list and is rejected early on a tick.
    // On failure the state is told nothing; the whole build that follows reports instead.
    if (!in || !(updatePricePanelView(build, *in, style) || updatePricePanelLastCandle(build, *in, style)))
        return false;
    notePricePanelBuild(state, *in, &build);
    return true;
}

// ---- The widget -------------------------------------------------------------------------------

// The Fibonacci settings of the chart: over the plot, with the layer's candles and time zone as
// they are when the dialog opens.
QCoro::Task<void> openChartFibonacciSettings(QPointer<plot::PlotView> view, QPointer<drawings::DrawingLayer> layer,
                                             QPointer<drawings::DrawingController> controller, drawings::ChartDrawing drawing)
{
    if (!view || !layer || !controller)
        co_return;
    // Takes a copy before the dialog opens, so candles that arrive while it is open do not change
    // what it works with.
    drawings::DrawingLayerInputs in = layer->inputs();
    co_await drawings::openFibonacciSettings(view, *controller, std::move(drawing), std::move(in.candleHighs),
                                             std::move(in.candleLows), std::move(in.candleTimes), std::move(in.timeZoneName));
}

// The toolbar's Fibonacci settings open through the drawing layer while it exists.
QCoro::Task<void> openPanelFibonacciSettings(QPointer<drawings::DrawingLayer> layer, drawings::ChartDrawing drawing)
{
    if (layer)
        co_await layer->openFibonacciSettings(std::move(drawing));
}

void installLiquiditySettingsSheet(PriceChartState &state, QWidget *over)
{
    // The state keeps this function and may outlive the widget. The guarded pointer then reads as
    // null, and the request is answered with no settings.
    state.setLiquiditySettingsSheet([panel = QPointer<QWidget>(over)](indicators::LiquiditySettingsPtr current,
                                                                     std::optional<double> bucketSize) {
        return askLiquiditySettingsOver(panel, std::move(current), bucketSize);
    });
}

// Builds the widget tree and connects it to the state. The plot has to exist before its overlaid
// children, and the drawing layer before the toolbars, because their openers capture it. Nothing
// is plotted yet; that happens in rebuild.
PricePanel::PricePanel(PriceChartState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QString::fromLatin1(kPanel));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPanelPadLeft, kPanelPadTop, kPanelPadRight, kPanelPadBottom);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    m_valuesToggle = ui::keyed(new QToolButton, QString::fromLatin1(kValuesToggle));
    m_valuesToggle->setFixedSize(kValuesToggleSize, kValuesToggleSize);
    m_valuesToggle->setAutoRaise(true);
    m_valuesToggle->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    m_valuesToggle->setFocusPolicy(Qt::StrongFocus);
    connect(m_valuesToggle, &QToolButton::clicked, this, [this] { m_state.toggleValuesHidden(); });
    header->addWidget(m_valuesToggle, 0, Qt::AlignTop);
    auto *compactTools = new QHBoxLayout;  // the drawing tools button of narrow windows
    compactTools->setContentsMargins(0, 0, 0, 0);
    header->addLayout(compactTools);
    // The readout's place; the readout itself fills it.
    if (!m_state.hasLiquiditySettingsSheet())
        installLiquiditySettingsSheet(m_state, this);
    m_readout = ui::keyed(new OhlcReadout, QString::fromLatin1(kReadout));
    connect(m_readout, &OhlcReadout::liquiditySettingsRequested, this, [this] {
        ui::startDetached(&m_state, m_state.openLiquiditySettings(), "Liquidity settings failed: ");
    });
    header->addWidget(m_readout, 1, Qt::AlignTop);
    column->addLayout(header);
    m_drawingHint = ui::keyed(ui::label(ui::TextRole::Caption, QString()), QString::fromLatin1(kDrawingHint));
    m_drawingHint->setWordWrap(false);
    m_drawingHint->hide();
    column->addWidget(m_drawingHint);
    column->addSpacing(kPanelHeaderGap);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Has no width until setLeftToolRoom gives it some, so a narrow window loses no plot space to
    // the strip.
    m_toolRoom = new QWidget;
    m_toolRoom->setFixedWidth(0);
    m_toolRoom->hide();
    body->addWidget(m_toolRoom);
    m_plot = ui::keyed(new plot::PlotView, QString::fromLatin1(kPlot));
    m_plot->setTransform(&m_state.transform());
    // The filter watches for resizes, after which the children are placed again and the candle
    // width is recalculated.
    m_plot->installEventFilter(this);
    body->addWidget(m_plot, 1);
    column->addLayout(body, 1);

    // The ring, the settings button and the badge are children of the plot outside any layout;
    // placePlotChildren positions them by hand.
    m_olderRing = ui::keyed(new ui::BusyRing(kOlderRingSize, m_plot), QString::fromLatin1(kOlderRing));
    // Lets panning and hovering go on through the ring while older candles load.
    m_olderRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_olderRing->hide();
    m_liquiditySettings = ui::keyed(new QToolButton(m_plot), QString::fromLatin1(kLiquiditySettings));
    m_liquiditySettings->setAutoRaise(true);
    m_liquiditySettings->setIconSize(QSize(kLiquidityIconSize, kLiquidityIconSize));
    m_liquiditySettings->setFocusPolicy(Qt::StrongFocus);
    m_liquiditySettings->hide();
    connect(m_liquiditySettings, &QToolButton::clicked, this, [this] {
        ui::startDetached(&m_state, m_state.openLiquiditySettings(), "Liquidity settings failed: ");
    });

    m_smcBadge = new SmcStatusBadge(m_state, m_plot);
    m_smcBadge->hide();

    m_drawingLayer = new drawings::DrawingLayer(m_state.drawingController(), m_plot);
    // Everything captured is a guarded pointer, as the opener may run after the plot, the layer or
    // the controller is gone; it then does nothing.
    m_drawingLayer->setFibonacciOpener([view = QPointer<plot::PlotView>(m_plot), layer = QPointer<drawings::DrawingLayer>(m_drawingLayer),
                                        controller = QPointer<drawings::DrawingController>(&m_state.drawingController())](
                                           drawings::ChartDrawing d) {
        return openChartFibonacciSettings(view, layer, controller, std::move(d));
    });
    const drawings::DrawingToolbar::FibonacciOpener openFibonacci = [layer = QPointer<drawings::DrawingLayer>(m_drawingLayer)](
                                                                        drawings::ChartDrawing d) {
        return openPanelFibonacciSettings(layer, std::move(d));
    };
    m_drawingStrip = new drawings::DrawingToolbar(m_state.drawingController(), drawings::DrawingToolbar::Form::Strip,
                                                  openFibonacci, m_toolRoom);
    auto *toolRoomColumn = new QVBoxLayout(m_toolRoom);
    toolRoomColumn->setContentsMargins(0, 0, 0, 0);
    toolRoomColumn->addWidget(m_drawingStrip);
    m_drawingCompact = new drawings::DrawingToolbar(m_state.drawingController(), drawings::DrawingToolbar::Form::Compact,
                                                    openFibonacci);
    m_drawingCompact->hide();
    compactTools->addWidget(m_drawingCompact, 0, Qt::AlignTop);

    connect(m_plot, &plot::PlotView::pointer, this, [this](const plot::PointerEvent &event, const plot::HitResult &hit) {
        const bool mouse = event.device == plot::PointerEvent::Device::Mouse || event.device == plot::PointerEvent::Device::Trackpad;
        // Only a hover by mouse or trackpad leaves a resting position to return to. Every other
        // event, a touch included, forgets it, so a later zoom does not bring back a crosshair at
        // an old place.
        if (mouse && event.kind == plot::PointerEvent::Kind::Hover)
            m_hoverAt = event.position;
        else
            m_hoverAt.reset();
        onPricePlotPointer(m_state, event, hit);
    });
    // A zoom under a resting mouse (Ctrl+wheel) moves other candles under it: the crosshair and
    // its labels follow at once, without waiting for the pointer to move.
    // The price under it is read again once the panel is built for the new range (its price scale
    // changes with the candles in view).
    connect(&m_state.transform(), &plot::ViewTransform::changed, this, [this] {
        // Hovers twice: at once, against the model still shown, and again from rebuild when the
        // new price scale is in place. The flag is off when no pointer rests on the plot.
        m_hoverAgainAfterBuild = m_hoverAt.has_value();
        hoverAgain();
    });
    connect(&m_state.crosshair(), &CrosshairNotifiers::changed, this, [this] { updateCrosshairOverlay(); });

    // The candle layer's width drives the fit and the body width.
    m_state.setPricePanel(m_plot);
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] {
        restyle();
        rebuild();
    });
}

PricePanel::~PricePanel() = default;

// Keeps the exact height for the price scale while the widget gets whole pixels: 240.6 makes a
// widget 241 high.
void PricePanel::setPanelHeight(double height)
{
    m_panelHeight = height;
    setFixedHeight(int(std::lround(height)));
}

void PricePanel::setLeftToolRoom(int px)
{
    const int room = std::max(0, px);
    // Compared before the new width is stored, so the signal goes out only for a real change. A
    // negative width counts as 0 and hides the strip.
    const bool changed = room != m_leftToolRoom;
    m_leftToolRoom = room;
    m_toolRoom->setFixedWidth(m_leftToolRoom);
    m_toolRoom->setVisible(m_leftToolRoom > 0);
    if (changed)
        Q_EMIT leftToolRoomChanged(m_leftToolRoom);
}

void PricePanel::setLiquidityFeedHeld(bool held)
{
    m_liquidityFeedHeld = held;
    // Must come before placePlotChildren, since the badge stands left of the button only while the
    // button shows.
    m_liquiditySettings->setVisible(held);
    placePlotChildren();
}

// The readout's rows of the candles shown lately, for one set of inputs besides the candle.
struct ReadoutRowsMemo {
    // Addresses kept only to recognise the same inputs; they are never dereferenced.
    const void *candles = nullptr;
    const void *catalogue = nullptr;
    std::optional<int> timeframeMinutes;
    indicators::PriceOverlayResults results;
    ReadoutColors colors;
    // Rows by candle index, which spares building them again when the crosshair returns to a
    // candle.
    QHash<int, std::vector<ReadoutRow>> rows;

    // Gives the rows of one candle, built on first request. A change in any input other than the
    // index empties the cache first. The returned reference is good only until the next call, as
    // inserting or clearing can invalidate it.
    const std::vector<ReadoutRow> &rowsFor(const l10n::AppLocalizations &l, const ReadoutInputs &in)
    {
        const auto sameColors = [](const ReadoutColors &a, const ReadoutColors &b) {
            return a.base == b.base && a.muted == b.muted && a.rising == b.rising && a.falling == b.falling;
        };
        // The results are pointers into the indicator cache: the same pointers, the same series.
        const bool sameInputs = candles == in.candles.get() && catalogue == &l && timeframeMinutes == in.timeframeMinutes
                                && std::memcmp(&results, &in.results, sizeof results) == 0 && sameColors(colors, in.colors);
        // The size limit keeps a long sweep over many candles from growing the cache without end;
        // at 2048 entries it is emptied as a whole.
        if (!sameInputs || rows.size() >= 2048) {
            rows.clear();
            candles = in.candles.get();
            catalogue = &l;
            timeframeMinutes = in.timeframeMinutes;
            results = in.results;
            colors = in.colors;
        }
        auto it = rows.find(in.index);
        if (it == rows.end())
            it = rows.insert(in.index, buildReadoutRows(l, in));
        return *it;
    }
};

// Brings the panel in line with the state. The tools, the badge and the drawing inputs come first,
// then the plot by the cheapest path that applies, and last the parts that read the finished
// build: the repeated hover, the accessible text, the crosshair overlay and the readout.
void PricePanel::rebuild()
{
    m_state.scheduleDrawingsLoad();
    m_smcBadge->refresh();
    m_smcBadge->setVisible(m_state.isSmcOverlayOn());
    placePlotChildren();
    updateDrawingTools();
    // A pan or a zoom keeps the candles: the layer keeps its inputs.
    // A tick renews the inputs of the candles the new list does not keep from the one they were made from.
    const CandleListPtr candles = m_state.payload() ? m_state.payload()->data() : nullptr;
    // The drawing layer gets new inputs only for another list or time zone. Without candles they
    // are set each time, which empties them.
    if (candles != m_drawingInputsFor || m_state.timeZoneName() != m_drawingInputsZone || !candles) {
        const std::optional<int> kept = candles && m_drawingInputsFor && m_state.timeZoneName() == m_drawingInputsZone
                                            ? candles->knownSameLeadingCandles(*m_drawingInputsFor)
                                            : std::nullopt;
        // If 499 of 500 candles are known to be the same, only the one at index 499 is read and
        // handed over. A count of 0 gains nothing and takes the full path.
        if (kept && *kept > 0)
            m_drawingLayer->setInputsFrom(size_t(*kept), drawingLayerInputsOf(m_state, size_t(*kept)));
        else
            m_drawingLayer->setInputs(drawingLayerInputsOf(m_state));
        m_drawingInputsFor = candles;
        m_drawingInputsZone = m_state.timeZoneName();
    }
    // While the saved drawings load, the plot is built without their layer; its later arrival
    // differs from the recorded one and so forces a whole build.
    const bool drawingsShown = !m_state.drawingController().isLoading();
    // Has to run before the build, because it may create or delete the heatmap that the build
    // reads.
    const LiquidityHeatmapLayer *heatmap = syncHeatmap();
    plot::LayerPtr drawings = drawingsShown ? m_drawingLayer->plotLayer() : nullptr;
    const PricePanelStyle style = pricePanelStyleFor(this);
    // A pan keeps the layers; a tick of the last candle alone updates its points in place and
    // repaints their columns.
    const plot::PlotModelPtr shown = m_plot->model();
    // Remembered before the update, which overwrites the value in the build.
    const int labelInterval = m_build ? m_build->labelInterval : 0;
    // An update in place is visible only if the plot still shows this build's model; otherwise the
    // changes would go into layers that are not on the screen. The drawings are passed as a copy
    // because the fallback below still needs them.
    if (m_build && m_build->model == shown
        && updatePricePanelModel(*m_build, m_state, m_panelHeight, style, m_plot, heatmap, drawings, &m_smcMemo)) {
        // A new model object means that the pan path ran; the tick path writes into the existing
        // layers and leaves the pointer alone.
        if (m_build->model != shown) {
            // A pan: the layers stay; the time labels may step by another count of candles.
            m_plot->setModelWithSameAxes(m_build->model, m_build->labelInterval != labelInterval
                                                             ? std::vector<plot::Side>{plot::Side::Bottom}
                                                             : std::vector<plot::Side>{});
        } else {
            // Only the last candle's points changed, so the range to repaint is that single index.
            const int last = m_build->candles->size() - 1;
            m_plot->pointsChangedInPlace(last, last);
        }
    } else {
        // The earlier build is kept until the end of this branch, as its axes are compared with
        // the new ones.
        std::optional<PricePanelBuild> previous = std::move(m_build);
        m_build = buildPricePanelModel(m_state, m_panelHeight, style, m_plot, heatmap, std::move(drawings), &m_smcMemo);
        // A live tick that keeps the axes repaints only the columns its candle changed.
        if (previous && m_build && priceAxesAlike(*previous, *m_build))
            m_plot->setModelWithSameAxes(m_build->model);
        else
            m_plot->setModel(m_build ? m_build->model : nullptr);
    }
    // The flag is cleared before the hover is repeated, so one zoom causes one repeat.
    if (std::exchange(m_hoverAgainAfterBuild, false))
        hoverAgain();
    if (m_build) {
        // The painted high and low markers are named for assistive tools here.
        QStringList extremes;
        const PriceScale &scale = m_build->scale;
        // A frozen price range can leave the extreme outside the plot. It is then not painted and
        // must not be announced either.
        if (scale.hi >= scale.minY && scale.hi <= scale.maxY)
            extremes << style.visibleHigh + QStringLiteral(": ") + numtext::formatPrice(scale.hi);
        if (scale.lo >= scale.minY && scale.lo <= scale.maxY)
            extremes << style.visibleLow + QStringLiteral(": ") + numtext::formatPrice(scale.lo);
        m_plot->setAccessibleDescription(extremes.join(QStringLiteral("; ")));
    }
    // A tick in place keeps the model pointer, so the inputs could compare equal although the
    // content changed. Resetting them makes the next call build the overlay.
    m_overlayInputs.reset();
    // The memo recognises its inputs by address, so the rows are dropped at each rebuild. They
    // serve the crosshair moves between two rebuilds.
    if (m_readoutMemo)
        m_readoutMemo->rows.clear();
    updateCrosshairOverlay();
    updateReadout();
    m_olderRing->setVisible(m_state.loadingOlder());
    updateValuesToggle();
    placePlotChildren();
    // A payload that arrived before the plot had a width is fitted once it has one.
    if (m_build && !m_state.viewFitted() && plot::renderedWidthOf(m_plot) && !m_fitQueued) {
        // Several rebuilds can happen before the frame ends; the flag lets only one fit wait. The
        // state is asked again when it runs, as the view may have been fitted in the meantime.
        m_fitQueued = true;
        ui::afterFrame(this, [this] {
            m_fitQueued = false;
            if (!m_state.viewFitted())
                m_state.fitViewAfterLayout(m_state.payload(), std::nullopt);
        });
    }
}

// Refreshes only what depends on the crosshair; the plot's layers stay as they are.
void PricePanel::followCrosshair()
{
    updateCrosshairOverlay();
    updateReadout();
}

void PricePanel::hoverAgain()
{
    // Without a build the plot has no candles to hit. The hit test is done anew, because the same
    // position can lie over another candle by now.
    if (!m_hoverAt || !m_build)
        return;
    plot::PointerEvent hover;
    hover.position = *m_hoverAt;
    onPricePlotPointer(m_state, hover, m_plot->hitTest(*m_hoverAt));
}

void PricePanel::updateDrawingTools()
{
    const bool wide = m_state.screen().wide;
    // Acts only when the window crosses between wide and narrow, so a width set from outside stays
    // in force while the mode is unchanged. The strip and the compact button are alternatives:
    // wide windows show the first, narrow ones the second.
    if ((m_leftToolRoom > 0) != wide)
        setLeftToolRoom(wide ? kDrawingStripWidth : 0);
    m_drawingCompact->setVisible(!wide);
    const drawings::DrawingTool tool = m_state.drawingController().tool();
    // The two pointer tools draw nothing, so they have no hint.
    const bool hinted = tool != drawings::DrawingTool::Cursor && tool != drawings::DrawingTool::Cross;
    if (hinted)
        m_drawingHint->setText(drawings::drawingToolHint(l10n::catalogueOf(this), tool));
    m_drawingHint->setVisible(hinted);
}

void PricePanel::updateCrosshairOverlay()
{
    const CrosshairOverlayInputs inputs{m_build ? m_build->model.get() : nullptr, m_state.crosshairIndex(),
                                        m_state.crosshair().position(), m_state.crosshair().timeLabel(), m_plot->height()};
    // Skips the work when the model, the crosshair and the plot's height are all as before.
    // rebuild resets the stored inputs when it needs the overlay made regardless.
    if (m_overlayInputs == inputs)
        return;
    m_overlayInputs = inputs;
    m_plot->setOverlay(m_build ? buildPricePlotOverlay(m_state, m_plot, m_build->scale.minY, m_build->scale.maxY)
                               : plot::Overlay{});
}

// Creates, updates or removes the heatmap to match the state and returns the one to build with, or
// null. The panel owns it, and a later call may delete it, so the result must not be stored.
const LiquidityHeatmapLayer *PricePanel::syncHeatmap()
{
    market::OrderBookLiquidityFeed *feed = m_state.liquidityFeed();
    const indicators::LiquiditySettingsPtr &settings = m_state.liquiditySettings();
    if (!m_state.isLiquidityShown() || !feed || !settings || !settings->heatmap) {
        delete m_heatmap;
        m_heatmap = nullptr;
        return nullptr;
    }
    if (!m_heatmap) {
        m_heatmap = new LiquidityHeatmapLayer(this);
        // A new image repaints the plot through a rebuild after the current frame.
        connect(m_heatmap, &LiquidityHeatmapLayer::imageChanged, this, [this] {
            // A burst of new images leads to a single rebuild after the frame.
            if (!m_heatmapRebuildQueued) {
                m_heatmapRebuildQueued = true;
                ui::afterFrame(this, [this] {
                    // Cleared before the rebuild, so an image that arrives during it can queue the
                    // next one.
                    m_heatmapRebuildQueued = false;
                    rebuild();
                });
            }
        });
    }
    m_heatmap->setFeed(feed, settings);
    return m_heatmap;
}

void PricePanel::updateReadout()
{
    const std::shared_ptr<const CandleList> candles = m_state.payload() ? m_state.payload()->data() : nullptr;
    const int n = candles ? candles->size() : 0;
    // The content is emptied as well as hidden, so that old values do not reappear when the
    // readout is shown again.
    if (!m_state.showReadout() || n == 0) {
        m_readout->setContent({}, {});
        m_readout->setVisible(false);
        return;
    }
    const ui::ColorScheme &colors = ui::theme().colors();
    const PricePanelStyle style = pricePanelStyleFor(this);
    ReadoutInputs in;
    in.candles = candles;
    in.index = m_state.readoutCandleIndex(n);
    const std::optional<QString> timeframe = m_state.payload()->timeframe() ? m_state.payload()->timeframe() : m_state.timeframe();
    in.timeframeMinutes = timeframe ? market::chartTimeframeMinutes(*timeframe) : std::nullopt;
    in.results = indicators::readPriceOverlays(m_state.indicatorCache(), m_state.enabledIndicators(), m_state.overlayProducers());
    in.colors = ReadoutColors{colors.onSurface, colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface,
                              style.rising, style.falling};
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QStringList liquidity;
    if (m_state.isLiquidityShown() && m_state.liquidityFeed() && m_state.liquiditySettings())
        liquidity = liquidityStatusLines(l, *m_state.liquidityFeed(), *m_state.liquiditySettings());
    if (!m_readoutMemo)
        m_readoutMemo = std::make_shared<ReadoutRowsMemo>();
    // The rows come from the memo, while the liquidity lines are made on each call, because the
    // feed changes independently of the candles.
    m_readout->setContent(m_readoutMemo->rowsFor(l, in), liquidity);
    m_readout->setVisible(true);
}

void PricePanel::updateValuesToggle()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool shown = m_state.showReadout();
    // Set on each call, unlike the icon, because its text also changes with the language.
    m_valuesToggle->setToolTip(shown ? l.chartHideValues() : l.chartShowValues());
    // A new icon repaints the button: only when it shows another one.
    const QColor colour = ui::theme().colors().onSurfaceVariant;
    // The arrow's direction and its colour identify the icon, so a new theme replaces it even if
    // the readout's visibility is unchanged.
    if (m_toggleIcon == std::make_pair(shown, colour.rgba()))
        return;
    m_toggleIcon = std::make_pair(shown, colour.rgba());
    m_valuesToggle->setIcon(ui::materialIcon(shown ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), colour));
}

void PricePanel::retranslate()
{
    updateValuesToggle();
    updateDrawingTools();
    m_liquiditySettings->setToolTip(l10n::catalogueOf(this).chartLiquiditySettings());
    // The badge's text can change its size, so the children are placed again afterwards.
    m_smcBadge->refresh();
    placePlotChildren();
}

void PricePanel::restyle()
{
    updateValuesToggle();
    m_liquiditySettings->setIcon(ui::materialIcon(QStringLiteral("tune"), ui::theme().colors().onSurfaceVariant,
                                                  kLiquidityIconSize));
}

// Only observes the plot: the event is passed on, so the resize takes its normal course. The
// rebuild waits for the end of the frame, when the new width is in effect.
bool PricePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot && event->type() == QEvent::Resize) {
        placePlotChildren();
        // The body width follows the candle layer's width.
        ui::afterFrame(this, [this] { rebuild(); });
    }
    return QWidget::eventFilter(watched, event);
}

// Positions the plot's overlaid children from its current width. It must run after a resize and
// after any change to the visibility or size of the button or the badge.
void PricePanel::placePlotChildren()
{
    const int w = m_plot->width();
    m_olderRing->setGeometry(w - kOlderRingInset - kOlderRingSize, kOlderRingInset, kOlderRingSize, kOlderRingSize);
    // Right of the plot's price axis, and left of the ladder once one is shown.
    const int inset = int(std::lround(plotInsetWidth(m_state.screen())));
    const QSize hint = m_liquiditySettings->sizeHint();
    // The 2 px margin serves at the top and at the side. In a plot 600 wide with an inset of 60, a
    // button 24 wide starts at 600 - 60 - 24 - 2 = 514.
    m_liquiditySettings->setGeometry(w - inset - hint.width() - kLiquidityButtonTop, kLiquidityButtonTop, hint.width(),
                                     hint.height());
    // The SMC badge in the top right corner, left of the liquidity settings while they show
    // (placed again when it is shown).
    if (!m_smcBadge->isVisibleTo(this))
        return;
    const QSize badge = m_smcBadge->sizeHint();
    // isVisibleTo also gives the right answer while the panel itself is not on the screen yet. In
    // the same example the badge ends at 512 beside the button, or at 538 without it.
    const int right = m_liquiditySettings->isVisibleTo(this) ? m_liquiditySettings->x() - kLiquidityButtonTop
                                                             : w - inset - kLiquidityButtonTop;
    m_smcBadge->setGeometry(right - badge.width(), kLiquidityButtonTop, badge.width(), badge.height());
}

} // namespace chart
