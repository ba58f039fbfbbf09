// The liquidity overlay's figures: a full three-hour feed (2,160 samples of 5 s, about 200
// buckets each around a random-walk price, a few walls) rasterized, turned into an image and drawn
// stretched over a 1,600 × 900 frame (target: 50 ms in all); the depth ladder over a book of 1,000
// levels (target: 1 ms).
#include "bench_main.h"
#include "chart/indicators/liquidity/liquidity_heatmap_raster.h"
#include "chart/indicators/liquidity/liquidity_ladder_painter.h"
#include "shell/allocator_settings.h"

#include <QGuiApplication>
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

} // namespace

int main(int argc, char **argv)
{
    shell::configureAllocator();
    QGuiApplication app(argc, argv);  // fonts for the ladder's labels
    return runBenchmarks(argc, argv);
}
