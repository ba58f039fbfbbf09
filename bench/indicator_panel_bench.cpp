// The generic indicator sub-panel at 1,600 x 148 px over 5,000 visible candles: painting the
// panel with three lines and two bar series, and a pointer move (crosshair and overlay only, the
// series are neither rebuilt nor repainted into the base picture).
#include "bench_main.h"
#include "chart/panels/indicator_panel.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace chart;

namespace {

// Measures how long a plot view takes to draw an indicator panel filled with synthetic waves. One
// spec and one style feed both benchmarks, which build models from them and render a view into an
// off-screen image of the same size. One benchmark swaps the model before each render, the other
// keeps it and replaces only the overlay. After its timed loop, each checks the view's count of
// base renders and reports an error if the caching did not behave as the measurement assumes.
constexpr int kPanelBenchCandles = 5000;
const QSize kPanelBenchFrame(1600, 148);

IndicatorPanelSpec benchPanelSpec()
{
    IndicatorPanelSpec spec;
    spec.panelId = QStringLiteral("bench");
    spec.candleCount = kPanelBenchCandles;
    spec.minValue = -100;
    spec.maxValue = 100;
    plot::Series up(kPanelBenchCandles, plot::kAbsent), down(kPanelBenchCandles, plot::kAbsent);
    plot::Series a(kPanelBenchCandles), b(kPanelBenchCandles), c(kPanelBenchCandles);
    for (int i = 0; i < kPanelBenchCandles; ++i) {
        // Each index gets a value in exactly one bar series and stays kAbsent in the other; at i =
        // 0 the wave is 0, which goes to up.
        const double v = 80 * std::sin(i / 23.0) * std::cos(i / 170.0);
        (v >= 0 ? up : down)[size_t(i)] = v;
        a[size_t(i)] = 60 * std::sin(i / 31.0);
        b[size_t(i)] = 50 * std::cos(i / 17.0);
        c[size_t(i)] = 30 * std::sin(i / 7.0);
    }
    // Values and colours are parallel lists of five, with the two bar series ahead of the three
    // lines.
    spec.seriesValues = {up, down, a, b, c};
    spec.seriesColors = {QColor(0x4C, 0xAF, 0x50), QColor(0xEF, 0x53, 0x50), Qt::yellow, Qt::cyan, Qt::magenta};
    spec.options.barSeriesCount = 2;
    spec.options.referenceLines = {80, -80};
    return spec;
}

IndicatorPanelStyle benchPanelStyle()
{
    IndicatorPanelStyle style;
    style.mutedText = QColor(0x9E, 0x9E, 0x9E);
    style.divider = QColor(0x42, 0x42, 0x42);
    return style;
}

void BM_IndicatorPanelPaint(benchmark::State &state)
{
    const IndicatorPanelSpec spec = benchPanelSpec();
    // Two equal models in turn, so that every frame paints the base picture again.
    const plot::PlotModelPtr models[] = {buildIndicatorPanelModel(spec, ChartScreen{}, 1, benchPanelStyle()),
                                         buildIndicatorPanelModel(spec, ChartScreen{}, 1, benchPanelStyle())};
    plot::PlotView view;
    view.resize(kPanelBenchFrame);
    QImage image(kPanelBenchFrame, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        // Frames 0, 1, 2 take models 0, 1, 0, so no render gets the same model pointer as the one
        // before.
        view.setModel(models[frame++ % 2]);
        view.renderTo(image);
    }
    // After the loop frame equals the number of iterations, so 100 iterations need at least 100
    // base renders.
    if (view.baseRenderCount() < frame)
        state.SkipWithError("a frame reused the base picture");
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_IndicatorPanelPaint)->Unit(benchmark::kMillisecond);

void BM_IndicatorPanelPointerMove(benchmark::State &state)
{
    const IndicatorPanelSpec spec = benchPanelSpec();
    plot::PlotView view;
    view.resize(kPanelBenchFrame);
    view.setModel(buildIndicatorPanelModel(spec, ChartScreen{}, 1, benchPanelStyle()));
    QImage image(kPanelBenchFrame, QImage::Format_ARGB32_Premultiplied);
    // Paints the base picture before timing starts, so the loop pays only for the overlay.
    view.renderTo(image);
    int index = 0;
    for (auto _ : state) {
        // 7 shares no factor with 5000, so the line visits every candle before repeating: 4998 is
        // followed by 5005 % 5000 = 5.
        index = (index + 7) % kPanelBenchCandles;
        plot::Overlay overlay;
        overlay.layers.push_back(std::make_shared<plot::VLine>(QStringLiteral("crosshair"), index, Qt::gray, 1));
        view.setOverlay(std::move(overlay));
        view.renderTo(image);
    }
    // The one expected base render is the untimed one before the loop.
    if (view.baseRenderCount() != 1)
        state.SkipWithError("the pointer move repainted the series");
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_IndicatorPanelPointerMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must run before QApplication is constructed, which is when Qt picks its platform plugin; a
    // value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the plots are widgets
    return runBenchmarks(argc, argv);
}
