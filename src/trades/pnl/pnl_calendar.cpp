/*
 * Works out the month grid of a report: the range it may show, the blank cells before day one and
 * a cell for each day. Months are handled as their first day, so comparing two such dates compares
 * the months.
 */
#include "trades/pnl/pnl_calendar.h"

#include "trades/pnl/pnl_amounts.h"

#include <QHash>

namespace trades {

namespace {

QDate firstOf(const QDate &date) { return QDate(date.year(), date.month(), 1); }

} // namespace

std::optional<PnlCalendarBounds> pnlCalendarBounds(const DailyPnlReport &report)
{
    const std::optional<QDate> start = parseDateKey(report.start);
    const std::optional<QDate> end = parseDateKey(report.end);
    if (!start || !end)
        return std::nullopt;
    return PnlCalendarBounds{firstOf(*start), firstOf(*end), *start, *end};
}

int leadingBlankCells(const QDate &firstOfMonth, Qt::DayOfWeek firstDayOfWeek)
{
    // Qt numbers Sunday 7, and the modulo turns it into 0. A month starting on Sunday in a week
    // starting on Monday gives (0 - 1 + 7) % 7 = 6 blanks.
    const int weekday = firstOfMonth.dayOfWeek() % 7;  // Sunday 0
    const int first = int(firstDayOfWeek) % 7;
    return (weekday - first + 7) % 7;
}

QDate previousMonth(const QDate &month) { return firstOf(month).addMonths(-1); }
QDate nextMonth(const QDate &month) { return firstOf(month).addMonths(1); }

QList<PnlDayCell> pnlMonthCells(const DailyPnlReport &report, const PnlCalendarBounds &bounds, const QDate &month)
{
    // Points into report.days, so the table must not outlive this call; insert() lets a later
    // entry replace an earlier one.
    QHash<QString, const PnlReportEntry *> byKey;
    for (const PnlReportEntry &entry : report.days)
        byKey.insert(entry.key, &entry);
    const QString &today = report.today;
    const QDate first = firstOf(month);
    QList<PnlDayCell> cells;
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        PnlDayCell cell;
        cell.date = QDate(first.year(), first.month(), d);
        cell.key = formatDateKey(cell.date);
        cell.inRange = cell.date >= bounds.start && cell.date <= bounds.end;
        cell.isToday = cell.key == today;
        if (const PnlReportEntry *entry = byKey.value(cell.key)) {
            cell.pnl = entry->pnl.value_or(0);
            // Keeps an unreadable PnL apart from a real 0, which cell.pnl alone cannot do.
            cell.pnlShown = entry->pnl.has_value();
            cell.trades = entry->trades;
        }
        cells << cell;
    }
    return cells;
}

} // namespace trades
