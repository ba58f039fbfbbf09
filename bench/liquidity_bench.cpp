// The liquidity overlay's figures: a full three-hour feed (2,160 samples of 5 s, about 200
// buckets each around a random-walk price, a few walls) rasterized, turned into an image and drawn
// stretched over a 1,600 × 900 frame (target: 50 ms in all); the depth ladder over a book of 1,000
// levels (target: 1 ms). BM_LiquidityHeatmapUiStall: the same feed handed to the chart's heatmap
// layer, which rasterizes off the UI thread, until the price plot is painted with the new image;
// its time is the UI thread's longest stall meanwhile (the gap between two turns of its event loop,
// the hand-over and the paint included; target: 8 ms), `to_painted_ms` the whole way.
#include "bench_main.h"
#include "chart/indicators/liquidity/liquidity_heatmap_raster.h"
#include "chart/indicators/liquidity/liquidity_ladder_painter.h"
#include "chart/price_panel/liquidity_heatmap_layer.h"
#include "market_data/order_book_feed.h"
#include "plot/plot_model.h"
#include "plot/plot_view.h"
#include "shell/allocator_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kBenchSamples = 2160;
constexpr int kBenchBuckets = 200;
constexpr double kBenchBucket = 5.0;

QList<market::LiquiditySnapshot> benchFeed()
{
    QRandomGenerator rng(2160);
    QList<market::LiquiditySnapshot> samples;
    double mid = 60000;
    for (int j = 0; j < kBenchSamples; ++j) {
        mid += (rng.generateDouble() - 0.5) * 40;
        market::LiquiditySnapshot s;
        s.timeMs = qint64(j) * 5000;
        s.midPrice = mid;
        s.bucketSize = kBenchBucket;
        const qint64 centre = qint64(std::floor(mid / kBenchBucket));
        s.firstBucket = centre - kBenchBuckets / 2;
        s.bids = QList<float>(kBenchBuckets, 0.0f);
        s.asks = QList<float>(kBenchBuckets, 0.0f);
        for (int k = 0; k < kBenchBuckets; ++k) {
            const qint64 index = s.firstBucket + k;
            float depth = float(1 + rng.generateDouble() * 9);
            if (index % 97 == 0)
                depth *= 30;  // a few walls
            (index < centre ? s.bids : s.asks)[k] = depth;
        }
        samples << s;
    }
    return samples;
}

void BM_LiquidityHeatmapFull(benchmark::State &state)
{
    const QList<market::LiquiditySnapshot> samples = benchFeed();
    const indicators::LiquiditySettings settings;
    QImage frame(1600, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        std::optional<indicators::LiquidityRaster> raster = indicators::rasterizeLiquidityHeatmap(
            std::span<const market::LiquiditySnapshot>(samples.constData(), size_t(samples.size())), settings);
        if (!raster) {
            state.SkipWithError("no raster");
            return;
        }
        const QImage image = indicators::liquidityRasterImage(*raster);
        frame.fill(Qt::black);
        QPainter p(&frame);
        p.setOpacity(settings.opacity);
        p.drawImage(QRectF(0, 0, frame.width(), frame.height()), image);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_LiquidityHeatmapFull)->Unit(benchmark::kMillisecond);

void BM_LiquidityRasterOnly(benchmark::State &state)
{
    const QList<market::LiquiditySnapshot> samples = benchFeed();
    const indicators::LiquiditySettings settings;
    for (auto _ : state) {
        std::optional<indicators::LiquidityRaster> raster = indicators::rasterizeLiquidityHeatmap(
            std::span<const market::LiquiditySnapshot>(samples.constData(), size_t(samples.size())), settings);
        benchmark::DoNotOptimize(raster);
    }
}
BENCHMARK(BM_LiquidityRasterOnly)->Unit(benchmark::kMillisecond);

void BM_LiquidityLadder(benchmark::State &state)
{
    QRandomGenerator rng(1000);
    market::LiquiditySnapshot s;
    s.midPrice = 60000;
    s.bucketSize = 1;
    s.firstBucket = 59500;
    s.bids = QList<float>(1000, 0.0f);
    s.asks = QList<float>(1000, 0.0f);
    for (int k = 0; k < 1000; ++k)
        (k < 500 ? s.bids : s.asks)[k] = float(1 + rng.generateDouble() * 50);
    indicators::LiquidityLadderPainter painter;
    painter.sample = s;
    painter.settings = std::make_shared<const indicators::LiquiditySettings>();
    painter.priceMin = 59500;
    painter.priceMax = 60500;
    painter.labelFont.setPixelSize(10);
    painter.labelColor = QColor(180, 180, 180);
    painter.lineColor = QColor(180, 180, 180, 128);
    QImage panel(120, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        panel.fill(Qt::transparent);
        QPainter p(&panel);
        painter.paint(p, QSizeF(panel.size()));
        p.end();
        benchmark::DoNotOptimize(panel.constBits());
    }
}
BENCHMARK(BM_LiquidityLadder)->Unit(benchmark::kMicrosecond);

void BM_LiquidityHeatmapUiStall(benchmark::State &state)
{
    const QList<market::LiquiditySnapshot> samples = benchFeed();
    // One-minute candles over the three hours of samples.
    constexpr qint64 kMinuteMs = 60000;
    const chart::CandleTimeBase time{kBenchSamples * 5 / 60 - 1, (kBenchSamples * 5 / 60 - 1) * kMinuteMs, kMinuteMs};
    plot::PlotView view;
    view.resize(1600, 900);
    QImage frame(1600, 900, QImage::Format_ARGB32_Premultiplied);
    double toPainted = 0;
    for (auto _ : state) {
        market::OrderBookLiquidityFeed feed(QStringLiteral("BTCUSDT"));
        feed.prependLiquidityHistory(samples);
        chart::LiquidityHeatmapLayer heatmap;
        bool painted = false;
        // The UI thread paints the plot with the layer once the image is there.
        QObject::connect(&heatmap, &chart::LiquidityHeatmapLayer::imageChanged, &heatmap, [&] {
            auto model = std::make_shared<plot::PlotModel>();
            model->bounds = plot::Bounds{0, double(time.lastIndex), 59000, 61000};
            model->layers.push_back(heatmap.paintLayer(time, 0, time.lastIndex, 59000, 61000));
            view.setModel(model);
            view.renderTo(frame);
            painted = true;
        });
        // A zero timer runs at every turn of the event loop: the gaps between its runs are the stalls.
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        turns.start();
        heatmap.setFeed(&feed, indicators::defaultLiquiditySettings());
        longest = std::max(longest, clock.nsecsElapsed() - last);
        while (!painted && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents);  // the turn after the paint
        turns.stop();
        toPainted += double(clock.nsecsElapsed()) / 1e6;
        if (!painted) {
            state.SkipWithError("the heatmap was not painted within 10 s");
            return;
        }
        state.SetIterationTime(double(longest) / 1e9);
    }
    state.counters["to_painted_ms"] = benchmark::Counter(toPainted, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LiquidityHeatmapUiStall)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    shell::configureAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // fonts for the ladder's labels, the plot widget
    return runBenchmarks(argc, argv);
}
