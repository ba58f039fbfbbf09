/*
 * Requests the leverage flush reply and turns its optional figures into the short texts of the
 * panel. Each formatter first passes its figure through one filter that merges missing, NaN and
 * infinite values, so callers hand over raw figures unchecked.
 */
#include "analytics/structure/leverage_flush_api.h"

#include "api/api_client.h"
#include "api/response_decoding.h"
#include "core/number_text.h"
#include "core/zoned_time.h"
#include "platform/time_zone_name.h"

#include <QTimeZone>

#include <cmath>
#include <stdexcept>

namespace analytics {

namespace {

FlushFigure flushNumber(FlushFigure value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

const QString kFlushDash = QStringLiteral("-");

} // namespace

// The client is held by reference across the suspension, so it must outlive the request.
QCoro::Task<json::Object> fetchLeverageFlush(api::ApiClient &client)
{
    api::Call call;
    call.path = QString::fromLatin1(kLeverageFlushPath);
    call.rule = api::SuccessRule::Only200;
    const net::HttpReply reply = co_await client.send(std::move(call));
    co_return api::decodeResponseObject(reply);
}

QString formatFlushTime(FlushFigure value, const QString &timeZone)
{
    // The range is checked before the cast because converting a double that does not fit in qint64
    // is undefined in C++. The cast then drops any fraction of a millisecond.
    const std::optional<double> ms = flushNumber(value);
    if (!ms || std::abs(*ms) > double(zoned::kMaxEpochMs))
        return kFlushDash;
    QTimeZone zone(platform::normalizeTimeZoneName(timeZone).toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    return zoned::zonedDateTimeFromMs(zone, qint64(*ms)).toString(QStringLiteral("MM-dd HH:mm"));
}

QString formatRatePercent(FlushFigure value)
{
    const std::optional<double> rate = flushNumber(value);
    if (!rate)
        return kFlushDash;
    // A finite rate can still overflow when multiplied by 100, hence the second check. 0.0001
    // becomes 0.01 and is written "+0.0100%"; zero gets no sign.
    const double percent = *rate * 100;
    if (!std::isfinite(percent))
        return numtext::notFiniteText();
    return (percent > 0 ? QStringLiteral("+") : QString()) + numtext::fixed(percent, 4) + QLatin1Char('%');
}

QString formatDropPercent(FlushFigure value)
{
    const std::optional<double> drop = flushNumber(value);
    return drop ? numtext::finiteFixed(*drop * 100, 1, QStringLiteral("%")) : kFlushDash;
}

QString formatFlushWhole(FlushFigure value)
{
    const std::optional<double> number = flushNumber(value);
    return number ? numtext::fixed(*number, 0) : kFlushDash;
}

QString formatFlushRatio(FlushFigure value)
{
    const std::optional<double> number = flushNumber(value);
    return number ? numtext::fixed(*number, 2) : kFlushDash;
}

} // namespace analytics
