// The market forecast filter model on a device-paged reply of 50 symbols x 3 horizons:
//   BM_ForecastPrepareFilterGroup: one build of what the view shows (records prepared, every filter
//     of the current sub-view set and applied, grouped by symbol and horizon, the page cut), the
//     three sub-views in turn. Budget 0.5 ms a build.
//   BM_MetricsTableLayout: a table of 31 rows x 4 columns with wrapping cells laid out at 600 px
//     (every text measured). Budget 2 ms.
//   BM_MetricsTableRelayout: the same table laid out again at the same width (the table's last
//     layout is kept while model, width and font stay). Budget 0.2 ms.
//   BM_ForecastPage: a full-mode page of 50 coin cards over 3 horizons, expanders closed, built
//     and laid out at 1280 px. Aim 60 ms.
#include "bench_main.h"

#include "analytics/forecasts/forecast_card.h"
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "core/json.h"
#include "settings/app_theme.h"

#include <QApplication>
#include <QVBoxLayout>

namespace forecast_bench_parts {

json::Object benchReply()
{
    json::Array data;
    const int horizons[] = {30, 60, 240};
    for (int i = 0; i < 50; ++i) {
        for (int h : horizons) {
            json::Object r;
            r["symbol"] = json::str(QStringLiteral("C%1USDT").arg(i, 2, 10, QLatin1Char('0')));
            r["horizon_minutes"] = h;
            r["status"] = i % 7 == 0 ? "STALE_DATA" : "SHADOW";
            r["forecast_contract"] = "candle-forecast-v2";
            r["model_quality"] = i % 3 == 0 ? "PROMISING" : "NO_EDGE";
            const double up = 0.3 + (i % 5) * 0.1;
            r["probabilities"] = json::Object{{"UP", up}, {"DOWN", 0.9 - up - 0.05}, {"SIDEWAYS", 0.15}};
            r["reference_price"] = 100.0 + i;
            r["price_range"] = json::Object{{"low", 99.0 + i}, {"median", 100.5 + i}, {"high", 102.0 + i}};
            r["validation"] = json::Object{{"brier", 0.2 + (i % 4) * 0.02}, {"baseline_brier", 0.25},
                                           {"return_mae_pct", 1.1}, {"no_change_mae_pct", 1.2},
                                           {"interval_coverage", 0.75 + (i % 3) * 0.05}};
            json::Array risks;
            for (int k = 0; k < 3; ++k) {
                json::Object entry;
                entry["book_key"] = k == 0 ? "macd:1h&long" : "macd:4h+short";
                entry["direction"] = k == 0 ? "LONG" : "SHORT";
                entry["timeframe"] = k == 2 ? "4h" : "1h";
                entry["rates"] = json::Object{{"stop_first", 0.3}, {"target_first", 0.5}, {"unresolved", 0.2}};
                risks.push_back(std::move(entry));
            }
            r["trade_risks"] = std::move(risks);
            r["shadow_baseline"] = json::Object{
                {"books", json::Object{{"macd:1h&long", json::Object{{"groups", json::Object{{"all", json::Object{{"trades", 4}}}}}}}}},
                {"live_book", json::Object{{"available", true}, {"book_key", "macd:1h&long"}}}};
            data.push_back(std::move(r));
        }
    }
    json::Object reply;
    reply["data"] = std::move(data);
    reply["horizons"] = json::Array{30, 60, 240};
    return reply;
}

analytics::ForecastViewState everyFilter(int view)
{
    analytics::ForecastViewState s;
    s.viewIndex = view;
    s.horizon = QStringLiteral("60");
    s.qualityByView = {QStringLiteral("NO_EDGE"), QStringLiteral("NO_EDGE"), QStringLiteral("NO_EDGE")};
    s.readinessByView = {QStringLiteral("ready"), QString(), QStringLiteral("ready")};
    s.direction = QStringLiteral("UP");
    s.minimumProbability = QStringLiteral(".5");
    s.book = QStringLiteral("macd:1h&long");
    s.tradeDirection = QStringLiteral("LONG");
    s.tradeTimeframe = QStringLiteral("1h");
    s.riskAvailability = QStringLiteral("available");
    s.validationMetric = QStringLiteral("brier");
    s.pageSize = 10;
    return s;
}

void BM_ForecastPrepareFilterGroup(benchmark::State &state)
{
    const json::Object reply = benchReply();
    const QList<int> horizons = analytics::horizonsFromReply(reply);
    const analytics::ForecastViewState sets[] = {everyFilter(0), everyFilter(1), everyFilter(2)};
    int turn = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        const analytics::ForecastPageModel model = analytics::buildForecastPage(&reply, sets[turn++ % 3], true, horizons);
        shown += model.shownSymbols.size();
        benchmark::DoNotOptimize(model.total);
    }
    state.counters["shown"] = benchmark::Counter(double(shown), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ForecastPrepareFilterGroup)->Unit(benchmark::kMicrosecond);

analytics::MetricsTableModel benchTable()
{
    analytics::MetricsTableModel model{QStringLiteral("bench"), QStringLiteral("Metric"), {"30m", "1h", "4h", "1d"}, {}};
    for (int i = 0; i < 31; ++i) {
        analytics::MetricsTableRow row{QStringLiteral("Held-out interval coverage of row %1 with a longer label").arg(i), {}};
        for (int c = 0; c < 4; ++c)
            row.cells.append({i % 3 == 0 ? QStringLiteral("Evidence supports paper monitoring (%1)").arg(c)
                                         : QStringLiteral("%1.%2%").arg(i).arg(c)});
        model.rows.append(row);
    }
    return model;
}

void BM_MetricsTableLayout(benchmark::State &state)
{
    analytics::ForecastMetricsTable table(benchTable());
    for (auto _ : state)
        benchmark::DoNotOptimize(table.measureLayout(600).height);
}
BENCHMARK(BM_MetricsTableLayout)->Unit(benchmark::kMillisecond);

void BM_MetricsTableRelayout(benchmark::State &state)
{
    analytics::ForecastMetricsTable table(benchTable());
    benchmark::DoNotOptimize(table.layoutAt(600).height);
    for (auto _ : state)
        benchmark::DoNotOptimize(table.layoutAt(600).height);
}
BENCHMARK(BM_MetricsTableRelayout)->Unit(benchmark::kMicrosecond);

void BM_ForecastPage(benchmark::State &state)
{
    const json::Object reply = benchReply();
    const QList<int> horizons{30, 60, 240};
    QMap<QString, analytics::ForecastEntries> bySymbol;
    QStringList symbols;
    for (const json::Value &v : reply.at("data").as_array()) {
        const json::Object &r = v.as_object();
        const QString symbol = json::toQString(r.at("symbol").as_string());
        if (!bySymbol.contains(symbol))
            symbols << symbol;
        bySymbol[symbol].insert(int(r.at("horizon_minutes").as_int64()), &r);
    }
    for (auto _ : state) {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        for (const QString &symbol : symbols) {
            analytics::ForecastCardInput input;
            input.shown = bySymbol.value(symbol);
            input.all = input.shown;
            input.allOrder = horizons;
            input.horizons = horizons;
            input.fullMode = true;
            column->addWidget(new analytics::ForecastDetailsCard(symbol, std::move(input)));
        }
        page.resize(1280, column->heightForWidth(1280));
        column->activate();
        benchmark::DoNotOptimize(page.height());
    }
}
BENCHMARK(BM_ForecastPage)->Unit(benchmark::kMillisecond);


} // namespace forecast_bench_parts

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
