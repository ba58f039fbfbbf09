// VIRE Dozazo Rizevazo: the MACD row budget over a merged page and everything the insight tiles
// show.
//   BM_DownsampleMacdRows: 3,000 held and 2,000 new rows of 8 profiles, with 300 events, merged
//     and thinned to 4,000 rows over the rows' flat forms, the kept rows' form made, the dropped
//     rows handed to a worker to free (the copy of the input rows is not timed; the forms come
//     with the replies). Budget 5 ms.
//   BM_MacdMergedBiasRows: the bias charts' rows read of the 4,000 rows that merge kept (done on
//     the worker with the merge, not on the UI thread; recorded).
//   BM_MacdRowsForm: the flat form of a page of 2,000 rows of 8 profiles, made once per reply
//     (recorded).
//   BM_MacdInsights: the strength, stability, momentum, agreement, role entries and propagation of
//     4,000 rows of 8 profiles (every build of the tiles runs it). Budget 2 ms.
//   BM_MacdProfileChart: the MACD chart's model of 4,000 rows x 8 profiles with prices, 200 events
//     and 50 trades, all visible, built from the reply's prepared form (made once per reply, off
//     the UI thread) and painted at 1600 x 900. Budget 8 ms.
//   BM_MacdReplyForm: that form made of the reply (on the background pool; recorded).
//   BM_MacdHoverMove: a new hovered row: the hover line overlay and the readout text only, the
//     base picture kept (its render count must not change). Budget 1 ms.
//   BM_MacdTransitionFrame: one frame of the MACD chart's move to a reply of the same 4,000 rows
//     x 8 profiles: the lines' values interpolated, the frame's model made of the target's (only
//     the lines replaced) and painted at 1600 x 900.
//   BM_TimelineChart: the Signal Timeline model of 4,000 rows built and painted. Budget 4 ms.
//   BM_BreadthChart: the Market Breadth model of 2,000 rows built and painted. Budget 4 ms.
//   BM_MacdReadoutHeight: the MACD readout height measured over 4,000 rows x 8 profiles at 400 px
//     (recorded; it runs only when the readout's cache key changes).
#include "bench_main.h"

#include "core/json.h"
#include "core/json_coercion.h"
#include "signals/history/macd_profile_insights.h"
#include "signals/history/signal_history_rows.h"
#include "signals/history/signal_history_types.h"

#include "plot/plot_view.h"
#include "signals/history/history_bias_charts.h"
#include "widget_kit/charts/chart_frame.h"
#include "widget_kit/charts/data_transition.h"
#include "signals/history/macd_profile_chart.h"
#include "l10n/catalogue.h"

#include <QApplication>
#include <QImage>
#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace history_bench_parts {

const char *const kRoles[] = {"early", "setup", "confirm", "trend", "early", "setup", "confirm", "trend"};

QStringList profileKeys()
{
    QStringList keys;
    for (int p = 0; p < 8; ++p)
        keys << QStringLiteral("macd_%1").arg(p);
    return keys;
}

// Rows a minute apart; each profile's direction turns every 37 + 11 x p rows and its histogram
// follows a wave.
json::Array macdRows(qint64 startMs, int count, int offset)
{
    const QStringList keys = profileKeys();
    json::Array rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int at = offset + i;
        json::Object profiles;
        for (int p = 0; p < 8; ++p) {
            json::Object reading;
            const bool up = (at / (37 + 11 * p)) % 2 == 0;
            const double h = std::sin(at * 0.05 + p) * 0.8;
            reading["direction"] = up ? "LONG" : "SHORT";
            reading["histogram"] = h;
            reading["prev_histogram"] = std::sin((at - 1) * 0.05 + p) * 0.8;
            reading["dif"] = h * 2;
            reading["dea"] = h;
            reading["role"] = kRoles[p];
            QByteArray storage;
            profiles[json::sv(keys[p], storage)] = std::move(reading);
        }
        json::Object row;
        const qint64 ms = startMs + qint64(i) * 60000;
        row["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
        row["timestamp_ms"] = ms;
        row["macd_profiles"] = std::move(profiles);
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_DownsampleMacdRows(benchmark::State &state)
{
    const qint64 start = 1700000000000;
    json::Array page = macdRows(start, 2000, 0);
    json::Array held = macdRows(start + 2000 * 60000LL, 3000, 2000);
    json::Array merged = page;
    for (const json::Value &row : held)
        merged.push_back(row);
    QSet<QString> keep;
    for (int i = 0; i < 300; ++i)
        keep.insert(sig::timestampKey(merged[std::size_t(i * 16)].as_object().if_contains("timestamp")));
    // The forms come with the replies: the held one kept from its merge, the page's made when it
    // arrived (BM_MacdRowsForm).
    const json::Value pageValue(page);
    const json::Value heldValue(held);
    const sig::MacdRowsForm pageForm = sig::macdRowsForm(&pageValue);
    const sig::MacdRowsForm heldForm = sig::macdRowsForm(&heldValue);
    json::Array kept;
    for (auto _ : state) {
        // The copy of the input and the release of the previous result are not timed.
        state.PauseTiming();
        kept = json::Array();
        json::Array rows = merged;
        state.ResumeTiming();
        sig::MacdRowsForm form = pageForm;
        form.append(heldForm);
        sig::MacdRowsForm keptForm;
        kept = sig::downsampleMacdRows(std::move(rows), form, keep, &keptForm);
        benchmark::DoNotOptimize(kept);
        benchmark::DoNotOptimize(keptForm);
        if (kept.size() != std::size_t(sig::kMacdRowBudget)) {
            state.SkipWithError("the budget was not kept");
            break;
        }
    }
}
BENCHMARK(BM_DownsampleMacdRows)->Unit(benchmark::kMillisecond);

void BM_MacdMergedBiasRows(benchmark::State &state)
{
    const qint64 start = 1700000000000;
    const json::Object held{{"data", macdRows(start + 2000 * 60000LL, 3000, 2000)}};
    const json::Object page{{"data", macdRows(start, 2000, 0)}};
    const json::Object merged = sig::mergeMacdPage(held, page);
    for (auto _ : state) {
        sig::HistoryBiasRows rows = sig::readHistoryBiasRows(merged);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_MacdMergedBiasRows)->Unit(benchmark::kMillisecond);

void BM_MacdRowsForm(benchmark::State &state)
{
    const json::Value page(macdRows(1700000000000, 2000, 0));
    for (auto _ : state) {
        sig::MacdRowsForm form = sig::macdRowsForm(&page);
        benchmark::DoNotOptimize(form);
    }
}
BENCHMARK(BM_MacdRowsForm)->Unit(benchmark::kMillisecond);




void BM_MacdInsights(benchmark::State &state)
{
    const json::Array rows = macdRows(1700000000000, 4000, 0);
    QList<const json::Object *> pointers;
    for (const json::Value &row : rows)
        pointers.append(&row.get_object());
    const sig::MacdHistoryRows history{nullptr, pointers, profileKeys()};
    for (auto _ : state) {
        std::optional<sig::MacdInsights> insights = sig::computeMacdInsights(history);
        benchmark::DoNotOptimize(insights);
    }
}
BENCHMARK(BM_MacdInsights)->Unit(benchmark::kMillisecond);

// The MACD reply: rows, a price per row, 200 events and 50 trades.
std::shared_ptr<json::Object> macdReply()
{
    auto reply = std::make_shared<json::Object>();
    json::Array rows = macdRows(1700000000000, 4000, 0);
    json::Array prices, events, trades;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json::Value &ts = rows[i].as_object().at("timestamp");
        json::Object p;
        p["timestamp"] = ts;
        p["close"] = 40000 + std::sin(double(i) * 0.01) * 800;
        prices.push_back(std::move(p));
        if (i % 20 == 0) {
            json::Object e;
            e["timestamp"] = ts;
            e["event"] = i % 40 == 0 ? "CONFIRM_LONG" : "EXIT_SHORT";
            events.push_back(std::move(e));
        }
        if (i % 80 == 0) {
            json::Object t;
            t["entry_time"] = ts;
            t["exit_time"] = rows[std::min(i + 30, rows.size() - 1)].as_object().at("timestamp");
            t["direction"] = "LONG";
            t["pnl"] = i % 160 == 0 ? 5 : -3;
            trades.push_back(std::move(t));
        }
    }
    json::Array profiles;
    for (const QString &k : profileKeys())
        profiles.push_back(json::str(k));
    (*reply)["data"] = std::move(rows);
    (*reply)["price_data"] = std::move(prices);
    (*reply)["signal_events"] = std::move(events);
    (*reply)["trade_events"] = std::move(trades);
    (*reply)["profiles"] = std::move(profiles);
    return reply;
}

sig::MacdChartInput macdInput()
{
    sig::MacdChartInput in;
    in.history = sig::readMacdHistoryRows(macdReply());
    in.profiles = profileKeys();
    return in;
}

void BM_MacdProfileChart(benchmark::State &state)
{
    sig::MacdChartInput in = macdInput();
    in.form = sig::prepareMacdReply(in.history, in.profiles);
    plot::PlotView view;
    view.resize(1600, 900);
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        sig::MacdChartData data = sig::buildMacdChartData(in, false);
        view.setModel(data.model);
        view.renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_MacdProfileChart)->Unit(benchmark::kMillisecond);

void BM_MacdReplyForm(benchmark::State &state)
{
    const sig::MacdChartInput in = macdInput();
    for (auto _ : state)
        benchmark::DoNotOptimize(sig::prepareMacdReply(in.history, in.profiles));
}
BENCHMARK(BM_MacdReplyForm)->Unit(benchmark::kMillisecond);

void BM_MacdHoverMove(benchmark::State &state)
{
    sig::MacdChartInput in = macdInput();
    const sig::MacdChartData data = sig::buildMacdChartData(in, false);
    const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
    plot::PlotView view;
    view.resize(1600, 900);
    view.setModel(data.model);
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    view.renderTo(image);
    widget_kit::ChartReadout readout(QStringLiteral("macd-readout"), true);
    const int renders = view.baseRenderCount();
    int row = 0;
    for (auto _ : state) {
        row = (row + 7) % 4000;
        plot::Overlay overlay;
        overlay.layers.push_back(widget_kit::chartHoverLine(row, json::memberText(*data.history->rows[row], "timestamp"), false));
        view.setOverlay(overlay);
        readout.setLines(sig::macdReadoutLines(l, data, in, row));
        view.renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (view.baseRenderCount() != renders)
        state.SkipWithError("the hover painted the base again");
}
BENCHMARK(BM_MacdHoverMove)->Unit(benchmark::kMillisecond);

void BM_MacdTransitionFrame(benchmark::State &state)
{
    sig::MacdChartInput from = macdInput(), to = macdInput();
    // The new reply: the same rows with the waves a row further on.
    const std::shared_ptr<json::Object> next = macdReply();
    (*next)["data"] = macdRows(1700000000000, 4000, 1);
    to.history = sig::readMacdHistoryRows(next);
    from.form = sig::prepareMacdReply(from.history, from.profiles);
    to.form = sig::prepareMacdReply(to.history, to.profiles);
    const sig::MacdChartData shown = sig::buildMacdChartData(from, false), target = sig::buildMacdChartData(to, false);
    const widget_kit::SeriesSet a = sig::macdDrawnValues(*shown.model), b = sig::macdDrawnValues(*target.model);
    if (!widget_kit::seriesCanMove(a, b)) {
        state.SkipWithError("the replies cannot move");
        return;
    }
    plot::PlotView view;
    view.resize(1600, 900);
    view.setModel(target.model);
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    view.renderTo(image);
    int frame = 0;
    for (auto _ : state) {
        frame = frame % 9 + 1;
        view.setModel(sig::macdMovedModel(target.model, widget_kit::interpolateSeries(a, b, frame / 10.0)));
        view.renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_MacdTransitionFrame)->Unit(benchmark::kMillisecond);

// Signal Timeline or Market Breadth rows a minute apart.
json::Array biasRows(int count)
{
    json::Array rows;
    for (int i = 0; i < count; ++i) {
        json::Object row;
        row["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64(i) * 60000, Qt::UTC).toString(Qt::ISODate));
        row["confidence_score"] = 50 + std::sin(i * 0.03) * 40;
        row["trend"] = (i / 90) % 3 == 0 ? "LONG" : (i / 90) % 3 == 1 ? "SHORT" : "NEUTRAL";
        row["bullish"] = 20 + i % 13;
        row["neutral"] = 10 + i % 7;
        row["bearish"] = 15 + i % 11;
        rows.push_back(std::move(row));
    }
    return rows;
}

void paintBiasChart(benchmark::State &state, int count, bool breadth)
{
    json::Object reply;
    reply["data"] = biasRows(count);
    const sig::HistoryBiasRows rows = sig::readHistoryBiasRows(reply);
    plot::PlotView view;
    view.resize(1600, 900);
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.setModel(breadth ? sig::buildBreadthModel(rows, false) : sig::buildTimelineModel(rows, false));
        view.renderTo(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
void BM_TimelineChart(benchmark::State &state) { paintBiasChart(state, 4000, false); }
BENCHMARK(BM_TimelineChart)->Unit(benchmark::kMillisecond);
void BM_BreadthChart(benchmark::State &state) { paintBiasChart(state, 2000, true); }
BENCHMARK(BM_BreadthChart)->Unit(benchmark::kMillisecond);

void BM_MacdReadoutHeight(benchmark::State &state)
{
    const sig::MacdChartInput in = macdInput();
    const sig::MacdChartData data = sig::buildMacdChartData(in, false);
    const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
    for (auto _ : state) {
        const double h = widget_kit::measureReadoutHeight(
            4000, [&](int r) { return sig::macdReadoutLines(l, data, in, r); }, 400, false);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_MacdReadoutHeight)->Unit(benchmark::kMillisecond);

} // namespace history_bench_parts

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the plots are widgets
    return runBenchmarks(argc, argv);
}
