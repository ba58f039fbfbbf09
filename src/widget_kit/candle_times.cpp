/*
 * Turns server time texts into the user's zone and computes the wait for the next candle. The
 * zoned forms differ only in the pattern they pass to one shared helper, which returns the trimmed
 * input whenever it cannot convert it.
 */
#include "widget_kit/candle_times.h"

#include "core/zoned_time.h"
#include "market_data/timeframes.h"
#include "platform/time_zone_name.h"
#include "widget_kit/refresh_ticker.h"

#include <QTimeZone>

#include <stdexcept>

namespace widget_kit {

// With a 5-minute period and a grace of 10 s, 12:00:04 waits 6 s, until 12:00:10, while 12:03:00
// waits 130 s, until 12:05:10.
std::chrono::milliseconds delayUntilNextCandle(const QString &timeframe, std::chrono::milliseconds grace, qint64 nowMs)
{
    const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(market::timeframeDuration(timeframe));
    return delayToTimeframeBoundary(nowMs, period, grace);
}

QString shortDateTimeText(const QString &text)
{
    // Sixteen is 5 + 11, the shortest text that fills the whole cut.
    return text.size() >= 16 ? text.mid(5, 11) : text;
}

namespace {

// For a zone two hours ahead of UTC, "2026-12-19T20:05:13Z" with the pattern "HH:mm" gives
// "22:05".
QString zonedText(const QString &text, const QString &zoneName, const QString &pattern)
{
    const QString trimmed = text.trimmed();
    // A date alone names a day, not an instant: it stays as it came.
    if (!trimmed.contains(QLatin1Char('T')) && !trimmed.contains(QLatin1Char(' ')))
        return trimmed;
    const std::optional<QDateTime> instant = zoned::parseServerTimestamp(trimmed);
    if (!instant)
        return trimmed;
    QTimeZone zone(platform::normalizeTimeZoneName(zoneName).toUtf8());
    // A zone name Qt does not know falls back to UTC, so a time is still shown.
    if (!zone.isValid())
        zone = QTimeZone::utc();
    try {
        return zoned::zonedDateTimeFromMs(zone, instant->toMSecsSinceEpoch()).toString(pattern);
    } catch (const std::invalid_argument &) {
        // An instant that cannot be expressed in the zone is shown as it came; the exception does
        // not reach the widgets.
        return trimmed;
    }
}

} // namespace

QString shortDateTimeText(const QString &text, const QString &zoneName)
{
    return zonedText(text, zoneName, QStringLiteral("MM-dd HH:mm"));
}

QString timeOfDayText(const QString &text, const QString &zoneName) { return zonedText(text, zoneName, QStringLiteral("HH:mm")); }

QString timeOfDaySecondsText(const QString &text, const QString &zoneName)
{
    return zonedText(text, zoneName, QStringLiteral("HH:mm:ss"));
}

QString dateTimeText(const QString &text, const QString &zoneName)
{
    return zonedText(text, zoneName, QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString dateTimeSecondsText(const QString &text, const QString &zoneName)
{
    return zonedText(text, zoneName, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QString> lastUpdatedText(const std::optional<QString> &text, const QString &zoneName)
{
    return text ? std::optional<QString>(dateTimeSecondsText(*text, zoneName)) : std::nullopt;
}

} // namespace widget_kit
