#include "widget_kit/candle_times.h"

#include "market_data/timeframes.h"
#include "widget_kit/refresh_ticker.h"

namespace widget_kit {

std::chrono::milliseconds delayUntilNextCandle(const QString &timeframe, std::chrono::milliseconds grace, qint64 nowMs)
{
    const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(market::timeframeDuration(timeframe));
    return delayToTimeframeBoundary(nowMs, period, grace);
}

QString shortDateTimeText(const QString &text)
{
    return text.size() >= 16 ? text.mid(5, 11) : text;
}

} // namespace widget_kit
