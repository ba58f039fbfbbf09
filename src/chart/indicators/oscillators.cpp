/*
 * Computes four oscillators from candle data: stochastic RSI, DMI, MACD and AO. Each has a run
 * function that works either from scratch or from an earlier result plus its checkpoints, copying
 * the leading candles and computing the rest. The compute functions pass null and keep only the
 * value, while the series functions at the end go through the cache, which hands the run its
 * resume data. A continued run has to give the same numbers as a full one, so whatever a later
 * candle depends on is held in a checkpoint or in the copied series. Absent values are NaN
 * throughout.
 */
#include "chart/indicators/oscillators.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/rsi_divergence.h"
#include "chart/indicators/series_primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace indicators {

namespace {

// Only NaN counts as absent; an infinite value passes as defined.
bool oscDefined(double v) { return !std::isnan(v); }

} // namespace

namespace {

// smaOfDefined for the indexes from `from` on; `out` holds the values before it.
void smaOfDefinedFrom(std::span<const double> values, int n, int from, plot::Series &out)
{
    const int len = int(values.size());
    if (n < 1)
        return;
    // Each window is summed afresh instead of being rolled, so a result does not depend on where
    // the loop started and one absent value spoils only the windows that contain it. With n = 3
    // and from = 10 the first window covers indexes 8 to 10, so values before `from` must already
    // be in place.
    for (int j = std::max(n - 1, from); j < len; ++j) {
        double sum = 0;
        bool all = true;
        for (int i = j - n + 1; i <= j; ++i) {
            if (!oscDefined(values[size_t(i)])) {
                all = false;
                break;
            }
            sum += values[size_t(i)];
        }
        if (all)
            out[size_t(j)] = sum / n;
    }
}

} // namespace

// The first n - 1 results are absent, as is each one whose window holds an absent value. An n
// below 1 gives a series with no values at all.
plot::Series smaOfDefined(std::span<const double> values, int n)
{
    plot::Series out(values.size(), plot::kAbsent);
    smaOfDefinedFrom(values, n, 0, out);
    return out;
}

namespace {

// One running sparse Wilder smoothing: the n-th present value gets the mean of the first n, each
// later one (average x (n - 1) + x) / n.
struct SparseWilderState {
    int count = 0;
    double sum = 0;
    double average = plot::kAbsent;
    bool seeded = false;

    // Needs the same n, at least 1, on each call for one state. With n = 3 the inputs 1, 2, 3
    // return absent, absent, 2, and a following 6 returns (2 x 2 + 6) / 3 = 3.33. A NaN pushed
    // here would stay in the sum or average for good, so callers with gaps must skip them.
    double push(double x, int n)
    {
        if (!seeded) {
            sum += x;
            if (++count == n) {
                average = sum / n;
                seeded = true;
                return average;
            }
            return plot::kAbsent;
        }
        average = (average * (n - 1) + x) / n;
        return average;
    }
};

} // namespace

plot::Series wilderSmoothSparse(std::span<const double> values, int n)
{
    plot::Series out(values.size(), plot::kAbsent);
    if (n < 1)
        return out;
    SparseWilderState state;
    // Gaps stay absent in the result and do not advance the state. For n = 2 the values 4, NaN, 6,
    // 8 give absent, absent, 5, 6.5.
    for (size_t i = 0; i < values.size(); ++i)
        if (oscDefined(values[i]))
            out[i] = state.push(values[i], n);
    return out;
}

namespace {

// The Wilder RSI 14 and its stochastic are kept with the states: the windows of a continued run
// read the values before the first changed candle.
struct StochRsiCheckpoint {
    Checkpoints<WilderRsiState> states;
    plot::Series rsi;
    plot::Series stoch;
};

Resumable<StochRsiSeries, StochRsiCheckpoint> stochRsiRun(std::span<const double> close,
                                                          const ResumeFrom<StochRsiSeries, StochRsiCheckpoint> *from)
{
    const int len = int(close.size());
    const Checkpoints<WilderRsiState> *previous = from ? &from->checkpoint.states : nullptr;
    const RunStart<WilderRsiState> start =
        previous ? runStartOf(previous, from->firstChanged) : RunStart<WilderRsiState>{};
    // An index of 0 means that nothing can be reused, even when an earlier run was passed in; the
    // previous series are then ignored.
    const bool resumed = start.index > 0;
    Resumable<StochRsiSeries, StochRsiCheckpoint> result;
    StochRsiCheckpoint &cp = result.checkpoint;
    StochRsiSeries &out = result.value;
    startFromPrefix(cp.rsi, resumed ? &from->checkpoint.rsi : nullptr, start.index, len, plot::kAbsent);
    startFromPrefix(cp.stoch, resumed ? &from->checkpoint.stoch : nullptr, start.index, len, plot::kAbsent);
    startFromPrefix(out.k, resumed ? &from->previous.k : nullptr, start.index, len, plot::kAbsent);
    startFromPrefix(out.d, resumed ? &from->previous.d : nullptr, start.index, len, plot::kAbsent);
    plot::Series &rsi = cp.rsi;
    // This pass must finish before the stochastic loop, whose windows read the RSI written here.
    cp.states = runWithCheckpoints(start, len, resumed ? previous : nullptr, [&](int i, WilderRsiState &st) {
        rsi[size_t(i)] = advanceWilderRsi(st, close[size_t(i)], kStochRsiPeriod);
    });
    // The first window of a continued run reaches back kStochRsiWindow - 1 candles before the
    // start, into the RSI values copied from the previous checkpoint.
    for (int j = std::max(kStochRsiWindow - 1, start.index); j < len; ++j) {
        double hi = -INFINITY, lo = INFINITY;
        bool all = true;
        for (int i = j - kStochRsiWindow + 1; i <= j; ++i) {
            const double v = rsi[size_t(i)];
            if (!oscDefined(v)) {
                all = false;
                break;
            }
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        if (!all)
            continue;
        // A flat window gives the midpoint 50, which also avoids 0 / 0. Otherwise, an RSI of 60 in
        // a window from 30 to 70 gives 30 / 40 x 100 = 75.
        cp.stoch[size_t(j)] = hi == lo ? 50.0 : (rsi[size_t(j)] - lo) / (hi - lo) * 100.0;
    }
    // K has to be complete before D, which averages it. Both windows may reach back before the
    // start, which is why the stochastic and K prefixes were copied above.
    smaOfDefinedFrom(cp.stoch, kStochRsiSmoothK, start.index, out.k);
    smaOfDefinedFrom(out.k, kStochRsiSmoothD, start.index, out.d);
    return result;
}

} // namespace

StochRsiSeries computeStochRsi(std::span<const double> close) { return stochRsiRun(close, nullptr).value; }

namespace {

// What one candle passes on to the next. The first three smoothings are pushed together on each
// candle and so get their first average on the same one; the fourth starts only once a DI exists.
struct DmiState {
    SparseWilderState tr;
    SparseWilderState plusDm;
    SparseWilderState minusDm;
    SparseWilderState adx;
    // Tells "no DI yet" apart from a DI that is really 0.
    bool haveDi = false;
    double lastPlus = 0;
    double lastMinus = 0;
};
using DmiCheckpoint = Checkpoints<DmiState>;

// One pass over the candles: true range and directional moves, their sparse Wilder smoothing,
// +DI and -DI (the last ones again while the smoothed true range is 0), DX and its smoothing.
// Continued from a checkpoint it performs the same operations from there on.
Resumable<DmiSeries, DmiCheckpoint> dmiRun(std::span<const double> high, std::span<const double> low,
                                           std::span<const double> close,
                                           const ResumeFrom<DmiSeries, DmiCheckpoint> *from)
{
    const int n = int(std::min({high.size(), low.size(), close.size()}));
    const RunStart<DmiState> start = from ? runStartOf(&from->checkpoint, from->firstChanged) : RunStart<DmiState>{};
    const bool resumed = from && start.index > 0;
    DmiSeries out;
    startFromPrefix(out.plusDi, resumed ? &from->previous.plusDi : nullptr, start.index, n, plot::kAbsent);
    startFromPrefix(out.minusDi, resumed ? &from->previous.minusDi : nullptr, start.index, n, plot::kAbsent);
    startFromPrefix(out.adx, resumed ? &from->previous.adx : nullptr, start.index, n, plot::kAbsent);
    // Anything carried between candles must live in DmiState, because a continued run gets back
    // only that and not the lambda's locals.
    DmiCheckpoint cp = runWithCheckpoints(start, n, resumed ? &from->checkpoint : nullptr, [&](int i, DmiState &st) {
        // Candle 0 has no predecessor to compare with, so the first push happens at candle 1 and
        // the first smoothed value comes at candle kDmiPeriod.
        if (i == 0)
            return;
        const size_t k = size_t(i);
        const double tr = std::max({high[k] - low[k], std::abs(high[k] - close[k - 1]), std::abs(low[k] - close[k - 1])});
        const double up = high[k] - high[k - 1];
        const double down = low[k - 1] - low[k];
        const double smoothedTr = st.tr.push(tr, kDmiPeriod);
        // At most one direction counts per candle: a high up by 3 with a low down by 1 gives 3 and
        // 0, and equal moves give 0 and 0. The zeros are pushed too, which keeps the three
        // smoothings in step.
        const double smoothedPlus = st.plusDm.push((up > down && up > 0) ? up : 0.0, kDmiPeriod);
        const double smoothedMinus = st.minusDm.push((down > up && down > 0) ? down : 0.0, kDmiPeriod);
        // Checking the true range alone is enough, since the other two smoothings are seeded on
        // the same push.
        if (!oscDefined(smoothedTr))
            return;
        if (smoothedTr > 0) {
            st.lastPlus = 100.0 * smoothedPlus / smoothedTr;
            st.lastMinus = 100.0 * smoothedMinus / smoothedTr;
            st.haveDi = true;
        }
        if (!st.haveDi)
            return;
        out.plusDi[k] = st.lastPlus;
        out.minusDi[k] = st.lastMinus;
        const double sum = st.lastPlus + st.lastMinus;
        // A +DI of 30 and a -DI of 10 give 100 x 20 / 40 = 50. When both are 0 the divisor becomes
        // 1 and DX is 0.
        const double dx = 100.0 * std::abs(st.lastPlus - st.lastMinus) / (sum == 0 ? 1.0 : sum);
        out.adx[k] = st.adx.push(dx, kDmiAdxPeriod);
    });
    return {std::move(out), std::move(cp)};
}

} // namespace

DmiSeries computeDmi(std::span<const double> high, std::span<const double> low, std::span<const double> close)
{
    return dmiRun(high, low, close, nullptr).value;
}

namespace {

struct MacdCheckpoint {
    SeriesCheckpoints<EmaState> fast;
    SeriesCheckpoints<EmaState> slow;
    // Counted in positions within the dense DIF values, not in candles, so these checkpoints are
    // valid only while the first DIF candle stays the same.
    SeriesCheckpoints<EmaState> signal;
    int firstDif = -1;  // the candle of the first DIF value; -1: none or not contiguous
};

struct AoCheckpoint {
    SeriesCheckpoints<SmaState> fast;
    SeriesCheckpoints<SmaState> slow;
};

// The candle of the first DIF value when every later candle has one too, else -1.
int contiguousStart(const plot::Series &dif)
{
    // Absent, absent, 3, 4 gives 2; absent, 3, absent, 4 gives -1, as does a series without
    // values.
    int first = -1;
    for (size_t i = 0; i < dif.size(); ++i) {
        if (first < 0) {
            if (oscDefined(dif[i]))
                first = int(i);
        } else if (!oscDefined(dif[i])) {
            return -1;
        }
    }
    return first;
}

// A run continued from the previous candle list's checkpoints: only the candles from the first
// changed one on are computed (the series before it are copied whole); the results are those of a
// run from scratch, since each part performs the same operations on the same values.
Resumable<MacdSeries, MacdCheckpoint> macdRun(std::span<const double> close,
                                              const ResumeFrom<MacdSeries, MacdCheckpoint> *from)
{
    // Without a contiguous DIF there is no fixed offset between signal positions and candles, so
    // the whole run is done again.
    if (from && from->checkpoint.firstDif < 0)
        from = nullptr;
    const size_t n = close.size();
    static const SeriesCheckpoints<EmaState> none;
    const int changed = from ? from->firstChanged : 0;
    const PreviousRun<EmaState> prevFast{nullptr, from ? from->checkpoint.fast : none, changed};
    const PreviousRun<EmaState> prevSlow{nullptr, from ? from->checkpoint.slow : none, changed};
    plot::Series fast, slow;
    MacdCheckpoint cp;
    cp.fast = exponentialMovingAverageInto(close, kMacdFast, fast, from ? &prevFast : nullptr);
    cp.slow = exponentialMovingAverageInto(close, kMacdSlow, slow, from ? &prevSlow : nullptr);
    MacdSeries out;
    // The older result is written over: it holds the previous one's values before spareSame.
    const int spareSame = from && from->spare ? from->spareSame : 0;
    if (spareSame > 0)
        out = std::move(*from->spare);
    // DIF needs both averages, so it is computed from the later of their two starts: 90 and 96
    // give 96.
    const size_t difStart = from ? std::min(n, size_t(std::max(cp.fast.firstComputed, cp.slow.firstComputed))) : 0;
    const int difKept = int(std::min(difStart, from ? from->previous.dif.size() : 0));
    startFromPrefix(out.dif, from ? &from->previous.dif : nullptr, difKept, int(n), plot::kAbsent, spareSame);
    bool tailDefined = true;
    for (size_t i = difStart; i < n; ++i) {
        if (i < fast.size() && i < slow.size() && oscDefined(fast[i]) && oscDefined(slow[i]))
            out.dif[i] = fast[i] - slow[i];
        tailDefined = tailDefined && oscDefined(out.dif[i]);
    }
    // The copied candles hold the previous run's first DIF value and its contiguous run: only the
    // computed ones need a look.
    if (from && difStart > size_t(from->checkpoint.firstDif))
        cp.firstDif = tailDefined ? from->checkpoint.firstDif : -1;
    else
        cp.firstDif = contiguousStart(out.dif);
    // The old signal checkpoints count from the old first DIF candle and no longer fit if it moved
    // or was lost. The repeated call has no previous run, so it cannot come back here.
    if (from && cp.firstDif != from->checkpoint.firstDif)
        return macdRun(close, nullptr);
    // The signal line runs over the defined DIF values in order: the DIF series itself from its
    // first value when they are contiguous.
    std::vector<double> scattered;
    // The candle of each scattered value, used to put signal results back in place.
    std::vector<size_t> at;
    std::span<const double> dense;
    if (cp.firstDif >= 0) {
        // A view into out.dif, which must not be resized while the signal line is being computed.
        dense = std::span<const double>(out.dif).subspan(size_t(cp.firstDif));
    } else {
        for (size_t i = 0; i < n; ++i)
            if (oscDefined(out.dif[i])) {
                scattered.push_back(out.dif[i]);
                at.push_back(i);
            }
        dense = scattered;
    }
    const auto candleOf = [&](size_t k) { return cp.firstDif >= 0 ? size_t(cp.firstDif) + k : at[k]; };
    // Converts a candle into a dense position: a DIF start of 100 with the first DIF at candle 25
    // gives 75.
    const int denseChanged = from ? std::max(0, int(difStart) - cp.firstDif) : 0;
    const PreviousRun<EmaState> prevSignal{nullptr, from ? from->checkpoint.signal : none, denseChanged};
    plot::Series signal;
    cp.signal = exponentialMovingAverageInto(dense, kMacdSignal, signal, from ? &prevSignal : nullptr);
    // The way back to candles: a signal computed from position 70 with the first DIF at 25 starts
    // DEA at candle 95.
    const size_t deaStart = from && cp.firstDif >= 0 ? std::min(n, size_t(cp.firstDif + cp.signal.firstComputed)) : 0;
    const int kept = from ? int(std::min({deaStart, from->previous.dea.size(), from->previous.histogram.size()})) : 0;
    startFromPrefix(out.dea, from ? &from->previous.dea : nullptr, kept, int(n), plot::kAbsent, spareSame);
    startFromPrefix(out.histogram, from ? &from->previous.histogram : nullptr, kept, int(n), plot::kAbsent, spareSame);
    const size_t firstK = cp.firstDif >= 0 && deaStart > size_t(cp.firstDif) ? deaStart - size_t(cp.firstDif) : 0;
    const size_t denseCount = std::min(signal.size(), dense.size());
    for (size_t k = firstK; k < denseCount; ++k) {
        const size_t i = candleOf(k);
        // Candles before deaStart keep their copied values, and those where the signal is still
        // warming up stay absent.
        if (i < deaStart || !oscDefined(signal[k]))
            continue;
        out.dea[i] = signal[k];
        out.histogram[i] = out.dif[i] - out.dea[i];
    }
    // The last item is the number of leading candles taken over unchanged in all three series,
    // hence the smaller of the two counts; a run from scratch reports 0.
    return {std::move(out), std::move(cp), from ? std::min(difKept, kept) : 0};
}

Resumable<plot::Series, AoCheckpoint> aoRun(std::span<const double> high, std::span<const double> low,
                                            const ResumeFrom<plot::Series, AoCheckpoint> *from)
{
    const size_t n = std::min(high.size(), low.size());
    std::vector<double> median(n);
    // The medians are not part of the checkpoint, so they are rebuilt for the full list even in a
    // continued run.
    for (size_t i = 0; i < n; ++i)
        median[i] = (high[i] + low[i]) / 2;
    static const SeriesCheckpoints<SmaState> none;
    const int changed = from ? from->firstChanged : 0;
    const PreviousRun<SmaState> prevFast{nullptr, from ? from->checkpoint.fast : none, changed};
    const PreviousRun<SmaState> prevSlow{nullptr, from ? from->checkpoint.slow : none, changed};
    plot::Series fast, slow;
    AoCheckpoint cp;
    cp.fast = simpleMovingAverageInto(median, kAoFast, fast, from ? &prevFast : nullptr);
    cp.slow = simpleMovingAverageInto(median, kAoSlow, slow, from ? &prevSlow : nullptr);
    // Both averages must have been computed from here on; earlier candles come from the previous
    // result.
    const size_t start = from ? size_t(std::max(cp.fast.firstComputed, cp.slow.firstComputed)) : 0;
    plot::Series out(n, plot::kAbsent);
    for (size_t i = 0; i < n; ++i) {
        if (i < start)
            out[i] = i < from->previous.size() ? from->previous[i] : plot::kAbsent;
        else if (i < fast.size() && i < slow.size() && oscDefined(fast[i]) && oscDefined(slow[i]))
            out[i] = fast[i] - slow[i];
    }
    return {std::move(out), std::move(cp)};
}

} // namespace

MacdSeries computeMacd(std::span<const double> close) { return macdRun(close, nullptr).value; }

plot::Series computeAo(std::span<const double> high, std::span<const double> low)
{
    return aoRun(high, low, nullptr).value;
}

const StochRsiSeries &stochRsiSeries(IndicatorCache &cache)
{
    // The lambda gets null when there is nothing to continue from, which stochRsiRun treats as a
    // run from scratch.
    return cache.getOrResume<StochRsiSeries, StochRsiCheckpoint>(
        keys::kStochRsi, [&](const auto *from) { return stochRsiRun(cache.candles().close, from); });
}

const DmiSeries &dmiSeries(IndicatorCache &cache)
{
    return cache.getOrResume<DmiSeries, DmiCheckpoint>(keys::kDmi, [&](const ResumeFrom<DmiSeries, DmiCheckpoint> *from) {
        const CandleSeries &c = cache.candles();
        return dmiRun(c.high, c.low, c.close, from);
    });
}

const MacdSeries &macdSeries(IndicatorCache &cache)
{
    return cache.getOrResume<MacdSeries, MacdCheckpoint>(
        keys::kMacd, [&](const ResumeFrom<MacdSeries, MacdCheckpoint> *from) { return macdRun(cache.candles().close, from); });
}

const plot::Series &aoSeries(IndicatorCache &cache)
{
    return cache.getOrResume<plot::Series, AoCheckpoint>(keys::kAo, [&](const ResumeFrom<plot::Series, AoCheckpoint> *from) {
        const CandleSeries &c = cache.candles();
        return aoRun(c.high, c.low, from);
    });
}

} // namespace indicators
