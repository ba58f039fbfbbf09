#pragma once
// What Market Pulse reads from GET /dashboard/market-pulse, read once into records
// (readMarketPulseReply): the rows of `combined_heatmap`, the profile and timeframe lists; then the
// symbol keys (a `symbol` text without its "/") with their labels, the timeframe columns and the
// stored choices' read rules. Pure.
#include "core/json.h"
#include "settings/widgets/summary_top_limit.h"
#include "signal_vocabulary/signal_keys.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace analytics {

inline constexpr char kMarketPulseLayoutId[] = "market_pulse";
inline constexpr char kMarketPulseGuideId[] = "market-pulse";
inline constexpr char kPulseAll[] = "ALL";
inline constexpr char kPulseViewSummary[] = "summary";
inline constexpr char kPulseViewHeatmap[] = "heatmap";
inline constexpr char kPulseSideBullish[] = "BULLISH";
inline constexpr char kPulseSideBearish[] = "BEARISH";

// The widget's own keys, beside widget_kit::pref::kMarketPulseViewPref; all per account.
inline constexpr char kMarketPulseSymbolPref[] = "dashboard_market_pulse_symbol";
inline constexpr char kMarketPulseAlignmentPref[] = "dashboard_market_pulse_alignment";
inline constexpr char kMarketPulseShowLegendPref[] = "dashboard_market_pulse_show_legend";

// Texts are read as json::memberText (a number in its shortest form, "" for absent or null); codes
// compared upper-cased are kept upper-cased; numbers are read loosely (0 when they do not read).

// One element of a row's `profile_details`.
struct PulseProfileReading {
    QString profile;       // `macd_profile`
    QString sourceStatus;  // upper-cased
    QString direction;
    double histogram = 0;
    double histogramDelta = 0;
};

// One object of `combined_heatmap`: one coin on one timeframe.
struct PulseCell {
    QString symbol;
    QString timeframe;
    QString sourceStatus;        // upper-cased
    QString alignment;           // upper-cased
    QString macdDirection;       // upper-cased
    QString technicalStatus;     // upper-cased
    QString technicalDirection;
    sig::SignalValue kdjTag;
    sig::SignalValue bbiTag;
    QString scannerSignalTimestamp;
    QString macdSignalTimestamp;
    qint64 scannerAgeMinutes = 0;
    qint64 macdAgeMinutes = 0;
    qint64 bullishProfiles = 0;
    qint64 bearishProfiles = 0;
    double alignmentScore = 0;
    double confidenceScore = 0;
    std::optional<double> macdHistogramDelta;  // only a JSON number
    // `profile_details` as a list or as the JSON text of one (objects only, in order; a text that
    // does not decode reads as an empty list); none for anything else, an empty text included.
    std::optional<QList<PulseProfileReading>> profileDetails;
};

struct PulseReplyRecord {
    std::vector<PulseCell> rows;   // the objects of `combined_heatmap`, in reply order
    QStringList profiles;          // the texts of `macd_profiles`, empty ones dropped
    QStringList timeframes;        // the texts of `timeframes`, empty ones dropped
    QString lastUpdated;           // the text of `last_updated`; "" without one
    int summaryTopLimit = settings::kDefaultSummaryTopLimit;  // settings::summaryTopLimit of the reply
};

// Shared and never changed once read; null: no reply held.
using PulseReply = std::shared_ptr<const PulseReplyRecord>;
using PulseRow = const PulseCell *;

PulseCell readPulseCell(const json::Object &row);
PulseReplyRecord readMarketPulseReply(const json::Object &reply);

// Only exactly "heatmap" restores the heat map.
QString restoredPulseView(const std::optional<QString> &stored);

// The text with every "/" removed ("" for none).
QString normalizePulseSymbol(const std::optional<QString> &value);
// A backend time as month-day and hour:minute in the user's time zone (2024-05-12T10:30:00Z gives
// 05-12 18:30 in Asia/Kuala_Lumpur); a text that is no time as it came, trimmed.
QString shortPulseTimestamp(const QString &text, const QString &timeZone = QString());

// The rows of the reply, in reply order (none without one); they point into `reply`.
std::vector<PulseRow> pulseRows(const PulseReplyRecord *reply);
// The `symbol` text of the first row whose key is `key`; the key itself when none is.
QString rawPulseSymbol(const PulseReplyRecord *reply, const QString &key);
std::optional<QString> pulseLastUpdated(const PulseReplyRecord *reply, const QString &timeZone = QString());

// The symbol keys in text order, each with the first spelling met as its label.
struct PulseSymbols {
    QStringList keys;
    QHash<QString, QString> labels;
    QString label(const QString &key) const { return labels.value(key, key); }
};
PulseSymbols pulseSymbols(const std::vector<PulseRow> &rows);

// The rank of a timeframe in 5m … 1d; 10 outside the list.
int pulseTimeframeRank(const QString &timeframe);
// The listed timeframes and those of the rows, without repeats, by rank then text.
QStringList pulseTimeframes(const PulseReplyRecord *reply, const std::vector<PulseRow> &rows);

// The row of each key and timeframe ("key|timeframe"); the later row wins.
QHash<QString, PulseRow> pulseRowIndex(const std::vector<PulseRow> &rows);
inline QString pulseCellKey(const QString &key, const QString &timeframe) { return key + QLatin1Char('|') + timeframe; }

} // namespace analytics
