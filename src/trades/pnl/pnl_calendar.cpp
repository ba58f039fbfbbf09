#include "trades/pnl/pnl_calendar.h"

#include "core/json_coercion.h"
#include "trades/pnl/pnl_amounts.h"

#include <QHash>

#include <cmath>

namespace trades {

namespace {

QDate firstOf(const QDate &date) { return QDate(date.year(), date.month(), 1); }

} // namespace

std::optional<PnlCalendarBounds> pnlCalendarBounds(const json::Object &report)
{
    const std::optional<QDate> start = parseDateKey(json::memberText(report, "start"));
    const std::optional<QDate> end = parseDateKey(json::memberText(report, "end"));
    if (!start || !end)
        return std::nullopt;
    return PnlCalendarBounds{firstOf(*start), firstOf(*end), *start, *end};
}

int leadingBlankCells(const QDate &firstOfMonth, Qt::DayOfWeek firstDayOfWeek)
{
    const int weekday = firstOfMonth.dayOfWeek() % 7;  // Sunday 0
    const int first = int(firstDayOfWeek) % 7;
    return (weekday - first + 7) % 7;
}

QDate previousMonth(const QDate &month) { return firstOf(month).addMonths(-1); }
QDate nextMonth(const QDate &month) { return firstOf(month).addMonths(1); }

QList<PnlDayCell> pnlMonthCells(const json::Object &report, const PnlCalendarBounds &bounds, const QDate &month)
{
    QHash<QString, const json::Object *> byKey;
    if (const json::Value *days = report.if_contains("days"); days && days->is_array()) {
        for (const json::Value &v : days->as_array())
            if (v.is_object())
                byKey.insert(json::memberText(v.as_object(), "date"), &v.as_object());
    }
    const QString today = json::memberText(report, "today");
    const QDate first = firstOf(month);
    QList<PnlDayCell> cells;
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        PnlDayCell cell;
        cell.date = QDate(first.year(), first.month(), d);
        cell.key = formatDateKey(cell.date);
        cell.inRange = cell.date >= bounds.start && cell.date <= bounds.end;
        cell.isToday = cell.key == today;
        if (const json::Object *entry = byKey.value(cell.key)) {
            const std::optional<double> pnl = readShownAmount(entry->if_contains("pnl"));
            cell.pnl = pnl.value_or(0);
            cell.pnlShown = pnl.has_value();
            const json::Value *trades = entry->if_contains("trades");
            cell.trades = trades && !trades->is_null() ? int(std::trunc(readAmount(trades))) : 0;
        }
        cells << cell;
    }
    return cells;
}

} // namespace trades
