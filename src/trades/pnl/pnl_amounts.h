#pragma once
// The figures of the PnL report as every PnL view reads them: amounts, signed texts, date keys
// and the sums over the last days of a report.
#include "trades/pnl/pnl_types.h"
#include "widget_kit/pnl_report_types.h"

#include <QDate>
#include <QString>

#include <optional>

namespace trades {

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
