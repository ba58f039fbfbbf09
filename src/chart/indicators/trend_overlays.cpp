/*
 * Computes the price overlays, either from scratch or by continuing an earlier result from the
 * first candle that changed. The compute functions pass a null `from` and keep only the value,
 * while the cache functions hand the stored result and its checkpoint to the same resumable code,
 * so both ways share one calculation. A resumable function drops a checkpoint that does not fit
 * its parameters, finds the index to start at, keeps the previous values before it and calculates
 * the rest. Moving averages continue from running states in the checkpoint; the Donchian and
 * Ichimoku lines need none, because they read their windows from the candles again.
 */
#include "chart/indicators/trend_overlays.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"
#include "chart/indicators/series_primitives.h"

#include <algorithm>
#include <limits>

namespace indicators {

namespace trend_detail {

// The states needed to continue a list of averages. The periods are not stored here, so
// averageList pairs old and new lines by position.
template <class State>
struct AverageListCheckpoint {
    // One entry per period, in the order of the result's lines.
    std::vector<SeriesCheckpoints<State>> runs;
};
using SmaListCheckpoint = AverageListCheckpoint<SmaState>;
using EmaListCheckpoint = AverageListCheckpoint<EmaState>;

// The bands have no state of their own: they follow from the middle line and the closes, so only
// the average's states are kept, with the parameters that say whether they still apply.
struct BollingerCheckpoint {
    BollingerParameters parameters;
    SeriesCheckpoints<SmaState> middle;
};

// States only, without the averages' values: the previous result supplies the finished mean for
// the indices that are not calculated again.
struct BbiCheckpoint {
    std::vector<SeriesCheckpoints<SmaState>> averages;
};

// Both averages have to resume for the channel to resume. The ATR values are not part of the
// stored result, so its states are all that is left of it.
struct KeltnerCheckpoint {
    KeltnerParameters parameters;
    SeriesCheckpoints<EmaState> ema;
    SeriesCheckpoints<AtrState> atr;
};

// No running state: a window extreme is found from the candles alone, so a matching period is
// enough to keep the earlier values.
struct DonchianCheckpoint {
    int period = 0;
};

// As with the Donchian channel, the parameters only decide whether the previous lines may be kept.
struct IchimokuCheckpoint {
    IchimokuParameters parameters;
};

// Lists of unequal length are read up to the shortest, so an index below the result is valid in
// each of them.
int commonLength(std::span<const double> a, std::span<const double> b) { return int(std::min(a.size(), b.size())); }
int commonLength(std::span<const double> a, std::span<const double> b, std::span<const double> c)
{
    return int(std::min({a.size(), b.size(), c.size()}));
}

// Working lists of the window extremes, reused from one pass to the next.
struct WindowScratch {
    // Entry k is the extreme from the start of k's block up to k.
    std::vector<double> prefix;
    // Entry k is the extreme from k to the end of its block, or to the end of the values when the
    // last block is cut short.
    std::vector<double> suffix;
};

// The highest (or lowest) value of each window of n values ending at i, handed to sink(i, v)
// for i from max(from, n - 1) to count - 1; NaN where the window holds a NaN. The values are cut
// into blocks of n: a window is the end of one block and the start of the next, so its extreme
// is the extreme of a block suffix and a block prefix. An extreme is one of the window's values,
// so this gives exactly what comparing all of them would.
template <bool Highest, class Sink>
void rollingExtreme(std::span<const double> values, int n, int from, int count, WindowScratch &scratch, Sink &&sink)
{
    // No window of n values ends before index n - 1, so earlier indices are never handed to the
    // sink and the caller's lists keep what they held there.
    const int start = std::max(from, n - 1);
    // Leaving here for n < 1 also protects the modulo by n below. Past this point count > start,
    // so m is at least n and there is at least one full window.
    if (n < 1 || start >= count)
        return;
    const auto pick = [](double a, double b) { return Highest ? largerOf(a, b) : smallerOf(a, b); };
    // Blocks are counted from the first value of the first window, not from index 0, so a resumed
    // pass reads only the values it needs: with n = 3 and from = 10 it starts at base = 8.
    const int base = start - n + 1;
    const int m = count - base;
    const double *v = values.data() + base;
    // The lists may hold values of an earlier pass. That does no harm, since the two loops below
    // write each entry below m before it is read.
    scratch.prefix.resize(size_t(m));
    scratch.suffix.resize(size_t(m));
    double *prefix = scratch.prefix.data();
    double *suffix = scratch.suffix.data();
    // inBlock is k % n, kept as a counter. At 0 a new block begins and the running extreme starts
    // again from the value itself.
    for (int k = 0, inBlock = 0; k < m; ++k, inBlock = inBlock + 1 == n ? 0 : inBlock + 1)
        prefix[k] = inBlock == 0 ? v[k] : pick(prefix[k - 1], v[k]);
    // The same walk backwards. The run restarts at a block's last value, and also at k = m - 1,
    // where there is no entry behind it to build on.
    for (int k = m - 1, inBlock = (m - 1) % n; k >= 0; --k, inBlock = inBlock == 0 ? n - 1 : inBlock - 1)
        suffix[k] = (inBlock == n - 1 || k == m - 1) ? v[k] : pick(suffix[k + 1], v[k]);
    // With n = 3 the window ending at k = 4 holds values 2 to 4: suffix[2] covers value 2, the end
    // of block 0 to 2, and prefix[4] covers values 3 and 4. When the window is exactly one block,
    // both parts cover it whole and the pick changes nothing. The cost per index does not grow
    // with n.
    for (int k = n - 1; k < m; ++k)
        sink(base + k, pick(suffix[k - n + 1], prefix[k]));
}

// (highest high + lowest low) / 2 of the window of n candles ending at i, written to
// out[i + shift] for i from max(from, n - 1) to count - 1.
void midlineInto(std::span<const double> highs, std::span<const double> lows, int count, int n, plot::Series &out,
                 int from, WindowScratch &scratch, int shift = 0)
{
    // The output serves as storage between the two passes: it holds the highest high until the
    // second pass turns it into the midline.
    rollingExtreme<true>(highs, n, from, count, scratch, [&](int i, double hh) { out[size_t(i + shift)] = hh; });
    // This pass has to use the same n, from and count as the first, so that it meets exactly the
    // indices holding a highest high. A high of 12 and a low of 8 give 10.
    rollingExtreme<false>(lows, n, from, count, scratch, [&](int i, double ll) {
        double &v = out[size_t(i + shift)];
        // A NaN from either pass carries through the sum, so a window with a NaN high or low gives
        // a NaN midline.
        v = (v + ll) / 2;
    });
}

// The part shared by the simple and the exponential lists. `into` calculates one line into the
// given series and returns its checkpoints; it gets a null `previous` when the line has to be
// calculated in full.
template <class State, class Into>
Resumable<SeriesList, AverageListCheckpoint<State>>
averageList(std::span<const double> closes, std::span<const int> periods,
            const ResumeFrom<SeriesList, AverageListCheckpoint<State>> *from, Into &&into)
{
    Resumable<SeriesList, AverageListCheckpoint<State>> out;
    // Lines are matched by position, so the previous values and the checkpoints must both have one
    // entry per period; otherwise the whole list is calculated anew.
    const bool resumable = from && from->previous.size() == periods.size()
                           && from->checkpoint.runs.size() == periods.size();
    // The older result is written over: its lines hold the previous ones' values before spareSame.
    const bool reused = resumable && from->spare && from->spare->size() == periods.size();
    // Taking over the older result's buffers spares allocating the lines again. The move empties
    // the spare, so nothing may read it afterwards.
    if (reused)
        out.value = std::move(*from->spare);
    // Done before the loop because `into` writes to out.value[k] directly. For a reused spare the
    // size already fits.
    out.value.resize(periods.size());
    out.checkpoint.runs.reserve(periods.size());
    // Starts at the largest int so that the minimum in the loop can only lower it. A full
    // calculation promises no equal leading values, hence 0.
    out.sameAsPrevious = resumable ? std::numeric_limits<int>::max() : 0;
    for (size_t k = 0; k < periods.size(); ++k) {
        if (resumable) {
            // Without a reused spare the last member is 0: the output line then holds nothing that
            // could be kept in place.
            const PreviousRun<State> previous{&from->previous[k], from->checkpoint.runs[k], from->firstChanged,
                                              reused ? from->spareSame : 0};
            out.checkpoint.runs.push_back(into(closes, periods[k], out.value[k], &previous));
            // The list as a whole equals the previous one only up to its earliest recalculated
            // line: lines first computed at 480, 475 and 490 give 475.
            out.sameAsPrevious = std::min(out.sameAsPrevious, out.checkpoint.runs.back().firstComputed);
        } else {
            out.checkpoint.runs.push_back(into(closes, periods[k], out.value[k], nullptr));
        }
    }
    // With no periods the loop never lowers the starting value, and the largest int would
    // otherwise be returned as the count.
    if (periods.empty())
        out.sameAsPrevious = 0;
    return out;
}

Resumable<SeriesList, SmaListCheckpoint> maResumable(std::span<const double> closes, std::span<const int> periods,
                                                     const ResumeFrom<SeriesList, SmaListCheckpoint> *from)
{
    // The average function is wrapped in a lambda because averageList calls it with four fixed
    // arguments, the last of which may be null.
    return averageList<SmaState>(closes, periods, from,
                                 [](auto values, int n, plot::Series &out, const PreviousRun<SmaState> *previous) {
                                     return simpleMovingAverageInto(values, n, out, previous);
                                 });
}

Resumable<SeriesList, EmaListCheckpoint> emaResumable(std::span<const double> closes, std::span<const int> periods,
                                                      const ResumeFrom<SeriesList, EmaListCheckpoint> *from)
{
    return averageList<EmaState>(closes, periods, from,
                                 [](auto values, int n, plot::Series &out, const PreviousRun<EmaState> *previous) {
                                     return exponentialMovingAverageInto(values, n, out, previous);
                                 });
}

// Exact comparison, floating-point width included: any difference means that the old bands belong
// to other settings and none of their values may be kept.
bool sameParameters(const BollingerParameters &a, const BollingerParameters &b)
{
    return a.period == b.period && a.width == b.width;
}
bool sameParameters(const KeltnerParameters &a, const KeltnerParameters &b)
{
    return a.emaPeriod == b.emaPeriod && a.atrPeriod == b.atrPeriod && a.multiplier == b.multiplier;
}
bool sameParameters(const IchimokuParameters &a, const IchimokuParameters &b)
{
    return a.conversion == b.conversion && a.base == b.base && a.spanB == b.spanB && a.displacement == b.displacement;
}

Resumable<BollingerSeries, BollingerCheckpoint>
bollingerResumable(std::span<const double> closes, BollingerParameters p,
                   const ResumeFrom<BollingerSeries, BollingerCheckpoint> *from)
{
    // Setting `from` to null turns the call into a full calculation; the code below tests only the
    // pointer.
    if (from && !sameParameters(from->checkpoint.parameters, p))
        from = nullptr;
    Resumable<BollingerSeries, BollingerCheckpoint> out;
    out.checkpoint.parameters = p;
    BollingerSeries &b = out.value;
    const int len = int(closes.size());
    if (from) {
        // The previous middle line doubles as the average's earlier values, so it needs no second
        // copy in the checkpoint.
        const PreviousRun<SmaState> previous{&from->previous.middle, from->checkpoint.middle, from->firstChanged};
        out.checkpoint.middle = simpleMovingAverageInto(closes, p.period, b.middle, &previous);
    } else {
        out.checkpoint.middle = simpleMovingAverageInto(closes, p.period, b.middle);
    }
    // The bands at an index depend only on the middle line there and the window behind it.
    const int start = from ? out.checkpoint.middle.firstComputed : 0;
    // A start above 0 implies a non-null `from`, since start is 0 without one; the condition
    // therefore guards the dereference too.
    startFromPrefix(b.upper, start > 0 ? &from->previous.upper : nullptr, start, len, plot::kAbsent);
    startFromPrefix(b.lower, start > 0 ? &from->previous.lower : nullptr, start, len, plot::kAbsent);
    // The first full window ends at period - 1, index 19 for a period of 20. A resumed run begins
    // at `start` when that is later.
    for (int i = std::max(start, p.period - 1); i < len; ++i) {
        const double middle = b.middle[size_t(i)];
        // Without a middle value there is no centre to measure from, so both bands stay absent at
        // this index.
        if (plot::isAbsent(middle))
            continue;
        const double sd = windowStandardDeviation(closes, i, p.period, middle);
        // With a middle of 100, a deviation of 3 and a width of 2 the bands are 106 and 94.
        b.upper[size_t(i)] = middle + p.width * sd;
        b.lower[size_t(i)] = middle - p.width * sd;
    }
    return out;
}

Resumable<plot::Series, BbiCheckpoint> bbiResumable(std::span<const double> closes, std::span<const int> periods,
                                                    const ResumeFrom<plot::Series, BbiCheckpoint> *from)
{
    // The loop below indexes the checkpoints by period, so a shorter list would be read past its
    // end.
    if (from && from->checkpoint.averages.size() != periods.size())
        from = nullptr;
    Resumable<plot::Series, BbiCheckpoint> out;
    const int len = int(closes.size());
    std::vector<plot::Series> averages(periods.size());
    int start = 0;
    for (size_t k = 0; k < periods.size(); ++k) {
        if (from) {
            // The averages themselves are not kept: only their values from the resumed index on.
            const PreviousRun<SmaState> previous{nullptr, from->checkpoint.averages[k], from->firstChanged};
            out.checkpoint.averages.push_back(simpleMovingAverageInto(closes, periods[k], averages[k], &previous));
        } else {
            out.checkpoint.averages.push_back(simpleMovingAverageInto(closes, periods[k], averages[k]));
        }
        // Each resumed average has values only from its own first computed index on, so the mean
        // can start no earlier than the latest of them: 90, 96 and 84 give 96. Everything before
        // that comes from the previous result.
        start = std::max(start, out.checkpoint.averages.back().firstComputed);
    }
    plot::Series &bbi = out.value;
    startFromPrefix(bbi, start > 0 ? &from->previous : nullptr, start, len, plot::kAbsent);
    // Without averages the loop would find nothing absent and divide 0 by 0. The result keeps its
    // full length, with no value in it.
    if (periods.empty())
        return out;
    for (int i = start; i < len; ++i) {
        double sum = 0;
        bool present = true;
        // One absent average is enough to leave the index absent; a mean of the remaining ones
        // would be a different indicator.
        for (const plot::Series &a : averages) {
            const double v = a[size_t(i)];
            if (plot::isAbsent(v)) {
                present = false;
                break;
            }
            sum += v;
        }
        // Averages of 10, 11, 12 and 15 give 48 / 4 = 12.
        if (present)
            bbi[size_t(i)] = sum / double(averages.size());
    }
    return out;
}

Resumable<KeltnerChannelSeries, KeltnerCheckpoint>
keltnerResumable(std::span<const double> highs, std::span<const double> lows, std::span<const double> closes,
                 KeltnerParameters p, const ResumeFrom<KeltnerChannelSeries, KeltnerCheckpoint> *from)
{
    // Any changed setting drops both averages at once, since the two are resumed together below.
    if (from && !sameParameters(from->checkpoint.parameters, p))
        from = nullptr;
    Resumable<KeltnerChannelSeries, KeltnerCheckpoint> out;
    out.checkpoint.parameters = p;
    plot::Series ema;
    plot::Series atr;
    if (from) {
        // The stored middle line is the EMA, cut to the channel's length.
        const PreviousRun<EmaState> previousEma{&from->previous.middle, from->checkpoint.ema, from->firstChanged};
        // Null in place of the earlier values, as the ATR line was not stored: the new list is
        // usable only from its first computed index on.
        const PreviousRun<AtrState> previousAtr{nullptr, from->checkpoint.atr, from->firstChanged};
        out.checkpoint.ema = exponentialMovingAverageInto(closes, p.emaPeriod, ema, &previousEma);
        out.checkpoint.atr = wilderAverageTrueRangeInto(highs, lows, closes, p.atrPeriod, atr, &previousAtr);
    } else {
        out.checkpoint.ema = exponentialMovingAverageInto(closes, p.emaPeriod, ema);
        out.checkpoint.atr = wilderAverageTrueRangeInto(highs, lows, closes, p.atrPeriod, atr);
    }
    // The EMA follows the closes alone, so it can be longer than the ATR; the channel ends where
    // the shorter one does.
    const int count = int(std::min(ema.size(), atr.size()));
    // Both inputs must have values, hence the later index. The limit to count matters when the EMA
    // resumes beyond the channel's end: with count = 98 and a first computed index of 99, start is
    // 98 and the loop does nothing.
    const int start = std::min(count, std::max(out.checkpoint.ema.firstComputed, out.checkpoint.atr.firstComputed));
    KeltnerChannelSeries &kc = out.value;
    startFromPrefix(kc.upper, start > 0 ? &from->previous.upper : nullptr, start, count, plot::kAbsent);
    startFromPrefix(kc.lower, start > 0 ? &from->previous.lower : nullptr, start, count, plot::kAbsent);
    for (int i = start; i < count; ++i) {
        const double e = ema[size_t(i)];
        const double a = atr[size_t(i)];
        if (plot::isAbsent(e) || plot::isAbsent(a))
            continue;
        // An EMA of 50 and an ATR of 1.5 with a multiplier of 2 give 53 and 47.
        kc.upper[size_t(i)] = e + p.multiplier * a;
        kc.lower[size_t(i)] = e - p.multiplier * a;
    }
    // Cut and moved only after the loop, which still reads the EMA. This gives the three lines the
    // same length.
    ema.resize(size_t(count));
    kc.middle = std::move(ema);
    return out;
}

Resumable<DonchianChannelSeries, DonchianCheckpoint>
donchianResumable(std::span<const double> highs, std::span<const double> lows, int period,
                  const ResumeFrom<DonchianChannelSeries, DonchianCheckpoint> *from)
{
    if (from && from->checkpoint.period != period)
        from = nullptr;
    Resumable<DonchianChannelSeries, DonchianCheckpoint> out;
    out.checkpoint.period = period;
    const int count = commonLength(highs, lows);
    DonchianChannelSeries &dc = out.value;
    // The window looks backwards only, so a changed candle cannot affect an earlier index and the
    // lines before the resume index can be kept as they are.
    const int start = from ? statelessResumeIndex(from->firstChanged, count, int(from->previous.upper.size())) : 0;
    startFromPrefix(dc.upper, start > 0 ? &from->previous.upper : nullptr, start, count, plot::kAbsent);
    startFromPrefix(dc.middle, start > 0 ? &from->previous.middle : nullptr, start, count, plot::kAbsent);
    startFromPrefix(dc.lower, start > 0 ? &from->previous.lower : nullptr, start, count, plot::kAbsent);
    // Placed after the three lines are set up, so that a period without a window still gives lists
    // of the candles' length.
    if (period < 1)
        return out;
    WindowScratch scratch;
    rollingExtreme<true>(highs, period, start, count, scratch, [&](int i, double hh) { dc.upper[size_t(i)] = hh; });
    rollingExtreme<false>(lows, period, start, count, scratch, [&](int i, double ll) { dc.lower[size_t(i)] = ll; });
    // Runs over the same indices as the two passes above, so it reads only extremes written in
    // this call. An upper of 120 and a lower of 100 give 110.
    for (int i = std::max(start, period - 1); i < count; ++i)
        dc.middle[size_t(i)] = (dc.upper[size_t(i)] + dc.lower[size_t(i)]) / 2;
    return out;
}

Resumable<IchimokuSeries, IchimokuCheckpoint>
ichimokuResumable(std::span<const double> highs, std::span<const double> lows, std::span<const double> closes,
                  IchimokuParameters p, const ResumeFrom<IchimokuSeries, IchimokuCheckpoint> *from)
{
    if (from && !sameParameters(from->checkpoint.parameters, p))
        from = nullptr;
    Resumable<IchimokuSeries, IchimokuCheckpoint> out;
    out.checkpoint.parameters = p;
    const int count = commonLength(highs, lows, closes);
    // A negative displacement counts as 0, which keeps i - shift and i + shift from pointing the
    // wrong way below.
    const int shift = std::max(0, p.displacement);
    IchimokuSeries &ich = out.value;
    // Every line but the lagging one reads only candles at or before its index; the lagging
    // line reads the close `shift` candles later, so it changes that far back.
    const int start = from ? statelessResumeIndex(from->firstChanged, count, int(from->previous.conversion.size())) : 0;
    // With start = 500 and shift = 25 this is 475: the lagging value there is the close of candle
    // 500, while the one at 474 still reads candle 499.
    const int laggingStart = std::max(0, start - shift);
    const bool resumed = start > 0;
    startFromPrefix(ich.conversion, resumed ? &from->previous.conversion : nullptr, start, count, plot::kAbsent);
    startFromPrefix(ich.base, resumed ? &from->previous.base : nullptr, start, count, plot::kAbsent);
    startFromPrefix(ich.leadingSpanA, resumed ? &from->previous.leadingSpanA : nullptr, start, count, plot::kAbsent);
    startFromPrefix(ich.leadingSpanB, resumed ? &from->previous.leadingSpanB : nullptr, start, count, plot::kAbsent);
    startFromPrefix(ich.lagging, resumed ? &from->previous.lagging : nullptr, laggingStart, count, plot::kAbsent);
    WindowScratch scratch;
    // Conversion and base come before the spans because span A is made from them.
    midlineInto(highs, lows, count, p.conversion, ich.conversion, start, scratch);
    midlineInto(highs, lows, count, p.base, ich.base, start, scratch);
    // The spans at i are the lines at i - shift.
    const int spanStart = std::max(start, shift);
    // On a resumed run i - shift may lie before `start`, in the part copied from the previous
    // lines: at i = 500 with a shift of 25 the lines are read at 475. That is why both prefixes
    // must be in place first.
    for (int i = spanStart; i < count; ++i) {
        const double c = ich.conversion[size_t(i - shift)];
        const double b = ich.base[size_t(i - shift)];
        if (!plot::isAbsent(c) && !plot::isAbsent(b))
            ich.leadingSpanA[size_t(i)] = (c + b) / 2;
    }
    // Here the source window ends at j and the value goes to j + shift, so both limits are lowered
    // by the shift to stay inside the line. With a window of 52 and a shift of 25 the first value,
    // from the window ending at 51, lands at index 76.
    midlineInto(highs, lows, count - shift, p.spanB, ich.leadingSpanB, spanStart - shift, scratch, shift);
    // The last `shift` entries have no close to read yet and stay absent: with 100 candles and a
    // shift of 25 the loop ends at index 74, which gets the close of candle 99.
    for (int i = laggingStart; i + shift < count; ++i)
        ich.lagging[size_t(i)] = closes[size_t(i + shift)];
    return out;
}

} // namespace trend_detail

using namespace trend_detail;

SeriesList computeMaOverlay(std::span<const double> closes, std::span<const int> periods)
{
    // A null `from` means a calculation from the first candle; the checkpoint is dropped with the
    // temporary.
    return maResumable(closes, periods, nullptr).value;
}

SeriesList computeEmaOverlay(std::span<const double> closes, std::span<const int> periods)
{
    return emaResumable(closes, periods, nullptr).value;
}

BollingerSeries computeBollingerOverlay(std::span<const double> closes, BollingerParameters p)
{
    return bollingerResumable(closes, p, nullptr).value;
}

plot::Series computeBbiOverlay(std::span<const double> closes, std::span<const int> periods)
{
    return bbiResumable(closes, periods, nullptr).value;
}

KeltnerChannelSeries computeKeltnerOverlay(std::span<const double> highs, std::span<const double> lows,
                                           std::span<const double> closes, KeltnerParameters p)
{
    return keltnerResumable(highs, lows, closes, p, nullptr).value;
}

DonchianChannelSeries computeDonchianOverlay(std::span<const double> highs, std::span<const double> lows, int period)
{
    return donchianResumable(highs, lows, period, nullptr).value;
}

IchimokuSeries computeIchimokuOverlay(std::span<const double> highs, std::span<const double> lows,
                                      std::span<const double> closes, IchimokuParameters p)
{
    return ichimokuResumable(highs, lows, closes, p, nullptr).value;
}

plot::Series windowMidline(std::span<const double> highs, std::span<const double> lows, int count, int n)
{
    // The count is limited to what both lists hold and to 0 from below, because a negative value
    // would become a huge size in the next line. A count of 10 with lists of 8 and 9 gives 8.
    count = std::max(0, std::min(count, commonLength(highs, lows)));
    // Indices before n - 1 are not written by midlineInto and keep this absent value; for n < 1
    // that is the whole list.
    plot::Series out(size_t(count), plot::kAbsent);
    WindowScratch scratch;
    midlineInto(highs, lows, count, n, out, 0, scratch);
    return out;
}

const SeriesList &maOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    // The two template arguments are the value and checkpoint types that maResumable returns and
    // takes, and have to be changed together with it. `from` is passed on untouched, and null
    // makes it a full calculation.
    return cache.getOrResume<SeriesList, SmaListCheckpoint>(keys::kMa, [&](const auto *from) {
        return maResumable(c.close, kMovingAveragePeriods, from);
    });
}

const SeriesList &emaOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    return cache.getOrResume<SeriesList, EmaListCheckpoint>(keys::kEma, [&](const auto *from) {
        return emaResumable(c.close, kMovingAveragePeriods, from);
    });
}

const BollingerSeries &bollingerOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    return cache.getOrResume<BollingerSeries, BollingerCheckpoint>(keys::kBoll, [&](const auto *from) {
        // Default-constructed parameters, the same ones computeBollingerOverlay falls back to, so
        // both give the chart's standard bands.
        return bollingerResumable(c.close, BollingerParameters{}, from);
    });
}

const plot::Series &bbiOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    return cache.getOrResume<plot::Series, BbiCheckpoint>(keys::kBbi, [&](const auto *from) {
        return bbiResumable(c.close, kBbiPeriods, from);
    });
}

const KeltnerChannelSeries &keltnerOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    return cache.getOrResume<KeltnerChannelSeries, KeltnerCheckpoint>(keys::kKc, [&](const auto *from) {
        return keltnerResumable(c.high, c.low, c.close, KeltnerParameters{}, from);
    });
}

const DonchianChannelSeries &donchianOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    return cache.getOrResume<DonchianChannelSeries, DonchianCheckpoint>(keys::kDc, [&](const auto *from) {
        return donchianResumable(c.high, c.low, kDonchianPeriod, from);
    });
}

const IchimokuSeries &ichimokuOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    // Each overlay uses its own key, because the type stored under it differs from one overlay to
    // the next.
    return cache.getOrResume<IchimokuSeries, IchimokuCheckpoint>(keys::kIchimoku, [&](const auto *from) {
        return ichimokuResumable(c.high, c.low, c.close, IchimokuParameters{}, from);
    });
}

} // namespace indicators
