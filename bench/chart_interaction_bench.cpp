// The chart page answering the hand: the real page (`chart::PriceChartScreen`, the full-screen
// workspace) in a 1600 x 900 window offscreen, on the fake backend, with 5,000 candles of a random
// walk, the MA and EMA overlays and the volume, RSI and MACD sub-panels. Every step goes through the
// page's own paths and is measured from the event to the page painted:
//   - the event: mouse events sent to the price plot (a press held, then moves of one candle slot
//     for a drag; moves without a button for the crosshair), or the live candle merged through the
//     state (`mergeLiveCandles`, as the live refresh does after a fetch);
//   - then every posted event runs: the state's coalesced change, layouts, after-frame work and the
//     window's update request, which paints every part the step marked dirty (plots, sub-panels,
//     readout, legends) through the window's backing store, as a shown window does.
// A step that painted no plot, or whose state did not move, is an error.
//   BM_PageFullRepaint: the whole window painted again with nothing changed (`QWidget::repaint`):
//     what a frame costs when everything is painted; no budget (an expose, a resize).
//
//   BM_PageDragPan/<candles>/<view>: a drag of one candle slot, back and forth, with 307 candles in
//     view (typical) or all of them (all); 300, 1,000, 5,000 and 20,000 candles show how the cost
//     grows with the history. Budgets (5,000 candles): 4 ms typical, 8 ms all.
//   BM_PageCrosshairNewCandle: the mouse moves to the next candle each step (the readout, the
//     crosshair line and the sub-panels' legends follow). Budget 1 ms.
//   BM_PageCrosshairSameCandle: the mouse moves by a pixel inside one candle (only the price tag
//     follows). Budget 0.5 ms.
//   BM_PageLiveTick: the newest candle's close changes and is merged. Budget 2 ms.
//   BM_PageFirstRender/5000: a new page on a window until its first painted frame that shows the
//     candles (the backend's reply is already shared, its decoding runs as on a first load). Budget
//     40 ms.
#include "bench_main.h"
#include "chart_page_rig.h"

#include "chart/model/candle_payload.h"
#include "chart/model/chart_viewport.h"
#include "chart/price_panel/price_panel.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace charttest;

const QStringList kHeavyIndicators{QStringLiteral("ma"), QStringLiteral("ema"), QStringLiteral("volume"),
                                   QStringLiteral("rsi"), QStringLiteral("macd")};

// `count` candles of a random walk, one hour apart, the newest opening just before the rig's now.
void serveBenchCandles(ChartRig &rig, int count)
{
    const qint64 newest = rig.now - kHourMs / 2;
    rig.backend.onHandler("GET", kCandlesPath, [count, newest](const testsupport::RecordedRequest &r) {
        // The page before the first is empty: the history starts with these candles.
        const bool older = r.query.hasQueryItem(QStringLiteral("before_time_ms"));
        json::Object o = walkCandlesReply(11, older ? 0 : count, 30000, newest, false);
        o["last_updated"] = "2023-11-27 10:00:00";
        return testsupport::FakeResponse::json(200, json::encode(json::Value(std::move(o))));
    });
}

// Runs every posted event (the state's change is queued, layouts and after-frame work follow).
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Counts the paints of the plots it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The heavy chart page, loaded and laid out, with `visible` candles in view (0: as fitted).
struct BenchPage {
    ChartRig rig;
    std::unique_ptr<PageWindow> window;
    chart::PriceChartState *state = nullptr;
    plot::PlotView *plot = nullptr;
    PaintCounter paints;
    bool ready = false;

    BenchPage(int candles, int visible)
    {
        if (!rig.start())
            return;
        rig.signIn();
        serveBenchCandles(rig, candles);
        window = std::make_unique<PageWindow>(rig, QSize(1600, 900), true, kHeavyIndicators);
        state = &window->page->state();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000
               && !(state->payload() && state->payload()->candleCount() == candles && !state->isLoading()
                    && window->page->pricePanel()->lastBuild()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        plot = window->page->pricePanel()->plot();
        if (!state->payload() || plot->width() <= 0)
            return;
        settle();
        if (visible > 0) {
            // The zoom that shows `visible` candles, found in a few steps from the view's own range.
            const double width = chart::plotWidthOf(state->screen(), plot->width());
            double scale = double(candles) / visible;
            for (int k = 0; k < 4; ++k) {
                state->transform().setMatrix(plot::zoomMatrixAround(width, scale, chart::chartVisibleFraction(state->screen())));
                settle();
                scale = std::max(1.0, scale * inView() / visible);
            }
        }
        for (QWidget *w : window->window.findChildren<plot::PlotView *>())
            w->installEventFilter(&paints);
        settle();
        window->window.repaint();
        ready = true;
    }

    int inView() const { return state->visibleLastIndex() - state->visibleFirstIndex() + 1; }
    // The width of one candle slot on the plot, in pixels.
    double slotPx() const { return chart::plotWidthOf(state->screen(), plot->width()) / std::max(1, inView()); }
    // The first plot x right of `from` where the mouse's crosshair is on the next candle.
    int nextCandleX(int from)
    {
        QTest::mouseMove(plot, QPoint(from, 200));
        settle();
        const std::optional<int> at = state->crosshairIndex();
        for (int x = from + 1; x < plot->width(); ++x) {
            QTest::mouseMove(plot, QPoint(x, 200));
            settle();
            if (state->crosshairIndex() != at)
                return x;
        }
        return from;
    }
    void paint() { settle(); }
};

void BM_PageDragPan(benchmark::State &bench)
{
    const int candles = int(bench.range(0));
    const bool all = bench.range(1) != 0;
    // All: 4,965 of 5,000 in view, so that the drag still has room.
    BenchPage page(candles, all ? candles - candles * 7 / 1000 : std::min(307, candles * 4 / 5));
    if (!page.ready) {
        bench.SkipWithError("the page did not load");
        return;
    }
    const double slot = page.slotPx();
    const int y = page.plot->height() / 2;
    const int x0 = page.plot->width() / 2;
    QTest::mousePress(page.plot, Qt::LeftButton, Qt::NoModifier, QPoint(x0, y));
    page.paint();
    // Steps of at least one pixel when all candles share the plot.
    const int dx = std::max(1, int(std::lround(slot)));
    int step = 0;
    double moved = 0;
    const int paintsBefore = page.paints.paints;
    for (auto _ : bench) {
        const double before = page.state->transform().matrix().translateX();
        QTest::mouseMove(page.plot, QPoint(x0 + (step++ % 2 == 0 ? dx : 0), y));
        page.paint();
        moved += std::abs(page.state->transform().matrix().translateX() - before);
    }
    QTest::mouseRelease(page.plot, Qt::LeftButton, Qt::NoModifier, QPoint(x0, y));
    bench.counters["in_view"] = double(page.inView());
    bench.counters["px_per_step"] = step ? moved / step : 0;
    if (step > 0 && (moved == 0 || page.paints.paints == paintsBefore))
        bench.SkipWithError("the drag did not pan or paint");
}
BENCHMARK(BM_PageDragPan)
    ->ArgNames({"candles", "all"})
    ->Args({300, 0})
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond);

// The crosshair: the mouse over the price plot moves to the next candle (`newCandle`) or by one
// pixel inside the middle candle.
void crosshairBench(benchmark::State &bench, bool newCandle)
{
    BenchPage page(5000, 307);
    if (!page.ready) {
        bench.SkipWithError("the page did not load");
        return;
    }
    // Two pixels on either side of a candle boundary, or two pixels inside one candle.
    const int boundary = page.nextCandleX(page.plot->width() / 2);
    const int xa = newCandle ? boundary - 1 : boundary + 1;
    const int xb = newCandle ? boundary : boundary + 2;
    QTest::mouseMove(page.plot, QPoint(xa, 200));
    page.paint();
    int step = 0;
    int moves = 0;
    const int paintsBefore = page.paints.paints;
    for (auto _ : bench) {
        const std::optional<int> before = page.state->crosshairIndex();
        QTest::mouseMove(page.plot, QPoint(step % 2 == 0 ? xb : xa, 200 + step % 7));
        ++step;
        page.paint();
        moves += page.state->crosshairIndex() != before;
    }
    bench.counters["candle_changes_per_step"] = step ? double(moves) / step : 0;
    if (step > 0 && ((newCandle && moves != step) || (!newCandle && moves != 0) || page.paints.paints == paintsBefore))
        bench.SkipWithError("the crosshair did not move as the benchmark means");
}

void BM_PageCrosshairNewCandle(benchmark::State &bench) { crosshairBench(bench, true); }
BENCHMARK(BM_PageCrosshairNewCandle)->Unit(benchmark::kMillisecond);

void BM_PageCrosshairSameCandle(benchmark::State &bench) { crosshairBench(bench, false); }
BENCHMARK(BM_PageCrosshairSameCandle)->Unit(benchmark::kMillisecond);

void BM_PageLiveTick(benchmark::State &bench)
{
    BenchPage page(5000, 307);
    if (!page.ready) {
        bench.SkipWithError("the page did not load");
        return;
    }
    // The view ends at the newest candle, as it does while a user watches the live candle.
    const double width = chart::plotWidthOf(page.state->screen(), page.plot->width());
    page.state->transform().setMatrix(
        plot::zoomMatrixAround(width, 5000.0 / 307, chart::chartVisibleFraction(page.state->screen())));
    page.paint();
    const std::vector<chart::CandleRecord> base = page.state->payload()->data()->records();
    int step = 0;
    const int paintsBefore = page.paints.paints;
    for (auto _ : bench) {
        std::vector<chart::CandleRecord> next = base;
        chart::CandleRecord &last = next.back();
        last.close = last.open + ((step++ % 2 == 0) ? 7.5 : -4.25);
        last.high = std::max({last.high, last.open, last.close});
        last.low = std::min({last.low, last.open, last.close});
        page.state->mergeLiveCandles(page.state->payload(), std::move(next));
        page.paint();
    }
    bench.counters["in_view"] = double(page.inView());
    int whole = 0, part = 0;
    for (plot::PlotView *view : page.window->window.findChildren<plot::PlotView *>()) {
        whole += view->baseRenderCount();
        part += view->partialBaseRenderCount();
    }
    bench.counters["whole_bases"] = whole;
    bench.counters["partial_bases"] = part;
    if (step > 0 && page.paints.paints == paintsBefore)
        bench.SkipWithError("the tick painted nothing");
}
BENCHMARK(BM_PageLiveTick)->Unit(benchmark::kMillisecond);

void BM_PageFullRepaint(benchmark::State &bench)
{
    BenchPage page(5000, 307);
    if (!page.ready) {
        bench.SkipWithError("the page did not load");
        return;
    }
    for (auto _ : bench)
        page.window->window.repaint();
}
BENCHMARK(BM_PageFullRepaint)->Unit(benchmark::kMillisecond);

void BM_PageFirstRender(benchmark::State &bench)
{
    const int candles = int(bench.range(0));
    ChartRig rig;
    if (!rig.start()) {
        bench.SkipWithError("the fake backend did not start");
        return;
    }
    rig.signIn();
    serveBenchCandles(rig, candles);
    // A first page makes the backend's reply shared, so that the steps measure no network.
    {
        PageWindow warm(rig, QSize(1600, 900), true, kHeavyIndicators);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && !warm.page->pricePanel()->lastBuild())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    settle();
    bool shown = true;
    for (auto _ : bench) {
        auto held = std::make_unique<PageWindow>(rig, QSize(1600, 900), true, kHeavyIndicators);
        PageWindow &w = *held;
        PaintCounter paints;
        w.page->pricePanel()->plot()->installEventFilter(&paints);
        QElapsedTimer waited;
        waited.start();
        // The first frame that shows the candles: the price plot painted with its model.
        while (waited.elapsed() < 20000 && !(w.page->pricePanel()->lastBuild() && paints.paints > 0)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (w.page->pricePanel()->lastBuild())
                w.window.repaint();
        }
        shown = shown && paints.paints > 0;
        bench.PauseTiming();
        w.page->pricePanel()->plot()->removeEventFilter(&paints);
        held.reset();
        settle();
        bench.ResumeTiming();
    }
    if (!shown)
        bench.SkipWithError("the page showed no candles");
}
BENCHMARK(BM_PageFirstRender)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

// The drawings have no route on the fake backend: their sync failures are not the benchmark's.
void quietDrawingSync(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("drawing sync failed")))
        return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietDrawingSync);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
