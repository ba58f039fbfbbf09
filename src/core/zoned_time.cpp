#include "core/zoned_time.h"

#include <stdexcept>
#include <string>

namespace zoned {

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

} // namespace zoned
