/*
 * Finds price zones from clustered swing pivots, and the latest swing high and low. The zone
 * search collects pivot levels that later closes have not broken, sorts them, groups close
 * neighbours and keeps the groups nearest to the last close on each side. The ATR scales the break
 * tolerance, the grouping distances and the zone padding, so it must be finite and positive before
 * any level is examined. Pivot tests leave out the last candle, which affects the zones through
 * the ATR and the last close.
 */
#include "chart/indicators/tested_zones.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace indicators {

namespace {

// Whether a level's pivot at i is broken by a close from i + 5 to n - 2 (the last candle never
// counts): support when the close four candles after the pivot is at or above the level.
bool zoneLevelBroken(std::span<const double> closes, int i, double level, double tol)
{
    // The caller's limit i <= n - 7 keeps i + 4 in range and leaves at least one close to test.
    // With n = 100 and i = 93, closes[97] decides the side and closes[98] alone can break the
    // level. For support at 50 with a tolerance of 1, a close of 49 holds and 48.9 breaks it.
    const int n = int(closes.size());
    const bool support = closes[size_t(i + 4)] >= level;
    for (int l = i + 5; l <= n - 2; ++l) {
        const double c = closes[size_t(l)];
        if (support ? c < level - tol : c > level + tol)
            return true;
    }
    return false;
}

} // namespace

double wilderAtr14(std::span<const double> highs, std::span<const double> lows, std::span<const double> closes,
                   int lastIndex)
{
    if (lastIndex < 0 || size_t(lastIndex) >= std::min({highs.size(), lows.size(), closes.size()}))
        return std::numeric_limits<double>::quiet_NaN();
    double atr = highs[0] - lows[0];
    for (int j = 1; j <= lastIndex; ++j)
        atr = nextWilderAtr14(atr, highs[size_t(j)], lows[size_t(j)], closes[size_t(j - 1)]);
    return atr;
}

std::vector<TestedZone> TestedZoneFinder::find(std::span<const double> highs, std::span<const double> lows,
                                               std::span<const double> closes)
{
    const int n = int(closes.size());
    if (n < kMinimumCandles || highs.size() != closes.size() || lows.size() != closes.size())
        return {};
    return findWithAtr(highs, lows, closes, wilderAtr14(highs, lows, closes, n - 1));
}

std::vector<TestedZone> TestedZoneFinder::findWithAtr(std::span<const double> highs, std::span<const double> lows,
                                                      std::span<const double> closes, double atr)
{
    const int n = int(closes.size());
    if (n < kMinimumCandles || highs.size() != closes.size() || lows.size() != closes.size())
        return {};
    // A zero ATR, as from entirely flat candles, would leave no tolerance or padding, and NaN
    // would defeat the comparisons below.
    if (!std::isfinite(atr) || atr <= 0)
        return {};
    const double lastClose = closes[size_t(n - 1)];
    const double tol = 0.5 * atr;

    std::vector<double> levels;
    // With n = 400 the candidates are 99 to 393, with n = 30 they are 5 to 23. Both bounds keep
    // the window of five candles per side inside the list and short of the last candle.
    for (int i = std::max(kPivotSpan, n - kSearchedCandles); i <= n - 7; ++i) {
        bool pivotHigh = true;
        bool pivotLow = true;
        for (int j = i - kPivotSpan; j <= i + kPivotSpan; ++j) {
            // Only a strictly higher high disqualifies, so two equal neighbouring highs are both
            // pivots and can form a zone of two touches by themselves.
            pivotHigh = pivotHigh && !(highs[size_t(j)] > highs[size_t(i)]);
            pivotLow = pivotLow && !(lows[size_t(j)] < lows[size_t(i)]);
        }
        if (pivotHigh && !zoneLevelBroken(closes, i, highs[size_t(i)], tol))
            levels.push_back(highs[size_t(i)]);
        if (pivotLow && !zoneLevelBroken(closes, i, lows[size_t(i)], tol))
            levels.push_back(lows[size_t(i)]);
    }
    // Grouping compares each level with the last group alone, which works only in ascending order.
    std::sort(levels.begin(), levels.end());

    std::vector<std::vector<double>> groups;
    for (double level : levels) {
        // A level joins while it is within 0.5 ATR of its neighbour and within 1.5 ATR of the
        // group's lowest level. With an ATR of 2, the levels 10, 10.9, 11.8 and 12.7 form one
        // group; 13.3 is near 12.7 but 3.3 above 10, so it starts another.
        if (groups.empty() || level - groups.back().back() > tol || level - groups.back().front() > 1.5 * atr)
            groups.emplace_back();
        groups.back().push_back(level);
    }

    std::vector<TestedZone> above;
    std::vector<TestedZone> below;
    for (const std::vector<double> &g : groups) {
        if (g.size() < 2)
            continue;
        TestedZone z;
        z.low = g.front() - 0.1 * atr;
        z.high = g.back() + 0.1 * atr;
        z.touches = int(g.size());
        const double middle = (z.low + z.high) / 2;
        // A middle exactly at the last close counts as below.
        z.isAbove = middle > lastClose;
        (z.isAbove ? above : below).push_back(z);
    }
    // Nearness is judged by the edge facing the price: the lower edge for zones above, the upper
    // edge for zones below.
    std::stable_sort(above.begin(), above.end(), [](const TestedZone &a, const TestedZone &b) { return a.low < b.low; });
    std::stable_sort(below.begin(), below.end(),
                     [](const TestedZone &a, const TestedZone &b) { return a.high > b.high; });

    std::vector<TestedZone> out;
    for (int k = 0; k < int(above.size()) && k < kZonesPerSide; ++k) {
        out.push_back(above[size_t(k)]);
        out.back().rank = k + 1;
    }
    // Ranks restart at 1 here, so a zone is identified by its side and rank together.
    for (int k = 0; k < int(below.size()) && k < kZonesPerSide; ++k) {
        out.push_back(below[size_t(k)]);
        out.back().rank = k + 1;
    }
    return out;
}

SwingLevels SwingLevels::find(std::span<const double> highs, std::span<const double> lows)
{
    SwingLevels out;
    const int n = int(highs.size());
    if (lows.size() != highs.size() || n < 8)
        return out;
    // Starting at n - 5 keeps the right side of the window at n - 2 or earlier. With 8 candles
    // only index 3 is tested, against 0 to 6. Of equal highs or lows the later one is found first
    // and kept.
    for (int i = n - 5; i >= 3 && !(out.swingHigh && out.swingLow); --i) {
        if (!out.swingHigh) {
            bool swing = true;
            for (int j = i - 3; j <= i + 3 && swing; ++j)
                swing = !(highs[size_t(j)] > highs[size_t(i)]);
            if (swing)
                out.swingHigh = SwingPoint{i, highs[size_t(i)]};
        }
        if (!out.swingLow) {
            bool swing = true;
            for (int j = i - 3; j <= i + 3 && swing; ++j)
                swing = !(lows[size_t(j)] < lows[size_t(i)]);
            if (swing)
                out.swingLow = SwingPoint{i, lows[size_t(i)]};
        }
    }
    return out;
}

} // namespace indicators
