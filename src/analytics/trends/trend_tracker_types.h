#pragma once
// What Trend Tracker reads: the reply of GET /dashboard/trend-tracker (kept whole and read by key,
// each key with its stand-in when absent), the stored choices and their read rules, the coins
// view's row filter, and the texts of one row that hold no colour (age, hold, note). Pure.
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace analytics {

inline constexpr char kTrendTrackerPath[] = "/dashboard/trend-tracker";
inline constexpr char kTrendTrackerLayoutId[] = "trend_tracker";
inline constexpr int kTrendDefaultWindowHours = 6;
inline constexpr char kTrendDefaultSort[] = "time_to_market";
inline constexpr char kTrendAll[] = "ALL";
inline constexpr char kTrendViewSummary[] = "summary";
inline constexpr char kTrendViewCoins[] = "coins";
inline constexpr char kTrendSideBullish[] = "BULLISH";

using TrendReply = std::shared_ptr<const json::Object>;
using TrendRow = const json::Object *;

// The read rules of the stored choices.
int restoredTrendWindow(std::optional<qint64> stored);          // 12 -> 24; outside {1, 6, 24}: 6
int restoredTrendChangedWithin(std::optional<qint64> stored);   // outside {0, 5, 15, 60}: 0
QString restoredTrendView(const std::optional<QString> &stored); // "coins" or "radar": coins

// The reply's keys.
std::vector<TrendRow> trendRows(const json::Object *reply);      // the objects of `data`, in order
std::optional<QString> trendLastUpdated(const json::Object *reply);
struct TrendSideCounts {
    qint64 rising = 0, falling = 0, flat = 0;
};
TrendSideCounts trendSideCounts(const json::Object *reply);
QList<int> trendWindowChoices(const json::Object *reply);
QStringList trendSortChoices(const json::Object *reply);
QStringList trendStatusChoices(const json::Object *reply);
QStringList trendLifecycleChoices(const json::Object *reply);
json::Object trendAlertSettings(const json::Object *reply);
bool trendAlertsEnabled(const json::Object *reply);
// A copy of the reply (an empty object without one) whose `alert_settings` are `settings`.
TrendReply withTrendAlertSettings(const TrendReply &reply, json::Object settings);

// The coins view's filters.
struct TrendFilters {
    QString status = QString::fromLatin1(kTrendAll);
    QString lifecycle = QString::fromLatin1(kTrendAll);
    QString symbol = QString::fromLatin1(kTrendAll);
    QString direction = QString::fromLatin1(kTrendAll);
    int changedWithinMinutes = 0;
};
// The distinct non-empty trimmed symbols, in ascending order of their character codes.
QStringList trendRowSymbols(const std::vector<TrendRow> &rows);
// The symbol filter, or "ALL" when no row carries that symbol.
QString effectiveSymbolFilter(const TrendFilters &filters, const QStringList &symbols);
bool matchesTrendFilters(const json::Object &row, const TrendFilters &filters, const QString &effectiveSymbol,
                         bool applyStatus = true, bool applyLifecycle = true);
std::vector<TrendRow> visibleTrendRows(const std::vector<TrendRow> &rows, const TrendFilters &filters);

// One row's readings.
QString trendRowSymbol(const json::Object &row);                 // trimmed; "" when missing
bool trendFlag(const json::Object &row, const char *key);        // only the JSON value true
std::vector<const json::Object *> trendSeries(const json::Object &row);  // the objects of `series`
std::vector<double> trendSeriesValues(const json::Object &row);
// One point of a row's series as the hover card reads it (all empty beyond the series).
struct TrendSeriesPoint {
    std::optional<QString> timestamp;  // the text form of `timestamp`
    std::optional<double> price;       // `price` when present and not null (loosely read)
    double value = 0;                  // `value`, loosely read
};
TrendSeriesPoint readTrendSeriesPoint(const json::Object &point);
// A number with no decimals, halves away from zero; a negative keeps its minus sign.
QString trendWholeNumber(double value);
QString formatTrendAge(const json::Object &row, int windowHours);
QString formatMacroHold(const json::Object &row, int windowHours);
QString trendRowNote(const l10n::AppLocalizations &l, const json::Object &row);

// The point of a sparkline under a pointer at `x` of `width`: floor(t x (n - 1) + 0.5) with t the
// position clamped to 0..1; none with fewer than 2 values or no width.
std::optional<int> trendSparklineIndex(double x, double width, int count);

} // namespace analytics
