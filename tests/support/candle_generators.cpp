#include "support/candle_generators.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

void CandleColumns::append(double o, double h, double l, double c, double v)
{
    open.push_back(o);
    high.push_back(h);
    low.push_back(l);
    close.push_back(c);
    volume.push_back(v);
}

CandleColumns CandleColumns::slice(int from, int count) const
{
    CandleColumns out;
    for (int i = from; i < from + count && i < size(); ++i)
        out.append(open[size_t(i)], high[size_t(i)], low[size_t(i)], close[size_t(i)], volume[size_t(i)]);
    return out;
}

std::uint64_t SeededRandom::next()
{
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SeededRandom::unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

namespace {
double cents(double v) { return std::round(v * 100.0) / 100.0; }
} // namespace

CandleColumns randomWalkCandles(std::uint64_t seed, int count, double start)
{
    SeededRandom rng(seed);
    CandleColumns out;
    double previous = start;
    for (int i = 0; i < count; ++i) {
        const double open = previous;
        double close = cents(open * (1.0 + rng.between(-0.012, 0.012)));
        if (i >= 4 && rng.unit() < 0.03)
            close = out.close[size_t(i - 4)];
        if (rng.unit() < 0.01) {
            out.append(open, open, open, open, 0.0);
            continue;
        }
        const double high = cents(std::max(open, close) * (1.0 + rng.between(0.0, 0.006)));
        const double low = cents(std::min(open, close) * (1.0 - rng.between(0.0, 0.006)));
        out.append(open, high, low, close, cents(rng.between(1.0, 50.0)));
        previous = close;
    }
    return out;
}

CandleColumns divergenceCandles(DivergenceDirection direction, int previousPivot, int gap, int after)
{
    const double sign = direction == DivergenceDirection::bearish ? 1.0 : -1.0;
    std::vector<double> changes;
    // A gentle wave keeps the RSI near 50 until the run into the earlier pivot.
    for (int i = 0; i < previousPivot - 7; ++i)
        changes.push_back(0.6 * std::sin(i * 0.9) + 0.05 * ((i * 7) % 3 - 1));
    // Eight strong moves: the RSI peaks far beyond 70 at the earlier pivot.
    for (int i = 0; i < 8; ++i)
        changes.push_back(3.0);
    // One sharp step back, then smaller moves past the earlier price: the later pivot has the
    // further price and the weaker RSI.
    changes.push_back(-3.0);
    for (int i = 0; i < gap - 1; ++i)
        changes.push_back(4.0 / (gap - 1));
    // A fall that turns the later candle into a pivot, then a flat tail (a constant RSI).
    for (int i = 0; i < after; ++i)
        changes.push_back(i < 6 ? -2.5 : 0.0);
    CandleColumns out;
    long long cents = 10000;
    double previous = 100.0;
    for (double d : changes) {
        cents += (long long)std::floor(sign * d * 100 + 0.5);
        const double close = double(cents) / 100.0;
        out.append(previous, close + 0.5, close - 0.5, close, 1.0);
        previous = close;
    }
    return out;
}

} // namespace testsupport
