/*
 * Computes the momentum and volume indicators, either from the first candle or continued from an
 * earlier run. Each run function takes a pointer to that earlier run: null means a full
 * computation, otherwise the unchanged leading values are copied and the loop goes on from a saved
 * state, or from an index alone where no state is kept. The compute functions call the runs with
 * null, and the series functions go through the IndicatorCache, which passes in the earlier run.
 * Both ways share the same loops, so a formula is changed in one place.
 */
#include "chart/indicators/momentum_volume.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/rsi_divergence.h"
#include "chart/indicators/series_primitives.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace indicators {

namespace {

// Inputs may differ in length, and the runs stop at the shortest. The empty case is handled apart
// because std::min of an empty list is undefined.
size_t shortestOf(std::initializer_list<size_t> sizes) { return sizes.size() ? std::min(sizes) : 0; }

// A NaN fails the comparison and adds 0, so it does not spoil a window's sum.
double positivePart(double v) { return v > 0 ? v : 0; }

// A zero divisor gives 100 whatever the numerator is, also for 0 / 0.
double ratioOrHundred(double numerator, double divisor) { return divisor == 0 ? 100.0 : 100.0 * numerator / divisor; }

} // namespace

namespace momentum_detail {

using RsiState = std::array<WilderRsiState, kRsiPanelPeriods.size()>;
// One saved state covers all periods at the same candle, so a single restart index serves the
// three output series.
struct RsiCheckpoint {
    Checkpoints<RsiState> states;
};

// K and D start at 50, the middle of their scale, and keep that value until the first full window.
struct KdjState {
    double k = 50;
    double d = 50;
};
struct KdjCheckpoint {
    Checkpoints<KdjState> states;
};

struct ObvState {
    double total = 0;
};
struct ObvCheckpoint {
    Checkpoints<ObvState> states;
};

// BRAR sums each window afresh: nothing runs from candle to candle.
struct BrarCheckpoint {};

// The queue holds indices into the WVF values, not the values themselves, so a restored state is
// usable only when the values before the restart are the ones it was saved with.
struct WvfRangeState {
    std::deque<size_t> rangeQueue;  // the largest value of the last 50 (monotonic queue)
    int presentRun = 0;             // present values in a row up to the candle
};
// Two lists because there are two passes, each with its own state and its own restart index.
struct WvfCheckpoint {
    Checkpoints<std::deque<size_t>> values;  // the highest close of the last 22 (monotonic queue)
    Checkpoints<WvfRangeState> marks;
};

// Where a run continued from `states` starts, and copies the previous result's values before it.
// `outSame` leading values the outputs already hold alike with the previous ones (an older
// result moved in to be written over).
template <class State, class T>
RunStart<State> resumeInto(const Checkpoints<State> *states, int firstChanged, std::initializer_list<std::pair<T *, const T *>> series,
                           int len, int outSame = 0)
{
    const RunStart<State> start = states ? runStartOf(states, firstChanged) : RunStart<State>{};
    // At a start of 0 the previous series is withheld, so nothing is copied and the whole output
    // is computed anew.
    for (const auto &[out, previous] : series)
        startFromPrefix(*out, start.index > 0 ? previous : nullptr, start.index, len, plot::kAbsent, outSame);
    return start;
}

// Feeds each close to one Wilder state per period and stores the three results at the same index.
// The smoothing depends on all earlier closes, so continuing needs the saved states, not just the
// previous outputs.
Resumable<RsiSeries, RsiCheckpoint> rsiRun(std::span<const double> close, const ResumeFrom<RsiSeries, RsiCheckpoint> *from)
{
    const int n = int(close.size());
    Resumable<RsiSeries, RsiCheckpoint> out;
    RsiSeries &rsi = out.value;
    // The older result is written over: it holds the previous one's values before spareSame.
    if (from && from->spare)
        rsi = std::move(*from->spare);
    const Checkpoints<RsiState> *previous = from ? &from->checkpoint.states : nullptr;
    const RunStart<RsiState> start =
        resumeInto<RsiState, plot::Series>(previous, from ? from->firstChanged : 0,
                                           {{&rsi[0], from ? &from->previous[0] : nullptr},
                                            {&rsi[1], from ? &from->previous[1] : nullptr},
                                            {&rsi[2], from ? &from->previous[2] : nullptr}},
                                           n, from && from->spare ? from->spareSame : 0);
    // Values before the restart index were carried over unchanged; this tells the caller how many.
    out.sameAsPrevious = start.index;
    // The earlier checkpoints are passed on only when the run really continues; after a start at 0
    // they would belong to values that have been replaced.
    out.checkpoint.states = runWithCheckpoints(start, n, start.index > 0 ? previous : nullptr, [&](int i, RsiState &st) {
        for (size_t p = 0; p < kRsiPanelPeriods.size(); ++p)
            rsi[p][size_t(i)] = advanceWilderRsi(st[p], close[size_t(i)], kRsiPanelPeriods[p]);
    });
    return out;
}

// Places each close within the high-low range of its window, then smooths that position twice: K
// follows it and D follows K, each keeping two thirds of its old value. From the start values of
// 50, a position of 80 gives K = (100 + 80) / 3 = 60, D = (100 + 60) / 3 ≈ 53.3 and J = 180 -
// 106.7 ≈ 73.3.
Resumable<KdjSeries, KdjCheckpoint> kdjRun(std::span<const double> high, std::span<const double> low,
                                           std::span<const double> close, const ResumeFrom<KdjSeries, KdjCheckpoint> *from)
{
    const int n = int(shortestOf({high.size(), low.size(), close.size()}));
    Resumable<KdjSeries, KdjCheckpoint> out;
    KdjSeries &kdj = out.value;
    const Checkpoints<KdjState> *previous = from ? &from->checkpoint.states : nullptr;
    const RunStart<KdjState> start = resumeInto<KdjState, plot::Series>(previous, from ? from->firstChanged : 0,
                                                                        {{&kdj.k, from ? &from->previous.k : nullptr},
                                                                         {&kdj.d, from ? &from->previous.d : nullptr},
                                                                         {&kdj.j, from ? &from->previous.j : nullptr}},
                                                                        n);
    out.checkpoint.states = runWithCheckpoints(start, n, start.index > 0 ? previous : nullptr, [&](int ii, KdjState &st) {
        // Leaves the state and the outputs alone: these candles stay absent, and the smoothing
        // begins with the first full window.
        if (ii < kKdjWindow - 1)
            return;
        const size_t i = size_t(ii);
        double highest = high[i - kKdjWindow + 1], lowest = low[i - kKdjWindow + 1];
        for (size_t w = i - kKdjWindow + 2; w <= i; ++w) {
            highest = std::max(highest, high[w]);
            lowest = std::min(lowest, low[w]);
        }
        // A flat window has no range to divide by, so it counts as the middle.
        const double rsv = highest == lowest ? 50.0 : 100.0 * (close[i] - lowest) / (highest - lowest);
        st.k = (2 * st.k + rsv) / 3;
        // Uses the K just updated, not the one of the candle before; swapping these two lines
        // would delay D by a candle.
        st.d = (2 * st.d + st.k) / 3;
        kdj.k[i] = st.k;
        kdj.d[i] = st.d;
        // Not limited to 0 to 100: K = 90 and D = 60 give 150.
        kdj.j[i] = 3 * st.k - 2 * st.d;
    });
    return out;
}

// Adds a candle's volume when the close rises and subtracts it when the close falls. Closes 10,
// 11, 11, 9 with volumes 5, 3, 4, 2 give 0, 3, 3, 1: the first candle has nothing to compare with,
// and an equal close changes nothing.
Resumable<plot::Series, ObvCheckpoint> obvRun(std::span<const double> close, std::span<const double> volume,
                                              const ResumeFrom<plot::Series, ObvCheckpoint> *from)
{
    const int n = int(shortestOf({close.size(), volume.size()}));
    Resumable<plot::Series, ObvCheckpoint> out;
    const Checkpoints<ObvState> *previous = from ? &from->checkpoint.states : nullptr;
    const RunStart<ObvState> start = resumeInto<ObvState, plot::Series>(
        previous, from ? from->firstChanged : 0, {{&out.value, from ? &from->previous : nullptr}}, n);
    out.checkpoint.states = runWithCheckpoints(start, n, start.index > 0 ? previous : nullptr, [&](int ii, ObvState &st) {
        const size_t i = size_t(ii);
        if (i > 0) {
            if (close[i] > close[i - 1])
                st.total += volume[i];
            else if (close[i] < close[i - 1])
                st.total -= volume[i];
        }
        out.value[i] = st.total;
    });
    return out;
}

// Wraps simpleMovingAverageInto in the form the cache works with. The average's checkpoint already
// records the first index it computed, and that index doubles as the count of values shared with
// the previous result.
Resumable<plot::Series, SeriesCheckpoints<SmaState>>
smaRun(std::span<const double> values, int period, const ResumeFrom<plot::Series, SeriesCheckpoints<SmaState>> *from)
{
    Resumable<plot::Series, SeriesCheckpoints<SmaState>> out;
    if (from) {
        // The older result is written over: it holds the previous one's values before spareSame.
        if (from->spare)
            out.value = std::move(*from->spare);
        const PreviousRun<SmaState> previous{&from->previous, from->checkpoint, from->firstChanged,
                                             from->spare ? from->spareSame : 0};
        out.checkpoint = simpleMovingAverageInto(values, period, out.value, &previous);
        out.sameAsPrevious = out.checkpoint.firstComputed;
    } else {
        out.checkpoint = simpleMovingAverageInto(values, period, out.value);
    }
    return out;
}

// The OBV with an absent value read as 0 (its values before `firstChanged` are those of the
// previous list, so the average continues from there).
Resumable<plot::Series, SeriesCheckpoints<SmaState>>
maObvRun(std::span<const double> obv, const ResumeFrom<plot::Series, SeriesCheckpoints<SmaState>> *from)
{
    // Works on a copy, because the input is the caller's OBV series and must keep its absent
    // values.
    plot::Series filled(obv.begin(), obv.end());
    for (double &v : filled)
        if (std::isnan(v))
            v = 0;
    return smaRun(filled, kMaObvPeriod, from);
}

// Compares, over each window, the upward reach with the downward reach: AR measures high and low
// from the candle's own open, BR from the close before it. Both are percentages, so an upward sum
// of 30 against a downward sum of 20 gives 150.
Resumable<BrarSeries, BrarCheckpoint> brarRun(std::span<const double> open, std::span<const double> high,
                                              std::span<const double> low, std::span<const double> close,
                                              const ResumeFrom<BrarSeries, BrarCheckpoint> *from)
{
    const size_t n = shortestOf({open.size(), high.size(), low.size(), close.size()});
    Resumable<BrarSeries, BrarCheckpoint> result;
    BrarSeries &out = result.value;
    // There is no running state to restore, so the restart index comes from the first change and
    // the two lengths alone. A value reads no candle after its own, which is why those before the
    // change can be kept.
    const int start = from ? statelessResumeIndex(from->firstChanged, int(n), int(from->previous.ar.size())) : 0;
    startFromPrefix(out.ar, start > 0 ? &from->previous.ar : nullptr, start, int(n), plot::kAbsent);
    startFromPrefix(out.br, start > 0 ? &from->previous.br : nullptr, start, int(n), plot::kAbsent);
    // Each window is summed afresh: a running sum would carry rounding from window to window, and
    // 26 additions per candle stay far below the cost of drawing.
    for (size_t i = std::max<size_t>(kBrarPeriod, size_t(start)); i < n; ++i) {
        double arUp = 0, arDown = 0, brUp = 0, brDown = 0;
        for (size_t k = i - kBrarPeriod + 1; k <= i; ++k) {
            arUp += positivePart(high[k] - open[k]);
            arDown += positivePart(open[k] - low[k]);
            brUp += positivePart(high[k] - close[k - 1]);
            brDown += positivePart(close[k - 1] - low[k]);
        }
        out.ar[i] = ratioOrHundred(arUp, arDown);
        out.br[i] = ratioOrHundred(brUp, brDown);
    }
    return result;
}

// Measures how far each low lies below the highest recent close, in percent, then marks the
// candles where that value is unusually high. The first pass must finish before the second, which
// reads its output, including values from before its own restart index.
Resumable<WvfSeries, WvfCheckpoint> wvfRun(std::span<const double> close, std::span<const double> low,
                                           const ResumeFrom<WvfSeries, WvfCheckpoint> *from)
{
    const int n = int(shortestOf({close.size(), low.size()}));
    Resumable<WvfSeries, WvfCheckpoint> result;
    WvfSeries &out = result.value;
    const int changed = from ? from->firstChanged : 0;
    // A value reads only candles at or before its own, so both passes continue from the first
    // changed candle.
    const Checkpoints<std::deque<size_t>> *previousValues = from ? &from->checkpoint.values : nullptr;
    const RunStart<std::deque<size_t>> valuesStart = resumeInto<std::deque<size_t>, plot::Series>(
        previousValues, changed, {{&out.values, from ? &from->previous.values : nullptr}}, n);
    // Highest close of the last 22 candles through a monotonic queue of candidate indices.
    result.checkpoint.values = runWithCheckpoints(valuesStart, n, valuesStart.index > 0 ? previousValues : nullptr,
                                                  [&](int ii, std::deque<size_t> &maxQueue) {
        const size_t i = size_t(ii);
        // An older close that is not above the new one can never be the highest again, since the
        // new one stays in the window longer. What remains falls from front to back, so the front
        // is the highest.
        while (!maxQueue.empty() && !(close[maxQueue.back()] > close[i]))
            maxQueue.pop_back();
        maxQueue.push_back(i);
        // With a period of 22, index 10 leaves at candle 32, whose window is 11 to 32. Each step
        // moves the window by one candle, so at most one index expires.
        if (maxQueue.front() + kWvfPeriod <= i)
            maxQueue.pop_front();
        if (i + 1 < size_t(kWvfPeriod))
            return;
        // A highest close that is not positive leaves the value absent, which also avoids dividing
        // by zero. For a highest close of 200 and a low of 190 the value is 5.
        const double highest = close[maxQueue.front()];
        if (highest > 0)
            out.values[i] = 100.0 * (highest - low[i]) / highest;
    });
    const Checkpoints<WvfRangeState> *previousMarks = from ? &from->checkpoint.marks : nullptr;
    // Restarts from its own checkpoints, so this index need not equal that of the first pass.
    const RunStart<WvfRangeState> marksStart = previousMarks ? runStartOf(previousMarks, changed) : RunStart<WvfRangeState>{};
    out.highFear.clear();
    if (marksStart.index > 0)
        out.highFear.assign(from->previous.highFear.begin(), from->previous.highFear.begin() + marksStart.index);
    // New entries begin as false, so a candle at which the pass below returns early stays
    // unmarked.
    out.highFear.resize(size_t(n), false);
    // A window is complete when the values present in a row reach its length; the largest value
    // of the last 50 comes from a second monotonic queue.
    result.checkpoint.marks = runWithCheckpoints(marksStart, n, marksStart.index > 0 ? previousMarks : nullptr,
                                                 [&](int ii, WvfRangeState &st) {
        const size_t i = size_t(ii);
        const double v = out.values[i];
        if (std::isfinite(v)) {
            ++st.presentRun;
            while (!st.rangeQueue.empty() && !(out.values[st.rangeQueue.back()] > v))
                st.rangeQueue.pop_back();
            st.rangeQueue.push_back(i);
        } else {
            // A gap ends the run, so both tests wait until a whole window without gaps has passed.
            // The queue keeps its older indices, which expire by age below.
            st.presentRun = 0;
        }
        // Runs for absent values too, so that indices go on expiring during a gap.
        while (!st.rangeQueue.empty() && st.rangeQueue.front() + kWvfRangeWindow <= i)
            st.rangeQueue.pop_front();
        // Only a positive value can be marked; for zero or below, the low is not under the highest
        // close.
        if (!std::isfinite(v) || !(v > 0))
            return;
        bool hit = false;
        // First test: the value reaches the mean of its window plus a multiple of the standard
        // deviation. The window includes the candle itself, and the squares are divided by the
        // full window length, not by one less.
        if (st.presentRun >= kWvfBandWindow) {
            double sum = 0;
            for (size_t k = i + 1 - kWvfBandWindow; k <= i; ++k)
                sum += out.values[k];
            const double mean = sum / kWvfBandWindow;
            double squares = 0;
            for (size_t k = i + 1 - kWvfBandWindow; k <= i; ++k)
                squares += (out.values[k] - mean) * (out.values[k] - mean);
            hit = v >= mean + kWvfBandDeviations * std::sqrt(squares / kWvfBandWindow);
        }
        // Second test, tried only if the first did not mark the candle: the value reaches a fixed
        // share of the window's largest. The run length guarantees that the current index is in
        // the queue, so front() is valid.
        if (!hit && st.presentRun >= kWvfRangeWindow)
            hit = v >= kWvfRangeShare * std::max(0.0, out.values[st.rangeQueue.front()]);
        out.highFear[i] = hit;
    });
    return result;
}

} // namespace momentum_detail

using namespace momentum_detail;

// This and the compute functions below keep only the values; the checkpoints of the run are
// dropped, so each call computes everything again.
RsiSeries computeRsiSeries(std::span<const double> close) { return rsiRun(close, nullptr).value; }

KdjSeries computeKdj(std::span<const double> high, std::span<const double> low, std::span<const double> close)
{
    return kdjRun(high, low, close, nullptr).value;
}

plot::Series computeObv(std::span<const double> close, std::span<const double> volume)
{
    return obvRun(close, volume, nullptr).value;
}

plot::Series computeMaObv(std::span<const double> obv) { return maObvRun(obv, nullptr).value; }

BrarSeries computeBrar(std::span<const double> open, std::span<const double> high, std::span<const double> low,
                       std::span<const double> close)
{
    return brarRun(open, high, low, close, nullptr).value;
}

WvfSeries computeWvf(std::span<const double> close, std::span<const double> low) { return wvfRun(close, low, nullptr).value; }

// The run is wrapped in a callback, so the cache decides when to call it and which earlier run to
// hand over. The other series functions follow the same pattern, each under its own key.
const RsiSeries &rsiSeries(IndicatorCache &cache)
{
    return cache.getOrResume<RsiSeries, RsiCheckpoint>(keys::kRsi,
                                                       [&](const auto *from) { return rsiRun(cache.candles().close, from); });
}

const KdjSeries &kdjSeries(IndicatorCache &cache)
{
    return cache.getOrResume<KdjSeries, KdjCheckpoint>(keys::kKdj, [&](const auto *from) {
        const CandleSeries &c = cache.candles();
        return kdjRun(c.high, c.low, c.close, from);
    });
}

const plot::Series &obvSeries(IndicatorCache &cache)
{
    return cache.getOrResume<plot::Series, ObvCheckpoint>(keys::kObv, [&](const auto *from) {
        const CandleSeries &c = cache.candles();
        return obvRun(c.close, c.volume, from);
    });
}

const plot::Series &maObvSeries(IndicatorCache &cache)
{
    // Fetched before the average's own lookup, so the average is computed from the OBV of the
    // current candles and the two cache requests are not nested.
    const plot::Series &obv = obvSeries(cache);
    return cache.getOrResume<plot::Series, SeriesCheckpoints<SmaState>>(keys::kMaObv,
                                                                        [&](const auto *from) { return maObvRun(obv, from); });
}

const BrarSeries &brarSeries(IndicatorCache &cache)
{
    return cache.getOrResume<BrarSeries, BrarCheckpoint>(keys::kBrar, [&](const auto *from) {
        const CandleSeries &c = cache.candles();
        return brarRun(c.open, c.high, c.low, c.close, from);
    });
}

const WvfSeries &wvfSeries(IndicatorCache &cache)
{
    return cache.getOrResume<WvfSeries, WvfCheckpoint>(keys::kWvf, [&](const auto *from) {
        const CandleSeries &c = cache.candles();
        return wvfRun(c.close, c.low, from);
    });
}

// Shares smaRun with the longer average below. The separate keys matter because values and
// checkpoints depend on the period, and a run must not continue from those of the other one.
const plot::Series &volumeMa5Series(IndicatorCache &cache)
{
    return cache.getOrResume<plot::Series, SeriesCheckpoints<SmaState>>(
        keys::kVolumeMa5, [&](const auto *from) { return smaRun(cache.candles().volume, kVolumeMaShort, from); });
}

const plot::Series &volumeMa10Series(IndicatorCache &cache)
{
    return cache.getOrResume<plot::Series, SeriesCheckpoints<SmaState>>(
        keys::kVolumeMa10, [&](const auto *from) { return smaRun(cache.candles().volume, kVolumeMaLong, from); });
}

} // namespace indicators
