/*
 * Finds the tested zones, the swing levels and the RSI divergences of a candle list, either from
 * scratch or through the indicator cache. Zones and divergences have a resumable form: it restarts
 * the recursive part, ATR or RSI, from a state saved by the earlier run and then searches the
 * finished series. The divergence run stores its confirmed list apart from the forming one, so a
 * change to the last candle alone repeats the forming search but not the confirmed one. Swing
 * levels carry no state between runs and are searched anew.
 */
#include "chart/indicators/structure_overlays.h"

#include "chart/indicators/checkpoints.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/indicators/indicator_keys.h"

#include <algorithm>
#include <cmath>

namespace indicators {

namespace structure_detail {

constexpr int kFormingMinimumCandles = 30;
// The later pivot of a forming divergence is sought at indices n - 6 to n - 1; with 100 candles
// that is 94 to 99.
constexpr int kRecentPivotCandles = 6;

struct ZoneAtrState {
    double atr = 0;  // the tested-zone ATR after the candle before
};

// Holds what the next run needs to continue the ATR. The zones are not kept here, because the zone
// search itself is repeated on every run.
struct TestedZonesCheckpoint {
    Checkpoints<ZoneAtrState> states;
    int count = 0;
};

// The zone finder's ATR reads every candle; it continues from its saved state.
Resumable<TestedZoneList, TestedZonesCheckpoint>
testedZonesResumable(std::span<const double> highs, std::span<const double> lows, std::span<const double> closes,
                     const ResumeFrom<TestedZoneList, TestedZonesCheckpoint> *from)
{
    Resumable<TestedZoneList, TestedZonesCheckpoint> out;
    const int count = int(std::min({highs.size(), lows.size(), closes.size()}));
    out.checkpoint.count = count;
    // These are the finder's own conditions, tested first so that the ATR run is skipped when no
    // zone could result. The checkpoint then holds the count but no states.
    if (count < TestedZoneFinder::kMinimumCandles || highs.size() != closes.size()
        || lows.size() != closes.size())
        return out;
    RunStart<ZoneAtrState> start;
    // The restart point is capped by the first changed candle and by both list lengths. If 500
    // candles shrink to 480 and the first change is at 490, the cap is 480.
    if (from)
        start = runStartOf(&from->checkpoint.states, std::min({from->firstChanged, count, from->checkpoint.count}));
    out.checkpoint.states = runWithCheckpoints(start, count, from ? &from->checkpoint.states : nullptr,
                                               [&](int i, ZoneAtrState &s) {
                                                   const size_t u = size_t(i);
                                                   // Candle 0 has no previous close, so its range seeds
                                                   // the average. This is the same recursion as
                                                   // wilderAtr14, which keeps the resumed result equal
                                                   // to that of TestedZoneFinder::find.
                                                   s.atr = i == 0 ? highs[0] - lows[0]
                                                                  : nextWilderAtr14(s.atr, highs[u], lows[u],
                                                                                               closes[u - 1]);
                                               });
    // The last saved state is taken as the ATR after the final candle, so the run must end with a
    // saved entry. The length check above ensures at least 30 candles.
    const double atr = out.checkpoint.states.saved.back().second.atr;
    out.value = TestedZoneFinder::findWithAtr(highs, lows, closes, atr);
    return out;
}

struct RsiDivergenceCheckpoint {
    std::vector<double> rsi;  // RSI 14 of the closes
    Checkpoints<WilderRsiState> states;
    // The result over the closed candles without the forming divergence; the next run copies it
    // when those candles are unchanged.
    RsiDivergenceList confirmed;
    // Lengths of the closes, highs and lows the confirmed search ran over; -1 = none.
    int confirmedLengths[3] = {-1, -1, -1};
};

// The comparison is strict and false for NaN, so equal or absent values are never beyond. Peaks
// look for greater values, troughs for smaller ones.
bool formingIsBeyond(bool peak, double a, double b) { return peak ? a > b : a < b; }

// rsi[k] defined and strictly beyond every rsi[l], l in [from, to], l != k, all defined.
bool formingPivot(std::span<const double> rsi, int k, int from, int to, bool peak)
{
    if (std::isnan(rsi[size_t(k)]))
        return false;
    for (int l = from; l <= to; ++l) {
        if (l == k)
            continue;
        const double w = rsi[size_t(l)];
        if (std::isnan(w) || !formingIsBeyond(peak, rsi[size_t(k)], w))
            return false;
    }
    return true;
}

// Picks the latest forming pivot r, then the nearest full pivot s before it, and tests that one
// pair. When the pair fails a test the result is nothing; older pivots are not tried in its place.
std::optional<RsiDivergence> formingOfKind(std::span<const double> rsi, std::span<const double> prices,
                                           bool peak)
{
    const int n = int(rsi.size());
    const int span = kRsiPivotSpan;
    int r = -1;
    // The lower bound of span keeps k - span from going below index 0. The right side runs to the
    // last candle however few candles that is, so the last candle itself can be the pivot with
    // only its left side compared.
    for (int k = n - 1; k >= std::max(n - kRecentPivotCandles, span); --k) {
        if (formingPivot(rsi, k, k - span, n - 1, peak)) {
            r = k;
            break;
        }
    }
    if (r < 0)
        return std::nullopt;
    int s = -1;
    for (int k = r - 1; k >= span; --k) {
        // With n = 100 the earlier pivot's window may end at index 98 at the latest, so the open
        // candle cannot create or remove it.
        if (k + span > n - 2)
            continue;  // the earlier pivot's right side lies among the closed candles
        if (formingPivot(rsi, k, k - span, k + span, peak)) {
            s = k;
            break;
        }
    }
    if (s < 0)
        return std::nullopt;
    const int gap = r - s;
    if (gap < kRsiPivotMinGap || gap > kRsiPivotMaxGap)
        return std::nullopt;
    const double rs = rsi[size_t(s)];
    const double rr = rsi[size_t(r)];
    const double ps = prices[size_t(s)];
    const double pr = prices[size_t(r)];
    // Price and RSI must disagree: for peaks a higher price with a lower RSI, for troughs a lower
    // price with a higher RSI. The negated form also rejects NaN prices, and equal values do not
    // count.
    if (peak ? !(rs > rr && ps < pr) : !(rs < rr && ps > pr))
        return std::nullopt;
    // Only the earlier pivot has to reach the overbought or oversold level; the later one may fall
    // short of it.
    if (peak ? !(rs >= kRsiOverbought) : !(rs <= kRsiOversold))
        return std::nullopt;
    // Between the pivots the RSI must stay strictly on its side of the midline. A single value on
    // the line, across it or absent ends the match.
    for (int m = s + 1; m < r; ++m)
        if (!formingIsBeyond(peak, rsi[size_t(m)], kRsiMidline))
            return std::nullopt;
    return RsiDivergence{true, peak ? RsiDivergenceKind::down : RsiDivergenceKind::up, s, r,
                         ps, pr};
}

// The empty case is handled apart because size() - 1 would wrap around to a huge unsigned length.
std::span<const double> withoutLast(std::span<const double> v) { return v.first(v.empty() ? 0 : v.size() - 1); }

Resumable<RsiDivergenceList, RsiDivergenceCheckpoint>
rsiDivergenceResumable(std::span<const double> highs, std::span<const double> lows, std::span<const double> closes,
                       const ResumeFrom<RsiDivergenceList, RsiDivergenceCheckpoint> *from)
{
    Resumable<RsiDivergenceList, RsiDivergenceCheckpoint> out;
    // This early return leaves confirmedLengths at -1. Real lengths are never negative, so a later
    // run cannot mistake the empty list for a finished search.
    if (highs.size() < 2)
        return out;
    RsiDivergenceCheckpoint &cp = out.checkpoint;
    const int count = int(closes.size());

    // The RSI reads only the closes up to each index: it continues from its saved state.
    RunStart<WilderRsiState> start;
    if (from)
        start = runStartOf(&from->checkpoint.states,
                           std::min({from->firstChanged, count, int(from->checkpoint.rsi.size())}));
    // The run below writes the RSI only from start.index on, so the values before it must come
    // from the earlier checkpoint.
    startFromPrefix(cp.rsi, start.index > 0 ? &from->checkpoint.rsi : nullptr, start.index, count, plot::kAbsent);
    cp.states = runWithCheckpoints(start, count, from ? &from->checkpoint.states : nullptr,
                                   [&](int i, WilderRsiState &s) {
                                       cp.rsi[size_t(i)] = advanceWilderRsi(s, closes[size_t(i)],
                                                                            kRsiDivergencePeriod);
                                   });

    // The confirmed divergences depend only on the candles before the last one.
    const std::span<const double> rsiClosed = withoutLast(cp.rsi);
    const std::span<const double> highsClosed = withoutLast(highs);
    const std::span<const double> lowsClosed = withoutLast(lows);
    cp.confirmedLengths[0] = int(rsiClosed.size());
    cp.confirmedLengths[1] = int(highsClosed.size());
    cp.confirmedLengths[2] = int(lowsClosed.size());
    // Reuse needs equal closed lengths and no change inside them. With 100 candles the closed
    // length is 99: an update of index 99 keeps the list, while an appended candle makes the
    // length 100 and forces a new search.
    const bool sameClosedCandles =
        from && std::equal(std::begin(cp.confirmedLengths), std::end(cp.confirmedLengths),
                           std::begin(from->checkpoint.confirmedLengths))
        && from->firstChanged >= *std::max_element(std::begin(cp.confirmedLengths), std::end(cp.confirmedLengths));
    cp.confirmed = sameClosedCandles ? from->checkpoint.confirmed
                                     : detectRsiDivergencesInRsi(rsiClosed, highsClosed, lowsClosed);

    // The forming divergence goes into the returned list only. Were it added to cp.confirmed, a
    // later run could copy it as confirmed after it had vanished.
    out.value = cp.confirmed;
    if (auto forming = findFormingRsiDivergenceInRsi(cp.rsi, highs, lows))
        out.value.push_back(*forming);
    return out;
}

} // namespace structure_detail

using namespace structure_detail;

TestedZoneList computeTestedZonesOverlay(std::span<const double> highs, std::span<const double> lows,
                                         std::span<const double> closes)
{
    return TestedZoneFinder::find(highs, lows, closes);
}

SwingLevels computeSwingLevelsOverlay(std::span<const double> highs, std::span<const double> lows)
{
    return SwingLevels::find(highs, lows);
}

RsiDivergenceList computeRsiDivergenceOverlay(std::span<const double> highs, std::span<const double> lows,
                                              std::span<const double> closes)
{
    return rsiDivergenceResumable(highs, lows, closes, nullptr).value;
}

std::optional<RsiDivergence> findFormingRsiDivergenceInRsi(std::span<const double> rsi,
                                                           std::span<const double> highs,
                                                           std::span<const double> lows)
{
    const size_t n = rsi.size();
    // Equal lengths are a precondition of formingOfKind, which indexes the prices with positions
    // found in the RSI.
    if (highs.size() != n || lows.size() != n || int(n) < kFormingMinimumCandles)
        return std::nullopt;
    // Peaks are compared with the highs and troughs with the lows, each search independent of the
    // other.
    const auto peak = formingOfKind(rsi, highs, true);
    const auto trough = formingOfKind(rsi, lows, false);
    if (peak && trough)
        return trough->pivotIndex > peak->pivotIndex ? trough : peak;
    return peak ? peak : trough;
}

std::optional<RsiDivergence> findFormingRsiDivergence(std::span<const double> closes,
                                                      std::span<const double> highs,
                                                      std::span<const double> lows)
{
    // Checked before the RSI is computed, so unusable input costs no pass over the closes.
    if (highs.size() != closes.size() || lows.size() != closes.size()
        || int(closes.size()) < kFormingMinimumCandles)
        return std::nullopt;
    return findFormingRsiDivergenceInRsi(wilderRsiSeries(closes, kRsiDivergencePeriod), highs, lows);
}

const TestedZoneList &testedZonesOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    // A null `from` makes the run start at candle 0; otherwise the ATR continues from the entry's
    // saved states.
    return cache.getOrResume<TestedZoneList, TestedZonesCheckpoint>(keys::kSr, [&](const auto *from) {
        return testedZonesResumable(c.high, c.low, c.close, from);
    });
}

const SwingLevels &swingLevelsOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    // No resumable form is used here: the search walks back from the end and stops once both
    // points are found.
    return cache.getOrCompute(keys::kSwing, [&] { return computeSwingLevelsOverlay(c.high, c.low); });
}

const RsiDivergenceList &rsiDivergenceOverlay(IndicatorCache &cache)
{
    const CandleSeries &c = cache.candles();
    return cache.getOrResume<RsiDivergenceList, RsiDivergenceCheckpoint>(keys::kRsiDiv, [&](const auto *from) {
        return rsiDivergenceResumable(c.high, c.low, c.close, from);
    });
}

} // namespace indicators
