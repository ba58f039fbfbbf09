#pragma once
// The RSI with Wilder smoothing and the regular RSI divergences found on it. The price chart's
// divergence overlay, its RSI panels and the divergence alert engines all call these, so one
// candle series gives the same divergences everywhere.
//
// A pivot is an RSI value strictly beyond the five RSI values on each side of it; the price is
// read at the two pivots (the high for a peak, the low for a trough). Lists of RSI values hold
// NaN where no RSI is defined.
#include <optional>
#include <span>
#include <vector>

namespace indicators {

enum class RsiDivergenceKind {
    up,    // bullish: the price makes a lower low, the RSI a higher low
    down,  // bearish: the price makes a higher high, the RSI a lower high
};

struct RsiDivergence {
    bool forming = false;  // set only by callers that add a divergence still forming
    RsiDivergenceKind kind = RsiDivergenceKind::up;
    int previousPivotIndex = 0;
    int pivotIndex = 0;
    double previousPrice = 0;  // the low (up) or high (down) at the earlier pivot
    double pivotPrice = 0;     // the same at the later pivot

    friend bool operator==(const RsiDivergence &, const RsiDivergence &) = default;
};

inline constexpr int kRsiDivergencePeriod = 14;
inline constexpr int kRsiPivotSpan = 5;
inline constexpr int kRsiPivotMinGap = 5;
inline constexpr int kRsiPivotMaxGap = 22;
inline constexpr double kRsiOverbought = 70;
inline constexpr double kRsiOversold = 30;
inline constexpr double kRsiMidline = 50;

// The running state of a Wilder RSI.
struct WilderRsiState {
    bool hasPrevious = false;
    double previous = 0;
    int count = 0;  // changes taken in, up to the period
    double averageGain = 0;
    double averageLoss = 0;
};

// Takes in the next value and returns the RSI there (NaN where none is defined). A non-finite
// value resets the state; the first `period` changes are averaged, later ones smoothed as
// (average x (period - 1) + new) / period.
double advanceWilderRsi(WilderRsiState &state, double value, int period);

// The RSI of every position: NaN during the warm-up and after a non-finite value; 50 when both
// averages are 0, 100 when only the loss is; all NaN for a period of 0 or less.
std::vector<double> wilderRsiSeries(std::span<const double> values, int period = kRsiDivergencePeriod);

// The divergences of the series (RSI 14 of the closes), by pivotIndex ascending; empty when the
// three lengths differ.
std::vector<RsiDivergence> detectRsiDivergences(std::span<const double> closes, std::span<const double> highs,
                                                std::span<const double> lows);
// The same search over an RSI 14 of the closes already computed, as long as highs and lows.
std::vector<RsiDivergence> detectRsiDivergencesInRsi(std::span<const double> rsi, std::span<const double> highs,
                                                     std::span<const double> lows);

// True when the RSI 14 of the closes has a pivot in the making at the fifth value from the end:
// beyond the five values before it and the four after it.
bool hasRsiPivotCandidate(std::span<const double> closes);

// The divergence that the open candle would complete if it closed at `price`: the lists are
// extended by one candle whose close, high and low are `price`, and the divergence whose later
// pivot is the fifth candle from the new end is returned.
std::optional<RsiDivergence> provisionalDivergenceAt(std::span<const double> closes, std::span<const double> highs,
                                                     std::span<const double> lows, double price);

} // namespace indicators
