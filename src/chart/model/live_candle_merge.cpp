#include "chart/model/live_candle_merge.h"

#include "chart/model/candle_payload.h"

#include <QDateTime>

#include <algorithm>

namespace chart {

bool isMonthlyTimeframe(const QString &timeframe)
{
    return timeframe == QLatin1String("1M") || timeframe == QLatin1String("3M") || timeframe == QLatin1String("1y");
}

namespace {

bool sameValues(const CandleRecord &c, const market::Kline &k)
{
    return c.open == k.open && c.high == k.high && c.low == k.low && c.close == k.close && c.volume == k.volume;
}

CandleRecord candleOf(const market::Kline &k, const QTimeZone &zone)
{
    return klinesToCandleMaps(QList<market::Kline>{k}, zone).front();
}

} // namespace

LiveCandleMerge mergeLiveKlines(const std::vector<CandleRecord> &stored, const QList<market::Kline> &klines,
                                qint64 stepMs, bool monthly, const QTimeZone &zone)
{
    LiveCandleMerge result;
    std::vector<CandleRecord> work = stored;
    bool changed = false;
    for (const market::Kline &k : klines) {
        const qint64 last = work.empty() ? 0 : work.back().openTimeMs;
        auto found = std::find_if(work.rbegin(), work.rend(), [&](const CandleRecord &c) { return c.openTimeMs == k.openTimeMs; });
        if (found != work.rend()) {
            if (!sameValues(*found, k)) {
                found->open = k.open;
                found->high = k.high;
                found->low = k.low;
                found->close = k.close;
                found->volume = k.volume;
                changed = true;
            }
            continue;
        }
        if (monthly && last < k.openTimeMs &&
            std::any_of(klines.begin(), klines.end(), [&](const market::Kline &o) { return o.openTimeMs == last; })) {
            work.push_back(candleOf(k, zone));
            changed = true;
            continue;
        }
        if (k.openTimeMs == last + stepMs) {
            work.push_back(candleOf(k, zone));
            changed = true;
        } else if (k.openTimeMs > last + stepMs) {
            result.outcome = LiveCandleMerge::Outcome::gap;
            result.lastOpenMs = last;
            result.gapOpenMs = k.openTimeMs;
            return result;
        }
    }
    if (changed) {
        result.outcome = LiveCandleMerge::Outcome::merged;
        result.candles = std::move(work);
    }
    return result;
}

int gapFillKlineCount(qint64 lastOpenMs, qint64 exchangeOpenMs, qint64 stepMs)
{
    if (stepMs <= 0)
        return kMinGapFillKlines;
    const qint64 count = (exchangeOpenMs - lastOpenMs) / stepMs + 2;
    return int(std::clamp<qint64>(count, kMinGapFillKlines, kMaxGapFillKlines));
}

std::vector<CandleRecord> mergeGapFill(const std::vector<CandleRecord> &stored, const QList<market::Kline> &klines,
                                       const QTimeZone &zone)
{
    std::vector<CandleRecord> out;
    const qint64 first = klines.isEmpty() ? 0 : klines.constFirst().openTimeMs;
    for (const CandleRecord &c : stored)
        if (c.openTimeMs < first)
            out.push_back(c);
    std::vector<CandleRecord> fresh = klinesToCandleMaps(klines, zone);
    out.insert(out.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    return out;
}

std::optional<QString> liveLastUpdated(const CandleRecord &candle, qint64 nowMs)
{
    if (candle.openTimeMs == 0)
        return std::nullopt;
    QDateTime stamp = QDateTime::fromString(candle.timestamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!stamp.isValid())
        return std::nullopt;
    stamp.setTimeZone(QTimeZone::utc());
    const qint64 offset = stamp.toMSecsSinceEpoch() - candle.openTimeMs;
    return QDateTime::fromMSecsSinceEpoch(nowMs + offset, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace chart
