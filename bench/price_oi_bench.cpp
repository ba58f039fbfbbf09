// The Price / OI Line chart on 2,000 rows (168 h at 5 m) in a 900 x 500 viewport, the history
// loaded once from the loopback backend.
//   BM_PriceOiChartScroll: one scroll step of 18 px to a painted frame (the transform moves, the
//     plot paints its visible part). Budget 2 ms.
//   BM_PriceOiChartHover: one pointer move to the next row: the hit test, the selection with its
//     line and reading box, and the repaint. Budget 1 ms.
//   BM_PriceOiOlderMerge: a 500-row page merged in front of the 2,000 rows and the chart's model
//     built again and painted (recorded).
#include "bench_main.h"

#include "support/fake_backend.h"

#include "analytics/price_oi/price_oi_api.h"
#include "analytics/price_oi/price_oi_chart.h"
#include "analytics/price_oi/price_oi_state.h"
#include "analytics/price_oi/price_oi_types.h"
#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "platform/test_doubles.h"
#include "plot/plot_view.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace price_oi_bench_parts {

// Times a chart that has loaded its history the way the application does, through a client request
// to a loopback server. ChartRig encodes the rows from rowsEnding as the reply, lets the state
// fetch them, and builds the chart once the state holds the record. The scroll and hover
// benchmarks then drive that chart and render its plot into an image, while the merge benchmark
// takes only the loaded record and paints into a plot view of its own. The rig installs
// process-wide test doubles and an endpoint override, so only one may exist at a time.
constexpr int kRows = 2000;

// Returns the rows oldest first, with the newest exactly at lastMs.
json::Array rowsEnding(qint64 lastMs, int count)
{
    static const char *actions[] = {"NEW_LONGS", "NEW_SHORTS", "SHORT_COVERING", "LONG_LIQUIDATION"};
    json::Array rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // Rows are 300,000 ms (5 minutes) apart: for count 3 they lie at lastMs - 600000, lastMs -
        // 300000 and lastMs.
        const qint64 ms = lastMs - qint64(count - 1 - i) * 300000;
        json::Object row;
        row["timestamp_ms"] = ms;
        row["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
        row["price_change_pct"] = std::sin(i / 9.0) * 2.5;
        row["oi_change_pct"] = std::cos(i / 13.0) * 4.0;
        row["market_action"] = actions[i % 4];
        // True for rows 0, 17, 34 and so on.
        row["regime_changed"] = i % 17 == 0;
        row["cvd_direction"] = i % 2 ? "BULLISH" : "BEARISH";
        rows.emplace_back(std::move(row));
    }
    return rows;
}

// A shown chart of 2,000 rows on a state loaded from the loopback backend.
struct ChartRig {
    QTemporaryDir dir;
    // Its initializer uses dir, so dir must stay declared above it.
    platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("preferences.json")));
    testsupport::FakeBackend backend;
    auth::SessionState session;
    // The lambda captures this and reads the token when called, so the rig must stay at one
    // address.
    api::ApiClient client{[this] { return session.token(); }};
    std::unique_ptr<analytics::PriceOiWidgetState> state;
    // Declared after the state it is built on, so that it would also be destroyed first.
    std::unique_ptr<analytics::PriceOiChartView> chart;

    ChartRig()
    {
        backend.start();
        // The override, the reply and the token are all in place before start, which sends the
        // request.
        endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
        json::Object reply;
        reply["symbol"] = "BTC";
        reply["timeframe"] = "5m";
        reply["has_more_history"] = true;
        reply["data"] = rowsEnding(1765965600000, kRows);
        backend.on("GET", QString::fromLatin1(analytics::kPriceOiAnalysisPath),
                   testsupport::FakeResponse::json(200, json::encode(json::Value(reply))));
        session.setToken(QStringLiteral("tok-bench"));
        analytics::PriceOiServices services;
        services.client = &client;
        services.session = &session;
        state = std::make_unique<analytics::PriceOiWidgetState>(services);
        state->start({});
        // Runs the event loop until the record has arrived and no request is pending; otherwise
        // the chart would be built without its rows.
        while (!state->analysis() || state->inFlight())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        chart = std::make_unique<analytics::PriceOiChartView>(*state);
        chart->resize(900, 500);
        chart->show();
        chart->refresh();
        // Lets the events of the first show finish before any timing begins.
        QCoreApplication::processEvents();
    }
    ~ChartRig()
    {
        // The chart refers to the state, so it goes first. The global override and doubles are
        // undone only after both are gone, which leaves a clean start for the next rig.
        chart.reset();
        state.reset();
        endpoints::clearTestOverrides();
        platform::uninstallAll();
    }
};

void BM_PriceOiChartScroll(benchmark::State &s)
{
    ChartRig rig;
    QImage image;
    QScrollBar *bar = rig.chart->scrollBar();
    // Starts half-way, with room to scroll in both directions.
    bar->setValue(bar->maximum() / 2);
    int step = int(analytics::kPriceOiRowWidth);
    for (auto _ : s) {
        // Turns round before a step would pass either end. There the bar would clamp the value,
        // and a step could move less or not at all.
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        rig.chart->plot()->renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PriceOiChartScroll)->Unit(benchmark::kMillisecond);

void BM_PriceOiChartHover(benchmark::State &s)
{
    ChartRig rig;
    QImage image;
    rig.chart->plot()->renderTo(image);
    // Read once: nothing scrolls or resizes during the loop, so the mapping stays the same.
    const plot::CoordinateMap map = rig.chart->plot()->coordinateMap();
    // The first whole row index at or right of the plot's left edge.
    const int first = int(std::ceil(map.chartX(map.plotRect().left())));
    int row = first + 1;
    for (auto _ : s) {
        plot::PointerEvent e;
        e.kind = plot::PointerEvent::Kind::Hover;
        e.position = QPointF(map.x(row), map.plotRect().center().y());
        rig.chart->handlePointer(e);
        rig.chart->refresh();
        rig.chart->plot()->renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
        // Cycles through first + 1 to first + 30, so each iteration points at a different row from
        // the last and the selection has to change.
        row = row - first >= 30 ? first + 1 : row + 1;
    }
}
BENCHMARK(BM_PriceOiChartHover)->Unit(benchmark::kMillisecond);

void BM_PriceOiOlderMerge(benchmark::State &s)
{
    ChartRig rig;
    // A copy, used unchanged as the base of every merge.
    const analytics::PriceOiAnalysisRecord reply = *rig.state->analysis();
    QList<analytics::PriceOiRow> page;
    // The page ends 2000 steps before the newest row, while the oldest held row is 1999 steps
    // before it. The two therefore meet without a gap or a shared timestamp.
    for (const json::Value &v : rowsEnding(1765965600000 - qint64(kRows) * 300000, 500))
        page << analytics::readPriceOiRow(v.as_object());
    plot::PlotView view;
    view.resize(878, 460);
    QImage image;
    for (auto _ : s) {
        // Merges into the original record each time, so the input stays at 2,000 plus 500 rows and
        // does not grow with the iterations.
        const analytics::PriceOiAnalysisRecord merged = analytics::mergeOlderRows(reply, page);
        view.setModel(analytics::buildPriceOiChartModel(merged.rows, false, QStringLiteral("Asia/Kuala_Lumpur")));
        view.renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PriceOiOlderMerge)->Unit(benchmark::kMillisecond);

} // namespace price_oi_bench_parts

int main(int argc, char **argv)
{
    // Set before the QApplication reads it; a platform chosen by the caller stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
