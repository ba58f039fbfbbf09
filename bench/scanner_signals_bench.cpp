// Scanner Signals: a summary of N coins read, sorted by a trend emphasis, ranked by net, summed
// for the legend, handed to the table's model and made into the bar chart's model of the coins in
// view (1280 px wide: 17 of them); the table paints only the rows in view.
#include "bench_main.h"

#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "plot/plot_model.h"
#include "settings/app_theme.h"
#include "signals/scanner/scanner_signals_bar_view.h"
#include "signals/scanner/scanner_signals_table_view.h"
#include "signals/scanner/scanner_signals_types.h"

#include <QApplication>

namespace scanner_signals_bench_parts {

// Builds the rows from remainders with different periods, so counts, trends and prices combine in
// many ways but stay the same on every run.
json::Object benchSummary(int count)
{
    static const char *trends[] = {"BULLISH", "BEARISH", "NEUTRAL", "MIXED", "bullish"};
    json::Object summary;
    summary["symbol"] = "ALL";
    summary["last_updated"] = "2026-03-01T16:05:00Z";
    json::Array rows, symbols;
    for (int i = 0; i < count; ++i) {
        json::Object row;
        const QString symbol = QStringLiteral("C%1USDT").arg(i);
        row["symbol"] = json::str(symbol);
        row["trend"] = trends[i % 5];
        row["bullish_count"] = (i * 7) % 23;
        row["bearish_count"] = (i * 5) % 19;
        row["neutral_count"] = i % 6;
        // Not the plain sum of the three counts: row 8 has 10 bullish, 2 bearish and 2 neutral,
        // but 20 samples.
        row["sample_count"] = (i * 7) % 23 + (i * 5) % 19 + i % 9;
        row["confidence_score"] = 30.5 + (i * 13) % 70;
        // Even rows carry the price as text and odd rows as a number, so both forms are read: row
        // 0 gives "0.5" and row 1 gives 1.25.
        row["price"] = i % 2 ? json::Value(1.25 * i) : json::Value(json::str(QString::number(0.5 + i)));
        row["early_warning_long_count"] = i % 3;
        row["early_warning_short_count"] = i % 4;
        row["timeframe_count"] = 1 + i % 10;
        rows.push_back(row);
        symbols.push_back(json::Value(json::str(symbol)));
    }
    summary["data"] = rows;
    summary["available_symbols"] = symbols;
    return summary;
}

// Covers the full path from the decoded summary to both models. The table's model is kept across
// turns, so each turn replaces the rows of the one before.
void BM_ScannerSignalsRows(benchmark::State &state)
{
    const json::Object summary = benchSummary(int(state.range(0)));
    sig::ScannerSignalsTableModel model;
    const QString sorts[] = {QStringLiteral("BULLISH"), QStringLiteral("MIXED")};
    int turn = 0;
    for (auto _ : state) {
        // Alternates between two emphases, so the result is a mix of both sorts.
        const QString &sort = sorts[turn++ % 2];
        std::vector<sig::ScannerSignalRow> sorted = sig::readScannerSignalRows(&summary);
        sig::sortScannerSignalRows(sorted, sort);
        // Ranking gets its own copy, because the sums, the scale and the bars below still need the
        // order by trend.
        std::vector<sig::ScannerSignalRow> ranked = sorted;
        sig::rankRowsByNet(ranked);
        const sig::ScannerTrendSums sums = sig::sumTrendCounts(sorted);
        benchmark::DoNotOptimize(sums);
        model.setRows(std::move(ranked), sig::scannerRowsScale(sorted));
        // The left axis takes part of the 1280 px, so only the remaining width is divided among
        // the bars.
        const int inView = sig::scannerBarsInView(int(sorted.size()), 1280 - sig::kScannerBarLeftAxis);
        plot::PlotModelPtr bars = sig::buildScannerBarModel(sorted, 0, inView, sort, false);
        benchmark::DoNotOptimize(bars);
    }
}
BENCHMARK(BM_ScannerSignalsRows)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace scanner_signals_bench_parts

// This is a program of its own, so it repeats the whole setup before running its benchmark.
int main(int argc, char **argv)
{
    // Needed before QApplication, which picks its platform plugin during construction. A non-empty
    // value from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
