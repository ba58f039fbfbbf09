#pragma once
// What Market Pulse reads from GET /dashboard/market-pulse: the rows of `combined_heatmap`, the
// profile and timeframe lists, the symbol keys (a `symbol` text without its "/") with their
// labels, the timeframe columns and the stored choices' read rules. Pure.
#include "core/json.h"

#include <QHash>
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

using PulseReply = std::shared_ptr<const json::Object>;
using PulseRow = const json::Object *;

// Only exactly "heatmap" restores the heat map.
QString restoredPulseView(const std::optional<QString> &stored);

// The text with every "/" removed ("" for none).
QString normalizePulseSymbol(const std::optional<QString> &value);
// A backend time as month-day and hour:minute in the user's time zone (2024-05-12T10:30:00Z gives
// 05-12 18:30 in Asia/Kuala_Lumpur); a text that is no time as it came, trimmed.
QString shortPulseTimestamp(const QString &text, const QString &timeZone = QString());

// A list member as texts, empty ones dropped; not a list: empty.
QStringList pulseTextList(const json::Object *reply, const char *key);
// The objects of `combined_heatmap`, in reply order.
std::vector<PulseRow> pulseRows(const json::Object *reply);
QString pulseRowUpper(const json::Object &row, const char *key);  // upper-cased
double pulseNumber(const json::Object &row, const char *key);     // loose, else 0
qint64 pulseInteger(const json::Object &row, const char *key);    // loose, else 0
// The `symbol` text of the first row whose key is `key`; the key itself when none is.
QString rawPulseSymbol(const json::Object *reply, const QString &key);
std::optional<QString> pulseLastUpdated(const json::Object *reply, const QString &timeZone = QString());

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
QStringList pulseTimeframes(const json::Object *reply, const std::vector<PulseRow> &rows);

// The row of each key and timeframe ("key|timeframe"); the later row wins.
QHash<QString, PulseRow> pulseRowIndex(const std::vector<PulseRow> &rows);
inline QString pulseCellKey(const QString &key, const QString &timeframe) { return key + QLatin1Char('|') + timeframe; }

} // namespace analytics
