// The order book's hot paths, each iteration one whole batch: applying a burst of diff updates,
// parsing and applying the same burst from stream text, one liquidity sample of a deep book and
// one pulled-liquidity pass.
#include "core/json.h"
#include "market_data/liquidity_snapshots.h"
#include "market_data/order_book_levels.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// A synthetic book and a chain of updates that continues from it feed the benchmarks, with fixed
// values so each run does the same work. deepSnapshot makes the JSON, deepBook applies it,
// diffUpdates makes updates whose ids follow the snapshot's, and diffMessages turns these into
// stream text. The two update benchmarks change the book and so start each iteration from a fresh
// copy; the liquidity benchmarks only read their inputs and reuse them.
constexpr int kLevelsPerSide = 1000;
constexpr int kUpdates = 10000;
// No level lies at this price itself: the best bid is 59999.5 and the best ask 60000.5.
constexpr double kMid = 60000;
// Shared by the snapshot and the first update; the chain of ids joins only while both use the same
// value.
constexpr qint64 kSnapshotId = 1000;

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QV_SHARED_FIXTURES_DIR "/exchange/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("Missing fixture %s", name);
    return f.readAll();
}

// Writes each level as a pair of strings, price then quantity. One decimal is enough for prices on
// half dollars and three for quantities in steps of 0.001, so the text loses nothing; a removal
// becomes "0.000".
json::Array levelsJson(const std::vector<market::DepthLevel> &levels)
{
    json::Array out;
    out.reserve(levels.size());
    for (const auto &[price, quantity] : levels) {
        json::Array level;
        level.push_back(json::str(QString::number(price, 'f', 1)));
        level.push_back(json::str(QString::number(quantity, 'f', 3)));
        out.push_back(std::move(level));
    }
    return out;
}

// 1,000 levels a side, one dollar apart around 60000, in the documented snapshot shape.
json::Object deepSnapshot()
{
    std::vector<market::DepthLevel> bids;
    std::vector<market::DepthLevel> asks;
    // Both sides run from the best price outwards: bids from 59999.5 down to 59000.5, asks from
    // 60000.5 up to 60999.5. Quantities cycle through 1 to 7 and 1 to 5.
    for (int i = 0; i < kLevelsPerSide; ++i) {
        bids.emplace_back(kMid - 0.5 - i, 1.0 + (i % 7));
        asks.emplace_back(kMid + 0.5 + i, 1.0 + (i % 5));
    }
    json::Value v = json::decode(fixture("binance_fapi_v1_depth.json"));
    // A reference into v, so the assignments below replace these fields and keep the fixture's
    // others. Returning it copies the object out before v is destroyed.
    json::Object &o = v.as_object();
    o["lastUpdateId"] = kSnapshotId;
    o["bids"] = levelsJson(bids);
    o["asks"] = levelsJson(asks);
    return o;
}

market::OrderBookLevels deepBook()
{
    market::OrderBookLevels book;
    book.applyDepthSnapshot(deepSnapshot());
    return book;
}

// Consecutive updates of two bid and two ask levels each, a quarter of them removals, some
// at prices beyond the snapshot's depth.
std::vector<market::DepthUpdate> diffUpdates()
{
    std::vector<market::DepthUpdate> out;
    out.reserve(kUpdates);
    // A fixed seed gives the same updates in each run, which keeps figures comparable. Unsigned
    // arithmetic wraps at 32 bits by definition, and the generator relies on that.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after very few steps, and the remainders
        // taken below, % 4 above all, depend on low bits; the shift discards the worst eight.
        return seed >> 8;
    };
    qint64 last = kSnapshotId;
    for (int k = 0; k < kUpdates; ++k) {
        market::DepthUpdate u;
        // Each update spans three ids and names the previous final id: the first is made with 1001
        // to 1003 after 1000, the second with 1004 to 1006 after 1003.
        u.firstUpdateId = last + 1;
        u.finalUpdateId = last + 3;
        u.previousFinalUpdateId = last;
        last = u.finalUpdateId;
        for (int side = 0; side < 2; ++side) {
            for (int n = 0; n < 2; ++n) {
                // Offsets run from 0.5 to 1099.5 on the same half-dollar grid as the snapshot, so
                // most hit one of its prices. Its deepest level is at 999.5, so about one in
                // eleven lies beyond.
                const double offset = 0.5 + double(next() % 1100);
                // Zero stands for a removal; other quantities run from 0.001 to 5.000. The second
                // draw happens only when the level is not removed, so changing this condition
                // shifts the whole sequence after it.
                const double quantity = next() % 4 == 0 ? 0.0 : 0.001 * double(1 + next() % 5000);
                (side == 0 ? u.bids : u.asks).emplace_back(side == 0 ? kMid - offset : kMid + offset, quantity);
            }
        }
        out.push_back(std::move(u));
    }
    // The first update must cover the snapshot.
    out.front().firstUpdateId = kSnapshotId;
    return out;
}

// The same updates as diff-depth stream messages, as the socket hands them over.
QList<QString> diffMessages(const std::vector<market::DepthUpdate> &updates)
{
    const json::Value shape = json::decode(fixture("binance_ws_depth5.json"));
    QList<QString> out;
    out.reserve(qsizetype(updates.size()));
    for (const market::DepthUpdate &u : updates) {
        // Each message starts from a copy of the fixture, so fields not overwritten here keep
        // their recorded values.
        json::Value v = shape;
        json::Object &o = v.as_object();
        o["U"] = u.firstUpdateId;
        o["u"] = u.finalUpdateId;
        o["pu"] = u.previousFinalUpdateId;
        o["b"] = levelsJson(u.bids);
        o["a"] = levelsJson(u.asks);
        out << json::encodeText(v);
    }
    return out;
}

void BM_ApplyDepthUpdates(benchmark::State &state)
{
    const market::OrderBookLevels base = deepBook();
    const std::vector<market::DepthUpdate> updates = diffUpdates();
    for (auto _ : state) {
        state.PauseTiming();
        // The updates follow on from the snapshot's id, so they fit only a book still in that
        // state. The copy is made while the timer is paused.
        market::OrderBookLevels book = base;
        state.ResumeTiming();
        // Each result is checked, so an update the book does not apply shows as an error and not
        // as a flattering figure.
        for (const market::DepthUpdate &u : updates)
            if (book.applyDepthUpdate(u) != market::DepthApplyResult::applied)
                state.SkipWithError("update not applied");
        benchmark::DoNotOptimize(book.bids().size());
    }
    // Counts updates instead of batches, so the reported rate is updates per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kUpdates);
}
BENCHMARK(BM_ApplyDepthUpdates)->Unit(benchmark::kMillisecond);

void BM_ParseAndApplyDepthMessages(benchmark::State &state)
{
    const market::OrderBookLevels base = deepBook();
    const QList<QString> messages = diffMessages(diffUpdates());
    for (auto _ : state) {
        state.PauseTiming();
        market::OrderBookLevels book = base;
        state.ResumeTiming();
        for (const QString &m : messages) {
            const std::optional<market::DepthUpdate> u = market::parseDepthMessage(QStringView(m));
            // The empty result is tested first, as only a parsed message may be dereferenced.
            if (!u || book.applyDepthUpdate(*u) != market::DepthApplyResult::applied)
                state.SkipWithError("message not applied");
        }
        benchmark::DoNotOptimize(book.asks().size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kUpdates);
}
BENCHMARK(BM_ParseAndApplyDepthMessages)->Unit(benchmark::kMillisecond);

void BM_LiquiditySnapshot(benchmark::State &state)
{
    const market::OrderBookLevels book = deepBook();
    // Worked out once, outside the loop, so only the sampling is timed. The mid price is there to
    // dereference because the book has levels on both sides.
    const double bucket = market::liquidityBucketSize(*book.midPrice());
    for (auto _ : state) {
        std::optional<market::LiquiditySnapshot> s = book.buildLiquiditySnapshot(0, bucket);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_LiquiditySnapshot)->Unit(benchmark::kMicrosecond);

void BM_DetectPulledLiquidity(benchmark::State &state)
{
    // A deep book with a wall every 25 levels; the current sample has lost every second wall.
    json::Object snapshot = deepSnapshot();
    for (const char *side : {"bids", "asks"}) {
        json::Array &levels = snapshot[side].as_array();
        // Gives 40 walls a side, at indexes 0, 25 and so on to 975, each of 500 against ordinary
        // quantities of at most 7. The levels are edited in place, before the book reads the
        // snapshot.
        for (size_t i = 0; i < levels.size(); i += 25)
            levels[i].as_array()[1] = "500.000";
    }
    market::OrderBookLevels book;
    book.applyDepthSnapshot(snapshot);
    const double bucket = market::liquidityBucketSize(*book.midPrice());
    const market::LiquiditySnapshot previous = *book.buildLiquiditySnapshot(0, bucket);
    // The earlier samples are all copies of the previous one, so the walls stand in the whole
    // history and are reduced only in the current sample.
    std::vector<market::LiquiditySnapshot> earlier(market::kPulledEarlierSamples, previous);
    market::LiquiditySnapshot current = previous;
    current.timeMs = 5000;
    // Empties the even-numbered buckets on both sides, whether or not they hold a wall: 151 of the
    // 301.
    for (qsizetype j = 0; j < current.bucketCount(); j += 2) {
        current.bids[j] = 0;
        current.asks[j] = 0;
    }
    // The bucket count sets how much work a pass does, so a change in bucket size or range is
    // reported instead of silently altering what the figure means.
    if (current.bucketCount() != 301)
        state.SkipWithError("expected a 301-bucket sample");
    for (auto _ : state) {
        QList<market::LiquidityEventPoint> events =
            market::detectPulledLiquidity(previous, current, earlier, market::kDefaultPulledMultiple);
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_DetectPulledLiquidity)->Unit(benchmark::kMicrosecond);

} // namespace

// Unlike a main of its own, this creates no Qt application object, so code benchmarked here must
// do without widgets and an event loop.
BENCHMARK_MAIN();
