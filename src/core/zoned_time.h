#pragma once
// An instant seen in a time zone: the local wall-clock values there.
#include <QDateTime>
#include <QTimeZone>

namespace zoned {

// The largest distance from the epoch a date-time may have, in milliseconds (100,000,000 days).
inline constexpr qint64 kMaxEpochMs = 8640000000000000;

// The date-time of `epochMs` in `zone`: its year, month, day, hour, minute and second are the
// wall-clock values there, the offset and abbreviation those in force at that instant. UTC has
// offset 0 and the abbreviation "UTC". Throws std::invalid_argument beyond kMaxEpochMs.
QDateTime zonedDateTimeFromMs(const QTimeZone &zone, qint64 epochMs);

} // namespace zoned
