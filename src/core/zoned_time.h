#pragma once
// An instant seen in a time zone: the local wall-clock values there.
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace boost::json { class value; }

namespace zoned {

// The largest distance from the epoch a date-time may have, in milliseconds (100,000,000 days).
inline constexpr qint64 kMaxEpochMs = 8640000000000000;

// The date-time of `epochMs` in `zone`: its year, month, day, hour, minute and second are the
// wall-clock values there, the offset and abbreviation those in force at that instant. UTC has
// offset 0 and the abbreviation "UTC". Throws std::invalid_argument beyond kMaxEpochMs.
QDateTime zonedDateTimeFromMs(const QTimeZone &zone, qint64 epochMs);

// "2025-03-01 16:05:00 +08:00": the wall-clock date-time of `epochMs` in `zone` (24-hour clock,
// ASCII digits) and the zone's offset from UTC at that instant in whole minutes. Callers
// normalise a stored zone name with platform::normalizeTimeZoneName before they look it up, and
// add the zone's name where they show it. Throws std::invalid_argument beyond kMaxEpochMs.
QString zonedDateTimeText(const QTimeZone &zone, qint64 epochMs);

// "2025-03-01 16:05:00 +08:00 (Asia/Singapore)": the JSON number of epoch milliseconds (a
// fraction cut toward zero) in the zone, with the zone's offset in whole minutes and its name;
// "—" for a value that is not a finite number (a numeric text neither) or lies beyond the
// representable dates. `zoneName` is normalised by the caller (platform::normalizeTimeZoneName);
// a zone the system cannot look up reads UTC.
QString formatZonedTimestamp(const boost::json::value *value, const QString &zoneName);
// The same of a number of epoch milliseconds (none: "—").
QString formatZonedTimestamp(std::optional<double> epochMs, const QString &zoneName);
// The instant of a server timestamp: an ISO 8601 text with a "T" or a blank between date and time
// and an optional zone suffix ("Z", "+08:00", "+0800"). A date and time without a suffix is UTC; a
// bare date is local midnight. A blank text or a text that is no timestamp gives nothing.
std::optional<QDateTime> parseServerTimestamp(const QString &text);

// 2024-05-01T12:34:56.789Z (a UTC time; no "Z" for a local one), the year as four digits or a
// sign and six.
QString formatIsoDateTime(const QDateTime &dateTime);

} // namespace zoned
