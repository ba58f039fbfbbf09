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

} // namespace zoned
