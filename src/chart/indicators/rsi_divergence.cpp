/*
 * Computes a Wilder RSI one value at a time and searches it for divergences between neighbouring
 * pivots and the prices there. The closes go through advanceWilderRsi into a list,
 * findDivergencesOfKind scans that list once for peaks and once for troughs, and the two sets are
 * merged by pivot index. The last two functions look at the open end of the series, where a pivot
 * still lacks its fifth value on the right.
 */
#include "chart/indicators/rsi_divergence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace indicators {

namespace {

constexpr double kNoRsi = std::numeric_limits<double>::quiet_NaN();

// Example: an average gain of 3 and a loss of 1 give 100 - 100 / 4 = 75. The zero checks come
// first because the formula divides by the loss.
double rsiOfAverages(double gain, double loss)
{
    if (gain == 0 && loss == 0)
        return 50;
    if (loss == 0)
        return 100;
    return std::clamp(100 - 100 / (gain / loss + 1), 0.0, 100.0);
}

// Strict on both sides: equal values are not beyond each other, and a comparison with NaN is
// false.
bool rsiIsBeyond(bool peak, double a, double b) { return peak ? a > b : a < b; }

// rsi[k] is defined and strictly beyond every rsi[l] for l in [from, to], l != k, all defined.
bool isRsiPivotOver(std::span<const double> rsi, int k, int from, int to, bool peak)
{
    const double v = rsi[size_t(k)];
    if (std::isnan(v))
        return false;
    for (int l = from; l <= to; ++l) {
        if (l == k)
            continue;
        const double w = rsi[size_t(l)];
        if (std::isnan(w) || !rsiIsBeyond(peak, v, w))
            return false;
    }
    return true;
}

// Compares each pivot with the one just before it of the same kind. The caller must pass prices at
// least as long as rsi, since they are read at the same indices.
void findDivergencesOfKind(std::span<const double> rsi, std::span<const double> prices, bool peak,
                           std::vector<RsiDivergence> &out)
{
    const int n = int(rsi.size());
    int previous = -1;
    // The bounds keep five values on each side inside the list; with 11 values only k = 5 is
    // tested.
    for (int k = kRsiPivotSpan; k <= n - 1 - kRsiPivotSpan; ++k) {
        if (!isRsiPivotOver(rsi, k, k - kRsiPivotSpan, k + kRsiPivotSpan, peak))
            continue;
        const int p = previous;
        previous = k;  // every pivot replaces the earlier one, whether it matched or not
        if (p < 0 || k - p < kRsiPivotMinGap || k - p > kRsiPivotMaxGap)
            continue;
        const double rp = rsi[size_t(p)];
        const double rk = rsi[size_t(k)];
        const double pp = prices[size_t(p)];
        const double pk = prices[size_t(k)];
        // Example for peaks: an RSI of 75 then 65 with highs of 100 then 104 fits the shape, and
        // the 75 meets the overbought zone. Only the earlier pivot has to lie in the zone.
        const bool shape = peak ? (rk < rp && pk > pp) : (rk > rp && pk < pp);
        const bool zone = peak ? rp >= kRsiOverbought : rp <= kRsiOversold;
        if (!shape || !zone)
            continue;
        // Each RSI strictly between the pivots must stay on the pivots' side of 50; a value of
        // exactly 50 ends the match.
        bool midline = true;
        for (int m = p + 1; m < k && midline; ++m)
            midline = rsiIsBeyond(peak, rsi[size_t(m)], kRsiMidline);
        if (!midline)
            continue;
        out.push_back(RsiDivergence{false, peak ? RsiDivergenceKind::down : RsiDivergenceKind::up, p, k, pp, pk});
    }
}

} // namespace

double advanceWilderRsi(WilderRsiState &s, double value, int period)
{
    if (period <= 0)
        return kNoRsi;
    // Dropping the previous value too means that period + 1 finite values are needed before the
    // next RSI: with 14, one to start from and 14 changes.
    if (!std::isfinite(value)) {
        s = WilderRsiState{};
        return kNoRsi;
    }
    if (!s.hasPrevious) {
        s.hasPrevious = true;
        s.previous = value;
        return kNoRsi;
    }
    const double change = value - s.previous;
    const double gain = std::max(change, 0.0);
    const double loss = std::max(-change, 0.0);
    s.previous = value;
    // Until count reaches the period the two average fields hold plain sums; the division below
    // turns them into averages exactly once.
    if (s.count < period) {
        s.averageGain += gain;
        s.averageLoss += loss;
        ++s.count;
        if (s.count < period)
            return kNoRsi;
        s.averageGain /= period;
        s.averageLoss /= period;
    } else {
        s.averageGain = (s.averageGain * (period - 1) + gain) / period;
        s.averageLoss = (s.averageLoss * (period - 1) + loss) / period;
    }
    return rsiOfAverages(s.averageGain, s.averageLoss);
}

std::vector<double> wilderRsiSeries(std::span<const double> values, int period)
{
    std::vector<double> out(values.size(), kNoRsi);
    if (period <= 0)
        return out;
    WilderRsiState state;
    for (size_t j = 0; j < values.size(); ++j)
        out[j] = advanceWilderRsi(state, values[j], period);
    return out;
}

std::vector<RsiDivergence> detectRsiDivergencesInRsi(std::span<const double> rsi, std::span<const double> highs,
                                                     std::span<const double> lows)
{
    std::vector<RsiDivergence> out;
    if (highs.size() != rsi.size() || lows.size() != rsi.size())
        return out;
    findDivergencesOfKind(rsi, highs, true, out);
    findDivergencesOfKind(rsi, lows, false, out);
    // Each kind arrives already ordered, so this only interleaves peaks and troughs.
    std::stable_sort(out.begin(), out.end(),
                     [](const RsiDivergence &a, const RsiDivergence &b) { return a.pivotIndex < b.pivotIndex; });
    return out;
}

std::vector<RsiDivergence> detectRsiDivergences(std::span<const double> closes, std::span<const double> highs,
                                                std::span<const double> lows)
{
    if (highs.size() != closes.size() || lows.size() != closes.size())
        return {};
    return detectRsiDivergencesInRsi(wilderRsiSeries(closes, kRsiDivergencePeriod), highs, lows);
}

bool hasRsiPivotCandidate(std::span<const double> closes)
{
    const int n = int(closes.size());
    if (n < 10)
        return false;
    const std::vector<double> rsi = wilderRsiSeries(closes, kRsiDivergencePeriod);
    // With 30 closes the candidate is index 25, tested against 20 to 24 and 26 to 29. Ten closes
    // are the fewest for which n - 10 is a valid index.
    const int c = n - 5;
    return isRsiPivotOver(rsi, c, n - 10, n - 1, true) || isRsiPivotOver(rsi, c, n - 10, n - 1, false);
}

std::optional<RsiDivergence> provisionalDivergenceAt(std::span<const double> closes, std::span<const double> highs,
                                                     std::span<const double> lows, double price)
{
    const int n = int(closes.size());
    auto extended = [price](std::span<const double> values) {
        std::vector<double> out(values.begin(), values.end());
        out.push_back(price);
        return out;
    };
    const std::vector<double> c = extended(closes);
    const std::vector<double> h = extended(highs);
    const std::vector<double> l = extended(lows);
    const std::vector<RsiDivergence> found = detectRsiDivergences(c, h, l);
    // n is the length before the extension, so n - 5 has exactly five values after it: with n = 30
    // the new candle is index 30 and the pivot 25. No later pivot is possible, so a match sits at
    // the back of the ordered list.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        if (it->pivotIndex == n - 5)
            return *it;
    return std::nullopt;
}

} // namespace indicators
