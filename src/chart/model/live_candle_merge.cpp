/*
 * Live klines are merged into a working copy of the stored candles, which is handed back only when
 * something changed and no gap was met. On a gap, the reported open times give the size of the
 * kline request, and the fetched klines then replace the stored tail from their first open time
 * onward. The last part derives the refresh time's zone shift from a candle's own stamp, so no
 * zone has to be passed in.
 */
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
    size_t firstChanged = work.size();
    for (const market::Kline &k : klines) {
        // Read again for each kline, so a candle appended a moment ago becomes the last one for
        // the next kline. An empty list counts as ending at 0.
        const qint64 last = work.empty() ? 0 : work.back().openTimeMs;
        // Searched from the back, because the newest klines usually match the last candles.
        auto found = std::find_if(work.rbegin(), work.rend(), [&](const CandleRecord &c) { return c.openTimeMs == k.openTimeMs; });
        if (found != work.rend()) {
            if (!sameValues(*found, k)) {
                found->open = k.open;
                found->high = k.high;
                found->low = k.low;
                found->close = k.close;
                found->volume = k.volume;
                changed = true;
                // Turns the reverse position into a normal index: for the last of 10 candles the
                // distance to rend is 10, which gives 9.
                firstChanged = std::min(firstChanged, size_t(std::distance(found, work.rend()) - 1));
            }
            continue;
        }
        // Without a fixed step, the proof that no candle is missing is that the same reply also
        // holds the last stored candle.
        if (monthly && last < k.openTimeMs &&
            std::any_of(klines.begin(), klines.end(), [&](const market::Kline &o) { return o.openTimeMs == last; })) {
            firstChanged = std::min(firstChanged, work.size());
            work.push_back(candleOf(k, zone));
            changed = true;
            continue;
        }
        // A kline that is neither stored nor at least one step ahead of the last candle matches no
        // branch and is ignored.
        if (k.openTimeMs == last + stepMs) {
            firstChanged = std::min(firstChanged, work.size());
            work.push_back(candleOf(k, zone));
            changed = true;
        } else if (k.openTimeMs > last + stepMs) {
            // Returning here discards the updates already made to the working copy, so the caller
            // keeps its stored candles as they were.
            result.outcome = LiveCandleMerge::Outcome::gap;
            result.lastOpenMs = last;
            result.gapOpenMs = k.openTimeMs;
            return result;
        }
    }
    if (changed) {
        result.outcome = LiveCandleMerge::Outcome::merged;
        result.candles = std::move(work);
        result.firstChanged = int(firstChanged);
    }
    return result;
}

int gapFillKlineCount(qint64 lastOpenMs, qint64 exchangeOpenMs, qint64 stepMs)
{
    if (stepMs <= 0)
        return kMinGapFillKlines;
    // With a last open of 0, an exchange open of 180000 and a step of 60000 this gives 3 + 2 = 5,
    // which reaches back to the last stored candle with one kline to spare.
    const qint64 count = (exchangeOpenMs - lastOpenMs) / stepMs + 2;
    return int(std::clamp<qint64>(count, kMinGapFillKlines, kMaxGapFillKlines));
}

std::vector<CandleRecord> mergeGapFill(const std::vector<CandleRecord> &stored, const QList<market::Kline> &klines,
                                       const QTimeZone &zone)
{
    std::vector<CandleRecord> out;
    const qint64 first = klines.isEmpty() ? 0 : klines.constFirst().openTimeMs;
    // The first kline sets the cut, so the klines must be oldest first or stored candles would
    // overlap the new ones.
    for (const CandleRecord &c : stored)
        if (c.openTimeMs < first)
            out.push_back(c);
    std::vector<CandleRecord> fresh = klinesToCandleMaps(klines, zone);
    out.insert(out.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    return out;
}

namespace {

// The digits of `text` from `from` as a number; -1 when one is not a digit.
int stampDigits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

// A "yyyy-MM-dd HH:mm:ss" stamp read as UTC, in milliseconds; nothing when it is not one. Read by
// hand: the format parser costs a fifth of a live tick.
std::optional<qint64> utcStampMs(const QString &stamp)
{
    if (stamp.size() != 19 || stamp[4] != u'-' || stamp[7] != u'-' || stamp[10] != u' ' || stamp[13] != u':'
        || stamp[16] != u':') {
        QDateTime parsed = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!parsed.isValid())
            return std::nullopt;
        // The parser reads the stamp as local time. This keeps its clock reading and declares it
        // UTC.
        parsed.setTimeZone(QTimeZone::utc());
        return parsed.toMSecsSinceEpoch();
    }
    const QDate date(stampDigits(stamp, 0, 4), stampDigits(stamp, 5, 2), stampDigits(stamp, 8, 2));
    const QTime time(stampDigits(stamp, 11, 2), stampDigits(stamp, 14, 2), stampDigits(stamp, 17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
}

// `ms` as a "yyyy-MM-dd HH:mm:ss" stamp in UTC.
QString utcStampText(qint64 ms)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    const QDate d = at.date();
    const QTime t = at.time();
    // Years without exactly four digits go to Qt's own formatter.
    if (d.year() < 1000 || d.year() > 9999)
        return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

} // namespace

std::optional<QString> liveLastUpdated(const CandleRecord &candle, qint64 nowMs)
{
    if (candle.openTimeMs == 0)
        return std::nullopt;
    const std::optional<qint64> stamp = utcStampMs(candle.timestamp);
    if (!stamp)
        return std::nullopt;
    // A candle opening at 00:00 UTC but stamped 02:00 gives an offset of 7200000, so a refresh at
    // 12:30 UTC reads 14:30.
    const qint64 offset = *stamp - candle.openTimeMs;
    return utcStampText(nowMs + offset);
}

} // namespace chart
