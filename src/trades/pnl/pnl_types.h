#pragma once
// The daily PnL report as the report screen shows it, read once from the reply by
// readDailyPnlReportReply: its range, its days for the calendar, its totals and its closed
// trades; and the amount readers every PnL reader shares.
#include "core/json.h"
#include "core/number_format.h"
#include "widget_kit/pnl_report_types.h"

#include <QList>
#include <QString>

#include <optional>

namespace trades {

// A JSON number as it is; any other value through its text read as a decimal number; 0 when
// that fails or the value is missing.
double readAmount(const json::Value *value);
// The same reading, but nothing for a value that is there and is no finite number (a "NaN" or
// "1e400" text, a word): such a value is shown as "—", not as 0. Missing and null read as 0.
std::optional<double> readShownAmount(const json::Value *value);

// One closed trade of the report.
struct ClosedTrade {
    QString symbol;                              // as given
    bool isShort = false;                        // the direction is exactly "SHORT"
    QString leverage = QStringLiteral("1");      // as given; "1" when missing or null
    bool isolated = false;                       // the margin mode is exactly "ISOLATED"
    numtext::LooseNumber entryPrice;
    numtext::LooseNumber exitPrice;
    std::optional<numtext::LooseNumber> points;  // none when missing or null
    QString exitTime;
    QString exitReason;
    double pnl = 0;                              // readAmount
    std::optional<double> roi;                   // readAmount; none when missing or null
};

// One entry of the report's `days`: the dashboard's record of a day, read by the one reader of
// the report's days (widget_kit::readPnlReportReply).
using PnlReportEntry = widget_kit::PnlReportDay;

struct PnlReportTotals {
    double pnl = 0;
    double roiPercent = 0;
    double winRate = 0;
    double margin = 0;
    std::optional<double> profitFactor;  // none when missing or null
    QString trades = QStringLiteral("0");  // the texts as given; "0" when missing or null
    QString wins = QStringLiteral("0");
    QString losses = QStringLiteral("0");
};

struct DailyPnlReport {
    QString start;  // the texts as given
    QString end;
    QString today;
    QList<PnlReportEntry> days;       // the object entries of `days`, in order
    PnlReportTotals totals;           // a missing or non-object `totals` reads as zeros
    QList<ClosedTrade> trades;        // the object entries of `trades`, in order
};

ClosedTrade readClosedTrade(const json::Object &trade);
DailyPnlReport readDailyPnlReportReply(const json::Object &reply);

} // namespace trades
