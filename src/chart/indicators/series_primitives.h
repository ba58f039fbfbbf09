#pragma once
// The four numeric routines every overlay and panel shares: the rolling-sum simple moving
// average, the exponential moving average seeded with a mean, the Wilder-smoothed average true
// range and the population standard deviation of a window. Inputs are plain doubles, one per
// candle; results are series (NaN = no value, during warm-up).
//
// Each running routine also has a resumable form (…Run) that saves checkpoints; the plain form
// is the resumable one started from scratch, so both perform the same operations.
#include "chart/indicators/checkpoints.h"
#include "plot/series.h"

#include <cmath>
#include <span>

namespace indicators {

// The larger / smaller of two values; NaN when either is NaN.
inline double largerOf(double a, double b) { return (std::isnan(a) || std::isnan(b)) ? plot::kAbsent : (a < b ? b : a); }
inline double smallerOf(double a, double b) { return (std::isnan(a) || std::isnan(b)) ? plot::kAbsent : (b < a ? b : a); }

// Simple moving average of period n: first value at n - 1; one running sum carried from window
// to window (one addition and one subtraction per step). All absent for n < 1.
plot::Series simpleMovingAverage(std::span<const double> values, int n);
// Exponential moving average: the mean of the first n values at n - 1, then
// ema = value x k + ema x (1 - k) with k = 2 / (n + 1). All absent for n < 1 or fewer than n values.
plot::Series exponentialMovingAverage(std::span<const double> values, int n);
// Average true range with Wilder smoothing over the shortest of the three lists: the first
// average, at p - 1, is the mean of TR[0..p-1] with TR[0] = high[0] - low[0]; then
// ATR = (ATR x (p - 1) + TR) / p. All absent for p <= 0 or fewer than p candles.
plot::Series wilderAverageTrueRange(std::span<const double> high, std::span<const double> low,
                                    std::span<const double> close, int period = 14);
// Population standard deviation (divisor n) of values[j - n + 1 .. j] around m; 0 when the
// variance is not above 0; NaN when the window does not fit the values.
double windowStandardDeviation(std::span<const double> values, int j, int n, double m);

struct SmaState {
    double sum = 0;
};
struct EmaState {
    double sum = 0;
    double ema = 0;
};
struct AtrState {
    double sum = 0;
    double atr = 0;
};

// The saved states of one series routine, with the period they were computed for and the
// first index that run computed (the values before it were copied from the run before).
template <class State>
struct SeriesCheckpoints {
    int period = 0;
    int firstComputed = 0;
    Checkpoints<State> states;
};

// A run over the previous candle list: its result and checkpoints; inputs before
// `firstChanged` are the same as now. Without `values` (a component the caller does not keep),
// only the values from the resumed index on are computed; those before it stay absent.
template <class State>
struct PreviousRun {
    const plot::Series *values;
    const SeriesCheckpoints<State> &checkpoints;
    int firstChanged;
    // Leading values the output already holds alike with `values` (an older result moved in).
    int outSame = 0;
};

// The resumable forms: fill `out` (resized to the result length) and return the checkpoints.
// With `previous`, the values before the chosen checkpoint are copied from its result.
SeriesCheckpoints<SmaState> simpleMovingAverageInto(std::span<const double> values, int n, plot::Series &out,
                                                    const PreviousRun<SmaState> *previous = nullptr);
SeriesCheckpoints<EmaState> exponentialMovingAverageInto(std::span<const double> values, int n, plot::Series &out,
                                                         const PreviousRun<EmaState> *previous = nullptr);
SeriesCheckpoints<AtrState> wilderAverageTrueRangeInto(std::span<const double> high, std::span<const double> low,
                                                       std::span<const double> close, int period, plot::Series &out,
                                                       const PreviousRun<AtrState> *previous = nullptr);

// Where a resumed series computation of length `len` starts: the previous run applies when it
// was made with the same period; the start never lies beyond either result.
template <class State>
RunStart<State> seriesRunStart(const PreviousRun<State> *previous, int period, int len)
{
    if (!previous || previous->checkpoints.period != period)
        return {};
    int limit = std::min(previous->firstChanged, len);
    if (previous->values)
        limit = std::min(limit, int(previous->values->size()));
    return runStartOf(&previous->checkpoints.states, limit);
}

// The first index a computation without running state recomputes (0 without a previous run).
inline int statelessResumeIndex(int firstChanged, int len, int previousLen)
{
    return std::max(0, std::min({firstChanged, len, previousLen}));
}

} // namespace indicators
