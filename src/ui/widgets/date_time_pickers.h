#pragma once
// The date picker and the time picker: each a modal dialog over the window of its context with
// the cancelling and confirming buttons. Enter (or a double click on a day) confirms; Escape, a
// click outside and Cancel give nothing.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QTime>

#include <optional>

class QWidget;

namespace ui {

inline constexpr char kDatePicker[] = "date-picker";
inline constexpr char kDatePickerCalendar[] = "date-picker-calendar";
inline constexpr char kDateRangePicker[] = "date-range-picker";
inline constexpr char kRangeStartCalendar[] = "date-range-start";
inline constexpr char kRangeEndCalendar[] = "date-range-end";
inline constexpr char kTimePicker[] = "time-picker";
inline constexpr char kTimePickerField[] = "time-picker-field";
inline constexpr char kPickerConfirm[] = "picker-confirm";
inline constexpr char kPickerCancel[] = "picker-cancel";

// A day from `first` to `last`, opening at `initial` clamped into that range.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last);
struct DateRange {
    QDate start;
    QDate end;
};
// A first and a last day from `first` to `last`, side by side, opening at `initial` (each
// clamped; a range given backwards is turned round).
QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget *context, DateRange initial, QDate first, QDate last);
// An hour and minute (24-hour clock), opening at `initial` without its seconds.
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial);

} // namespace ui
