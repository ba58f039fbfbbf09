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
//
// As a user meets them: before every timed step the event loop idles for `idle_ms` (40 ms, as a
// person's steps come; 8 ms, as a 125 Hz mouse's moves come), untimed, so that a step does not find
// the previous one's working set in the caches; the allocator is set up as the application's entry
// does; and every page runs in two layouts: the default one (`wide:0`, the watch list's place at
// the right, the chart tour in the header) and the full-width one (`wide:1`, the watch list hidden
// and the tour seen), whose plots are the widest.
//   BM_PageRepaintCachedBases: the whole window painted again with nothing changed
//     (`QWidget::repaint`): every widget painted, each plot copying its cached base picture; no
//     budget (an expose).
//   BM_PageFullRedraw: the same with every plot's base picture drawn again first (a resize, a
//     theme); no budget.
//
//   BM_PageDragPan/<candles>/<view>: a drag of one candle slot, back and forth, with 307 candles in
//     view (typical) or all of them (all); 300, 1,000, 5,000 and 20,000 candles show how the cost
//     grows with the history. Budgets (5,000 candles): 3 ms typical, 6 ms all; typical with 20,000
//     candles within 10 % of 1,000.
//   BM_PageCrosshairNewCandle: the mouse walks across the view, to the next candle at every step
//     (the readout, the crosshair line and the sub-panels' legends follow), back at the end. Budget
//     1 ms.
//   BM_PageCrosshairSameCandle: the mouse moves by a pixel inside one candle (only the price tag
//     follows). Budget 0.5 ms.
//   BM_PageLiveTick/<candles>: the newest candle's close changes and is merged. Budget 1.5 ms, with
//     20,000 candles within 10 % of 1,000.
//   BM_PageFirstRender/5000: a new page on a window until its first painted frame that shows the
//     candles (the backend's reply is already shared, its decoding runs as on a first load). Budget
//     30 ms.
#include "bench_main.h"
#include "bench_events.h"
#include "chart_page_rig.h"

#include "chart/model/candle_payload.h"
#include "chart/model/chart_preferences.h"
#include "chart/model/chart_viewport.h"
#include "chart/price_panel/price_panel.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "shell/allocator_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace charttest;

const QStringList kHeavyIndicators{QStringLiteral("ma"), QStringLiteral("ema"), QStringLiteral("volume"),
                                   QStringLiteral("rsi"), QStringLiteral("macd")};

constexpr QSize kWindow(1600, 900);

// The page's layout: the default one (the watch list's place, the chart tour) or the full width.
enum class Layout { Default, FullWidth };

Layout layoutArg(benchmark::State &bench, int index) { return bench.range(index) != 0 ? Layout::FullWidth : Layout::Default; }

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

// The preferences of the full-width page: the watch list hidden, the chart tour seen.
void prepareLayout(ChartRig &rig, Layout layout)
{
    if (layout != Layout::FullWidth)
        return;
    rig.doubles.preferences->setBool(rig.userKey(chart::prefkey::kWatchPanel), false);
    rig.doubles.preferences->setBool(QString::fromLatin1(chart::prefkey::kTourSeen), true);
}

// Runs every posted event (the state's change is queued, layouts and after-frame work follow).
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

using benchsupport::idleFor;

// The untimed idle before a timed step.
void idleBeforeStep(benchmark::State &bench, int ms)
{
    bench.PauseTiming();
    idleFor(ms);
    bench.ResumeTiming();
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

// How the plots' cached pictures were painted: whole, in part, or moved for a pan.
struct BaseRenders {
    int whole = 0, partial = 0, scrolled = 0;
    static BaseRenders of(QWidget &window)
    {
        BaseRenders r;
        for (plot::PlotView *view : window.findChildren<plot::PlotView *>()) {
            r.whole += view->baseRenderCount();
            r.partial += view->partialBaseRenderCount();
            r.scrolled += view->scrolledBaseRenderCount();
        }
        return r;
    }
    // Per step, as benchmark counters.
    void report(benchmark::State &bench, const BaseRenders &before, int steps) const
    {
        const double n = std::max(1, steps);
        bench.counters["whole_bases"] = (whole - before.whole) / n;
        bench.counters["partial_bases"] = (partial - before.partial) / n;
        bench.counters["scrolled_bases"] = (scrolled - before.scrolled) / n;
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

    BenchPage(int candles, int visible, Layout layout)
    {
        if (!rig.start())
            return;
        rig.signIn();
        prepareLayout(rig, layout);
        serveBenchCandles(rig, candles);
        window = std::make_unique<PageWindow>(rig, kWindow, true, kHeavyIndicators);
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
        // The settle after a zoom, and anything else the page queued, is over before the steps.
        idleFor(250);
        settle();
        window->window.repaint();
        ready = true;
    }

    int inView() const { return state->visibleLastIndex() - state->visibleFirstIndex() + 1; }
    // The width of one candle slot on the plot, in pixels.
    double slotPx() const { return chart::plotWidthOf(state->screen(), plot->width()) / std::max(1, inView()); }
    // The mouse over the plot at `x`, settled; the crosshair's candle then.
    std::optional<int> hover(int x, int y = 200)
    {
        QTest::mouseMove(plot, QPoint(x, y));
        settle();
        return state->crosshairIndex();
    }
    // The first plot x right of `from` where the mouse's crosshair is on the next candle.
    int nextCandleX(int from)
    {
        const std::optional<int> at = hover(from);
        for (int x = from + 1; x < plot->width(); ++x)
            if (hover(x) != at)
                return x;
        return from;
    }
    // One plot x per candle across the view, left to right, each on another candle than the one
    // before (the first x where each candle takes the crosshair, then a pixel further when there
    // is room), from the view's second candle to its last but one.
    std::vector<int> candleWalk()
    {
        std::vector<int> xs;
        const plot::CoordinateMap map = plot->coordinateMap();
        const int left = int(std::ceil(map.plotRect().left())) + 1, right = int(std::floor(map.plotRect().right())) - 1;
        std::optional<int> last = hover(left);
        for (int x = left + 1; x <= right; ++x) {
            const std::optional<int> at = hover(x);
            if (!at || at == last)
                continue;
            // A pixel into the candle when it still is this candle there.
            const bool inside = x + 1 <= right && hover(x + 1) == at;
            xs.push_back(inside ? x + 1 : x);
            last = hover(xs.back());
        }
        // The view's first and last candles may lie at the plot's edges.
        if (xs.size() > 2) {
            xs.erase(xs.begin());
            xs.pop_back();
        }
        return xs;
    }
    void paint() { settle(); }
};

void BM_PageDragPan(benchmark::State &bench)
{
    const int candles = int(bench.range(0));
    const bool all = bench.range(1) != 0;
    const int idleMs = int(bench.range(2));
    // All: 4,965 of 5,000 in view, so that the drag still has room.
    BenchPage page(candles, all ? candles - candles * 7 / 1000 : std::min(307, candles * 4 / 5), layoutArg(bench, 3));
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
    const BaseRenders rendersBefore = BaseRenders::of(page.window->window);
    for (auto _ : bench) {
        idleBeforeStep(bench, idleMs);
        const double before = page.state->transform().matrix().translateX();
        QTest::mouseMove(page.plot, QPoint(x0 + (step++ % 2 == 0 ? dx : 0), y));
        page.paint();
        moved += std::abs(page.state->transform().matrix().translateX() - before);
    }
    BaseRenders::of(page.window->window).report(bench, rendersBefore, step);
    QTest::mouseRelease(page.plot, Qt::LeftButton, Qt::NoModifier, QPoint(x0, y));
    bench.counters["in_view"] = double(page.inView());
    bench.counters["px_per_step"] = step ? moved / step : 0;
    bench.counters["plot_width"] = page.plot->width();
    if (step > 0 && (moved == 0 || page.paints.paints == paintsBefore))
        bench.SkipWithError("the drag did not pan or paint");
}
BENCHMARK(BM_PageDragPan)
    ->ArgNames({"candles", "all", "idle_ms", "wide"})
    ->ArgsProduct({{300, 1000, 5000, 20000}, {0}, {40}, {0, 1}})
    ->ArgsProduct({{5000}, {1}, {40}, {0, 1}})
    ->ArgsProduct({{5000}, {0, 1}, {8}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The crosshair: the mouse over the price plot walks across the view, a candle a step
// (`newCandle`), or moves by one pixel inside the middle candle.
void crosshairBench(benchmark::State &bench, bool newCandle)
{
    const int idleMs = int(bench.range(0));
    BenchPage page(5000, 307, layoutArg(bench, 1));
    if (!page.ready) {
        bench.SkipWithError("the page did not load");
        return;
    }
    std::vector<int> xs;
    if (newCandle) {
        // Across the view and back: every move goes to another candle.
        const std::vector<int> walk = page.candleWalk();
        xs = walk;
        for (size_t k = walk.size() >= 2 ? walk.size() - 2 : 0; k > 0; --k)
            xs.push_back(walk[k]);
    } else {
        // Two pixels inside one candle.
        const int boundary = page.nextCandleX(page.plot->width() / 2);
        xs = {boundary + 1, boundary + 2};
    }
    if (xs.size() < 2) {
        bench.SkipWithError("no candles to walk over");
        return;
    }
    page.hover(xs.back());
    size_t step = 0;
    int moves = 0;
    const int paintsBefore = page.paints.paints;
    for (auto _ : bench) {
        idleBeforeStep(bench, idleMs);
        const std::optional<int> before = page.state->crosshairIndex();
        QTest::mouseMove(page.plot, QPoint(xs[step % xs.size()], 200 + int(step % 7)));
        ++step;
        page.paint();
        moves += page.state->crosshairIndex() != before;
    }
    bench.counters["candle_changes_per_step"] = step ? double(moves) / double(step) : 0;
    bench.counters["walk"] = double(xs.size());
    if (step > 0 && ((newCandle && size_t(moves) != step) || (!newCandle && moves != 0) || page.paints.paints == paintsBefore))
        bench.SkipWithError("the crosshair did not move as the benchmark means");
}

void BM_PageCrosshairNewCandle(benchmark::State &bench) { crosshairBench(bench, true); }
BENCHMARK(BM_PageCrosshairNewCandle)
    ->ArgNames({"idle_ms", "wide"})
    ->ArgsProduct({{40, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_PageCrosshairSameCandle(benchmark::State &bench) { crosshairBench(bench, false); }
BENCHMARK(BM_PageCrosshairSameCandle)
    ->ArgNames({"idle_ms", "wide"})
    ->ArgsProduct({{40, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_PageLiveTick(benchmark::State &bench)
{
    const int candles = int(bench.range(0));
    const int idleMs = int(bench.range(1));
    BenchPage page(candles, 307, layoutArg(bench, 2));
    if (!page.ready) {
        bench.SkipWithError("the page did not load");
        return;
    }
    // The view ends at the newest candle, as it does while a user watches the live candle.
    const double width = chart::plotWidthOf(page.state->screen(), page.plot->width());
    page.state->transform().setMatrix(
        plot::zoomMatrixAround(width, double(candles) / 307, chart::chartVisibleFraction(page.state->screen())));
    page.paint();
    idleFor(250);
    page.paint();
    const std::vector<chart::CandleRecord> base = page.state->payload()->data()->records();
    int step = 0;
    const int paintsBefore = page.paints.paints;
    const BaseRenders rendersBefore = BaseRenders::of(page.window->window);
    for (auto _ : bench) {
        // The live refresh hands the state a new list of the candles (made while the loop idles)
        // and the first candle its merge changed.
        bench.PauseTiming();
        idleFor(idleMs);
        std::vector<chart::CandleRecord> next = base;
        chart::CandleRecord &last = next.back();
        last.close = last.open + ((step++ % 2 == 0) ? 7.5 : -4.25);
        last.high = std::max({last.high, last.open, last.close});
        last.low = std::min({last.low, last.open, last.close});
        bench.ResumeTiming();
        page.state->mergeLiveCandles(page.state->payload(), std::move(next), candles - 1);
        page.paint();
    }
    bench.counters["in_view"] = double(page.inView());
    BaseRenders::of(page.window->window).report(bench, rendersBefore, step);
    if (step > 0 && page.paints.paints == paintsBefore)
        bench.SkipWithError("the tick painted nothing");
}
BENCHMARK(BM_PageLiveTick)
    ->ArgNames({"candles", "idle_ms", "wide"})
    ->ArgsProduct({{1000, 5000, 20000}, {40}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The whole window painted again; with `redraw`, every plot's base picture drawn again first.
void repaintBench(benchmark::State &bench, bool redraw)
{
    const int idleMs = int(bench.range(0));
    BenchPage page(5000, 307, layoutArg(bench, 1));
    if (!page.ready) {
        bench.SkipWithError("the page did not load");
        return;
    }
    const QList<plot::PlotView *> plots = page.window->window.findChildren<plot::PlotView *>();
    int before = 0;
    for (plot::PlotView *view : plots)
        before += view->baseRenderCount();
    int steps = 0;
    for (auto _ : bench) {
        idleBeforeStep(bench, idleMs);
        if (redraw)
            for (plot::PlotView *view : plots)
                view->invalidate();
        page.window->window.repaint();
        ++steps;
    }
    int after = 0;
    for (plot::PlotView *view : plots)
        after += view->baseRenderCount();
    bench.counters["plots"] = double(plots.size());
    bench.counters["bases_per_step"] = steps ? double(after - before) / steps : 0;
    if (steps > 0 && redraw && after - before < steps * int(plots.size()))
        bench.SkipWithError("a plot kept its base");
}

void BM_PageRepaintCachedBases(benchmark::State &bench) { repaintBench(bench, false); }
BENCHMARK(BM_PageRepaintCachedBases)->ArgNames({"idle_ms", "wide"})->ArgsProduct({{40}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_PageFullRedraw(benchmark::State &bench) { repaintBench(bench, true); }
BENCHMARK(BM_PageFullRedraw)->ArgNames({"idle_ms", "wide"})->ArgsProduct({{40}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_PageFirstRender(benchmark::State &bench)
{
    const int candles = int(bench.range(0));
    const int idleMs = int(bench.range(1));
    const Layout layout = layoutArg(bench, 2);
    ChartRig rig;
    if (!rig.start()) {
        bench.SkipWithError("the fake backend did not start");
        return;
    }
    rig.signIn();
    prepareLayout(rig, layout);
    serveBenchCandles(rig, candles);
    // A first page makes the backend's reply shared, so that the steps measure no network.
    {
        PageWindow warm(rig, kWindow, true, kHeavyIndicators);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && !warm.page->pricePanel()->lastBuild())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    settle();
    bool shown = true;
    for (auto _ : bench) {
        idleBeforeStep(bench, idleMs);
        auto held = std::make_unique<PageWindow>(rig, kWindow, true, kHeavyIndicators);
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
BENCHMARK(BM_PageFirstRender)
    ->ArgNames({"candles", "idle_ms", "wide"})
    ->ArgsProduct({{5000}, {40}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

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
    shell::configureAllocator();  // as the application's entry does first
    qInstallMessageHandler(quietDrawingSync);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
