// The Trend lanes of Scanner Signal Insights on ten timeframes of 288 readings each (a day at 5 m
// on one shared time axis), every lane 1244 px wide as in a card at 1280 px, all columns visible.
//   BM_TrendLanes: the lane model of the reply and each lane's plot model built and painted.
//     Budget 4 ms.
//   BM_TrendLanesModels: the models alone (recorded).
//   BM_LaneHover: a new hover point: the nearest slot, the card's text, its size and placement,
//     and the card painted (the lanes are not painted again). Budget 1 ms.
//   BM_ScannerTilesModel/10000: the Tile view's grid of 10,000 readings (ten timeframes of 1,000
//     observation times): the readings read from the held payload, then rows, columns and cells.
//     Budget 3 ms.
//   BM_ScannerTilesPaint: the visible tiles of that grid painted at 1280 x 600. Budget 2 ms.
//   BM_ScannerOlderMerge: a 500-row older page merged into those 10,000 rows: one row per key,
//     sorted, and the ten lanes' zooms carried to the new count of times. Budget 3 ms.
//   BM_InsightsNewReply: the real widget (card form, 1280 x 800 window) on the fake backend with
//     the day of readings: a reload, from the request (the loopback reply and its decoding on the
//     worker included) to the card with its ten lanes showing the new reply painted, after 40 ms
//     of idle. Budget 16 ms.
//   BM_InsightsLaneDrag: that card, the 5m lane zoomed in four times: one 6 px step of a mouse
//     drag over it (back and forth) to the window painted, after 40 ms of idle. Budget 8 ms.
//   BM_InsightsTileScroll: the card in its Tile view: one wheel notch on the sideways scroll bar
//     (towards the past, back to the newest end half-way) to the window painted, after 40 ms of
//     idle. Budget 4 ms.
#include "bench_main.h"
#include "bench_events.h"

#include "support/fake_backend.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/insights/scanner_insights_state.h"
#include "signals/insights/scanner_insights_widget.h"
#include "signals/signals_api.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/shared_symbol_selection.h"

#include "core/json.h"
#include "l10n/catalogue.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "settings/app_theme.h"
#include "signals/insights/scanner_insights_hover.h"
#include "signals/insights/scanner_insights_lanes_view.h"
#include "signals/insights/scanner_insights_tiles_view.h"
#include "signals/insights/scanner_insights_types.h"
#include "ui/hover_tooltip_layout.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace scanner_insights_bench_parts {

constexpr int kColumns = 288;
constexpr int kLaneWidth = 1244;

json::Array dayOfReadings(int columns = kColumns)
{
    static const char *timeframes[] = {"5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d"};
    static const char *trends[] = {"BULLISH", "BEARISH", "NEUTRAL"};
    static const char *statuses[] = {"WATCH", "BREAKOUT", "CONFIRMED", "FAILED"};
    json::Array rows;
    for (int t = 0; t < 10; ++t)
        for (int i = 0; i < columns; ++i) {
            const qint64 ms = 1765958400000 + qint64(i) * 300000;
            json::Object row;
            row["timeframe"] = timeframes[t];
            row["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
            row["timestamp_ms"] = ms;
            row["observed_at"] = row["timestamp"];
            row["trend"] = trends[(i / 7 + t) % 3];
            row["confidence_score"] = 20 + (i * 13 + t * 7) % 80;
            row["price"] = 45000.0 + i;
            row["rsi_value"] = 40 + i % 30;
            row["atr"] = 0.012345;
            if (i % 23 == 5) {
                row["breakout_status"] = statuses[i % 4];
                row["breakout_direction"] = i % 2 ? "SHORT" : "LONG";
                row["breakout_level"] = 45500.5;
            }
            rows.emplace_back(std::move(row));
        }
    return rows;
}

std::vector<const json::Object *> pointersOf(const json::Array &rows)
{
    std::vector<const json::Object *> out;
    for (const json::Value &v : rows)
        out.push_back(&v.get_object());
    return out;
}

} // namespace scanner_insights_bench_parts

using namespace scanner_insights_bench_parts;

void BM_TrendLanes(benchmark::State &s)
{
    const json::Array rows = dayOfReadings();
    const std::vector<const json::Object *> pointers = pointersOf(rows);
    std::vector<std::unique_ptr<plot::PlotView>> plots;
    for (int i = 0; i < 10; ++i) {
        plots.push_back(std::make_unique<plot::PlotView>());
        plots.back()->resize(kLaneWidth, sig::kLaneHeight);
    }
    QImage image(QSize(kLaneWidth, sig::kLaneHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        const sig::TrendLanesModel model = sig::buildTrendLanesModel(pointers);
        int i = 0;
        for (const sig::TrendLaneGroup &group : model.groups)
            for (const sig::TrendLane &lane : group.lanes) {
                plot::PlotView &plot = *plots[size_t(i++)];
                plot.setModel(sig::buildTrendLaneModel(lane, model.columns, false));
                plot.renderTo(image);
            }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TrendLanes)->Unit(benchmark::kMillisecond);

// The part of BM_TrendLanes before painting: the reply's lane model and the ten plot models.
void BM_TrendLanesModels(benchmark::State &s)
{
    const json::Array rows = dayOfReadings();
    const std::vector<const json::Object *> pointers = pointersOf(rows);
    for (auto _ : s) {
        const sig::TrendLanesModel model = sig::buildTrendLanesModel(pointers);
        for (const sig::TrendLaneGroup &group : model.groups)
            for (const sig::TrendLane &lane : group.lanes)
                benchmark::DoNotOptimize(sig::buildTrendLaneModel(lane, model.columns, false));
    }
}
BENCHMARK(BM_TrendLanesModels)->Unit(benchmark::kMillisecond);

void BM_LaneHover(benchmark::State &s)
{
    const json::Array rows = dayOfReadings();
    const sig::TrendLanesModel model = sig::buildTrendLanesModel(pointersOf(rows));
    const sig::TrendLane &lane = model.groups.at(0).lanes.at(0);
    plot::PlotView plot;
    plot.resize(kLaneWidth, sig::kLaneHeight);
    plot.setModel(sig::buildTrendLaneModel(lane, model.columns, false));
    QWidget area;
    area.resize(1280, 800);
    auto *card = new sig::LaneHoverCard(&area);
    const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
    QImage image(QSize(sig::kLaneHoverMaxWidth, 400), QImage::Format_ARGB32_Premultiplied);
    int column = 0;
    for (auto _ : s) {
        column = (column + 37) % kColumns;
        const plot::CoordinateMap map = plot.coordinateMap();
        const sig::LaneHit hit = sig::laneHitAt(lane, map, map.point(column, 0) + QPointF(2, 0));
        const int slot = lane.slotOf(lane.points[size_t(hit.point)].column);
        card->setContent(sig::laneHoverText(l, sig::readLaneHoverReading(*lane.rowAt[size_t(slot)])), sig::laneHoverMaxWidth(1280));
        const ui::HoverTooltipLayout layout{hit.pixel + QPointF(36, 200), ui::HoverTooltipLayout::kDefaultMargin};
        card->move(layout.position(QSizeF(area.size()), QSizeF(card->size())).toPoint());
        card->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LaneHover)->Unit(benchmark::kMillisecond);

namespace scanner_insights_bench_parts {

using benchsupport::idleFor;
using benchsupport::spinUntil;

} // namespace scanner_insights_bench_parts

namespace scanner_insights_bench_parts {

// Runs the event loop until `done`, asleep in it between events as the application's loop is (a
// loop that polls without sleeping takes half the core from the worker decoding the reply when
// both run on one); a timer wakes it every 5 ms to look again. False when 20 s pass first.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (limit.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The real widget in card form in a shown 1280 x 800 window on the fake backend, which serves the
// day of readings, opened on `view`; `ready` once its content is shown with the reply.
struct ShownInsights {
    QTemporaryDir dir;
    platform::TestDoubles doubles;
    testsupport::FakeBackend backend;
    auth::SessionState session;
    api::ApiClient client{[this] { return session.token(); }};
    sig::SignalsApi api{client, [this] { return session.publicKey().value_or(QString()); }};
    std::unique_ptr<settings::ColorPreferences> colors;
    widget_kit::SharedSymbolSelection shared{widget_kit::SharedSymbolSelection::Kind::ScannerWithDetail};
    std::unique_ptr<QWidget> window;
    sig::ScannerSignalAnalysisWidget *widget = nullptr;
    bool ready = false;

    explicit ShownInsights(sig::ScannerAnalysisView view)
        : doubles(platform::installTestDoubles(dir.filePath(QStringLiteral("preferences.json"))))
    {
        if (!backend.start())
            return;
        endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
        json::Object reply{{"symbol", "BTC"}, {"window_hours", 24}, {"data", dayOfReadings()}, {"has_more_history", true},
                           {"last_updated", "2025-12-17T10:00:00Z"}, {"available_symbols", json::Array{"BTC", "ETH", "SOL"}}};
        backend.onJson("GET", QStringLiteral("/dashboard/scanner-signal-analysis"), 200, json::encode(json::Value(reply)));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        session.setProfile(profile);
        session.setToken(QStringLiteral("bench-token"));
        colors = std::make_unique<settings::ColorPreferences>(*doubles.preferences);
        doubles.preferences->setString(widget_kit::userScopedPrefKey(session, QString::fromLatin1(sig::scanner_analysis_pref::kView)),
                                       sig::scannerAnalysisViewName(view));
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        settings::ColorConventionScope::install(window.get(), colors.get());
        widget_kit::HostedWidgetParams params;
        params.availableHeight = 760;
        params.sharedSymbol = &shared;
        params.onOpenFullScreen = [](const QVariant &) {};
        widget = new sig::ScannerSignalAnalysisWidget({&api, &session, {}}, params);
        layout->addWidget(widget);
        window->show();
        const bool lanes = view == sig::ScannerAnalysisView::Line;
        ready = spinUntil([this, lanes] {
            return (lanes ? widget->lanes() != nullptr : qobject_cast<sig::ScannerTilesView *>(widget->content()) != nullptr)
                   && !widget->state().loading();
        });
        if (ready)
            idleFor(250);
    }
    ~ShownInsights()
    {
        window.reset();
        endpoints::clearTestOverrides();
        platform::uninstallAll();
    }

    // Every posted event, then the window's repaint.
    void paint()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        QCoreApplication::sendPostedEvents(window.get(), QEvent::UpdateRequest);
    }
};

// Counts the paints of the widgets it watches.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace scanner_insights_bench_parts

void BM_InsightsNewReply(benchmark::State &s)
{
    ShownInsights shown(sig::ScannerAnalysisView::Line);
    if (!shown.ready) {
        s.SkipWithError("the lanes were not shown within 20 s");
        return;
    }
    sig::ScannerSignalAnalysisWidget *widget = shown.widget;
    int lanes = 0;
    for (auto _ : s) {
        s.PauseTiming();
        idleFor(40);
        // The reply the lanes show: a new one is shown once they hold another.
        const sig::ScannerAnalysisPayload *before = widget->lanes()->reply().get();
        s.ResumeTiming();
        QCoro::Task<void> load = widget->state().loadScannerSignalAnalysis();
        if (!waitUntil([&] { return widget->lanes() && widget->lanes()->reply().get() != before && !widget->state().loading(); })) {
            s.SkipWithError("the new reply was not shown within 20 s");
            break;
        }
        shown.paint();
        lanes = int(widget->lanes()->lanePlots().size());
    }
    if (lanes != 10)
        s.SkipWithError("the card did not show ten lanes");
}
BENCHMARK(BM_InsightsNewReply)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_InsightsLaneDrag(benchmark::State &s)
{
    ShownInsights shown(sig::ScannerAnalysisView::Line);
    if (!shown.ready) {
        s.SkipWithError("the lanes were not shown within 20 s");
        return;
    }
    sig::ScannerSignalAnalysisState &state = shown.widget->state();
    plot::PlotView *lane = shown.widget->lanes()->lanePlots().at(0);
    plot::ViewTransform *controller = state.laneZoomController(shown.widget->lanes()->model().groups.at(0).lanes.at(0).timeframe);
    // Zoomed in four times at the newest end: the drag pans back and forth, far from the oldest edge.
    controller->setMatrix(plot::zoomMatrixAround(double(lane->width()), 4, 1.0));
    shown.paint();
    PaintCount painted;
    lane->installEventFilter(&painted);
    const QPoint centre = lane->rect().center();
    QTest::mousePress(lane, Qt::LeftButton, Qt::NoModifier, centre);
    shown.paint();
    int step = 0;
    int x = centre.x();
    double moved = 0;
    for (auto _ : s) {
        s.PauseTiming();
        idleFor(40);
        const double before = controller->matrix().translateX();
        s.ResumeTiming();
        x += (step++ / 20) % 2 == 0 ? 6 : -6;
        QTest::mouseMove(lane, QPoint(x, centre.y()));
        shown.paint();
        moved += std::abs(controller->matrix().translateX() - before);
    }
    QTest::mouseRelease(lane, Qt::LeftButton, Qt::NoModifier, QPoint(x, centre.y()));
    lane->removeEventFilter(&painted);
    if (step > 0 && (moved == 0 || painted.paints == 0))
        s.SkipWithError("the drag did not pan or paint the lane");
}
BENCHMARK(BM_InsightsLaneDrag)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_InsightsTileScroll(benchmark::State &s)
{
    ShownInsights shown(sig::ScannerAnalysisView::Tiles);
    if (!shown.ready) {
        s.SkipWithError("the tiles were not shown within 20 s");
        return;
    }
    auto *tiles = qobject_cast<sig::ScannerTilesView *>(shown.widget->content());
    QScrollBar *bar = tiles->horizontalBar();
    PaintCount painted;
    tiles->canvas()->installEventFilter(&painted);
    int moved = 0;
    for (auto _ : s) {
        s.PauseTiming();
        // Back to the newest end before the scroll nears the oldest, where older history is asked for.
        if (bar->value() <= bar->maximum() / 2) {
            tiles->scrollToNewest();
            shown.paint();
        }
        idleFor(40);
        const int before = bar->value();
        s.ResumeTiming();
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &wheel);
        shown.paint();
        moved += bar->value() != before ? 1 : 0;
    }
    tiles->canvas()->removeEventFilter(&painted);
    if (moved == 0 || painted.paints == 0)
        s.SkipWithError("the wheel did not scroll or paint the tiles");
}
BENCHMARK(BM_InsightsTileScroll)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}

void BM_ScannerTilesModel(benchmark::State &s)
{
    const auto payload = std::make_shared<const sig::ScannerAnalysisPayload>(json::Object{{"data", dayOfReadings(int(s.range(0) / 10))}});
    for (auto _ : s) {
        sig::ScannerTileGrid grid = sig::buildScannerTileGrid(sig::readScannerTileReadings(payload));
        benchmark::DoNotOptimize(grid.cells.data());
    }
}
BENCHMARK(BM_ScannerTilesModel)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ScannerTilesPaint(benchmark::State &s)
{
    const auto payload = std::make_shared<const sig::ScannerAnalysisPayload>(json::Object{{"data", dayOfReadings(1000)}});
    sig::ScannerTileCanvas canvas(sig::buildScannerTileGrid(sig::readScannerTileReadings(payload)));
    canvas.resize(1280, 600);
    canvas.setScrollOffset(canvas.contentWidth() - 1280);
    QImage image(QSize(1280, 600), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (auto _ : s) {
        canvas.paintGrid(painter, QRect(0, 0, 1280, 600));
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ScannerTilesPaint)->Unit(benchmark::kMillisecond);

void BM_ScannerOlderMerge(benchmark::State &s)
{
    // The held payload as a fresh reply makes it and the older page as the state keeps it: both
    // decoded from their text, as the client hands them over.
    json::Object reply;
    reply["symbol"] = "BTC";
    reply["available_timeframes"] = json::Array{"5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d"};
    reply["data"] = dayOfReadings(1000);
    const sig::ScannerAnalysisPayload held(json::decode(json::encode(json::Value(std::move(reply)))).as_object());
    json::Array older = dayOfReadings(50);
    for (json::Value &v : older) {
        json::Object &row = v.as_object();
        row["timestamp_ms"] = row.at("timestamp_ms").to_number<qint64>() - qint64(50) * 300000;
    }
    const sig::ScannerAnalysisPayload::Block page =
        std::make_shared<const json::Array>(json::decode(json::encode(json::Value(std::move(older)))).as_array());
    std::vector<double> zooms(10, 2.0);
    for (auto _ : s) {
        const std::vector<const json::Object *> olderRows = sig::scannerAnalysisRows(*page);
        sig::ScannerHistoryMerge merged = sig::mergeScannerHistoryRows(olderRows, held.rows());
        for (double &zoom : zooms)
            benchmark::DoNotOptimize(plot::clampedZoomScale(merged.currentTimes, merged.mergedTimes, zoom));
        const auto next = std::make_shared<const sig::ScannerAnalysisPayload>(held, page, std::move(merged.rows));
        benchmark::DoNotOptimize(next->rows().data());
    }
}
BENCHMARK(BM_ScannerOlderMerge)->Unit(benchmark::kMillisecond);
