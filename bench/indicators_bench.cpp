// Candle-derived indicator entries over a long candle list: every key from scratch, every key
// after the last candle changed (the live refresh), and each key alone from scratch, with the
// application's allocator settings.
#include "bench_main.h"
#include "chart/indicators/candle_derived_keys.h"
#include "chart/indicators/indicator_cache.h"
#include "shell/allocator_settings.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// A seeded random walk of prices with two decimals.
indicators::CandleSeries randomWalk(int count, std::uint64_t seed)
{
    auto next = [&seed] {
        std::uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return double((z ^ (z >> 31)) >> 11) * (1.0 / 9007199254740992.0);
    };
    auto cents = [](double v) { return std::round(v * 100.0) / 100.0; };
    indicators::CandleSeries c;
    double price = 30000;
    for (int i = 0; i < count; ++i) {
        const double open = price;
        const double close = cents(open * (1.0 + (next() - 0.5) * 0.02));
        c.open.push_back(open);
        c.close.push_back(close);
        c.high.push_back(cents(std::max(open, close) * (1.0 + next() * 0.005)));
        c.low.push_back(cents(std::min(open, close) * (1.0 - next() * 0.005)));
        c.volume.push_back(cents(1 + next() * 100));
        price = close;
    }
    return c;
}

// Minor page faults of the process so far: memory touched for the first time.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::shared_ptr<const indicators::CandleSeries> candleList(int count)
{
    return std::make_shared<const indicators::CandleSeries>(randomWalk(count, 42));
}

// The same list with another last close (the forming candle ticked).
std::shared_ptr<const indicators::CandleSeries> withLastCandleTicked(const indicators::CandleSeries &c, double by)
{
    indicators::CandleSeries out = c;
    out.close.back() += by;
    out.high.back() = std::max(out.high.back(), out.close.back());
    out.low.back() = std::min(out.low.back(), out.close.back());
    out.volume.back() += 1;
    return std::make_shared<const indicators::CandleSeries>(std::move(out));
}

// page_faults_per_iteration shows whether a slow run touched new memory (the allocator gave its
// pages back between iterations) or only ran slower (another process on the core).
void BM_IndicatorsFullComputation(benchmark::State &state)
{
    const auto list = candleList(int(state.range(0)));
    const long faults = minorFaults();
    for (auto _ : state) {
        indicators::IndicatorCache cache;
        cache.beginCandleList(list);
        indicators::fillCandleDerivedKeys(cache);
        benchmark::DoNotOptimize(cache.size());
    }
    state.counters["page_faults_per_iteration"] =
        benchmark::Counter(double(minorFaults() - faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IndicatorsFullComputation)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_IndicatorsLastCandleUpdate(benchmark::State &state)
{
    const auto base = candleList(int(state.range(0)));
    const std::shared_ptr<const indicators::CandleSeries> ticks[2] = {withLastCandleTicked(*base, 0.5),
                                                                      withLastCandleTicked(*base, -0.75)};
    indicators::IndicatorCache cache;
    cache.beginCandleList(base);
    indicators::fillCandleDerivedKeys(cache);
    int turn = 0;
    for (auto _ : state) {
        cache.beginCandleList(ticks[turn]);
        indicators::fillCandleDerivedKeys(cache);
        turn = 1 - turn;
        benchmark::DoNotOptimize(cache.size());
    }
}
BENCHMARK(BM_IndicatorsLastCandleUpdate)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_IndicatorKeyFull(benchmark::State &state, const indicators::CandleDerivedKey *key)
{
    const auto list = candleList(int(state.range(0)));
    for (auto _ : state) {
        indicators::IndicatorCache cache;
        cache.beginCandleList(list);
        key->fill(cache);
        benchmark::DoNotOptimize(cache.size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    shell::configureAllocator();  // as the application does at start-up
    for (const indicators::CandleDerivedKey &k : indicators::candleDerivedKeys())
        benchmark::RegisterBenchmark(("BM_IndicatorKeyFull/" + std::string(k.key)).c_str(), BM_IndicatorKeyFull, &k)
            ->Arg(10000)
            ->Unit(benchmark::kMicrosecond);
    return runBenchmarks(argc, argv);
}
