/*
 * Computes the parabolic SAR, the Supertrend and the TD counts candle by candle, and lays out the
 * labels of the counts. Each indicator has one routine that steps a small state through
 * runWithCheckpoints, with the output before the resume index copied from the previous result. The
 * compute functions call it without a previous run and the overlay functions pass on what the
 * cache's getOrResume hands them, so both take the same steps. Anything a step needs from earlier
 * steps, apart from the input lists, must be in the state, because a resumed run skips those
 * steps.
 */
#include "chart/indicators/stop_and_reverse_overlays.h"

#include "chart/indicators/checkpoints.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"

#include <algorithm>
#include <cmath>

namespace indicators {

namespace sar_detail {

// The SAR after a candle; the next step needs nothing else but the highs and lows of up to two
// candles back.
struct SarState {
    bool up = true;
    double sar = 0;
    // The highest high of the current rising run, or the lowest low of a falling one.
    double extreme = 0;
    // The share of the distance to the extreme that the SAR covers per candle; it goes back to the
    // start value on each reversal.
    double factor = 0;
};

// Keeps the parameters beside the states, so that a run with other parameters can tell that these
// states don't fit.
struct SarCheckpoint {
    ParabolicSarParameters parameters;
    Checkpoints<SarState> states;
};

// Both bands are kept, not just the one drawn, since each new band is derived from its own
// predecessor and a flip switches to the other.
struct SupertrendState {
    double trueRangeSum = 0;
    double atr = 0;
    // False until the first bands exist; without it the initial zeros would be taken for real
    // bands.
    bool hasBands = false;
    double upper = 0;
    double lower = 0;
    bool up = true;
};

struct SupertrendCheckpoint {
    SupertrendParameters parameters;
    Checkpoints<SupertrendState> states;
};

// Holds raw counts, not displayed ones: a count of 10 is shown as 0 but has to go on to 11.
struct TdState {
    int buy = 0;  // raw counts of the candle before
    int sell = 0;
};

struct TdCheckpoint {
    Checkpoints<TdState> states;
};

int shortestOf(std::span<const double> a, std::span<const double> b, std::span<const double> c)
{
    return int(std::min({a.size(), b.size(), c.size()}));
}

// Where a resumed computation over `count` candles starts.
template <class State>
RunStart<State> resumedStart(const Checkpoints<State> *states, int firstChanged, int count, int previousCount)
{
    // Without states the run starts at candle 0. Otherwise the limit keeps the start within the
    // unchanged candles, the new list and the previous result that the prefix is copied from.
    if (!states)
        return {};
    return runStartOf(states, std::min({firstChanged, count, previousCount}));
}

// Runs the SAR over the shortest of the three lists. The first candle stays absent, the second
// sets the direction, and each later one either moves the SAR towards the extreme or reverses it.
Resumable<ParabolicSarSeries, SarCheckpoint>
sarResumable(std::span<const double> highs, std::span<const double> lows, std::span<const double> closes,
             ParabolicSarParameters p, const ResumeFrom<ParabolicSarSeries, SarCheckpoint> *from)
{
    // States made with other parameters would mix two different curves, so any difference discards
    // the previous run and everything is computed again.
    if (from
        && (from->checkpoint.parameters.start != p.start || from->checkpoint.parameters.step != p.step
            || from->checkpoint.parameters.maximum != p.maximum))
        from = nullptr;
    Resumable<ParabolicSarSeries, SarCheckpoint> out;
    out.checkpoint.parameters = p;
    const int count = shortestOf(highs, lows, closes);
    ParabolicSarSeries &sar = out.value;
    // Fewer than two candles can't set a direction; the default start keeps the prefix copy empty
    // and the outputs are filled with absent values.
    const RunStart<SarState> start = count < 2 ? RunStart<SarState>{}
                                               : resumedStart(from ? &from->checkpoint.states : nullptr,
                                                              from ? from->firstChanged : 0, count,
                                                              from ? int(from->previous.values.size()) : 0);
    const bool resumed = start.index > 0;
    startFromPrefix(sar.values, resumed ? &from->previous.values : nullptr, start.index, count, plot::kAbsent);
    startFromPrefix(sar.isUp, resumed ? &from->previous.isUp : nullptr, start.index, count, std::optional<bool>());
    if (count < 2)
        return out;
    out.checkpoint.states = runWithCheckpoints(start, count, from ? &from->checkpoint.states : nullptr,
                                               [&](int i, SarState &s) {
        const size_t u = size_t(i);
        if (i == 0)
            return;
        if (i == 1) {
            // Equal closes count as rising. The SAR starts on the far side of both candles: below
            // their lows when rising, above their highs when falling.
            s.up = closes[1] >= closes[0];
            s.sar = s.up ? std::min(lows[0], lows[1]) : std::max(highs[0], highs[1]);
            s.extreme = s.up ? std::max(highs[0], highs[1]) : std::min(lows[0], lows[1]);
            s.factor = p.start;
        } else {
            // Example: a SAR of 100, an extreme of 110 and a factor of 0.02 give 100.2. If the two
            // lows before are 99.5 and 101, the rising branch lowers the candidate to 99.5, so
            // that it never sits above either of them.
            double candidate = s.sar + (s.extreme - s.sar) * s.factor;
            if (s.up) {
                candidate = std::min({candidate, lows[u - 1], lows[u - 2]});
                // A low that only touches the candidate keeps the trend. The factor grows only
                // when the candle sets a new extreme, and is capped at the maximum.
                if (lows[u] >= candidate) {
                    s.sar = candidate;
                    if (highs[u] > s.extreme) {
                        s.extreme = highs[u];
                        s.factor = std::min(s.factor + p.step, p.maximum);
                    }
                } else {
                    // On a reversal the SAR jumps to the old extreme, so it must be read before
                    // the extreme is overwritten with this candle's low.
                    s.sar = s.extreme;
                    s.up = false;
                    s.extreme = lows[u];
                    s.factor = p.start;
                }
            } else {
                candidate = std::max({candidate, highs[u - 1], highs[u - 2]});
                // Mirror of the rising branch: a high equal to the candidate doesn't reverse, only
                // one above it does.
                if (highs[u] > candidate) {
                    s.sar = s.extreme;
                    s.up = true;
                    s.extreme = highs[u];
                    s.factor = p.start;
                } else {
                    s.sar = candidate;
                    if (lows[u] < s.extreme) {
                        s.extreme = lows[u];
                        s.factor = std::min(s.factor + p.step, p.maximum);
                    }
                }
            }
        }
        sar.values[u] = s.sar;
        sar.isUp[u] = s.up;
    });
    return out;
}

// Averages the true range, builds a band on each side of the middle price and follows the lower
// one while rising and the upper one while falling. No line exists before the candle at index
// period.
Resumable<SupertrendSeries, SupertrendCheckpoint>
supertrendResumable(std::span<const double> highs, std::span<const double> lows, std::span<const double> closes,
                    SupertrendParameters p, const ResumeFrom<SupertrendSeries, SupertrendCheckpoint> *from)
{
    if (from
        && (from->checkpoint.parameters.atrPeriod != p.atrPeriod
            || from->checkpoint.parameters.multiplier != p.multiplier))
        from = nullptr;
    Resumable<SupertrendSeries, SupertrendCheckpoint> out;
    out.checkpoint.parameters = p;
    const int count = shortestOf(highs, lows, closes);
    const int period = p.atrPeriod;
    SupertrendSeries &st = out.value;
    // The first average takes the ranges of candles 1 to period, so one candle more than the
    // period is needed: 11 for a period of 10.
    const bool enough = period >= 1 && count > period;
    const RunStart<SupertrendState> start = !enough ? RunStart<SupertrendState>{}
                                                    : resumedStart(from ? &from->checkpoint.states : nullptr,
                                                                   from ? from->firstChanged : 0, count,
                                                                   from ? int(from->previous.line.size()) : 0);
    const bool resumed = start.index > 0;
    startFromPrefix(st.line, resumed ? &from->previous.line : nullptr, start.index, count, plot::kAbsent);
    startFromPrefix(st.isUp, resumed ? &from->previous.isUp : nullptr, start.index, count, std::optional<bool>());
    startFromPrefix(st.flipped, resumed ? &from->previous.flipped : nullptr, start.index, count, false);
    if (!enough)
        return out;
    const double divisor = period;
    const double keep = period - 1;
    out.checkpoint.states = runWithCheckpoints(start, count, from ? &from->checkpoint.states : nullptr,
                                               [&](int i, SupertrendState &s) {
        if (i == 0)
            return;  // candle 0's range is left out of this average
        const size_t u = size_t(i);
        const double pc = closes[u - 1];
        const double tr = std::max({highs[u] - lows[u], std::abs(highs[u] - pc), std::abs(lows[u] - pc)});
        if (i < period) {
            s.trueRangeSum += tr;
            return;
        }
        // Seeds the average with the mean of the first period ranges, then smooths it. The sum
        // isn't read after this candle.
        if (i == period) {
            s.trueRangeSum += tr;
            s.atr = s.trueRangeSum / divisor;
        } else {
            s.atr = (s.atr * keep + tr) / divisor;
        }
        const double mid = (highs[u] + lows[u]) / 2;
        const double upperBasic = mid + p.multiplier * s.atr;
        const double lowerBasic = mid - p.multiplier * s.atr;
        // The upper band may fall freely but rises only after a close above it. Example: at 105
        // with a new basic value of 107, a previous close of 104 keeps 105, while one of 106 moves
        // the band to 107. The lower band works the other way round.
        const double upper = (s.hasBands && upperBasic >= s.upper && pc <= s.upper) ? s.upper : upperBasic;
        const double lower = (s.hasBands && lowerBasic <= s.lower && pc >= s.lower) ? s.lower : lowerBasic;
        const bool wasUp = s.up;
        // The close is tested against this candle's bands, and a close exactly on a band doesn't
        // flip. The else keeps one candle from flipping twice.
        if (s.up && closes[u] < lower)
            s.up = false;
        else if (!s.up && closes[u] > upper)
            s.up = true;
        s.hasBands = true;
        s.upper = upper;
        s.lower = lower;
        st.line[u] = s.up ? lower : upper;
        st.isUp[u] = s.up;
        // The first candle with a line never counts as a flip, although its direction may already
        // differ from the initial rising one.
        st.flipped[u] = i >= period + 1 && s.up != wasUp;
    });
    return out;
}

// Shows 1 to 9 and 13; 10 to 12 and anything past 13 become 0, while the raw count goes on.
int displayedTdCount(int raw) { return (raw <= 9 || raw == 13) ? raw : 0; }

// Raw and displayed counts from one pass.
template <class Sink>
Checkpoints<TdState> runTdCounts(std::span<const double> closes, RunStart<TdState> start,
                                 const Checkpoints<TdState> *previous, Sink &&sink)
{
    return runWithCheckpoints(start, int(closes.size()), previous, [&](int i, TdState &s) {
        // Both counts start at 0 on each candle, so an equal close or one in the other direction
        // ends a running count, and at most one of the two is above 0.
        int buy = 0;
        int sell = 0;
        if (i >= 4) {
            const size_t u = size_t(i);
            // Compares the close with the one four candles back. A new count starts only if the
            // candle before compared the opposite way: at index 6, closes[6] < closes[2] gives 1
            // only when closes[5] > closes[1]. Without that turn it stays 0, however many lower
            // closes follow. Index 4 is exempt because closes[u - 5] would lie before the list.
            if (closes[u] < closes[u - 4])
                buy = s.buy > 0 ? s.buy + 1 : ((i == 4 || closes[u - 1] > closes[u - 5]) ? 1 : 0);
            else if (closes[u] > closes[u - 4])
                sell = s.sell > 0 ? s.sell + 1 : ((i == 4 || closes[u - 1] < closes[u - 5]) ? 1 : 0);
        }
        s.buy = buy;
        s.sell = sell;
        sink(i, buy, sell);
    });
}

// There are no parameters to compare, so only the changed candles and the lengths limit how far a
// previous run can be reused.
Resumable<TdSequentialCounts, TdCheckpoint> tdResumable(std::span<const double> closes,
                                                        const ResumeFrom<TdSequentialCounts, TdCheckpoint> *from)
{
    Resumable<TdSequentialCounts, TdCheckpoint> out;
    const int count = int(closes.size());
    TdSequentialCounts &td = out.value;
    const RunStart<TdState> start = resumedStart(from ? &from->checkpoint.states : nullptr,
                                                from ? from->firstChanged : 0, count,
                                                from ? int(from->previous.buyCounts.size()) : 0);
    const bool resumed = start.index > 0;
    startFromPrefix(td.buyCounts, resumed ? &from->previous.buyCounts : nullptr, start.index, count, 0);
    startFromPrefix(td.sellCounts, resumed ? &from->previous.sellCounts : nullptr, start.index, count, 0);
    out.checkpoint.states = runTdCounts(closes, start, from ? &from->checkpoint.states : nullptr,
                                        [&](int i, int buy, int sell) {
                                            // Only the output is filtered; the state keeps the raw
                                            // values that the next candle continues from.
                                            td.buyCounts[size_t(i)] = displayedTdCount(buy);
                                            td.sellCounts[size_t(i)] = displayedTdCount(sell);
                                        });
    return out;
}

} // namespace sar_detail

using namespace sar_detail;

ParabolicSarSeries computeParabolicSarOverlay(std::span<const double> highs, std::span<const double> lows,
                                              std::span<const double> closes, ParabolicSarParameters p)
{
    return sarResumable(highs, lows, closes, p, nullptr).value;
}

SupertrendSeries computeSupertrendOverlay(std::span<const double> highs, std::span<const double> lows,
                                          std::span<const double> closes, SupertrendParameters p)
{
    return supertrendResumable(highs, lows, closes, p, nullptr).value;
}

// Gives the raw counts of the same pass, without the display filter, so values such as 10 or 14
// appear here.
TdSetupCounts computeTdSetupCounts(std::span<const double> closes)
{
    TdSetupCounts out;
    out.buy.assign(closes.size(), 0);
    out.sell.assign(closes.size(), 0);
    runTdCounts(closes, {}, nullptr, [&](int i, int buy, int sell) {
        out.buy[size_t(i)] = buy;
        out.sell[size_t(i)] = sell;
    });
    return out;
}

TdSequentialCounts computeTdSequentialOverlay(std::span<const double> closes)
{
    return tdResumable(closes, nullptr).value;
}

// Places a label below the low for a buy count and above the high for a sell count, for the
// candles first to last. Both ends are clamped to the lists, so an out-of-range or empty range is
// allowed.
std::vector<PriceLabelPlacement> layoutTdSequentialLabels(const TdSequentialCounts &counts,
                                                          std::span<const double> highs, std::span<const double> lows,
                                                          bool showAll, int first, int last, double fontSize,
                                                          double priceAxisMax, double priceAxisMin)
{
    std::vector<PriceLabelPlacement> out;
    // Example: a font size of 10 gives a height of 13.5, an offset of 8.1 and a width of 13.5 for
    // one digit or about 20.9 for two. The gap is in price units: an axis from 100 to 200 gives
    // 3.5.
    const double h = fontSize * 1.35;
    const double gap = (priceAxisMax - priceAxisMin) * 0.035;
    const double dy = 0.6 * h;
    const int end = int(std::min({counts.buyCounts.size(), counts.sellCounts.size(), highs.size(), lows.size()})) - 1;
    // Zero means no count and is never drawn; without showAll only 9 and 13 remain.
    auto shown = [showAll](int c) { return c > 0 && (showAll || c == 9 || c == 13); };
    auto widthOf = [h](int c) { return c < 10 ? h : 1.55 * h; };
    for (int i = std::max(first, 0); i <= std::min(last, end); ++i) {
        const size_t u = size_t(i);
        const int b = counts.buyCounts[u];
        if (shown(b))
            out.push_back(PriceLabelPlacement{h, 0, i, lows[u] - gap, dy, widthOf(b)});
        const int s = counts.sellCounts[u];
        if (shown(s))
            out.push_back(PriceLabelPlacement{h, 0, i, highs[u] + gap, -dy, widthOf(s)});
    }
    return out;
}

const ParabolicSarSeries &parabolicSarOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    // A null from makes the routine start at candle 0. The default parameters are used on each
    // call, so the parameter check there passes for results made here.
    return cache.getOrResume<ParabolicSarSeries, SarCheckpoint>(keys::kSar, [&](const auto *from) {
        return sarResumable(c.high, c.low, c.close, ParabolicSarParameters{}, from);
    });
}

const SupertrendSeries &supertrendOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    return cache.getOrResume<SupertrendSeries, SupertrendCheckpoint>(keys::kSupertrend, [&](const auto *from) {
        return supertrendResumable(c.high, c.low, c.close, SupertrendParameters{}, from);
    });
}

const TdSequentialCounts &tdSequentialOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    // Only the close list is read, so highs and lows have no influence on the counts.
    return cache.getOrResume<TdSequentialCounts, TdCheckpoint>(keys::kTd, [&](const auto *from) {
        return tdResumable(c.close, from);
    });
}

} // namespace indicators
