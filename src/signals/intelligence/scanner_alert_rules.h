#pragma once
// The Scanner Intelligence alert rules the user keeps on the backend: the add form's values and
// the body it sends, its sliders' steps, and the row parts shown as the backend sent them.
#include "core/json.h"
#include "signal_vocabulary/signal_keys.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sig {

inline constexpr double kAlertRuleConfidenceMin = 0;
inline constexpr double kAlertRuleConfidenceMax = 100;
inline constexpr double kAlertRuleCooldownMin = 5;
inline constexpr double kAlertRuleCooldownMax = 240;
inline constexpr double kAlertRuleStep = 5;

// "early_warning", "breakout", "confirmed_breakout", "failed_breakout", "confidence".
const QStringList &alertRuleConditions();
// "LONG", "SHORT" (none: any direction).
const QStringList &alertRuleDirections();

// The add form's values.
struct ScannerAlertRuleDraft {
    QString symbol;
    std::optional<QString> timeframe;  // none: any eligible timeframe
    QString conditionType = QStringLiteral("confirmed_breakout");
    std::optional<QString> direction;  // none: any direction
    double minConfidence = 70;
    double cooldownMinutes = 30;

    // {symbol, timeframe, condition_type, direction, min_confidence, cooldown_minutes, enabled} in
    // that order: none as JSON null, the cooldown rounded to whole minutes, enabled true.
    json::Object body() const;
};

// The form's start: the page's coin, else the first offered one, and the page's timeframe;
// nothing when no coin is offered (the form is then not shown).
std::optional<ScannerAlertRuleDraft> initialAlertRuleDraft(const QStringList &offeredSymbols,
                                                           const std::optional<QString> &pageSymbol,
                                                           const std::optional<QString> &pageTimeframe);

// A slider's value: the nearest multiple of the step within [min, max] (the minimum counts as one).
double snapAlertRuleValue(double value, double min, double max, double step = kAlertRuleStep);

// The id a delete sends: the rule's `id` read as a whole number, 0 when it does not read as one.
qint64 alertRuleId(const json::Object &rule);

// One rule as the list shows it: the id as alertRuleId reads it, the texts as the backend sent
// them (json::memberCompactText: "" when absent or null, numbers in the form sent), the direction
// as a value for the label routines (absent when missing or null).
struct ScannerAlertRule {
    qint64 id = 0;
    QString symbol;
    QString timeframe;
    QString conditionType;
    SignalValue direction;
    QString minConfidence;
    QString cooldownMinutes;
};
ScannerAlertRule readScannerAlertRule(const json::Object &rule);
QList<ScannerAlertRule> readScannerAlertRules(const QList<json::Object> &rules);

} // namespace sig
