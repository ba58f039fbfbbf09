// Labelling a page of signal table cells, and one search text read against every column whose
// raw values are known.
#include "bench_main.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/signal_code_search.h"
#include "signal_vocabulary/signal_keys.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One table cell as the formatter gets it: where the value stands, and the raw JSON value. The
// benchmark passes that value by address, so the cells have to outlive the calls made on them.
struct Cell {
    QString table;
    QString column;
    json::Value value;
};

// 1,500 cells: 100 rows of 15 columns taken from the tables the browser shows, with codes,
// sentences, flags, numbers, nulls and values without a label.
std::vector<Cell> tablePage()
{
    struct Column {
        const char *table;
        const char *column;
        std::vector<json::Value> values;
    };
    const std::vector<Column> columns = {
        {"macd_states", "direction", {"LONG", "SHORT", "", nullptr}},
        {"macd_states", "action", {"ENTER_LONG", "EXIT_SHORT", "WAIT"}},
        {"macd_states", "setup", {"NULL", "PULLBACK_DOW", "CROSS_UP"}},
        {"macd_states", "reason", {"Histogram turned positive", "zero line reclaimed", "something new"}},
        {"trend_states", "trend", {"BULLISH", "BEARISH", "NEUTRAL"}},
        {"trend_states", "reason", {"EMA stack bullish; MACD above signal; 4h aligned", "Insufficient pro-grade trend history: 1d candles 120/200"}},
        {"trend_statuses", "status", {"ACTIVE", "in active", "PENDING"}},
        {"trend_statuses", "intraday_reason", {"bull=3 bear=1 net=2", "MACD bullish cross on 15m"}},
        {"market_collapse_states", "reason", {"BTCUSDT 1h: drop=4.2% breadth=0.31", "fast breadth=0.2"}},
        {"strategy_trades", "margin_mode", {"ISOLATED", nullptr, "cross"}},
        {"strategy_trades", "is_enabled", {true, false, 1}},
        {"strategy_trades", "entry_type", {"BREAKOUT", "PULLBACK", "reveral"}},
        {"scanner_signals", "ema_tag", {"bullish_cross", "above", "-"}},
        {"scanner_signals", "market_regime", {"TRENDING_UP", "RANGING", "unknown_regime"}},
        {"scanner_signals", "confidence_score", {37.5, 80, "n/a"}},
    };
    std::vector<Cell> cells;
    cells.reserve(1500);
    for (int row = 0; row < 100; ++row) {
        // The remainder repeats each column's values down the page: with the four of "direction",
        // row 5 gives 5 % 4 = 1, "SHORT", and row 7 gives 3, the null. A column with an empty list
        // would divide by zero, so it needs at least one value.
        for (const Column &c : columns)
            cells.push_back({QString::fromLatin1(c.table), QString::fromLatin1(c.column), c.values[row % c.values.size()]});
    }
    return cells;
}

void BM_FormatTablePage(benchmark::State &state)
{
    const l10n::CataloguePtr l = l10n::lookupAppLocalizations(u"en");
    const std::vector<Cell> cells = tablePage();
    for (const Cell &cell : cells) // the first call builds the tables and patterns once
        benchmark::DoNotOptimize(sig::formatSignalFieldValue(*l, cell.column, sig::SignalValue(&cell.value), std::nullopt, cell.table));
    // One iteration labels the whole page, so the reported time is for 1,500 cells, not for one.
    for (auto _ : state) {
        for (const Cell &cell : cells) {
            // The text is built and destroyed inside the timed loop, so that cost counts too.
            // DoNotOptimize keeps the compiler from dropping a result that nothing else reads.
            QString text = sig::formatSignalFieldValue(*l, cell.column, sig::SignalValue(&cell.value), std::nullopt, cell.table);
            benchmark::DoNotOptimize(text);
        }
    }
    // Turns the rate into cells: 10 iterations count as 10 * 1,500 = 15,000 items.
    state.SetItemsProcessed(state.iterations() * qint64(cells.size()));
}
BENCHMARK(BM_FormatTablePage)->Unit(benchmark::kMicrosecond);

// The text a user types in a search field, against every listed "<table>.<column>".
void BM_FindSignalCodes(benchmark::State &state)
{
    const l10n::CataloguePtr l = l10n::lookupAppLocalizations(u"en");
    struct Key {
        QString table;
        QString column;
    };
    std::vector<Key> keys;
    for (const QString &key : sig::knownSignalValueKeys()) {
        // Splits at the first dot: "macd_states.direction" has it at 11, which gives "macd_states"
        // and "direction". Without a dot the index is -1, and left(-1) and mid(0) both return the
        // whole key.
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        keys.push_back({key.left(dot), key.mid(dot + 1)});
    }
    const QString query = QStringLiteral("bull");
    // An untimed pass over the same keys, so that work the search does just on a first call stays
    // out of the measurement.
    for (const Key &k : keys)
        benchmark::DoNotOptimize(sig::findSignalCodesMatching(*l, k.table, k.column, query));
    for (auto _ : state) {
        for (const Key &k : keys) {
            QStringList found = sig::findSignalCodesMatching(*l, k.table, k.column, query);
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(keys.size()));
}
BENCHMARK(BM_FindSignalCodes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Exists before the first benchmark and until the last one returns, for Qt code that asks for
    // the application object.
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
