#pragma once
// The month grid of the PnL calendar: the navigation bounds of a report, the blank cells before a
// month's first day and one cell per day with its result.
#include "trades/pnl/pnl_types.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace trades {

// The first days of the months of the report's `start` and `end`; nothing when either does not
// read as a date (the calendar is then not shown).
struct PnlCalendarBounds {
    QDate firstMonth;
    QDate lastMonth;
    QDate start;
    QDate end;
};
std::optional<PnlCalendarBounds> pnlCalendarBounds(const DailyPnlReport &report);

// (weekday of the first day, Sunday 0 .. Saturday 6, minus the first day of the week, plus 7) mod 7;
// `firstDayOfWeek` as Qt numbers it (Monday 1 .. Sunday 7).
int leadingBlankCells(const QDate &firstOfMonth, Qt::DayOfWeek firstDayOfWeek);
// The first day of the month before or after.
QDate previousMonth(const QDate &month);
QDate nextMonth(const QDate &month);

struct PnlDayCell {
    QDate date;
    QString key;          // YYYY-MM-DD
    bool inRange = false;
    bool isToday = false; // the key is the report's `today`
    double pnl = 0;       // the day's entry (a later one of the same date wins); 0 without
    bool pnlShown = true; // false: the entry's pnl is no number ("NaN", "1e400"): shown as "—"
    int trades = 0;
    // In range with at least one trade and a readable PnL other than exactly 0.
    bool isSigned() const { return inRange && pnlShown && trades >= 1 && pnl != 0; }
};
// One cell per day of the month of `month`.
QList<PnlDayCell> pnlMonthCells(const DailyPnlReport &report, const PnlCalendarBounds &bounds, const QDate &month);

} // namespace trades
