/*
 * Runs the moving averages and the average true range as loops over a small state that can be
 * saved and picked up again. Each Into routine checks its period, finds the start index, fills the
 * output before it from the previous result and lets runWithCheckpoints drive the per-candle step.
 * The returned checkpoints carry the period, which seriesRunStart compares before a later run may
 * resume from them. The plain forms call the same routines without a previous run and drop the
 * checkpoints.
 */
#include "chart/indicators/series_primitives.h"

namespace indicators {

namespace {

// Prepares `out` for a run of `len` values starting at `start`: all absent, then the previous
// result's values before the start.
template <class State>
void prepareSeriesOutput(plot::Series &out, int len, const RunStart<State> &start, const PreviousRun<State> *previous)
{
    // previous is dereferenced only for a start above 0, which seriesRunStart can give only when
    // there is a previous run.
    startFromPrefix(out, start.index > 0 ? previous->values : nullptr, start.index, len, plot::kAbsent,
                    start.index > 0 ? previous->outSame : 0);
}

template <class State>
const Checkpoints<State> *previousStates(const PreviousRun<State> *previous)
{
    return previous ? &previous->checkpoints.states : nullptr;
}

} // namespace

SeriesCheckpoints<SmaState> simpleMovingAverageInto(std::span<const double> values, int n, plot::Series &out,
                                                    const PreviousRun<SmaState> *previous)
{
    const int len = int(values.size());
    SeriesCheckpoints<SmaState> saved;
    saved.period = n;
    // The output is still sized to the input, so callers can index it by candle even when there is
    // nothing to compute.
    if (n < 1) {
        out.assign(size_t(len), plot::kAbsent);
        return saved;
    }
    const RunStart<SmaState> start = seriesRunStart(previous, n, len);
    prepareSeriesOutput(out, len, start, previous);
    saved.firstComputed = start.index;
    const double divisor = n;
    saved.states = runWithCheckpoints(start, len, previousStates(previous), [&](int i, SmaState &s) {
        // Example with n = 3 over 1, 2, 3, 4: the sum is 6 at index 2 (average 2), then 6 + 4 - 1
        // = 9 at index 3 (average 3). The sum is the whole state; a NaN that enters it stays
        // there, so inputs should be finite.
        s.sum += values[size_t(i)];
        if (i >= n)
            s.sum -= values[size_t(i - n)];
        if (i >= n - 1)
            out[size_t(i)] = s.sum / divisor;
    });
    return saved;
}

SeriesCheckpoints<EmaState> exponentialMovingAverageInto(std::span<const double> values, int n, plot::Series &out,
                                                         const PreviousRun<EmaState> *previous)
{
    const int len = int(values.size());
    SeriesCheckpoints<EmaState> saved;
    saved.period = n;
    if (n < 1 || len < n) {
        out.assign(size_t(len), plot::kAbsent);
        return saved;
    }
    const RunStart<EmaState> start = seriesRunStart(previous, n, len);
    prepareSeriesOutput(out, len, start, previous);
    saved.firstComputed = start.index;
    const double divisor = n;
    const double k = 2.0 / (n + 1);
    saved.states = runWithCheckpoints(start, len, previousStates(previous), [&](int i, EmaState &s) {
        const double v = values[size_t(i)];
        // The sum only serves the seed. With n = 3, k is 0.5: the values 2, 4, 6 seed 4 at index
        // 2, and a following 8 gives 8 x 0.5 + 4 x 0.5 = 6.
        if (i < n - 1) {
            s.sum += v;
            return;
        }
        if (i == n - 1) {
            s.sum += v;
            s.ema = s.sum / divisor;
        } else {
            s.ema = v * k + s.ema * (1 - k);
        }
        out[size_t(i)] = s.ema;
    });
    return saved;
}

SeriesCheckpoints<AtrState> wilderAverageTrueRangeInto(std::span<const double> high, std::span<const double> low,
                                                       std::span<const double> close, int period, plot::Series &out,
                                                       const PreviousRun<AtrState> *previous)
{
    const int count = int(std::min({high.size(), low.size(), close.size()}));
    const int p = period;
    SeriesCheckpoints<AtrState> saved;
    saved.period = p;
    if (p <= 0 || count < p) {
        out.assign(size_t(count), plot::kAbsent);
        return saved;
    }
    const RunStart<AtrState> start = seriesRunStart(previous, p, count);
    prepareSeriesOutput(out, count, start, previous);
    saved.firstComputed = start.index;
    const double divisor = p;
    const double keep = p - 1;
    saved.states = runWithCheckpoints(start, count, previousStates(previous), [&](int i, AtrState &s) {
        const size_t u = size_t(i);
        double tr = high[u] - low[u];
        // Candle 0 has no close before it, so its range is just high - low. Example for a later
        // candle: high 12, low 10 and previous close 7 give the largest of 2, 5 and 3, so 5.
        // largerOf passes a NaN on, where std::max could drop it depending on the argument order.
        if (i > 0) {
            const double pc = close[u - 1];
            tr = largerOf(largerOf(tr, std::abs(high[u] - pc)), std::abs(low[u] - pc));
        }
        if (i < p - 1) {
            s.sum += tr;
            return;
        }
        // For p = 14 the first average is at index 13 and includes candle 0; from then on the sum
        // is no longer used.
        if (i == p - 1) {
            s.sum += tr;
            s.atr = s.sum / divisor;
        } else {
            s.atr = (s.atr * keep + tr) / divisor;
        }
        out[u] = s.atr;
    });
    return saved;
}

plot::Series simpleMovingAverage(std::span<const double> values, int n)
{
    plot::Series out;
    simpleMovingAverageInto(values, n, out);
    return out;
}

plot::Series exponentialMovingAverage(std::span<const double> values, int n)
{
    plot::Series out;
    exponentialMovingAverageInto(values, n, out);
    return out;
}

plot::Series wilderAverageTrueRange(std::span<const double> high, std::span<const double> low,
                                    std::span<const double> close, int period)
{
    plot::Series out;
    wilderAverageTrueRangeInto(high, low, close, period, out);
    return out;
}

// The caller supplies m, normally the mean of the same window; nothing here recomputes it.
// Example: 2, 4, 6 around 4 give a variance of 8 / 3 and a result of about 1.63.
double windowStandardDeviation(std::span<const double> values, int j, int n, double m)
{
    if (n < 1 || j < n - 1 || j >= int(values.size()))
        return plot::kAbsent;
    double sum = 0;
    for (int i = j - n + 1; i <= j; ++i) {
        const double d = values[size_t(i)] - m;
        sum += d * d;
    }
    const double variance = sum / n;
    // The test is also false for a NaN variance, so a window holding a NaN gives 0 and not NaN.
    return variance > 0 ? std::sqrt(variance) : 0.0;
}

} // namespace indicators
