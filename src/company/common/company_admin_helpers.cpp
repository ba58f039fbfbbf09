/*
 * Turns server timestamps into date and time text for a user's zone and language, and shows timed
 * notices on a screen. A JSON value is first reduced to its text, the text is parsed to an
 * instant, the instant is moved to the wall clock of the normalised zone, and a pattern chosen by
 * language writes it out. Text that doesn't parse is returned unchanged, so callers get something
 * to display instead of an error. The functions keep no state between calls.
 */
#include "company/common/company_admin_helpers.h"

#include "core/json_coercion.h"
#include "core/zoned_time.h"
#include "platform/time_zone_name.h"
#include "ui/messenger.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <stdexcept>

namespace company {
namespace {

// How each language writes a numeric date and an hour and minute: the patterns the locale data
// gives for the skeletons "yMd" and "jm".
enum class DayOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// Filled by position in clockPatternFor, so a field added or moved here must be matched in each
// return there.
struct ClockPattern {
    DayOrder order;
    bool twentyFourHour;
    QString am;
    QString pm;
    bool markerFirst;     // "上午10:00" rather than "10:00 AM"
    QString markerGap;    // between the time and a trailing marker
};

// The tag is compared exactly and case-sensitively: "zh_TW" matches neither Chinese branch and
// gets the English pattern.
ClockPattern clockPatternFor(const QString &localeTag)
{
    // A narrow no-break space stands between the time and a trailing day-period marker.
    const QString narrowSpace(QChar(0x202F));
    if (localeTag == QLatin1String("ms"))
        return {DayOrder::DayMonthYear, false, QStringLiteral("PG"), QStringLiteral("PTG"), false, narrowSpace};
    // The markers can stay empty because hourMinute returns before reading them when
    // twentyFourHour is set.
    if (localeTag == QLatin1String("zh"))
        return {DayOrder::YearMonthDay, true, {}, {}, false, {}};
    if (localeTag == QLatin1String("zh_Hant"))
        return {DayOrder::YearMonthDay, false, QStringLiteral("上午"), QStringLiteral("下午"), true, {}};
    return {DayOrder::MonthDayYear, false, QStringLiteral("AM"), QStringLiteral("PM"), false, narrowSpace};
}

QString numericDay(const QDate &date, const ClockPattern &p)
{
    // Numbers are not padded: 5 March 2024 gives "5/3/2024", "2024/3/5" or "3/5/2024", depending
    // on the order.
    const QString y = QString::number(date.year());
    const QString m = QString::number(date.month());
    const QString d = QString::number(date.day());
    switch (p.order) {
    case DayOrder::DayMonthYear:
        return d + QLatin1Char('/') + m + QLatin1Char('/') + y;
    case DayOrder::YearMonthDay:
        return y + QLatin1Char('/') + m + QLatin1Char('/') + d;
    case DayOrder::MonthDayYear:
        break;
    }
    return m + QLatin1Char('/') + d + QLatin1Char('/') + y;
}

QString hourMinute(const QTime &time, const ClockPattern &p)
{
    const QString minutes = QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
    if (p.twentyFourHour)
        return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(minutes);
    // Hours 0 and 12 both leave remainder 0 and must read as 12; 13 becomes 1. With the AM/PM
    // pattern, 00:05 is "12:05 AM" and 12:05 is "12:05 PM".
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QString clock = QString::number(hour12) + QLatin1Char(':') + minutes;
    const QString &marker = time.hour() < 12 ? p.am : p.pm;
    return p.markerFirst ? marker + clock : clock + p.markerGap + marker;
}

// The instant as the wall clock of the normalised zone shows it, or nothing beyond the range.
std::optional<QDateTime> inZone(const QDateTime &instant, const QString &zoneName)
{
    const QTimeZone zone = zoneName == QLatin1String("UTC") ? QTimeZone::utc() : QTimeZone(zoneName.toUtf8());
    try {
        // Only the milliseconds since the epoch are passed on, so the zone the instant itself
        // carries has no effect on the result.
        return zoned::zonedDateTimeFromMs(zone, instant.toMSecsSinceEpoch());
    } catch (const std::invalid_argument &) {
        // Only std::invalid_argument becomes an empty result; any other exception reaches the
        // caller.
        return std::nullopt;
    }
}

QString textOrEmpty(const json::Value *value) { return json::textOf(value).value_or(QString()); }

} // namespace

// The zoned:: qualifier matters: without it the call would resolve to this function and recurse.
std::optional<QDateTime> parseServerTimestamp(const QString &text) { return zoned::parseServerTimestamp(text); }

std::optional<QDateTime> parseServerTimestamp(const json::Value *value)
{
    const std::optional<QString> text = json::textOf(value);
    if (!text)
        return std::nullopt;
    return parseServerTimestamp(*text);
}

QString formatDateTimeInZone(const QDateTime &instant, const QString &timeZone, const QString &localeTag)
{
    // The normalised name is kept because it is also printed at the end, so the text names the
    // zone that was really applied.
    const QString zoneName = platform::normalizeTimeZoneName(timeZone);
    const std::optional<QDateTime> local = inZone(instant, zoneName);
    if (!local)
        return instant.toString(Qt::ISODate);
    const ClockPattern p = clockPatternFor(localeTag);
    // For a local time of 14:07 on 5 March 2024 in Asia/Kuala_Lumpur, "ms" gives "5/3/2024 2:07
    // PTG (Asia/Kuala_Lumpur)", with the narrow space before PTG.
    return numericDay(local->date(), p) + QLatin1Char(' ') + hourMinute(local->time(), p) + QStringLiteral(" (") +
           zoneName + QLatin1Char(')');
}

QString formatDayInZone(const QDateTime &instant, const QString &timeZone, const QString &localeTag)
{
    const std::optional<QDateTime> local = inZone(instant, platform::normalizeTimeZoneName(timeZone));
    if (!local)
        return instant.toString(Qt::ISODate);
    // The day is the local one: 20:00 UTC on 5 March is already 6 March in a zone eight hours
    // ahead.
    return numericDay(local->date(), clockPatternFor(localeTag));
}

QString formatServerDateInZone(const json::Value *value, const QString &timeZone, const QString &localeTag)
{
    return formatServerDateInZone(textOrEmpty(value), timeZone, localeTag);
}

QString formatServerDateInZone(const QString &text, const QString &timeZone, const QString &localeTag)
{
    const std::optional<QDateTime> instant = parseServerTimestamp(text);
    return instant ? formatDateTimeInZone(*instant, timeZone, localeTag) : text;
}

QString formatServerDayInZone(const json::Value *value, const QString &timeZone, const QString &localeTag)
{
    return formatServerDayInZone(textOrEmpty(value), timeZone, localeTag);
}

QString formatServerDayInZone(const QString &text, const QString &timeZone, const QString &localeTag)
{
    const std::optional<QDateTime> instant = parseServerTimestamp(text);
    return instant ? formatDayInZone(*instant, timeZone, localeTag) : text;
}

QString formatTimestampInZone(const json::Value *value, const QString &timeZone)
{
    return formatTimestampInZone(textOrEmpty(value), timeZone);
}

QString formatTimestampInZone(const QString &text, const QString &timeZone)
{
    const std::optional<QDateTime> instant = parseServerTimestamp(text);
    // A failed parse and a failed zone conversion both leave this empty, so either way the
    // original text is returned, whereas formatServerDateInZone falls back to ISO text when the
    // conversion fails.
    const std::optional<QDateTime> local = instant ? inZone(*instant, platform::normalizeTimeZoneName(timeZone)) : std::nullopt;
    if (!local)
        return text;
    const QDate d = local->date();
    return QStringLiteral("%1-%2-%3 ").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'))
               .arg(d.day(), 2, 10, QLatin1Char('0'))
           + local->time().toString(QStringLiteral("HH:mm:ss"));
}

void showMessageSnackBar(QWidget *screen, const QString &text)
{
    ui::Messenger *messenger = ui::messengerOf(screen);
    if (!messenger)
        return;
    // Hiding comes before showing so that it acts on the earlier notice and not on the new one.
    messenger->hideCurrent();
    messenger->showText(text, kCompanyMessageMs);
}

void showSnackBarKeepingCurrent(QWidget *screen, const QString &text)
{
    // Without a messenger for the screen, the text is dropped silently, as in showMessageSnackBar.
    if (ui::Messenger *messenger = ui::messengerOf(screen))
        messenger->showText(text, kCompanyMessageMs);
}

} // namespace company
