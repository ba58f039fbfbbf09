/*
 * Stateless calculations that turn the editor's text and the current price into decimals, a step,
 * a direction, a slider position and a verdict. One cleaner serves both parsing and sending, so
 * the number judged here and the text sent come from the same characters. An unknown price travels
 * as an empty optional, and each function that takes one settles what that means for its own
 * result.
 */
#include "alerts/price_alert_editor.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace alerts {

namespace {
constexpr double kPaeLn10 = 2.302585092994046;
}

QString alertTargetText(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    return t;
}

std::optional<double> typedAlertPrice(const QString &text)
{
    const QString t = alertTargetText(text);
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int alertPriceDecimals(std::optional<double> current)
{
    // Written as "not above 0" so that NaN leaves here as well.
    if (!current || !(*current > 0))
        return 2;
    // At 50 the floor is 1, which gives 3 decimals; at 0.05 it is -2, which gives 6.
    const double l = std::floor(std::log(*current) / kPaeLn10);
    return int(std::clamp(4.0 - l, 2.0, 10.0));
}

QString roundPriceForAlertSheet(double price, std::optional<double> current)
{
    return numtext::fixed(price, alertPriceDecimals(current));
}

double alertPriceStep(std::optional<double> current)
{
    const double c = current.value_or(1.0);
    const double e = std::floor(std::log(c * 0.001) / kPaeLn10);
    // A price of 0 gives minus infinity and a negative one NaN; both get a fixed step.
    if (!std::isfinite(e))
        return 0.001;
    if (e < 0)
        return std::pow(10.0, e);
    // Multiplying keeps a step of 1 or more a whole number: 250000 gives e = 2 and a step of 100.
    double step = 1;
    for (int i = 0; i < int(e); ++i)
        step *= 10;
    return step;
}

bool alertDirectionIsUp(std::optional<double> current, std::optional<double> typed, bool isUp)
{
    if (current && typed && *current != *typed)
        return *typed > *current;
    return isUp;
}

std::optional<double> alertPercentAway(std::optional<double> current, std::optional<double> typed)
{
    if (!current || !typed || !(*current > 0))
        return std::nullopt;
    return std::abs((*typed / *current - 1) * 100);
}

std::optional<double> alertSliderPercent(std::optional<double> current, std::optional<double> typed)
{
    if (!current || !typed || !(*current > 0))
        return std::nullopt;
    return std::clamp((*typed / *current - 1) * 100, -10.0, 10.0);
}

QString alertSliderLabel(double percent)
{
    QString whole = numtext::fixed(percent, 0);
    // A small fall such as -0.4 rounds to zero but keeps its minus sign.
    if (whole == QLatin1String("-0"))
        whole = QStringLiteral("0");
    const bool above = whole != QLatin1String("0") && !whole.startsWith(QLatin1Char('-'));
    return (above ? QStringLiteral("+") : QString()) + whole + QLatin1Char('%');
}

QString alertDistanceText(double percentAway) { return numtext::fixed(percentAway, 0); }

AlertEditorProblem alertEditorProblem(const AlertEditorFacts &facts)
{
    // A missing or non-positive price has no problem text; the screen's refresh keeps Create off
    // for it.
    if (!facts.typed || !(*facts.typed > 0))
        return AlertEditorProblem::None;
    if (facts.alertsOfCoin >= facts.limitPerSymbol)
        return AlertEditorProblem::LimitReached;
    if (facts.current && *facts.current == *facts.typed)
        return AlertEditorProblem::SameAsCurrent;
    if (facts.activeDuplicate)
        return AlertEditorProblem::Duplicate;
    return AlertEditorProblem::None;
}

} // namespace alerts
