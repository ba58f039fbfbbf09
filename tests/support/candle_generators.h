#pragma once
// Deterministic candle series for indicator and alert tests.
#include <cstdint>
#include <vector>

namespace testsupport {

// One list per candle field, oldest candle first.
struct CandleColumns {
    std::vector<double> open;
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
    std::vector<double> volume;

    int size() const { return int(close.size()); }
    void append(double o, double h, double l, double c, double v);
    // The candles [from, from + count) as a new series.
    CandleColumns slice(int from, int count) const;
};

// A small portable generator (splitmix64), the same numbers on every platform.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    // Uniform in [0, 1).
    double unit();
    // Uniform in [lo, hi).
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint64_t m_state;
};

// A random walk of `count` candles from `start`, prices rounded to cents; now and then a close
// repeats the one four candles before and a candle is flat.
CandleColumns randomWalkCandles(std::uint64_t seed, int count, double start = 100.0);

enum class DivergenceDirection {
    bearish,  // price: higher high; RSI 14: lower high at or above 70 before it
    bullish,  // price: lower low; RSI 14: higher low at or below 30 before it
};

// Candles whose RSI 14 has exactly one regular divergence: pivots at `previousPivot` (24 or
// later) and previousPivot + gap (gap 6 to 22; two strict RSI pivots of one kind always lie at
// least 6 apart), followed by `after` candles (5 or more confirm the later pivot). A gap of 23
// gives the same pivots, too far apart to pair. Closes move in cents from 100; high = close + 0.5,
// low = close - 0.5, open = the previous close.
CandleColumns divergenceCandles(DivergenceDirection direction, int previousPivot, int gap, int after);

} // namespace testsupport
