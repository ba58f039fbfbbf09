// The drawing painter on a 1,600 x 900 panel: 250 drawings, all in view (trend lines, 53 channels
// with their bands, 21 horizontal lines and 21 notes with their labels, 20 Fibonacci drawings with
// labels, 10 measure boxes, 10 position plans) in one frame with the layer's cache while the view
// stands still (budget 8 ms), the frame after the view moved (a pan: nothing cached but the label
// layouts, budget 8 ms), a frame of a drag (one drawing in the middle moves), the hit tests of one
// pointer move over them (budget 0.2 ms), and one 1,000-point pen stroke alone.
#include "bench_main.h"

#include "chart/drawings/drawing_painter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

using namespace drawings;

constexpr double kT0 = 1700000000000.0;
constexpr double kMinute = 60000.0;

ChartPointMapper benchMapper()
{
    ChartPointMapper m;
    for (int i = 0; i < 500; ++i)
        m.candleTimes.push_back(kT0 + i * kMinute);
    m.width = 1600.0;
    m.height = 900.0;
    m.bottomPrice = 29000.0;
    m.topPrice = 31000.0;
    return m;
}

std::vector<ChartDrawing> benchDrawings()
{
    std::vector<ChartDrawing> out;
    for (int i = 0; i < 250; ++i) {
        ChartDrawing d;
        d.id = QString::number(1700000000000000LL + i);
        const double t = kT0 + (i % 400) * kMinute;
        const double p = 29500.0 + (i % 37) * 25.0;
        if (i < 20) {
            d.tool = DrawingTool::Fibonacci;
            d.points = {{t, p + 300.0}, {t + 60 * kMinute, p}};
            d.fib = FibSettings{};
            d.fib->decimal = true;
            d.fib->background = i % 2 == 0;
        } else if (i < 30) {
            d.tool = DrawingTool::Measure;
            d.points = {{t, p}, {t + 40 * kMinute, p + 200.0}};
        } else if (i < 40) {
            d.tool = i % 2 ? DrawingTool::LongPosition : DrawingTool::ShortPosition;
            d.points = i % 2 ? std::vector<DrawingPoint>{{t, p}, {t + 30 * kMinute, p + 100.0}, {t, p - 50.0}}
                             : std::vector<DrawingPoint>{{t, p}, {t + 30 * kMinute, p - 100.0}, {t, p + 50.0}};
        } else if (i % 4 == 0) {
            d.tool = DrawingTool::Channel;
            d.points = {{t, p}, {t + 50 * kMinute, p + 80.0}, {t + 10 * kMinute, p + 160.0}};
        } else if (i % 10 == 1) {
            d.tool = DrawingTool::Horizontal;
            d.points = {{t, p + 40.0}};
        } else if (i % 10 == 3) {
            d.tool = DrawingTool::Text;
            d.points = {{t, p + 60.0}};
            d.text = QStringLiteral("Support held twice, watch the retest %1").arg(i);
        } else {
            d.tool = DrawingTool::TrendLine;
            d.points = {{t, p}, {t + 30 * kMinute, p + 120.0}};
        }
        out.push_back(std::move(d));
    }
    return out;
}

DrawingPainterInputs benchInputs(std::vector<ChartDrawing> list)
{
    DrawingPainterInputs in;
    in.drawings = std::move(list);
    in.mapper = benchMapper();
    in.candleVolumes = std::vector<double>(500, 1250.0);
    in.selectedId = in.drawings.empty() ? std::nullopt : std::optional<QString>(in.drawings.back().id);
    return in;
}

void paintFrame(QImage &image, const DrawingPainterInputs &in)
{
    image.fill(Qt::transparent);
    QPainter p(&image);
    DrawingPainter(in).paint(p, QSizeF(1600, 900));
    p.end();
    benchmark::DoNotOptimize(image.constBits());
}

void paintFrames(benchmark::State &state, const DrawingPainterInputs &in)
{
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintFrame(image, in);
}

// A frame of the drawing layer while the view stands still (the crosshair, a new candle, a
// selection elsewhere): the layer's cache holds the drawings.
void BM_DrawingPainter250(benchmark::State &state)
{
    DrawingPaintCache cache;
    DrawingPainterInputs in = benchInputs(benchDrawings());
    in.cache = &cache;
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    paintFrame(image, in);
    paintFrame(image, in);
    for (auto _ : state)
        paintFrame(image, in);
}
BENCHMARK(BM_DrawingPainter250)->Unit(benchmark::kMillisecond);

// The frame after the view moved (a pan): every drawing painted again.
void BM_DrawingPainter250ViewMoved(benchmark::State &state)
{
    DrawingPaintCache cache;
    DrawingPainterInputs in = benchInputs(benchDrawings());
    in.cache = &cache;
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    double offset = 0.0;
    for (auto _ : state) {
        offset = offset > 20.0 ? 0.0 : offset + 1.0;
        in.mapper.offset = offset;
        paintFrame(image, in);
    }
}
BENCHMARK(BM_DrawingPainter250ViewMoved)->Unit(benchmark::kMillisecond);

// A frame of a drag: the drawing in the middle of the list moves, the view stands still.
void BM_DrawingPainter250Drag(benchmark::State &state)
{
    DrawingPaintCache cache;
    DrawingPainterInputs in = benchInputs(benchDrawings());
    in.cache = &cache;
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    paintFrame(image, in);
    const DrawingPoint start = in.drawings[125].points[0];
    int step = 0;
    for (auto _ : state) {
        in.drawings[125].points[0] = {start.time, start.price + (++step % 20)};
        paintFrame(image, in);
    }
}
BENCHMARK(BM_DrawingPainter250Drag)->Unit(benchmark::kMillisecond);

void BM_DrawingHitTestsOnePointerMove(benchmark::State &state)
{
    const std::vector<ChartDrawing> list = benchDrawings();
    const ChartPointMapper mapper = benchMapper();
    const HitScene scene{list, DrawingTool::Cursor, list.front().id, mapper};
    double x = 0.0;
    for (auto _ : state) {
        x = x > 1600.0 ? 0.0 : x + 7.0;
        const QPointF at(x, 450.0);
        benchmark::DoNotOptimize(claimsPointer(scene, at));
        benchmark::DoNotOptimize(drawingAt(scene, at));
    }
}
BENCHMARK(BM_DrawingHitTestsOnePointerMove)->Unit(benchmark::kMicrosecond);

void BM_DrawingPainterPenStroke1000(benchmark::State &state)
{
    ChartDrawing pen;
    pen.id = QStringLiteral("pen");
    pen.tool = DrawingTool::Pen;
    for (int i = 0; i < 1000; ++i)
        pen.points.push_back({kT0 + i * 0.4 * kMinute, 30000.0 + (i % 97) * 6.0});
    paintFrames(state, benchInputs({pen}));
}
BENCHMARK(BM_DrawingPainterPenStroke1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
