// The trade feeds' hot paths: bucketing a full queue of trades, parsing a REST page of
// aggregate trades, and parsing and applying live socket messages. One iteration is the
// whole batch, on a fresh feed.
#include "bench_main.h"
#include "core/json.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/agg_trades_client.h"
#include "market_data/large_trades_feed.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Measures how fast trades are bucketed, parsed and applied to a large trades feed. tradeShapes is
// the common source: a seeded generator yields one sequence of trades, which the helpers turn into
// trade records, a REST page or socket messages by overwriting fields of recorded samples. That
// input is built before each timed loop, so only the market code is timed. Where a feed is used,
// each iteration gets a new one, created and destroyed with the timer paused.
constexpr qint64 kStartMs = 1700000000000;
constexpr qint64 kWindowMs = 900000;

// Reads a recorded exchange reply from the shared fixtures folder. qFatal ends the process when
// the file can't be opened, so callers need no check for a missing sample.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QV_SHARED_FIXTURES_DIR "/exchange/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("Missing fixture %s", name);
    return f.readAll();
}

// Prices around 30,000 and notionals from about 10 to 1,000,000, spread over 15 minutes.
struct TradeShape {
    qint64 id;
    qint64 timeMs;
    double price;
    double quantity;
    bool buyerMaker;
};
QList<TradeShape> tradeShapes(int count)
{
    // The fixed seed gives the same trades on each run, which keeps timings comparable. The order
    // of the random calls is part of that: moving one changes the whole sequence.
    QRandomGenerator random(7);
    QList<TradeShape> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double price = 30000 + random.bounded(200.0) - 100;
        // The exponent runs from 1 up to but not including 6, so each power of ten gets about the
        // same share of trades and small and large size classes are both filled.
        const double notional = std::pow(10.0, 1 + random.bounded(5.0));
        // Ids are consecutive and unique. Multiplying before dividing keeps the spacing exact:
        // with 50,000 trades it is 18 ms, and the last falls 899,982 ms after the start, still
        // inside the window.
        out << TradeShape{1000000 + i, kStartMs + qint64(i) * kWindowMs / count, price, notional / price,
                          random.bounded(2) == 0};
    }
    return out;
}

// Overwrites just the five fields that vary and leaves the rest of the sample as recorded. Price
// and quantity are written as strings, so parsing them includes the conversion from text to
// number.
void setTrade(json::Object &o, const TradeShape &t)
{
    o["a"] = t.id;
    o["p"] = json::str(QString::number(t.price, 'f', 2));
    o["q"] = json::str(QString::number(t.quantity, 'g', 8));
    o["T"] = t.timeMs;
    o["m"] = t.buyerMaker;
}

QByteArray aggTradesPage(int count)
{
    const json::Value sample = json::decode(fixture("binance_fapi_v1_aggTrades.json")).as_array().at(0);
    json::Array out;
    for (const TradeShape &t : tradeShapes(count)) {
        json::Value item = sample;
        setTrade(item.as_object(), t);
        out.push_back(std::move(item));
    }
    return json::encode(out);
}

QList<QByteArray> aggTradeMessages(int count)
{
    const json::Value sample = json::decode(fixture("binance_ws_aggTrade.json"));
    QList<QByteArray> out;
    for (const TradeShape &t : tradeShapes(count)) {
        json::Value message = sample;
        setTrade(message.as_object(), t);
        // The event time is set 3 ms after the trade's own time.
        message.as_object()["E"] = t.timeMs + 3;
        out << json::encode(message);
    }
    return out;
}

// The same trades without JSON. The last value is the opposite of buyerMaker, so it is true when
// the buyer was not the maker.
QList<market::AggTrade> aggTrades(int count)
{
    QList<market::AggTrade> out;
    for (const TradeShape &t : tradeShapes(count))
        out << market::AggTrade{t.id, t.timeMs, t.price, t.quantity, !t.buyerMaker};
    return out;
}

// Minute and size-class totals of a full queue's worth of trades.
void BM_BucketLargeTrades(benchmark::State &state)
{
    const QList<market::AggTrade> trades = aggTrades(int(state.range(0)));
    for (auto _ : state) {
        market::LargeTradeBuckets buckets;
        for (const market::AggTrade &t : trades)
            buckets.add(t);
        benchmark::DoNotOptimize(buckets.version());
    }
    // Gives the report a rate of trades per second beside the time per batch.
    state.SetItemsProcessed(int64_t(state.iterations()) * trades.size());
}
BENCHMARK(BM_BucketLargeTrades)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The feed's whole live step: counted once per id, queued and bucketed.
void BM_ApplyLiveLargeTrades(benchmark::State &state)
{
    const QList<market::AggTrade> trades = aggTrades(int(state.range(0)));
    market::AggTradeRequestGate gate;
    for (auto _ : state) {
        state.PauseTiming();
        // The ids repeat from one iteration to the next and a feed counts an id once, so a reused
        // feed would turn later iterations into a test of skipping duplicates.
        auto feed = std::make_unique<market::LargeTradesFeed>(QStringLiteral("BTC"), gate);
        state.ResumeTiming();
        for (const market::AggTrade &t : trades)
            feed->applyLiveTrade(t);
        benchmark::DoNotOptimize(feed->buckets().version());
        state.PauseTiming();
        feed.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * trades.size());
}
BENCHMARK(BM_ApplyLiveLargeTrades)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_ParseAggTradesPage(benchmark::State &state)
{
    const QByteArray body = aggTradesPage(int(state.range(0)));
    for (auto _ : state) {
        auto page = market::parseAggTradesPage(body);
        benchmark::DoNotOptimize(page);
    }
    // Reported as bytes per second, as the cost follows the length of the body.
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_ParseAggTradesPage)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The socket path as it runs live: message, parse, signal, feed.
void BM_ParseAndApplyAggTradeMessages(benchmark::State &state)
{
    const QList<QByteArray> messages = aggTradeMessages(int(state.range(0)));
    market::AggTradeRequestGate gate;
    size_t applied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto feed = std::make_unique<market::LargeTradesFeed>(QStringLiteral("BTC"), gate);
        // Sender and receiver are on one thread, so the slot runs inside applyStreamMessage and
        // its work is timed with the parse. The connection ends with the feed.
        QObject::connect(&feed->client(), &market::AggTradesClient::tradeReceived, feed.get(),
                         &market::LargeTradesFeed::applyLiveTrade);
        state.ResumeTiming();
        for (const QByteArray &m : messages)
            feed->client().applyStreamMessage(m);
        benchmark::DoNotOptimize(feed->buckets().version());
        state.PauseTiming();
        applied = feed->trades().size();
        feed.reset();
        state.ResumeTiming();
    }
    // Holds the count of the last iteration. The ids are unique, so 1,000 messages must leave
    // 1,000 trades; fewer means that some were dropped and the time covers less work than it
    // claims.
    if (applied != size_t(messages.size()))
        state.SkipWithError("not every message was applied");
    state.SetItemsProcessed(int64_t(state.iterations()) * messages.size());
}
BENCHMARK(BM_ParseAndApplyAggTradeMessages)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);  // the clients' timers need an event dispatcher
    return runBenchmarks(argc, argv);
}
