// The drawings document in its JSON form: 250 drawings of which ten are free-hand strokes of
// 1,000 points, written to its stored text and read back (the work of every save, and of every
// load and server merge), for later comparison. And the time one edit of a 10,000-drawing
// document holds the UI thread, from the edit until its save is on disk (budget 4 ms), and the
// time a reload of that document holds it.
#include "bench_main.h"

#include "chart/drawings/drawing_change_channel.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_document.h"
#include "chart/drawings/drawing_json.h"
#include "core/json.h"
#include "platform/preferences.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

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

// A document of 10,000 drawings over five timeframes: trend lines, every tenth a Fibonacci
// drawing, every hundredth a 200-point pen stroke.
QString benchLargeDocumentText()
{
    std::vector<drawings::ChartDrawing> list;
    const double t0 = 1700000000000.0;
    const QString timeframes[] = {QStringLiteral("1m"), QStringLiteral("5m"), QStringLiteral("15m"), QStringLiteral("1h"),
                                  QStringLiteral("4h")};
    for (int i = 0; i < drawings::kMaxDocumentDrawings; ++i) {
        drawings::ChartDrawing d;
        d.id = QString::number(4503599627370496LL + i * 7919LL);
        d.timeframe = timeframes[i % 5];
        if (i % 100 == 0) {
            d.tool = drawings::DrawingTool::Pen;
            for (int p = 0; p < 200; ++p)
                d.points.push_back({t0 + p * 60000.0, 30000.0 + (p % 97) * 1.25});
        } else if (i % 10 == 0) {
            d.tool = drawings::DrawingTool::Fibonacci;
            d.points = {{t0 + i * 60000.0, 30100.5}, {t0 + (i + 20) * 60000.0, 29800.25}};
            d.fib = drawings::FibSettings{};
        } else {
            d.tool = drawings::DrawingTool::TrendLine;
            d.points = {{t0 + i * 60000.0, 30000.0 + i * 0.5}, {t0 + (i + 30) * 60000.0, 30050.75 - i * 0.25}};
        }
        list.push_back(std::move(d));
    }
    json::Object document;
    document["version"] = 2;
    document["drawings"] = drawings::drawingEntriesToJson(list, {});
    return json::encodeText(json::Value(std::move(document)));
}

// The wall time the UI thread is busy (between waking up and going to sleep again).
class UiBusyClock {
public:
    UiBusyClock()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        m_connections[0] = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { stop(); });
        m_connections[1] = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { start(); });
    }
    ~UiBusyClock()
    {
        for (const QMetaObject::Connection &c : m_connections)
            QObject::disconnect(c);
    }
    UiBusyClock(const UiBusyClock &) = delete;
    UiBusyClock &operator=(const UiBusyClock &) = delete;
    void start()
    {
        if (!m_running.isValid())
            m_running.start();
    }
    void stop()
    {
        if (m_running.isValid())
            m_busyNs += m_running.nsecsElapsed();
        m_running.invalidate();
    }
    qint64 takeNs()
    {
        stop();
        const qint64 out = m_busyNs;
        m_busyNs = 0;
        return out;
    }

private:
    QMetaObject::Connection m_connections[2];
    QElapsedTimer m_running;
    qint64 m_busyNs = 0;
};

const QString kBenchKey = QStringLiteral("price_drawings_v2_trader@example.com_BTCUSDT");

// A preference file holding the 10,000-drawing document under kBenchKey, its store, and a
// controller of it that has not loaded yet.
struct BenchLargeDocument {
    QTemporaryDir dir;
    QString path = seed(dir.filePath(QStringLiteral("preferences.json")));
    platform::JsonFilePreferenceStore store{path};
    drawings::DrawingChangeChannel changes;
    drawings::DrawingController controller{store, changes};

    static QString seed(const QString &path)
    {
        platform::JsonFilePreferenceStore seeding(path);
        seeding.setString(kBenchKey, benchLargeDocumentText());
        seeding.setInt(drawings::modifiedAtKey(kBenchKey), 1000);
        seeding.flush();
        return path;
    }
};

// One edit (a drawing moved) of a 10,000-drawing document on the real preference file, with a
// listener that compares the drawings with the last ones on every change as the chart does; the
// time is the UI thread's busy time from the edit until the save is written.
void BM_DrawingEditSave10000(benchmark::State &state)
{
    BenchLargeDocument document;
    platform::JsonFilePreferenceStore &store = document.store;
    drawings::DrawingController &controller = document.controller;
    std::optional<drawings::DrawingSnapshot> last;
    QObject::connect(&controller, &drawings::DrawingController::changed, [&] {
        if (controller.isLoading() || controller.applyingRemote())
            return;
        drawings::DrawingSnapshot now = controller.snapshot();
        if (!last || !last->sameEntries(now))
            last = std::move(now);
    });
    QCoro::Task<void> load = controller.loadDrawings(kBenchKey, std::nullopt, QStringLiteral("15m"), std::nullopt);
    while (controller.isLoading())
        QCoreApplication::processEvents();
    const auto waitForChain = [&] {
        const ui::Future<ui::Done> chain = controller.saveChainDone();
        while (!chain.isReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    UiBusyClock busy;
    int step = 0;
    for (auto _ : state) {
        drawings::ChartDrawing moved = controller.drawings()[std::size_t(5000 + step % 100)];
        moved.points[0].price += 1.0;
        ++step;
        busy.takeNs();
        busy.start();
        controller.updateDrawing(moved);
        waitForChain();
        state.SetIterationTime(double(busy.takeNs()) / 1e9);
    }
    if (!store.unwrittenKeys().isEmpty())
        state.SkipWithError("the saves did not reach the file");
}
BENCHMARK(BM_DrawingEditSave10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The reload of a 10,000-drawing document that the other chart of the symbol makes after each
// save there: the UI thread's busy time from the start of the load until it ended.
void BM_DrawingReload10000(benchmark::State &state)
{
    BenchLargeDocument document;
    drawings::DrawingController &controller = document.controller;
    UiBusyClock busy;
    for (auto _ : state) {
        busy.takeNs();
        busy.start();
        QCoro::Task<void> load = controller.loadDrawings(kBenchKey, std::nullopt, QStringLiteral("15m"), std::nullopt);
        while (controller.isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(busy.takeNs()) / 1e9);
    }
    if (controller.drawings().size() != std::size_t(drawings::kMaxDocumentDrawings))
        state.SkipWithError("the document did not load");
}
BENCHMARK(BM_DrawingReload10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
