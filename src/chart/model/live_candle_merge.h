#pragma once
// The merge of the exchange's newest klines into the chart's stored candles: the forming candle
// is updated in place, a candle exactly one step after the last is appended, and a kline further
// ahead reports a gap (nothing is changed then).
#include "chart/model/candle_list.h"
#include "market_data/kline_client.h"

#include <QString>
#include <QTimeZone>

#include <vector>

namespace chart {

// "1M", "3M" and "1y": their candles have no fixed step.
bool isMonthlyTimeframe(const QString &timeframe);

struct LiveCandleMerge {
    enum class Outcome { unchanged, merged, gap };
    Outcome outcome = Outcome::unchanged;
    std::vector<CandleRecord> candles;  // the merged list when merged
    int firstChanged = 0;               // candles before it are the stored ones, untouched
    qint64 lastOpenMs = 0;              // the last stored open time when the gap was seen
    qint64 gapOpenMs = 0;               // the open time of the kline beyond the gap
};

// Klines oldest first. An appended candle is stamped with its own open time in `zone`, as a
// loaded page is.
LiveCandleMerge mergeLiveKlines(const std::vector<CandleRecord> &stored, const QList<market::Kline> &klines,
                                qint64 stepMs, bool monthly, const QTimeZone &zone);

inline constexpr int kMinGapFillKlines = 2;
inline constexpr int kMaxGapFillKlines = 1000;

// The gap fill's kline count: (exchange open − last stored open) ÷ step + 2, within 2..1000.
int gapFillKlineCount(qint64 lastOpenMs, qint64 exchangeOpenMs, qint64 stepMs);

// The stored candles before the first kline, then every kline.
std::vector<CandleRecord> mergeGapFill(const std::vector<CandleRecord> &stored, const QList<market::Kline> &klines,
                                       const QTimeZone &zone);

// The time of a refresh in the zone the candles are stamped in: the current UTC time shifted by
// the difference between the candle's `timestamp` read as UTC and its open time; nothing when the
// candle has no readable timestamp or no open time.
std::optional<QString> liveLastUpdated(const CandleRecord &candle, qint64 nowMs);

} // namespace chart
