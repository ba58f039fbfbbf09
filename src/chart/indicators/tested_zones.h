#pragma once
// Market structure on a candle series (highs, lows and closes, oldest first): price zones where
// at least two unbroken swing pivots cluster, and the latest swing high and swing low. Pure
// routines: unusable input gives an empty result.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace indicators {

struct TestedZone {
    double low = 0;   // lowest clustered level less 0.1 ATR
    double high = 0;  // highest clustered level plus 0.1 ATR
    int touches = 0;  // levels in the cluster, at least 2
    bool isAbove = false;  // the zone's middle is above the last close
    int rank = 0;     // 1 = nearest to the last close among the zones of its side

    friend bool operator==(const TestedZone &, const TestedZone &) = default;
};

struct SwingPoint {
    int index = 0;
    double price = 0;

    friend bool operator==(const SwingPoint &, const SwingPoint &) = default;
};

// The latest swing high and swing low: a candle from len - 5 down to 3 whose high is not
// exceeded (low not undercut) within 3 candles on either side.
struct SwingLevels {
    std::optional<SwingPoint> swingHigh;
    std::optional<SwingPoint> swingLow;

    // Nothing for lists of different lengths or fewer than 8 candles.
    static SwingLevels find(std::span<const double> highs, std::span<const double> lows);

    friend bool operator==(const SwingLevels &, const SwingLevels &) = default;
};

// Average true range over candles 0..lastIndex with Wilder's smoothing over 14 periods, seeded
// with the first candle's range: atr += (tr - atr) / 14. NaN when lastIndex lies outside a list.
double wilderAtr14(std::span<const double> highs, std::span<const double> lows, std::span<const double> closes,
                   int lastIndex);
// One step of it: the ATR after a candle from the ATR after the candle before.
inline double nextWilderAtr14(double atr, double high, double low, double previousClose)
{
    const double tr = std::max({high - low, std::abs(high - previousClose), std::abs(low - previousClose)});
    return atr + (tr - atr) / 14;
}

class TestedZoneFinder {
public:
    static constexpr int kMinimumCandles = 30;
    static constexpr int kPivotSpan = 5;
    static constexpr int kSearchedCandles = 301;
    static constexpr int kZonesPerSide = 3;

    // Up to three zones above the last close (nearest first), then up to three below; empty
    // below 30 candles, for lists of different lengths or when the ATR is not positive.
    static std::vector<TestedZone> find(std::span<const double> highs, std::span<const double> lows,
                                        std::span<const double> closes);
    // The same with wilderAtr14 over the whole series already computed.
    static std::vector<TestedZone> findWithAtr(std::span<const double> highs, std::span<const double> lows,
                                               std::span<const double> closes, double atr);
};

} // namespace indicators
