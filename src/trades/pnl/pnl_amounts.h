#pragma once
// The figures of the PnL report as every PnL view reads them: amounts, signed texts, date keys
// and the sums over the last days of a report.
#include "core/json.h"
#include "widget_kit/pnl_report_types.h"

#include <QDate>
#include <QString>

#include <optional>

namespace trades {

// A JSON number as it is; any other value through its text read as a decimal number; 0 when
// that fails or the value is missing.
double readAmount(const json::Value *value);
// The same reading, but nothing for a value that is there and is no finite number (a "NaN" or
// "1e400" text, a word): such a value is shown as "—", not as 0. Missing and null read as 0.
std::optional<double> readShownAmount(const json::Value *value);
// Two decimals; "+" before a positive value, a negative keeps its "-", zero has no sign.
QString formatSignedAmount(double value);
// YYYY-MM-DD, zero-padded.
QString formatDateKey(const QDate &date);
// A YYYY-MM-DD text as a date; nothing for anything else.
std::optional<QDate> parseDateKey(const QString &text);

struct PnlWindowSummary {
    double pnl = 0;
    double roiPercent = 0;  // pnl / margin x 100 while the margin is above 0, else 0
    int trades = 0;
};

// The last `days` days of a report up to its anchor (its `today`, else its `end`), both included: the
// days dated in that window, one per date (a later entry replaces an earlier one), summed.
// A report without an anchor sums its last `days` entries instead.
PnlWindowSummary summarizeRecentDays(const std::optional<widget_kit::PnlReport> &report, int days);

} // namespace trades
