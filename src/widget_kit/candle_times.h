#pragma once
// Two small time rules the analysis widgets share: the wait until a moment after the next candle
// close of a timeframe (the refreshes that follow the candles), and the short month-day and
// hour:minute form of an ISO date-time that their axes and tiles show. Pure: plain values only.
#include <QString>

#include <chrono>
#include <optional>

namespace widget_kit {

// With P the timeframe's candle period (market::timeframeDuration: a whole number of m, h or d,
// else 5 minutes), b the start of the candle that holds `nowMs` and g the grace: the wait to b + g
// while that is still ahead, else to b + P + g; never below 1 s nor above P. Boundaries are
// whole multiples of P since the epoch (UTC; a week of 7d from Monday), the refresh ticker's
// own rule (delayToTimeframeBoundary).
std::chrono::milliseconds delayUntilNextCandle(const QString &timeframe, std::chrono::milliseconds grace, qint64 nowMs);

// A text of 16 characters or more cut to its characters 5 to 15 ("2025-03-01T16:05:00Z" ->
// "03-01T16:05"); shorter texts as they are. For texts already in the form to show; a backend
// time goes through the zoned forms below.
QString shortDateTimeText(const QString &text);

// The times the backend sends, as every screen shows them: the instant of the text
// (zoned::parseServerTimestamp: "Z", an offset, or UTC without one) in the user's time zone
// `zoneName` (platform::normalizeTimeZoneName; UTC when unknown), on a 24-hour clock. A text that
// is no timestamp, and a date without a time, are shown trimmed, as they came.
// "12-19 22:05": month-day and hour:minute.
QString shortDateTimeText(const QString &text, const QString &zoneName);
// "22:05": hour:minute.
QString timeOfDayText(const QString &text, const QString &zoneName);
// "22:05:13".
QString timeOfDaySecondsText(const QString &text, const QString &zoneName);
// "2026-12-19 22:05".
QString dateTimeText(const QString &text, const QString &zoneName);
// "2026-12-19 22:05:13".
QString dateTimeSecondsText(const QString &text, const QString &zoneName);
// A reply's last-update time as the status headers show it after "Last refreshed":
// dateTimeSecondsText; none stays none.
std::optional<QString> lastUpdatedText(const std::optional<QString> &text, const QString &zoneName);

} // namespace widget_kit
