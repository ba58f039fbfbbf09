#pragma once
// What the Market Brief reads from the pulse and coin status replies, read once into records in the
// state's apply step (readBriefPulseReply, readBriefStatusReply). Pure.
#include "core/json.h"
#include "dashboard/benchmark_quote.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace dashboard {

// One object of the pulse reply's `combined_heatmap`.
struct BriefHeatmapEntry {
    QString timeframe;     // the text form of `timeframe`
    QString scannerTrend;  // the text form upper-cased; "NEUTRAL" when absent or null
    friend bool operator==(const BriefHeatmapEntry &, const BriefHeatmapEntry &) = default;
};

struct BriefPulseReply {
    std::vector<BriefHeatmapEntry> heatmap;  // the objects of `combined_heatmap`, in order
    QStringList timeframes;                  // the text forms of `timeframes` (a list), in order
    QString lastUpdated;                     // the text form of `last_updated`
    friend bool operator==(const BriefPulseReply &, const BriefPulseReply &) = default;
};

struct BriefStatusReply {
    // The objects of `data`, in order: handed on whole to the brief's hosted views.
    json::Array rows;
    int topLimit = 10;                 // `summary_top_limit` read loosely when 1 or more
    bool stale = false;                // only the JSON boolean true
    std::optional<QString> computedAt; // the text form of `computed_at`; none when absent or null
    friend bool operator==(const BriefStatusReply &, const BriefStatusReply &) = default;
};

BriefPulseReply readBriefPulseReply(const json::Object &reply);
BriefStatusReply readBriefStatusReply(const json::Object &reply);
// The status reply's `data` objects, handed on to the brief's hosted views as their JSON text; no
// reply gives no rows. Defined in market_brief_model.cpp.
const json::Array &briefRows(const std::optional<BriefStatusReply> &statusReply);

// The quote of the newest close; with 25 or more candles also the price 24 hours back: the open of
// the candle 24 before the newest, or (without an open) the close of the one before that.
std::optional<BenchmarkQuote> benchmarkQuoteFromCandles(const std::optional<json::Object> &reply,
                                                        const QString &symbol = QString::fromLatin1(kBenchmarkSymbol));
// The text form of a JSON value: strings as they are, numbers and booleans as written, "" for null.
QString jsonTextForm(const json::Value *value);

} // namespace dashboard
