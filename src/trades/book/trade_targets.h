#pragma once
// The target calculator of the new-trade form: ROI on the margin for a stop loss or a take
// profit, the price for an ROI, the slider range, the isolated loss limit, the price text of a
// target and the entry price's distance from the live price. ROI is the return on the margin in
// percent: a price move of m % at leverage L is an ROI of m x L %.
#include <QString>

#include <array>
#include <optional>

namespace trades {

enum class TargetSide { StopLoss, TakeProfit };

// "sl" is the stop loss; "tp", "tp2" and "tp3" are take profits.
TargetSide sideOfTargetKind(const QString &kind);

inline constexpr std::array<int, 9> kLeveragePresets = {5, 10, 20, 50, 75, 100, 125, 150, 200};
inline constexpr int kMaxLeverage = 200;
inline constexpr double kRoiSliderCeiling = 2000;

struct TradeTargetInputs {
    QString leverageText;
    QString entryText;
    QString direction;   // "LONG" or "SHORT"
    QString marginMode;  // "CROSS" or "ISOLATED"
    std::optional<double> livePrice;
};

// The trimmed text as an integer, 1 when it does not read, clamped to 1..200.
int leverageValue(const QString &leverageText);
// The trimmed text as a decimal number above 0.
std::optional<double> positivePrice(const QString &text);
// -1 for "SHORT", +1 otherwise.
int directionSign(const QString &direction);
// The trimmed leverage text is exactly the preset's decimal text ("05" selects none).
bool isLeveragePresetSelected(const QString &leverageText, int preset);

// Positive for a take profit on the profitable side and for a stop loss on the losing side;
// nothing without an entry price or a positive target.
std::optional<double> roiPercentForPrice(const TradeTargetInputs &in, const QString &targetText, TargetSide side);
// The target price for an ROI of `roi` %; needs an entry price (0 without one).
double priceForRoiPercent(const TradeTargetInputs &in, double roi, TargetSide side);
// The side on which the price falls ends at min(L x 100 - 1, 2000), the other at 2000; at least 2.
double roiSliderMax(const TradeTargetInputs &in, TargetSide side);
// 100 - 0.5 x L with ISOLATED; nothing with CROSS.
std::optional<double> isolatedLossLimitPercent(const TradeTargetInputs &in);
// The stop loss's ROI is beyond the isolated limit (a warning; the backend refuses such a trade).
bool isBeyondIsolatedLimit(const TradeTargetInputs &in, std::optional<double> stopLossRoi);

// Halves upwards: 2.5 -> 3, -2.5 -> -2.
double roundHalfUp(double value);
// 2 decimals from 1000 on, 4 from 1, else 8; trailing zeros and a trailing point removed.
QString formatTradePrice(double price);
// Two decimals, with "+" before a number above 0 ("+50.00", "-5.00", "0.00").
QString signedPercentText(double value);

// The slider's value for a target: the ROI clamped to 1..max, 1 without one.
double roiSliderValue(const TradeTargetInputs &in, const QString &targetText, TargetSide side);
// The ROI label's two numbers: v (the ROI as a gain for a take profit, as a loss for a stop
// loss) and v / L, both as signedPercentText.
struct RoiLabelNumbers {
    QString roi;
    QString priceMove;
};
std::optional<RoiLabelNumbers> roiLabelNumbers(const TradeTargetInputs &in, const QString &targetText, TargetSide side);

// The entry price more than 1 % above the live price for a LONG, or below it for a SHORT;
// exactly 1 % never warns. The figure is |entry - live| / live x 100 with two decimals. The
// comparison is made on the decimal values of the entry text and the live price, so that 1.01
// against 1 is exactly 1 %.
struct EntryDeviation {
    bool longAbove = true;  // false: a SHORT below
    QString figure;
};
std::optional<EntryDeviation> entryPriceDeviation(const TradeTargetInputs &in);

// -1, 0 or +1 for a x ma against b x mb, with a and b decimal texts ("101.5", "1e-7") and ma, mb
// small positive multipliers; nothing when a text is not a plain decimal number.
std::optional<int> compareScaledDecimals(const QString &a, int ma, const QString &b, int mb);

} // namespace trades
