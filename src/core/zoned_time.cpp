/*
 * Reads server timestamps into instants and writes instants as text, either as wall-clock time in
 * a zone or in ISO form. Both formatZonedTimestamp() overloads end in the one that takes a number,
 * which goes through zonedDateTimeText() to zonedDateTimeFromMs(). That last one guards the range
 * by throwing; formatZonedTimestamp() turns this into a dash, while direct callers of the other
 * two must handle it themselves.
 */
#include "core/zoned_time.h"

#include "core/json.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace zoned {

std::optional<QDateTime> parseServerTimestamp(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression zoneSuffix(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"));
    QString iso = trimmed;
    // Qt reads a date-time without a zone as local time, so "2025-03-01 16:05:00" is given a "Z"
    // first. A bare date has neither "T" nor a blank and stays as it is.
    if (!zoneSuffix.match(iso).hasMatch() && (iso.contains(QLatin1Char('T')) || iso.contains(QLatin1Char(' '))))
        iso += QLatin1Char('Z');
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QDateTime zonedDateTimeFromMs(const QTimeZone &zone, qint64 epochMs)
{
    if (epochMs > kMaxEpochMs || epochMs < -kMaxEpochMs)
        throw std::invalid_argument("Time out of range: " + std::to_string(epochMs));
    const QTimeZone where = zone.isValid() ? zone : QTimeZone::utc();
    return QDateTime::fromMSecsSinceEpoch(epochMs, where);
}

QString zonedDateTimeText(const QTimeZone &zone, qint64 epochMs)
{
    const QDateTime local = zonedDateTimeFromMs(zone, epochMs);
    const int offsetMinutes = local.offsetFromUtc() / 60;  // truncated toward zero
    // The sign is written separately, so the hour and minute parts need a positive number: -210
    // minutes gives "-", then 210 / 60 = 3 and 210 % 60 = 30, which reads "-03:30".
    const int absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    const QDate d = local.date();
    const QTime t = local.time();
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    const QString year = QString::number(d.year() < 0 ? -d.year() : d.year()).rightJustified(4, QLatin1Char('0'));
    return (d.year() < 0 ? QStringLiteral("-") : QString()) + year + QLatin1Char('-') + two(d.month()) +
           QLatin1Char('-') + two(d.day()) + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute()) +
           QLatin1Char(':') + two(t.second()) + QLatin1Char(' ') + QLatin1Char(offsetMinutes < 0 ? '-' : '+') +
           two(absolute / 60) + QLatin1Char(':') + two(absolute % 60);
}

QString formatZonedTimestamp(const boost::json::value *value, const QString &zoneName)
{
    boost::json::error_code ec;
    const double ms = value ? value->to_number<double>(ec) : 0;
    // A null pointer and a failed conversion both become an empty optional, so the overload below
    // makes the dash for them.
    return formatZonedTimestamp(value && !ec ? std::optional<double>(ms) : std::nullopt, zoneName);
}

QString formatZonedTimestamp(std::optional<double> epochMs, const QString &zoneName)
{
    const QString dash = QStringLiteral("\u2014");
    // Must come before the cast to qint64 below, since converting a double too large for the type,
    // such as 1e300, is undefined behaviour.
    if (!epochMs || !std::isfinite(*epochMs) || std::abs(*epochMs) >= double(kMaxEpochMs) + 1)
        return dash;
    const double ms = *epochMs;
    QTimeZone zone(zoneName.toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    try {
        return zonedDateTimeText(zone, qint64(std::trunc(ms))) + QStringLiteral(" (") + zoneName + QLatin1Char(')');
    } catch (const std::invalid_argument &) {
        return dash;
    }
}

QString formatIsoDateTime(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    const int year = date.year();
    QString yearText;
    // Years outside four digits carry a sign and are padded to six: 12024 becomes "+012024".
    if (year >= -9999 && year <= 9999)
        yearText = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    else
        yearText = (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                   QStringLiteral("%1").arg(std::abs(year), 6, 10, QLatin1Char('0'));
    QString text = yearText + QStringLiteral("-%1-%2T%3:%4:%5.%6")
                                  .arg(date.month(), 2, 10, QLatin1Char('0'))
                                  .arg(date.day(), 2, 10, QLatin1Char('0'))
                                  .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                  .arg(time.minute(), 2, 10, QLatin1Char('0'))
                                  .arg(time.second(), 2, 10, QLatin1Char('0'))
                                  .arg(time.msec(), 3, 10, QLatin1Char('0'));
    const Qt::TimeSpec spec = dateTime.timeSpec();
    // UTC can arrive as the UTC spec, as a fixed offset of zero or as the UTC time zone, and all
    // three get the "Z". Other date-times get no suffix, so their text does not tell their offset.
    if (spec == Qt::UTC || (spec == Qt::OffsetFromUTC && dateTime.offsetFromUtc() == 0) ||
        (spec == Qt::TimeZone && dateTime.timeZone() == QTimeZone::utc()))
        text += QLatin1Char('Z');
    return text;
}

} // namespace zoned
