// The plot engine on a 1600 x 900 premultiplied image: a typical chart view, a zoomed-out view
// of 5,000 candles, a pan step, a crosshair move, and the pens that set the stroke limits.
#include "bench_main.h"
#include "plot/bar_layers.h"
#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/plot_stack.h"
#include "plot/plot_view.h"
#include "plot/series_paint.h"
#include "plot/view_transform.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace plot;

namespace {

// Builds a synthetic chart of four stacked plots and times its rendering into one reused image
// after different kinds of change: replaced models, a moved transform or a new overlay. Chart does
// the setup once outside the timed loops; touchModels, the transform and setCrosshair then each
// trigger one kind of work. The last benchmark leaves the chart out and strokes a single polyline
// with a chosen pen. Random data come from fixed seeds, so runs of one build draw the same shapes.
const QSize kFrame(1600, 900);
// Reserved by each right axis and also subtracted from the frame width to get the plot width, 1600
// - 64 = 1536. Both uses must agree, or the candle slot and the starting translation would be off.
constexpr double kAxisWidth = 64;
const QColor kRise(0x4C, 0xAF, 0x50), kFall(0xEF, 0x53, 0x50);

struct Candles {
    Series open, high, low, close, volume;
};

// A random walk in which each candle opens at the previous close. The wick is at least 0.05, so
// high lies above and low below both open and close.
Candles randomCandles(int n)
{
    // The fixed seed gives the same candles on each construction, which keeps timings comparable.
    std::mt19937 rng(11);
    std::normal_distribution<double> step(0, 1.0);
    std::uniform_real_distribution<double> wick(0.05, 1.5);
    Candles c;
    double price = 1000;
    for (int i = 0; i < n; ++i) {
        const double o = price;
        price += step(rng);
        c.open.push_back(o);
        c.close.push_back(price);
        c.high.push_back(std::max(o, price) + wick(rng));
        c.low.push_back(std::min(o, price) - wick(rng));
        // Between 50 + 40 * 0.05 = 52 and 50 + 40 * 1.5 = 110, inside the volume plot's fixed
        // bounds of 0 to 140.
        c.volume.push_back(50 + 40 * wick(rng));
    }
    return c;
}

// The mean of the last `period` values plus `shift`; absent until that many present values
// follow each other.
Series average(const Series &v, int period, double shift = 0)
{
    // Same length as the input, so an index means the same candle in both; entries not written
    // below stay absent.
    Series out(v.size(), kAbsent);
    double sum = 0;
    int run = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // A gap drops the sum and the count, so no window reaches across it.
        if (isAbsent(v[i])) {
            sum = 0;
            run = 0;
            continue;
        }
        sum += v[i];
        // Once the run is longer than the period, the value that left the window is taken off.
        // With period 3 and values 1, 2, 3, 4, the fourth makes the sum 10 - 1 = 9 and the mean 3.
        // The run count guarantees that the value subtracted is a present one.
        if (++run > period)
            sum -= v[i - size_t(period)];
        // The first period - 1 values of a run give no output: with period 3 the first mean
        // appears at the third value.
        if (run >= period)
            out[i] = sum / period + shift;
    }
    return out;
}

AxisSide valueAxis()
{
    AxisSide s;
    s.shown = true;
    s.reservedSize = kAxisWidth;
    s.labelsAtEnds = true;
    s.labelGap = 8;
    QFont font;
    font.setPixelSize(11);
    // The font is captured by value because the callback outlives this function.
    s.labels = [font](double v, const AxisInfo &) { return AxisLabel{QString::number(v, 'f', 2), Qt::gray, font}; };
    return s;
}

std::shared_ptr<LineLayer> line(const char *name, Series s, QColor c, double width = 1.2)
{
    return std::make_shared<LineLayer>(QString::fromLatin1(name), std::move(s), c, width);
}

// A price plot with candles, grid, both axes and five overlays (13 lines, 2 fills) over three
// sub-plots (bars and two lines; histogram, two lines and a zero line; three lines, two
// reference lines and a band), all under one transform.
struct Chart {
    std::unique_ptr<PlotStack> stack;
    // In the order in which the plots are added to the stack; touchModels pairs the two lists by
    // index.
    std::vector<PlotModelPtr> models;
    int candles = 0;
    double slot = 0;  // pixels per candle at the chart's zoom

    // Needs visible between 1 and n: it is a divisor, and the range loop starts at candle n -
    // visible.
    Chart(int n, int visible)
        : stack(std::make_unique<PlotStack>()), candles(n)
    {
        stack->resize(kFrame);
        const Candles c = randomCandles(n);
        // Candle i is centred on x = i and reaches half a unit to each side, so the axis spans
        // exactly n units.
        const double minX = -0.5, maxX = n - 0.5;
        double lo = 1e18, hi = -1e18;
        // Only the candles visible at the start set the price range; older ones may lie outside
        // it.
        for (int i = n - visible; i < n; ++i) {
            lo = std::min(lo, c.low[size_t(i)]);
            hi = std::max(hi, c.high[size_t(i)]);
        }
        const double plotWidth = kFrame.width() - kAxisWidth;
        // For 1500 candles with 300 visible the scale is 5, and the slot is 1536 * 5 / 1500 = 5.12
        // px.
        const double scale = double(n) / visible;
        slot = plotWidth * scale / (maxX - minX);
        // At a 5.12 px slot the body is about 3.6 px. With all 5000 candles visible the slot is
        // only 0.31 px, so the lower limit of 2 px applies and neighbouring bodies overlap.
        const double body = std::clamp(slot * 0.7, 2.0, 120.0);

        auto price = std::make_shared<PlotModel>();
        price->bounds = {minX, maxX, lo - 5, hi + 5};
        price->background = QColor(0x0E, 0x14, 0x15);
        price->axes.right = valueAxis();
        price->axes.bottom.shown = true;
        price->axes.bottom.reservedSize = 28;
        price->axes.bottom.labelGap = 8;
        // A fifth of the visible candles: an interval of 60 for 300, 1000 for 5000.
        price->axes.bottom.interval = std::ceil(visible / 5.0);
        price->axes.bottom.labelsAtEnds = true;
        price->axes.bottom.labelsInsidePlot = true;
        QFont font;
        font.setPixelSize(11);
        price->axes.bottom.labels = [font, n](double v, const AxisInfo &) {
            // Rounds the axis value to the nearest candle. Positions before the first or after the
            // last get an empty label: with n = 1500, the value 1499.5 rounds to 1500 and shows
            // nothing.
            const int i = int(std::floor(v + 0.5));
            return i < 0 || i >= n ? AxisLabel{} : AxisLabel{QStringLiteral("03-18 %1:00").arg(i % 24), Qt::gray, font};
        };
        price->layers.push_back(std::make_shared<GridSpec>("grid", QColor(60, 70, 72, 80), 0.8));
        auto candlesLayer = std::make_shared<CandleLayer>("candles", c.open, c.high, c.low, c.close);
        candlesLayer->colorByDirection(kRise, kFall);
        candlesLayer->bodyWidth = body;
        candlesLayer->wickWidth = std::clamp(body * 0.3, 0.7, 1.4);
        price->layers.push_back(candlesLayer);
        const Series mid = average(c.close, 20);
        price->layers.push_back(std::make_shared<FillBetween>("boll-fill", average(c.close, 20, 8), average(c.close, 20, -8),
                                                              QColor(189, 189, 189, 18)));
        price->layers.push_back(std::make_shared<FillBetween>("cloud", average(c.close, 26, 3), average(c.close, 52, -3),
                                                              QColor(189, 189, 189, 40)));
        const QColor colors[] = {QColor(0xFF, 0xA7, 0x26), QColor(0x42, 0xA5, 0xF5), QColor(0xBA, 0x68, 0xC8)};
        // Periods 7, 25 and 43.
        for (int k = 0; k < 3; ++k)
            price->layers.push_back(line("ma", average(c.close, 7 + 18 * k), colors[k]));
        // Periods 5, 15 and 25. These are plain means raised by 1, the same calculation as the
        // lines above.
        for (int k = 0; k < 3; ++k)
            price->layers.push_back(line("ema", average(c.close, 5 + 10 * k, 1), colors[k]));
        price->layers.push_back(line("bbi", average(c.close, 12, -1), QColor(0xFF, 0xCA, 0x28)));
        for (double shift : {8.0, 0.0, -8.0})
            price->layers.push_back(line("boll", average(c.close, 20, shift), Qt::lightGray, 1.5));
        // The middle line has the same values as the middle "boll" line and is the only dashed one
        // of the three.
        for (double shift : {12.0, 0.0, -12.0}) {
            auto l = line("dc", average(c.close, 20, shift), QColor(0x95, 0x75, 0xCD));
            if (shift == 0)
                l->dashes = {4, 3};
            price->layers.push_back(l);
        }

        auto volume = std::make_shared<PlotModel>();
        volume->bounds = {minX, maxX, 0, 140};
        volume->background = price->background;
        volume->axes.right = valueAxis();
        auto bars = std::make_shared<BarLayer>("volume", c.volume, kRise, body);
        // Takes the colours that colorByDirection set on the candles, so it has to come after that
        // call.
        bars->colors = candlesLayer->colors;
        volume->layers.push_back(bars);
        volume->layers.push_back(line("volume-ma", average(c.volume, 10), colors[0]));
        volume->layers.push_back(line("volume-ma-slow", average(c.volume, 30), colors[1]));

        auto macd = std::make_shared<PlotModel>();
        Series diff(static_cast<size_t>(n)), hist(static_cast<size_t>(n));
        const Series fast = average(c.close, 12), slow = average(c.close, 26);
        for (int i = 0; i < n; ++i)
            diff[size_t(i)] = fast[size_t(i)] - slow[size_t(i)];
        const Series signal = average(diff, 9);
        for (int i = 0; i < n; ++i)
            hist[size_t(i)] = diff[size_t(i)] - signal[size_t(i)];
        macd->bounds = {minX, maxX, -12, 12};
        macd->background = price->background;
        macd->axes.right = valueAxis();
        macd->layers.push_back(BarLayer::histogram("histogram", hist, kRise, kFall, body));
        macd->layers.push_back(std::make_shared<HLine>("zero", 0, Qt::gray, 1));
        macd->layers.push_back(line("diff", diff, colors[1]));
        macd->layers.push_back(line("signal", signal, colors[0]));

        auto osc = std::make_shared<PlotModel>();
        osc->bounds = {minX, maxX, 0, 100};
        osc->background = price->background;
        osc->axes.right = valueAxis();
        osc->layers.push_back(std::make_shared<HBand>("band", 30, 70, QColor(79, 216, 235, 16)));
        for (double level : {30.0, 70.0}) {
            auto ref = std::make_shared<HLine>("reference", level, Qt::gray, 1);
            ref->dashes = {4, 4};
            osc->layers.push_back(ref);
        }
        for (int k = 0; k < 3; ++k) {
            Series s(static_cast<size_t>(n));
            // Stays between 15 and 85, inside the fixed bounds of 0 to 100. The divisors 4, 7 and
            // 10 give the three lines different wavelengths.
            for (int i = 0; i < n; ++i)
                s[size_t(i)] = 50 + 30 * std::sin(i / (4.0 + 3 * k)) + 5 * std::sin(i * 0.9);
            osc->layers.push_back(line("oscillator", s, colors[k]));
        }

        models = {price, volume, macd, osc};
        stack->addPlot(price, 5);
        stack->addPlot(volume, 2);
        stack->addPlot(macd, 2);
        stack->addPlot(osc, 2);
        // Shifts the scaled content left by its excess width, so the newest candles end at the
        // right edge. At scale 5 that is 7680 - 1536 = 6144 px; at scale 1 it is 0.
        stack->transform()->setMatrix(Matrix4::scaleTranslate(scale, -(plotWidth * scale - plotWidth)));
        // For 1500 candles with 300 visible this is candle 1400, within the visible range of 1200
        // to 1499.
        setCrosshair(n - visible / 3, 0.5);
    }

    // The crosshair lines on every plot, the pointer line and the price and time tags.
    void setCrosshair(int index, double pointerFraction)
    {
        QFont font;
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        for (size_t k = 0; k < stack->plots().size(); ++k) {
            PlotView *view = stack->plots()[k];
            auto cross = std::make_shared<VLine>("crosshair", index, QColor(191, 200, 202, 180), 1);
            cross->dashes = {4, 4};
            Overlay o;
            o.layers.push_back(cross);
            // Only the top plot carries the pointer line and the tags; the others get just the
            // vertical line.
            if (k == 0) {
                const CoordinateMap map = view->coordinateMap();
                // Fraction 0 is the top of the plot and 1 the bottom.
                const double y = map.plotRect().top() + map.plotRect().height() * pointerFraction;
                // The line takes a chart value while the price tag takes pixels. Both come from
                // the same y, so they meet.
                auto pointer = std::make_shared<HLine>("pointer", map.chartY(y), QColor(191, 200, 202, 180), 1);
                pointer->dashes = {2, 3};
                o.layers.push_back(pointer);
                Tag price;
                price.position = y;
                price.positionInPixels = true;
                price.text = QString::number(map.chartY(y), 'f', 2);
                price.background = QColor(0x4F, 0xD8, 0xEB);
                price.textColor = Qt::black;
                price.font = font;
                price.thickness = 56;
                o.tags.push_back(price);
                // Copies the price tag for its font, colours and thickness; what differs is set
                // below.
                Tag time = price;
                time.side = Side::Bottom;
                time.position = index;
                // The position is now a candle index, so the pixel flag copied from the price tag
                // must be cleared.
                time.positionInPixels = false;
                time.text = QStringLiteral("2024-03-18 14:30");
                time.length = 132;
                o.tags.push_back(time);
            }
            view->setOverlay(o);
        }
    }

    // Hands every plot an equal copy of its model, so that each paints its base again.
    void touchModels()
    {
        for (size_t k = 0; k < models.size(); ++k) {
            // The copy also replaces the entry in models, so the next call starts from the model
            // on show.
            models[k] = std::make_shared<PlotModel>(*models[k]);
            stack->plots()[k]->setModel(models[k]);
        }
    }
};

QImage frame()
{
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is cleared before use.
    image.fill(Qt::transparent);
    return image;
}

void BM_PlotTypicalView(benchmark::State &state)
{
    Chart chart(1500, 300);
    QImage image = frame();
    for (auto _ : state) {
        // Inside the timed loop, so the cost of copying the models is part of the result.
        chart.touchModels();
        chart.stack->renderTo(image);
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PlotTypicalView)->Unit(benchmark::kMillisecond);

void BM_PlotWorstCase(benchmark::State &state)
{
    // Scale 1: every candle of the series is in view, so nothing can be left out as off-screen.
    Chart chart(5000, 5000);
    QImage image = frame();
    for (auto _ : state) {
        chart.touchModels();
        chart.stack->renderTo(image);
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PlotWorstCase)->Unit(benchmark::kMillisecond);

void BM_PlotPanStep(benchmark::State &state)
{
    Chart chart(1500, 300);
    QImage image = frame();
    ViewTransform *transform = chart.stack->transform();
    const Matrix4 start = transform->matrix();
    int step = 0;
    for (auto _ : state) {
        // One candle to the right and back: the transform changes, no series is rebuilt.
        step = 1 - step;
        // Alternates between the start and 5.12 px to its right, so the matrix differs from the
        // last one on each iteration and the view never drifts away.
        transform->setMatrix(Matrix4::scaleTranslate(start.scaleOf(), start.translateX() + step * chart.slot));
        chart.stack->renderTo(image);
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PlotPanStep)->Unit(benchmark::kMillisecond);

void BM_PlotCrosshairMove(benchmark::State &state)
{
    Chart chart(1500, 300);
    QImage image = frame();
    // Paints once before timing, so the first full paint is not counted as a crosshair move.
    chart.stack->renderTo(image);
    int index = chart.candles - 200;
    for (auto _ : state) {
        // Runs from candle 1300 up to 1480 and starts again, staying within the visible 1200 to
        // 1499.
        index = index < chart.candles - 20 ? index + 1 : chart.candles - 200;
        // The fraction goes from 0 to 0.98 in steps of 0.02, so the horizontal line and its tag
        // move as well.
        chart.setCrosshair(index, (index % 50) / 50.0);
        chart.stack->renderTo(image);
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PlotCrosshairMove)->Unit(benchmark::kMicrosecond);

// One random-walk polyline of `segments` segments across the frame, 1.5 px wide, with each
// pen: 0 thin (1 px antialiased), 1 wide through the line rasterizer. Sets the limit in
// series_paint.h.
void BM_PlotLineStroke(benchmark::State &state)
{
    const int segments = int(state.range(0));
    // The second argument is cast straight to the enum, so the values 0 and 1 in the registration
    // must keep matching its enumerators.
    const auto mode = detail::StrokeMode(state.range(1));
    std::mt19937 rng(3);
    std::normal_distribution<double> step(0, 4);
    std::vector<QPointF> points;
    double y = 450;
    // One point more than there are segments, hence the inclusive limit.
    for (int i = 0; i <= segments; ++i) {
        y = std::clamp(y + step(rng), 50.0, 850.0);
        // Spreads the points over the 1536 px plot width: 96 px apart for 16 segments, about 1.5
        // px for 1000.
        points.emplace_back(i * 1536.0 / segments, y);
    }
    // A single run that begins at point 0.
    const std::vector<int> starts{0};
    const detail::StrokeStyle style{QColor(0xFF, 0xA7, 0x26), 1.5, {}, true};
    QImage image = frame();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The image is not cleared between iterations; each stroke paints over the same pixels.
    for (auto _ : state)
        detail::strokeRunsAs(p, points, starts, style, 1.0, mode);
    // Counts segments as items, so the rate can be compared across polyline lengths.
    state.SetItemsProcessed(int64_t(state.iterations()) * segments);
}
// Crosses six lengths with two pens, which makes twelve runs.
BENCHMARK(BM_PlotLineStroke)
    ->ArgsProduct({{16, 48, 100, 160, 300, 1000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which reads the variable as it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the plots are widgets
    return runBenchmarks(argc, argv);
}
