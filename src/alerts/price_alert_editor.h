#pragma once
// The arithmetic of the new-alert editor: decimals and step from the current price, the typed
// price, the direction, the distance and which problem stops a new alert. Plain functions over
// plain values; the screen feeds them from the monitor.
#include <QString>

#include <optional>

namespace alerts {

// The typed text trimmed, every comma removed, read as a decimal number; nothing when it does not read.
std::optional<double> typedAlertPrice(const QString &text);
// The text the backend receives: trimmed and without commas.
QString alertTargetText(const QString &text);

// 2 without a current price above 0; else 4 - floor(ln(C) / 2.302585092994046), held to 2..10.
int alertPriceDecimals(std::optional<double> current);
// The price with alertPriceDecimals fixed decimals.
QString roundPriceForAlertSheet(double price, std::optional<double> current);
// 10 to the power floor(ln(C * 0.001) / 2.302585092994046), C the current price or 1 when unknown.
// The natural logarithm is used on purpose: 1,000,000 gives 100, as the backend's screens do.
double alertPriceStep(std::optional<double> current);

// `isUp` unless both prices are known and differ: then whether typed is above current.
bool alertDirectionIsUp(std::optional<double> current, std::optional<double> typed, bool isUp);
// |typed / current - 1| x 100 when both are known and current is above 0.
std::optional<double> alertPercentAway(std::optional<double> current, std::optional<double> typed);
// (typed / current - 1) x 100 held to -10..10, or nothing when either is unknown or current is not above 0.
std::optional<double> alertSliderPercent(std::optional<double> current, std::optional<double> typed);
// The slider's label: the percentage rounded to a whole number (halves away from zero) with "%",
// after "+" when that whole number is above 0; a move that rounds to 0 reads "0%", never "+0%" or "-0%".
QString alertSliderLabel(double percent);
// The distance rounded to a whole number, halves away from zero.
QString alertDistanceText(double percentAway);

// What stops a new alert, in the order it is decided.
enum class AlertEditorProblem { None, LimitReached, SameAsCurrent, Duplicate };

struct AlertEditorFacts {
    std::optional<double> current;
    std::optional<double> typed;
    int alertsOfCoin = 0;
    int limitPerSymbol = 10;
    // A switched-on alert of the coin in the shown direction with exactly the typed price exists.
    bool activeDuplicate = false;
};
AlertEditorProblem alertEditorProblem(const AlertEditorFacts &facts);

} // namespace alerts
