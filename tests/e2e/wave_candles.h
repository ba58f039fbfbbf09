#pragma once
// The hourly candles the probes' loopback backends serve: a gentle wave, reproducible from the
// open times alone, so that two pages of the same hours are the same candles.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace e2e {

inline constexpr qint64 kHourMs = 3600 * 1000;

// `count` hourly candles, the newest opening at `newestOpenMs`.
inline QJsonArray waveCandles(qint64 newestOpenMs, int count)
{
    QJsonArray list;
    for (int i = count - 1; i >= 0; --i) {
        const qint64 open = newestOpenMs - qint64(i) * kHourMs;
        const double base = 60000 + 1500 * std::sin(double(open / kHourMs) / 17.0) + 400 * std::sin(double(open / kHourMs) / 3.0);
        const double close = base + ((open / kHourMs) % 3 == 0 ? -180 : 150);
        list.append(QJsonObject{{QStringLiteral("open_time_ms"), double(open)},
                                {QStringLiteral("timestamp"), QDateTime::fromMSecsSinceEpoch(open, Qt::UTC).toString(Qt::ISODate)},
                                {QStringLiteral("open"), base},
                                {QStringLiteral("high"), std::max(base, close) + 120},
                                {QStringLiteral("low"), std::min(base, close) - 120},
                                {QStringLiteral("close"), close},
                                {QStringLiteral("volume"), 1000 + double((open / kHourMs) % 7) * 250}});
    }
    return list;
}

} // namespace e2e
