#include "market_data/timeframes.h"

#include <array>
#include <limits>

namespace market {

namespace {

constexpr std::array<const char16_t *, 19> kChartTimeframeCodes{
    u"1m", u"3m", u"5m", u"15m", u"30m", u"1h", u"2h", u"4h", u"6h", u"8h",
    u"12h", u"1d", u"2d", u"3d", u"5d", u"1w", u"1M", u"3M", u"1y",
};

// count × the unit's minutes; nothing for an unknown unit or a product past 64 bits.
std::optional<qint64> timeframeCodeMinutes(const TimeframeCode &code)
{
    const qint64 unit = timeframeUnitMinutes(code.unit);
    qint64 minutes = 0;
    if (unit == 0 || __builtin_mul_overflow(code.count, unit, &minutes))
        return std::nullopt;
    return minutes;
}

} // namespace

std::optional<TimeframeCode> readTimeframeCode(QStringView code)
{
    if (code.size() < 2)
        return std::nullopt;
    const QStringView number = code.chopped(1);
    // A sign and decimal digits only: blanks are trimmed by the readings that allow them.
    const qsizetype first = number.front() == u'-' || number.front() == u'+' ? 1 : 0;
    if (first == number.size())
        return std::nullopt;
    for (qsizetype i = first; i < number.size(); ++i)
        if (number[i] < u'0' || number[i] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 count = number.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return TimeframeCode{count, code.back().unicode()};
}

qint64 timeframeUnitMinutes(char16_t unit)
{
    switch (unit) {
    case u'm': return 1;
    case u'h': return 60;
    case u'd': return 1440;
    case u'w': return 10080;
    case u'M': return 43200;
    case u'y': return 525600;
    default: return 0;
    }
}

qint64 timeframeMinutes(const QString &code)
{
    const std::optional<TimeframeCode> read = readTimeframeCode(code);
    return read ? timeframeCodeMinutes(*read).value_or(0) : 0;
}

std::chrono::minutes timeframeDuration(const QString &code)
{
    const std::optional<TimeframeCode> read = readTimeframeCode(QStringView(code).trimmed());
    // A count is read as a whole number of the platform's int; a longer one does not read.
    if (!read || read->count <= 0 || read->count > std::numeric_limits<int>::max()
        || (read->unit != u'm' && read->unit != u'h' && read->unit != u'd'))
        return kDefaultTimeframeDuration;
    const std::optional<qint64> minutes = timeframeCodeMinutes(*read);
    return minutes ? std::chrono::minutes(*minutes) : kDefaultTimeframeDuration;
}

std::optional<int> chartTimeframeMinutes(const QString &code)
{
    for (const char16_t *listed : kChartTimeframeCodes)
        if (code == QStringView(listed))
            return int(timeframeMinutes(code));
    return std::nullopt;
}

} // namespace market
