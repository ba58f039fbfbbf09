/*
 * Lets the user choose a day, a pair of days or a time in a dialog and hands the choice back
 * through a coroutine. Each pick function builds its Qt control, wraps it in a PickerContent with
 * a callback that reads that control, then waits on showDialog(). Confirming pops the dialog with
 * the callback's value, cancelling pops it without one. After the wait only the returned variant
 * is looked at, not the control, and a missing or invalid value becomes nullopt.
 */
#include "ui/widgets/date_time_pickers.h"

#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/shared_texts.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <utility>

namespace ui {

namespace {

bool isConfirmKey(const QEvent *event)
{
    // The type comes first because the cast below is valid only for key events.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so both
    // are needed.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The picker's frame: the control on top, Cancel and OK at the bottom end. `value` reads the
// control's choice when the picker is confirmed; Enter in the control confirms too.
class PickerContent : public QWidget {
public:
    // `control` must be complete when it is passed in: the event filter goes only onto the
    // children it has at this moment.
    PickerContent(const char *key, QWidget *control, std::function<QVariant()> value)
        : m_control(control), m_value(std::move(value))
    {
        setObjectName(QString::fromLatin1(key));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kSpacingL, kSpacingL, kSpacingL, kSpacingM);
        column->setSpacing(kSpacingM);
        column->addWidget(control);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        m_cancel = keyed(textButton(), QString::fromLatin1(kPickerCancel));
        m_confirm = keyed(textButton(), QString::fromLatin1(kPickerConfirm));
        buttons->addWidget(m_cancel);
        buttons->addWidget(m_confirm);
        column->addLayout(buttons);
        connect(m_cancel, &QPushButton::clicked, this, [this] { popDialog(this); });
        connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
        control->installEventFilter(this);
        // A key press goes to the widget with the focus, which may be a part inside the control,
        // so filtering the control alone would miss it.
        for (QWidget *child : control->findChildren<QWidget *>())
            child->installEventFilter(this);
        onLanguageChanged(this, [this] { retranslate(); });
        // The buttons were made without a text, so this call gives them their first one.
        retranslate();
        control->setFocus();
    }

    // The value is read before popDialog() runs, while the control is still there to ask.
    void confirm() { popDialog(this, m_value()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isConfirmKey(event)) {
            confirm();
            // Consuming the key keeps it from the control. A calendar emits activated on Enter as
            // well, which would otherwise confirm a second time.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void retranslate()
    {
        m_cancel->setText(sharedText(SharedText::Cancel));
        m_confirm->setText(sharedText(SharedText::Ok));
    }

    QWidget *m_control;
    std::function<QVariant()> m_value;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last)
{
    auto *calendar = keyed(new QCalendarWidget, QString::fromLatin1(kDatePickerCalendar));
    calendar->setDateRange(first, last);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // An invalid `initial` opens at `first`. With a range from the 10th to the 20th, the 3rd opens
    // at the 10th and the 25th at the 20th.
    QDate start = initial.isValid() ? initial : first;
    if (start < first)
        start = first;
    if (start > last)
        start = last;
    calendar->setSelectedDate(start);
    QPointer<QCalendarWidget> guard(calendar);
    // Should the calendar be gone when the value is read, the guard is null and the empty variant
    // ends as nullopt below.
    auto *content = new PickerContent(kDatePicker, calendar, [guard] {
        return guard ? QVariant(guard->selectedDate()) : QVariant();
    });
    QPointer<PickerContent> contentGuard(content);
    // This serves the double click on a day; Enter is already taken by the event filter.
    QObject::connect(calendar, &QCalendarWidget::activated, content, [contentGuard] {
        if (contentGuard)
            contentGuard->confirm();
    });
    DialogOptions options;
    options.objectName = QString::fromLatin1(kDatePicker) + QStringLiteral("-dialog");
    const RouteResult result = co_await showDialog(context, content, options);
    // The caller gets either a valid day or nullopt, never an invalid QDate.
    if (!result || !result->canConvert<QDate>() || !result->toDate().isValid())
        co_return std::nullopt;
    co_return result->toDate();
}

namespace {

QDate clampedDate(QDate date, QDate first, QDate last)
{
    if (!date.isValid() || date < first)
        return first;
    return date > last ? last : date;
}

// The calendar is made without a parent; adding it to a row that belongs to a widget gives it one.
QCalendarWidget *rangeCalendar(const char *key, QDate selected, QDate first, QDate last)
{
    auto *calendar = keyed(new QCalendarWidget, QString::fromLatin1(key));
    calendar->setDateRange(first, last);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setSelectedDate(clampedDate(selected, first, last));
    return calendar;
}

} // namespace

QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget *context, DateRange initial, QDate first, QDate last)
{
    auto *both = new QWidget;
    auto *row = new QHBoxLayout(both);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacingL);
    QCalendarWidget *start = rangeCalendar(kRangeStartCalendar, initial.start, first, last);
    QCalendarWidget *end = rangeCalendar(kRangeEndCalendar, initial.end, first, last);
    row->addWidget(start);
    row->addWidget(end);
    QPointer<QCalendarWidget> startGuard(start), endGuard(end);
    // Both calendars must be inside `both` by now, or PickerContent would not find them and Enter
    // would not confirm from them.
    auto *content = new PickerContent(kDateRangePicker, both, [startGuard, endGuard] {
        if (!startGuard || !endGuard)
            return QVariant();
        // The start goes first and the end second; the code after the wait reads them by position.
        return QVariant(QVariantList{startGuard->selectedDate(), endGuard->selectedDate()});
    });
    DialogOptions options;
    options.objectName = QString::fromLatin1(kDateRangePicker) + QStringLiteral("-dialog");
    const RouteResult result = co_await showDialog(context, content, options);
    if (!result)
        co_return std::nullopt;
    const QVariantList dates = result->toList();
    // A variant that holds no list gives an empty one, so the size is checked before at() is used.
    if (dates.size() != 2 || !dates.at(0).toDate().isValid() || !dates.at(1).toDate().isValid())
        co_return std::nullopt;
    DateRange range{dates.at(0).toDate(), dates.at(1).toDate()};
    // The calendars do not limit each other, so the days can come backwards: 20th and 12th become
    // 12th to 20th. Equal days stay a range of one day.
    if (range.end < range.start)
        std::swap(range.start, range.end);
    co_return range;
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial)
{
    auto *field = keyed(new QTimeEdit, QString::fromLatin1(kTimePickerField));
    field->setDisplayFormat(QStringLiteral("HH:mm"));
    // Stepping up from hour 23 goes round to 00 instead of stopping.
    field->setWrapping(true);
    // 09:41:37 opens as 09:41, and an invalid time as 00:00.
    field->setTime(initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(0, 0));
    field->setMinimumHeight(kControlHeight);
    QPointer<QTimeEdit> guard(field);
    auto *content = new PickerContent(kTimePicker, field, [guard] {
        return guard ? QVariant(guard->time()) : QVariant();
    });
    DialogOptions options;
    options.objectName = QString::fromLatin1(kTimePicker) + QStringLiteral("-dialog");
    const RouteResult result = co_await showDialog(context, content, options);
    if (!result || !result->canConvert<QTime>() || !result->toTime().isValid())
        co_return std::nullopt;
    const QTime t = result->toTime();
    co_return QTime(t.hour(), t.minute());
}

} // namespace ui
