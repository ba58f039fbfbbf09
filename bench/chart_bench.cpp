// The chart's history paging: an older page of 300 candles, from its reply text, put in front of
// 10,000 candles with the zoom carried and the view refitted, and the indicator cache moved to the
// merged list. The budget is 2 ms.
//
// The price panel on a 1600 x 900 plot: one build (scale, axes, grid and candles) and its paint,
// with 300 or 5,000 candles in view out of 5,000. Budgets 2.5 ms and 10 ms, which leave room for
// the overlays within 4 and 16 ms.
//
// A mouse move to the next candle of the 1600 x 900 price plot (BM_ChartHoverMove): the candle
// found for the pointer's time, the crosshair line and the tag overlay built and the plot
// repainted over its cached base. The budget is 1 ms.
//
// The typical view (BM_ChartTypicalView): the 1600 x 900 chart with 300 candles in view out of
// 5,000 and five overlays (MA, EMA, BOLL, BBI, KC from fixture producers of the overlay table),
// the volume, RSI and MACD sub-panels from their real series and builders, the crosshair with its
// tags and the liquidity heatmap: the price plot and the sub-panels' plots built and everything
// painted from scratch (no cached picture). Budget 4 ms, also with 20 SMC setups in view
// (BM_ChartTypicalViewWithSmc). The worst case (BM_ChartWorstCase) is the same with 5,000
// candles in view. Budget 16 ms.
//
// A drag step of one candle (BM_ChartPanStep): the pan, the visible range, the price refit, the
// price plot with its MA and EMA lines rebuilt, the volume, RSI and MACD panels' specs and plots
// rebuilt for the new range, and everything repainted, without a reload or an indicator computed
// again. Budget 4 ms, also with 20 SMC setups in view (BM_ChartPanStepWithSmc: their picture
// kept, only placed for the step). The page itself is measured in bench/chart_interaction_bench.cpp.
#include "bench_main.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/liquidity/liquidity_heatmap_renderer.h"
#include "chart/indicators/overlay_producers.h"
#include "chart/model/candle_payload.h"
#include "chart/model/chart_viewport.h"
#include "chart/model/older_page_merge.h"
#include "chart/model/smc_overlay_data.h"
#include "chart/indicators/momentum_volume.h"
#include "chart/indicators/oscillators.h"
#include "chart/panels/indicator_panel.h"
#include "chart/panels/momentum_panels.h"
#include "chart/panels/oscillator_panels.h"
#include "chart/panels/volume_panels.h"
#include "chart/price_panel/chart_crosshair.h"
#include "chart/price_panel/liquidity_heatmap_layer.h"
#include "chart/price_panel/price_panel.h"
#include "chart/price_panel/smc_overlay_layer.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "market_data/order_book_feed.h"
#include "plot/chart_zoom.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr long long kBenchHourMs = 3600000;
constexpr long long kBenchFirstOpenMs = 1700000000000;

std::vector<chart::CandleRecord> benchCandles(int count, long long firstOpenMs)
{
    std::vector<chart::CandleRecord> out;
    out.reserve(size_t(count));
    double price = 30000;
    for (int i = 0; i < count; ++i) {
        chart::CandleRecord c;
        c.openTimeMs = firstOpenMs + i * kBenchHourMs;
        c.openTimeIsNumber = true;
        c.timestamp = QStringLiteral("2023-11-15 06:00:00");
        c.open = price;
        price += (i % 7) - 3;
        c.close = price;
        c.high = std::max(c.open, c.close) + 5;
        c.low = std::min(c.open, c.close) - 5;
        c.volume = 10 + i % 13;
        out.push_back(std::move(c));
    }
    return out;
}

// A backend reply with `count` candles ending just before `beforeMs`, numbers as the backend sends
// them (some as numeric texts).
QByteArray olderPageText(int count, long long beforeMs)
{
    json::Array data;
    for (int i = 0; i < count; ++i) {
        json::Object c;
        c["open_time_ms"] = beforeMs - (count - i) * kBenchHourMs;
        c["timestamp"] = "2023-10-30 12:00:00";
        c["open"] = "29950.5";
        c["high"] = 30010.25;
        c["low"] = "29900";
        c["close"] = 29990.75;
        c["volume"] = "12.5";
        data.push_back(std::move(c));
    }
    json::Object reply;
    reply["symbol"] = "BTC/USDT";
    reply["timeframe"] = "1h";
    reply["data"] = std::move(data);
    reply["has_more_history"] = true;
    return json::encode(json::Value(std::move(reply)));
}

// The volume (bars with MA 5 and MA 10), RSI and MACD sub-panels over the candles' real series,
// computed once; their specs and plot models are built per view as the page builds them.
struct BenchSubPanels {
    const indicators::CandleSeries &candles;
    plot::Series ma5, ma10;
    indicators::RsiSeries rsi;
    indicators::MacdSeries macd;
    l10n::CataloguePtr texts = l10n::lookupAppLocalizations(QStringView(u"en"));
    chart::OscillatorColors colors = chart::currentOscillatorColors();

    static plot::Series movingAverage(const plot::Series &values, int period)
    {
        plot::Series out(values.size(), plot::kAbsent);
        double sum = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            sum += values[i];
            if (i >= size_t(period))
                sum -= values[i - size_t(period)];
            if (i + 1 >= size_t(period))
                out[i] = sum / period;
        }
        return out;
    }
    explicit BenchSubPanels(const indicators::CandleSeries &c)
        : candles(c), ma5(movingAverage(c.volume, 5)), ma10(movingAverage(c.volume, 10)),
          rsi(indicators::computeRsiSeries(c.close)), macd(indicators::computeMacd(c.close))
    {
    }
    std::vector<chart::IndicatorPanelSpec> specs(plot::IndexRange visible, int readout, const chart::ChartScreen &screen) const
    {
        const int n = int(candles.close.size());
        const chart::VolumeInputs volume{candles.volume, candles.open, candles.close, &ma5, &ma10};
        return {chart::volumePanelSpec(volume, n, visible, readout, screen, colors),
                chart::rsiPanelSpec(rsi, n, readout, colors, colors.macdLine, *texts),
                chart::macdPanelSpec(macd, n, visible, readout, colors)};
    }
};

void BM_ChartOlderPageMerge(benchmark::State &state)
{
    const int current = int(state.range(0));
    const auto currentList = std::make_shared<const chart::CandleList>(benchCandles(current, kBenchFirstOpenMs));
    const QByteArray page = olderPageText(300, kBenchFirstOpenMs);
    const chart::ChartScreen screen = chart::ChartScreen::of(QSize(1280, 720));
    indicators::IndicatorCache cache;
    for (auto _ : state) {
        cache.beginCandleList(currentList->series());
        const chart::CandlePayloadPtr older = chart::CandlePayload::fromObject(json::decode(page).as_object());
        const chart::OlderPageMerge merge =
            chart::mergeOlderPage(screen, *currentList, older->data(), 3.0, true, 858.0, 300.0);
        cache.beginCandleList(merge.merged->series());
        benchmark::DoNotOptimize(merge.refitRange);
    }
    state.SetItemsProcessed(state.iterations() * (current + 300));
}
BENCHMARK(BM_ChartOlderPageMerge)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 500 SMC setups over 5,000 candles: placed on the candles, strokes and labels built, every
// label measured once for its box.
void BM_SmcOverlayBuild(benchmark::State &state)
{
    const int count = int(state.range(0));
    constexpr int kCandles = 5000;
    std::vector<qint64> times;
    times.reserve(kCandles);
    for (int i = 0; i < kCandles; ++i)
        times.push_back(kBenchFirstOpenMs + qint64(i) * 3600000);
    std::vector<json::Object> setups;
    for (int i = 0; i < count; ++i) {
        const int at = 20 + (i * 9) % (kCandles - 40);
        const double price = 100 + i % 50;
        json::Object s;
        s["signal_time_ms"] = times[size_t(at)];
        s["direction"] = i % 2 ? "LONG" : "SHORT";
        s["status"] = i % 3 ? "TP" : "SL";
        s["limit"] = price;
        s["stop"] = price - 2;
        s["target"] = price + 4;
        s["exit_time_ms"] = times[size_t(at + 12)];
        s["order_block_time_ms"] = times[size_t(at - 3)];
        s["gap_time_ms"] = times[size_t(at - 2)];
        s["gap_low"] = price + 0.5;
        s["gap_high"] = price + 1.5;
        s["break_swing_time_ms"] = times[size_t(at - 10)];
        s["break_level"] = price + 3;
        s["sweep_time_ms"] = times[size_t(at - 6)];
        s["sweep_price"] = price - 3;
        setups.push_back(std::move(s));
    }
    const chart::SmcOverlayStyle style{Qt::green, Qt::red, QColor(0xFF, 0xA7, 0x26), QColor(0x42, 0xA5, 0xF5),
                                       QColor(0xBD, 0xBD, 0xBD), Qt::black};
    const chart::SmcSetupTexts texts{"Sweep", "BOS", "Entry", "Stop loss", "Take profit", "Time", "Expired"};
    for (auto _ : state) {
        const chart::SmcOverlayPicture picture =
            chart::buildSmcOverlay(chart::placeSmcSetups(setups, times), style, texts, 11, 0.9);
        benchmark::DoNotOptimize(chart::smcLabelBoxes(picture).size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SmcOverlayBuild)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ChartPricePanel(benchmark::State &state)
{
    const int visible = int(state.range(0));
    constexpr int kCandles = 5000;
    const QSize frame(1600, 900);
    const chart::ChartScreen screen = chart::ChartScreen::of(frame);
    const auto list = std::make_shared<const chart::CandleList>(benchCandles(kCandles, kBenchFirstOpenMs));
    const indicators::CandleSeries &series = *list->series();
    plot::ViewTransform transform;
    plot::PlotView view;
    view.resize(frame);
    view.setTransform(&transform);
    const double plotWidth = chart::plotWidthOf(screen, frame.width());
    transform.setMatrix(plot::zoomMatrixAround(plotWidth, double(kCandles) / visible, chart::chartVisibleFraction(screen)));
    const plot::Matrix4 m = transform.matrix();
    chart::PricePanelInputs in;
    in.screen = screen;
    in.candles = list;
    in.timeframeMinutes = 60;
    in.open = &series.open;
    in.high = &series.high;
    in.low = &series.low;
    in.close = &series.close;
    in.visible = plot::visibleRangeFromTransform(kCandles, chart::chartMaxX(screen, kCandles),
                                                  chart::chartMinX(screen, kCandles), m.scaleOf(), m.translateX(), plotWidth);
    in.panelHeight = frame.height();
    in.timeAxisHeight = chart::timeAxisHeight(screen);
    in.renderedScale = m.scaleOf();
    in.candleLayer = &view;
    in.transform = &transform;
    chart::PricePanelStyle style;
    style.rising = QColor(0x4C, 0xAF, 0x50);
    style.falling = QColor(0xEF, 0x53, 0x50);
    style.grid = QColor(0x44, 0x47, 0x4E);
    style.axisLabels = QColor(0xC4, 0xC6, 0xD0);
    QImage image(frame, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const std::optional<chart::PricePanelBuild> build = chart::buildPricePanelPlot(in, style);
        view.setModel(build->model);
        view.renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["visible"] = double(in.visible.size());
}
BENCHMARK(BM_ChartPricePanel)->Arg(300)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ChartHoverMove(benchmark::State &state)
{
    constexpr int kCandles = 5000;
    const QSize frame(1600, 900);
    const chart::ChartScreen screen = chart::ChartScreen::of(frame);
    const auto list = std::make_shared<const chart::CandleList>(benchCandles(kCandles, kBenchFirstOpenMs));
    const indicators::CandleSeries &series = *list->series();
    plot::ViewTransform transform;
    plot::PlotView view;
    view.resize(frame);
    view.setTransform(&transform);
    const double plotWidth = chart::plotWidthOf(screen, frame.width());
    transform.setMatrix(plot::zoomMatrixAround(plotWidth, double(kCandles) / 300, chart::chartVisibleFraction(screen)));
    const plot::Matrix4 m = transform.matrix();
    chart::PricePanelInputs in;
    in.screen = screen;
    in.candles = list;
    in.timeframeMinutes = 60;
    in.open = &series.open;
    in.high = &series.high;
    in.low = &series.low;
    in.close = &series.close;
    in.visible = plot::visibleRangeFromTransform(kCandles, chart::chartMaxX(screen, kCandles),
                                                  chart::chartMinX(screen, kCandles), m.scaleOf(), m.translateX(), plotWidth);
    in.panelHeight = frame.height();
    in.timeAxisHeight = chart::timeAxisHeight(screen);
    in.renderedScale = m.scaleOf();
    in.candleLayer = &view;
    in.transform = &transform;
    chart::PricePanelStyle panelStyle;
    panelStyle.rising = QColor(0x4C, 0xAF, 0x50);
    panelStyle.falling = QColor(0xEF, 0x53, 0x50);
    const std::optional<chart::PricePanelBuild> build = chart::buildPricePanelPlot(in, panelStyle);
    view.setModel(build->model);
    QImage image(frame, QImage::Format_ARGB32_Premultiplied);
    view.renderTo(image);
    chart::CrosshairNotifiers crosshair;
    chart::PriceTagStyle style;
    style.rising = panelStyle.rising;
    style.falling = panelStyle.falling;
    style.primary = QColor(0x9C, 0xCA, 0xFF);
    style.onPrimary = QColor(0x00, 0x32, 0x58);
    style.timeAxisHeight = in.timeAxisHeight;
    const int base = view.baseRenderCount();
    const double middle = double(kCandles - 150);
    int step = 0;
    int lastIndex = -1, moves = 0;
    for (auto _ : state) {
        const double x = middle + (step++ % 2);  // the next candle, then back
        const int index = chart::hoverCandleIndex(*list, chart::chartXToTime(*list, x));
        moves += index != lastIndex;
        lastIndex = index;
        const double y = 300 + step % 5;
        crosshair.set(chart::CrosshairPosition{30000, y}, chart::CrosshairTimeLabel{list->at(index).timestamp, 800});
        plot::Overlay overlay = chart::buildPriceTagOverlay(crosshair, &list->back(), build->scale.minY, build->scale.maxY,
                                                            frame.height(), style);
        auto line = std::make_shared<plot::VLine>(QStringLiteral("crosshair-line"), double(index), QColor(0x90, 0x90, 0x90));
        line->dashes = {4, 4};
        line->label.text = list->at(index).timestamp;
        overlay.layers.push_back(line);
        view.setOverlay(std::move(overlay));
        view.renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["base_repaints"] = double(view.baseRenderCount() - base);
    state.counters["candle_changes_per_step"] = step ? double(moves) / step : 0;
}
BENCHMARK(BM_ChartHoverMove)->Unit(benchmark::kMicrosecond);

// One drag step of one candle slot over the 1600 x 900 chart with 300 of 5,000 candles in view:
// the pan of the shared transform, the visible range, the price scale fitted to it and the price
// plot rebuilt with its MA and EMA lines, the volume, RSI and MACD panels' specs and plots rebuilt
// for the new range, and all four repainted. The series come from the indicator cache and are
// computed once; the candle list stays the same. The budget is 4 ms.
// 20 SMC setups, every part present and inside the view: over the 300 candles from `first` on,
// their levels spread over the price range of those candles (as the panel would keep them
// between steps).
std::shared_ptr<const chart::SmcOverlayPicture> benchSmcPicture(const chart::CandleList &list, int first)
{
    double lo = list.at(first).low, hi = list.at(first).high;
    for (int i = first; i < std::min(first + 300, list.size()); ++i) {
        lo = std::min(lo, list.at(i).low);
        hi = std::max(hi, list.at(i).high);
    }
    const double r = hi - lo;
    std::vector<chart::SmcPlacedSetup> setups;
    for (int k = 0; k < 20; ++k) {
        chart::SmcPlacedSetup s;
        s.signal = first + 12 + 14 * k;
        s.end = s.signal + 10;
        s.isLong = k % 2 == 0;
        s.status = k % 3 == 0 ? QStringLiteral("TP") : k % 3 == 1 ? QStringLiteral("SL") : QStringLiteral("OPEN");
        const double side = s.isLong ? 1 : -1;
        const double price = lo + r * (0.3 + 0.4 * ((k * 7) % 10) / 10.0);
        s.limit = price;
        s.stop = price - side * 0.12 * r;
        s.target = price + side * 0.24 * r;
        s.orderBlock = s.signal - 3;
        s.gap = s.signal - 2;
        s.gapLow = price + side * 0.02 * r;
        s.gapHigh = price + side * 0.07 * r;
        s.breakSwing = s.signal - 9;
        s.breakLevel = price + side * 0.1 * r;
        s.sweep = s.signal - 5;
        s.sweepPrice = price - side * 0.16 * r;
        setups.push_back(s);
    }
    const chart::SmcOverlayStyle style{QColor(0x4C, 0xAF, 0x50), QColor(0xEF, 0x53, 0x50), QColor(0xFF, 0xA7, 0x26),
                                       QColor(0x42, 0xA5, 0xF5), QColor(0xBD, 0xBD, 0xBD), QColor(0x12, 0x13, 0x18)};
    const chart::SmcSetupTexts texts{"Sweep", "BOS", "Entry", "Stop loss", "Take profit", "Time", "Expired"};
    return std::make_shared<const chart::SmcOverlayPicture>(chart::buildSmcOverlay(setups, style, texts, 11, 0.9));
}

void runChartPanStep(benchmark::State &state, bool withSmc)
{
    constexpr int kCandles = 5000;
    constexpr int kVisible = 300;
    const QSize frame(1600, 900);
    const QSize slotFrame(1600, 148);
    const chart::ChartScreen screen = chart::ChartScreen::of(frame);
    const auto list = std::make_shared<const chart::CandleList>(benchCandles(kCandles, kBenchFirstOpenMs));
    const indicators::CandleSeries &series = *list->series();
    indicators::IndicatorCache cache;
    cache.beginCandleList(list->series());
    int computes = 0;
    auto overlay = [&](const char *key, auto compute) -> const indicators::SeriesList & {
        return cache.getOrCompute(key, [&] {
            ++computes;
            return compute(cache.candles().close);
        });
    };
    const BenchSubPanels panels(series);
    plot::ViewTransform transform;
    plot::PlotView price;
    price.resize(frame.width(), frame.height() - 3 * slotFrame.height());
    price.setTransform(&transform);
    std::vector<std::unique_ptr<plot::PlotView>> slotViews;
    for (int k = 0; k < 3; ++k) {
        auto view = std::make_unique<plot::PlotView>();
        view->resize(slotFrame);
        view->setTransform(&transform);
        slotViews.push_back(std::move(view));
    }
    const double plotWidth = chart::plotWidthOf(screen, frame.width());
    const double maxX = chart::chartMaxX(screen, kCandles), minX = chart::chartMinX(screen, kCandles);
    // In the middle of the history, so that steps both ways stay clear of the bounds.
    transform.setMatrix(plot::Matrix4::scaleTranslate(double(kCandles) / kVisible, -plotWidth * 8));
    const double slot = plotWidth * transform.matrix().scaleOf() / (maxX - minX);
    chart::PricePanelInputs in;
    in.screen = screen;
    in.candles = list;
    in.timeframeMinutes = 60;
    in.open = &series.open;
    in.high = &series.high;
    in.low = &series.low;
    in.close = &series.close;
    in.panelHeight = price.height();
    in.timeAxisHeight = chart::timeAxisHeight(screen);
    in.candleLayer = &price;
    in.transform = &transform;
    chart::PricePanelStyle style;
    style.rising = QColor(0x4C, 0xAF, 0x50);
    style.falling = QColor(0xEF, 0x53, 0x50);
    QImage priceImage(price.size(), QImage::Format_ARGB32_Premultiplied);
    QImage slotImage(slotFrame, QImage::Format_ARGB32_Premultiplied);
    overlay("bench-ma", [](const plot::Series &c) { return indicators::computeMaOverlay(c); });
    overlay("bench-ema", [](const plot::Series &c) { return indicators::computeEmaOverlay(c); });
    const int computesBefore = computes;
    const chart::IndicatorPanelStyle panelStyle{QColor(0xC4, 0xC6, 0xD0), QColor(0x44, 0x47, 0x4E), QFont(), QFont()};
    const chart::CandleListPtr listBefore = in.candles;
    if (withSmc) {
        const plot::Matrix4 start = transform.matrix();
        in.smc = benchSmcPicture(*list, plot::visibleRangeFromTransform(kCandles, maxX, minX, start.scaleOf(),
                                                                        start.translateX(), plotWidth).first);
    }
    int step = 0;
    int repaints = 0;
    for (auto _ : state) {
        const double dx = (step++ % 2 == 0) ? slot : -slot;
        transform.setMatrix(plot::panMatrix(transform.matrix(), dx, plotWidth));
        const plot::Matrix4 m = transform.matrix();
        in.visible = plot::visibleRangeFromTransform(kCandles, maxX, minX, m.scaleOf(), m.translateX(), plotWidth);
        in.renderedScale = m.scaleOf();
        const indicators::SeriesList &ma = overlay("bench-ma", [](const plot::Series &c) { return indicators::computeMaOverlay(c); });
        const indicators::SeriesList &ema = overlay("bench-ema", [](const plot::Series &c) { return indicators::computeEmaOverlay(c); });
        in.results.ma = &ma;
        in.results.ema = &ema;
        in.overlays.clear();
        for (const indicators::SeriesList *lines : {&ma, &ema})
            for (const plot::Series &line : *lines)
                in.overlays.push_back(&line);
        const std::optional<chart::PricePanelBuild> build = chart::buildPricePanelPlot(in, style);
        price.setModel(build->model);
        price.renderTo(priceImage);
        const std::vector<chart::IndicatorPanelSpec> specs = panels.specs(in.visible, in.visible.last, screen);
        for (size_t k = 0; k < slotViews.size(); ++k) {
            slotViews[k]->setModel(chart::buildIndicatorPanelModel(specs[k], screen, build->bodyWidth, panelStyle));
            slotViews[k]->renderTo(slotImage);
        }
        repaints += 4;
        benchmark::DoNotOptimize(priceImage.constBits());
        benchmark::DoNotOptimize(slotImage.constBits());
    }
    int baseRenders = price.baseRenderCount();
    for (const std::unique_ptr<plot::PlotView> &view : slotViews)
        baseRenders += view->baseRenderCount();
    state.counters["indicator_computes"] = double(computes - computesBefore);
    state.counters["reloads"] = double(in.candles != listBefore);
    state.counters["repaints_per_step"] = step ? double(baseRenders) / step : 0;
    if (computes != computesBefore || in.candles != listBefore)
        state.SkipWithError("a drag step recomputed an indicator or reloaded the candles");
    benchmark::DoNotOptimize(repaints);
}
void BM_ChartPanStep(benchmark::State &state) { runChartPanStep(state, false); }
BENCHMARK(BM_ChartPanStep)->Unit(benchmark::kMillisecond);
// The same step with 20 SMC setups in view (their picture is kept between steps). The budget is 4 ms.
void BM_ChartPanStepWithSmc(benchmark::State &state) { runChartPanStep(state, true); }
BENCHMARK(BM_ChartPanStepWithSmc)->Unit(benchmark::kMillisecond);

// The whole chart view at 1600 x 900 with `visible` candles in view (see the file's comment),
// with 20 SMC setups in view when `withSmc` (their picture kept as the panel keeps it).
void chartViewBench(benchmark::State &state, int visible, bool withSmc = false)
{
    constexpr int kCandles = 5000;
    const QSize frame(1600, 900);
    const QSize slotFrame(1600, 120);
    const chart::ChartScreen screen = chart::ChartScreen::of(frame);
    const auto list = std::make_shared<const chart::CandleList>(benchCandles(kCandles, kBenchFirstOpenMs));
    const indicators::CandleSeries &series = *list->series();
    indicators::IndicatorCache cache;
    cache.beginCandleList(list->series());
    // Fixture producers: the overlay shapes computed once from the candles.
    indicators::OverlayProducerTable table;
    table.set<indicators::SeriesList>("ma", [](indicators::IndicatorCache &c) -> const indicators::SeriesList & {
        return c.getOrCompute("bench-ma", [&c] { return indicators::computeMaOverlay(c.candles().close); });
    });
    table.set<indicators::SeriesList>("ema", [](indicators::IndicatorCache &c) -> const indicators::SeriesList & {
        return c.getOrCompute("bench-ema", [&c] { return indicators::computeEmaOverlay(c.candles().close); });
    });
    table.set<indicators::BollingerSeries>("boll", [](indicators::IndicatorCache &c) -> const indicators::BollingerSeries & {
        return c.getOrCompute("bench-boll", [&c] { return indicators::computeBollingerOverlay(c.candles().close); });
    });
    table.set<plot::Series>("bbi", [](indicators::IndicatorCache &c) -> const plot::Series & {
        return c.getOrCompute("bench-bbi", [&c] { return indicators::computeBbiOverlay(c.candles().close); });
    });
    table.set<indicators::KeltnerChannelSeries>("kc", [](indicators::IndicatorCache &c) -> const indicators::KeltnerChannelSeries & {
        return c.getOrCompute("bench-kc", [&c] {
            return indicators::computeKeltnerOverlay(c.candles().high, c.candles().low, c.candles().close);
        });
    });
    const QStringList enabled{QStringLiteral("ma"), QStringLiteral("ema"), QStringLiteral("boll"), QStringLiteral("bbi"),
                              QStringLiteral("kc")};
    indicators::readPriceOverlays(cache, enabled, table);

    plot::ViewTransform transform;
    plot::PlotView price;
    price.resize(frame.width(), frame.height() - 3 * slotFrame.height());
    price.setTransform(&transform);
    const BenchSubPanels panels(series);
    std::vector<std::unique_ptr<plot::PlotView>> slotViews;
    for (int k = 0; k < 3; ++k) {
        auto view = std::make_unique<plot::PlotView>();
        view->resize(slotFrame);
        view->setTransform(&transform);
        slotViews.push_back(std::move(view));
    }
    const chart::IndicatorPanelStyle panelStyle{QColor(0xC4, 0xC6, 0xD0), QColor(0x44, 0x47, 0x4E), QFont(), QFont()};
    const double plotWidth = chart::plotWidthOf(screen, frame.width());
    transform.setMatrix(plot::zoomMatrixAround(plotWidth, double(kCandles) / visible, chart::chartVisibleFraction(screen)));
    const plot::Matrix4 m = transform.matrix();

    // The heatmap: three hours of 5 s samples of the order book, rasterized once off the UI thread.
    market::OrderBookLiquidityFeed feed(QStringLiteral("BTCUSDT"));
    QList<market::LiquiditySnapshot> samples;
    const long long lastOpen = kBenchFirstOpenMs + (kCandles - 1) * kBenchHourMs;
    for (int i = 0; i < market::kMaxLiquiditySamples; ++i) {
        market::LiquiditySnapshot s;
        s.timeMs = lastOpen - (market::kMaxLiquiditySamples - i) * 5000LL;
        s.bucketSize = 10;
        s.firstBucket = 2990;
        s.midPrice = 30000;
        for (int b = 0; b < 40; ++b) {
            s.bids << float(b < 20 ? 5 + (b * 3 + i) % 17 : 0);
            s.asks << float(b >= 20 ? 5 + (b * 5 + i) % 13 : 0);
        }
        samples << s;
    }
    feed.prependLiquidityHistory(samples);
    chart::LiquidityHeatmapLayer heatmap;
    heatmap.setFeed(&feed, indicators::defaultLiquiditySettings());
    while (!heatmap.renderer().hasImage())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    chart::PricePanelInputs in;
    in.screen = screen;
    in.candles = list;
    in.timeframeMinutes = 60;
    in.open = &series.open;
    in.high = &series.high;
    in.low = &series.low;
    in.close = &series.close;
    in.visible = plot::visibleRangeFromTransform(kCandles, chart::chartMaxX(screen, kCandles),
                                                  chart::chartMinX(screen, kCandles), m.scaleOf(), m.translateX(), plotWidth);
    in.panelHeight = price.height();
    in.timeAxisHeight = chart::timeAxisHeight(screen);
    in.renderedScale = m.scaleOf();
    in.candleLayer = &price;
    in.transform = &transform;
    in.markerScale = chart::chartMarkerScale(screen);
    const chart::CandleTimeBase time{kCandles - 1, lastOpen, kBenchHourMs};
    in.heatmap = [&heatmap, time](const plot::Bounds &b) { return heatmap.paintLayer(time, b.minX, b.maxX, b.minY, b.maxY); };
    if (withSmc)
        in.smc = benchSmcPicture(*list, in.visible.first);
    chart::PricePanelStyle style;
    style.rising = QColor(0x4C, 0xAF, 0x50);
    style.falling = QColor(0xEF, 0x53, 0x50);
    style.grid = QColor(0x44, 0x47, 0x4E);
    style.axisLabels = QColor(0xC4, 0xC6, 0xD0);
    style.text = QColor(0xE3, 0xE2, 0xE6);
    style.surface = QColor(0x12, 0x13, 0x18);
    // The crosshair at the middle visible candle with a price and a time tag.
    const int crossIndex = (in.visible.first + in.visible.last) / 2;
    plot::Overlay overlay;
    overlay.layers.push_back(std::make_shared<plot::VLine>(QStringLiteral("bench-crosshair"), crossIndex, QColor(0x90, 0x90, 0x90)));
    overlay.tags.push_back({plot::Side::Right, series.close[size_t(crossIndex)], false, QStringLiteral("30000.00"),
                            QColor(0x33, 0x33, 0x33), Qt::white, QFont()});
    QImage priceImage(price.size(), QImage::Format_ARGB32_Premultiplied);
    QImage slotImage(slotFrame, QImage::Format_ARGB32_Premultiplied);
    size_t layers = 0;
    for (auto _ : state) {
        in.results = indicators::readPriceOverlays(cache, enabled, table);
        in.overlays.clear();
        for (const plot::Series &s : *in.results.ma)
            in.overlays.push_back(&s);
        const std::optional<chart::PricePanelBuild> build = chart::buildPricePanelPlot(in, style);
        layers = build->model->layers.size();
        price.setModel(build->model);
        price.setOverlay(overlay);
        price.renderTo(priceImage);
        const std::vector<chart::IndicatorPanelSpec> specs = panels.specs(in.visible, crossIndex, screen);
        for (size_t k = 0; k < slotViews.size(); ++k) {
            slotViews[k]->setModel(chart::buildIndicatorPanelModel(specs[k], screen, build->bodyWidth, panelStyle));
            slotViews[k]->renderTo(slotImage);
        }
        benchmark::DoNotOptimize(priceImage.constBits());
        benchmark::DoNotOptimize(slotImage.constBits());
    }
    // Candles, the heatmap, 16 overlay lines with the band fill, and the chips (and the SMC layer).
    state.counters["price_layers"] = double(layers);
    if (!heatmap.renderer().hasImage() || layers < 16)
        state.SkipWithError("the view lacks its overlays or its heatmap");
}

void BM_ChartTypicalView(benchmark::State &state) { chartViewBench(state, 300); }
BENCHMARK(BM_ChartTypicalView)->Unit(benchmark::kMillisecond);

// The typical view with 20 SMC setups in view. Budget 4 ms.
void BM_ChartTypicalViewWithSmc(benchmark::State &state) { chartViewBench(state, 300, true); }
BENCHMARK(BM_ChartTypicalViewWithSmc)->Unit(benchmark::kMillisecond);

void BM_ChartWorstCase(benchmark::State &state) { chartViewBench(state, 5000); }
BENCHMARK(BM_ChartWorstCase)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the price plot is a widget
    return runBenchmarks(argc, argv);
}
