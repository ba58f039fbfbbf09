// VIRE Dozazo Rizevazo: the MACD row budget over a merged page and everything the insight tiles
// show.
//   BM_DownsampleMacdRows: 3,000 held and 2,000 new rows of 8 profiles, with 300 events, merged
//     and thinned to 4,000 rows (the copy of the input rows is not timed). Budget 5 ms.
//   BM_MacdInsights: the strength, stability, momentum, agreement, role entries and propagation of
//     4,000 rows of 8 profiles (every build of the tiles runs it). Budget 2 ms.
#include "bench_main.h"

#include "core/json.h"
#include "signals/history/macd_profile_insights.h"
#include "signals/history/signal_history_rows.h"
#include "signals/history/signal_history_types.h"

#include <QCoreApplication>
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
    json::Array kept;
    for (auto _ : state) {
        // The copy of the input and the release of the previous result are not timed.
        state.PauseTiming();
        kept = json::Array();
        json::Array rows = merged;
        state.ResumeTiming();
        kept = sig::downsampleMacdRows(std::move(rows), keep);
        benchmark::DoNotOptimize(kept);
        if (kept.size() != std::size_t(sig::kMacdRowBudget)) {
            state.SkipWithError("the budget was not kept");
            break;
        }
    }
}
BENCHMARK(BM_DownsampleMacdRows)->Unit(benchmark::kMillisecond);

void BM_MacdInsights(benchmark::State &state)
{
    const json::Array rows = macdRows(1700000000000, 4000, 0);
    QList<const json::Object *> pointers;
    for (const json::Value &row : rows)
        pointers.append(&row.get_object());
    const QStringList keys = profileKeys();
    for (auto _ : state) {
        std::optional<sig::MacdInsights> insights = sig::computeMacdInsights(pointers, keys);
        benchmark::DoNotOptimize(insights);
    }
}
BENCHMARK(BM_MacdInsights)->Unit(benchmark::kMillisecond);

} // namespace history_bench_parts

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
