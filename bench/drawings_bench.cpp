// The drawings document in its JSON form: 250 drawings of which ten are free-hand strokes of
// 1,000 points, written to its stored text and read back (the work of every save, and of every
// load and server merge), for later comparison.
#include "bench_main.h"

#include "chart/drawings/drawing_document.h"
#include "chart/drawings/drawing_json.h"
#include "core/json.h"

#include <QCoreApplication>

namespace {

std::vector<drawings::ChartDrawing> benchDocument()
{
    std::vector<drawings::ChartDrawing> out;
    const double t0 = 1700000000000.0;
    for (int i = 0; i < 250; ++i) {
        drawings::ChartDrawing d;
        d.id = QString::number(1700000000000000LL + i);
        d.timeframe = QStringLiteral("15m");
        if (i % 25 == 0) {
            d.tool = drawings::DrawingTool::Pen;
            for (int p = 0; p < 1000; ++p)
                d.points.push_back({t0 + p * 60000.0, 30000.0 + (p % 97) * 1.25 + i * 0.01});
        } else if (i % 5 == 0) {
            d.tool = drawings::DrawingTool::Fibonacci;
            d.points = {{t0 + i * 60000.0, 30100.5}, {t0 + (i + 20) * 60000.0, 29800.25}};
            d.fib = drawings::FibSettings{};
        } else {
            d.tool = drawings::DrawingTool::TrendLine;
            d.points = {{t0 + i * 60000.0, 30000.0 + i * 0.5}, {t0 + (i + 30) * 60000.0, 30050.75 - i * 0.25}};
        }
        out.push_back(std::move(d));
    }
    return out;
}

QByteArray benchDocumentText()
{
    json::Object document;
    document["version"] = 2;
    document["drawings"] = drawings::drawingEntriesToJson(benchDocument(), {});
    return json::encode(json::Value(std::move(document)));
}

void BM_DrawingsEncode(benchmark::State &state)
{
    const std::vector<drawings::ChartDrawing> list = benchDocument();
    for (auto _ : state) {
        json::Object document;
        document["version"] = 2;
        document["drawings"] = drawings::drawingEntriesToJson(list, {});
        const QString text = json::encodeText(json::Value(std::move(document)));
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(state.iterations() * benchDocumentText().size());
}
BENCHMARK(BM_DrawingsEncode)->Unit(benchmark::kMillisecond);

void BM_DrawingsDecode(benchmark::State &state)
{
    const QByteArray text = benchDocumentText();
    for (auto _ : state) {
        const json::Value document = json::decode(text);
        const drawings::DrawingEntries entries = drawings::readDrawingEntries(document.at("drawings").as_array());
        benchmark::DoNotOptimize(entries.drawings.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DrawingsDecode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
