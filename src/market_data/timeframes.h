#pragma once
// Timeframe codes ("15m", "4h", "1M"): a whole number followed by a unit letter. Units are
// case-sensitive ("m" minute, "M" month of 30 days). One reader splits a code; the three
// readings below are the only ways the application turns a code into a length.
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

namespace market {

struct TimeframeCode {
    qint64 count = 0;
    char16_t unit = 0;
};

// The text before the last character read as a whole number (an optional sign and decimal
// digits), and the last character; nothing for a text of fewer than two characters or a count
// that does not read.
std::optional<TimeframeCode> readTimeframeCode(QStringView code);

// The minutes of one unit: m 1, h 60, d 1440, w 10080, M 43200, y 525600; 0 for any other.
qint64 timeframeUnitMinutes(char16_t unit);

// The code's length in minutes for any unit above (the statistics periods and their tolerance);
// 0 when the count or the unit does not read.
qint64 timeframeMinutes(const QString &code);

// A candle period: the code, trimmed, as a positive count of "m", "h" or "d"; 5 minutes for
// anything else (other units, a single character, a count that does not read, is not above 0 or
// is beyond the range of int).
inline constexpr std::chrono::minutes kDefaultTimeframeDuration{5};
std::chrono::minutes timeframeDuration(const QString &code);

// The length of a code the chart lists (1m 3m 5m 15m 30m 1h 2h 4h 6h 8h 12h 1d 2d 3d 5d 1w 1M
// 3M 1y), compared exactly; nothing for any other code.
std::optional<int> chartTimeframeMinutes(const QString &code);

} // namespace market
