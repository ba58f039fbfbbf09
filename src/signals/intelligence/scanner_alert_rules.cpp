/*
 * Turns alert rules into and out of the backend's JSON and gives the add form its choices,
 * starting values and slider rounding. A draft starts in initialAlertRuleDraft, is edited by the
 * form and leaves through body(). In the other direction readScannerAlertRules maps the received
 * objects to display rows, one per object in the same order, keeping confidence and cooldown as
 * text. The id is read as a number, since a delete sends it back.
 */
#include "signals/intelligence/scanner_alert_rules.h"

#include "core/json_coercion.h"
#include "signals/intelligence/scanner_intelligence_types.h"

#include <algorithm>
#include <cmath>

namespace sig {

const QStringList &alertRuleConditions()
{
    static const QStringList list{QStringLiteral("early_warning"), QStringLiteral("breakout"),
                                  QStringLiteral("confirmed_breakout"), QStringLiteral("failed_breakout"),
                                  QStringLiteral("confidence")};
    return list;
}

const QStringList &alertRuleDirections()
{
    static const QStringList list{QStringLiteral("LONG"), QStringLiteral("SHORT")};
    return list;
}

namespace {

json::Value textOrNull(const std::optional<QString> &text)
{
    return text ? json::str(*text) : json::Value(nullptr);
}

} // namespace

json::Object ScannerAlertRuleDraft::body() const
{
    json::Object body;
    body["symbol"] = json::str(symbol);
    body["timeframe"] = textOrNull(timeframe);
    body["condition_type"] = json::str(conditionType);
    body["direction"] = textOrNull(direction);
    body["min_confidence"] = minConfidence;
    body["cooldown_minutes"] = qint64(std::llround(cooldownMinutes));
    body["enabled"] = true;
    return body;
}

std::optional<ScannerAlertRuleDraft> initialAlertRuleDraft(const QStringList &offeredSymbols,
                                                           const std::optional<QString> &pageSymbol,
                                                           const std::optional<QString> &pageTimeframe)
{
    if (offeredSymbols.isEmpty())
        return std::nullopt;
    ScannerAlertRuleDraft draft;
    draft.symbol = pageSymbol ? *pageSymbol : offeredSymbols.first();
    draft.timeframe = pageTimeframe;
    return draft;
}

double snapAlertRuleValue(double value, double min, double max, double step)
{
    // NaN would pass through clamp and round unchanged, so it yields the minimum, as do both
    // infinities, even the positive one.
    if (!std::isfinite(value))
        return min;
    // Steps are counted from min, not from 0: 33 within 5 to 240 gives (33 - 5) / 5 = 5.6, rounded
    // to 6, so 35. The min() below matters when the range is no whole number of steps, where
    // rounding up could pass max.
    const double steps = std::round((std::clamp(value, min, max) - min) / step);
    return std::min(max, min + steps * step);
}

qint64 alertRuleId(const json::Object &rule)
{
    return readIntOrZero(rule, "id");
}

ScannerAlertRule readScannerAlertRule(const json::Object &rule)
{
    ScannerAlertRule read;
    read.id = alertRuleId(rule);
    read.symbol = json::memberCompactText(rule, "symbol");
    read.timeframe = json::memberCompactText(rule, "timeframe");
    read.conditionType = json::memberCompactText(rule, "condition_type");
    read.direction = SignalValue(rule.if_contains("direction"));
    read.minConfidence = json::memberCompactText(rule, "min_confidence");
    read.cooldownMinutes = json::memberCompactText(rule, "cooldown_minutes");
    return read;
}

QList<ScannerAlertRule> readScannerAlertRules(const QList<json::Object> &rules)
{
    QList<ScannerAlertRule> read;
    read.reserve(rules.size());
    for (const json::Object &rule : rules)
        read.append(readScannerAlertRule(rule));
    return read;
}

} // namespace sig
