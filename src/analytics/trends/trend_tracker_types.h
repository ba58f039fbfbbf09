#pragma once
// What Trend Tracker reads: the reply of GET /dashboard/trend-tracker (read once into a record,
// each key with its stand-in when absent), the stored choices and their read rules, the coins
// view's row filter, and the texts of one row that hold no colour (age, hold, note). Pure.
#include "core/json.h"

#include <QByteArray>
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

// One point of a row's series as the hover card reads it (all empty beyond the series).
struct TrendSeriesPoint {
    std::optional<QString> timestamp;  // the text form of `timestamp`
    std::optional<double> price;       // `price` when present and not null (loosely read)
    double value = 0;                  // `value`, loosely read
};

// One row of `data`. Texts are the text form of their key ("" when absent or null); a number is
// loosely read and empty when absent or null; a flag holds only for the JSON value true.
struct TrendCoin {
    QString symbol, status, side, trend, lifecycle, previousLifecycle, lifecycleDirection, intradayDirection;
    QString strongestTimeframe, detectedTimeframe, higherTimeframeSide;
    bool statusPresent = false;  // `status` is a key of the row, even null
    std::optional<double> value, strengthChange, priceChangePct, trendVelocity, liveVelocity, liveAcceleration;
    std::optional<double> confidence, peak, trough;
    std::optional<qint64> confirmationCount, sideChanges, trendAgeMinutes, holdMinutes, lifecycleAgeMinutes, flips;
    bool aligned = false, liveFresh = false, liveReversal = false, trendAgeLowerBound = false;
    std::vector<TrendSeriesPoint> series;  // the objects of `series`, in order
    std::vector<double> seriesValues;      // their values
};

// The reply of the Trend Tracker path, each key with its stand-in when absent or not of its type.
struct TrendTrackerReply {
    std::vector<TrendCoin> rows;  // the objects of `data`, in order
    std::optional<QString> lastUpdated;
    qint64 rising = 0, falling = 0, flat = 0;
    QList<int> windowChoices;                                 // {1, 6, 24} without an array
    QStringList sortChoices, statusChoices, lifecycleChoices;  // the known codes without an array
    QByteArray alertSettings;                                 // `alert_settings` as sent, "{}" when not an object
    bool alertsEnabled = false;                               // `alert_settings.enabled` is true
    int summaryTopLimit = 10;                                 // settings::summaryTopLimit of the reply
};

TrendSeriesPoint readTrendSeriesPoint(const json::Object &point);
TrendCoin readTrendCoin(const json::Object &row);
TrendTrackerReply readTrendTrackerReply(const json::Object &reply);

using TrendReply = std::shared_ptr<const TrendTrackerReply>;
using TrendRow = const TrendCoin *;

// The read rules of the stored choices.
int restoredTrendWindow(std::optional<qint64> stored);          // 12 -> 24; outside {1, 6, 24}: 6
int restoredTrendChangedWithin(std::optional<qint64> stored);   // outside {0, 5, 15, 60}: 0
QString restoredTrendView(const std::optional<QString> &stored); // "coins" or "radar": coins

// The reply's keys; a null reply reads as an empty one.
std::vector<TrendRow> trendRows(const TrendTrackerReply *reply);
std::optional<QString> trendLastUpdated(const TrendTrackerReply *reply);
struct TrendSideCounts {
    qint64 rising = 0, falling = 0, flat = 0;
};
TrendSideCounts trendSideCounts(const TrendTrackerReply *reply);
QList<int> trendWindowChoices(const TrendTrackerReply *reply);
QStringList trendSortChoices(const TrendTrackerReply *reply);
QStringList trendStatusChoices(const TrendTrackerReply *reply);
QStringList trendLifecycleChoices(const TrendTrackerReply *reply);
json::Object trendAlertSettings(const TrendTrackerReply *reply);
bool trendAlertsEnabled(const TrendTrackerReply *reply);
// A copy of the reply (an empty one without one) whose `alert_settings` are `settings`.
TrendReply withTrendAlertSettings(const TrendReply &reply, const json::Object &settings);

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
bool matchesTrendFilters(const TrendCoin &row, const TrendFilters &filters, const QString &effectiveSymbol,
                         bool applyStatus = true, bool applyLifecycle = true);
std::vector<TrendRow> visibleTrendRows(const std::vector<TrendRow> &rows, const TrendFilters &filters);

// One row's readings.
QString trendRowSymbol(const TrendCoin &row);                 // trimmed; "" when missing
// A number with no decimals, halves away from zero; a negative keeps its minus sign.
QString trendWholeNumber(double value);
QString formatTrendAge(const TrendCoin &row, int windowHours);
QString formatMacroHold(const TrendCoin &row, int windowHours);
QString trendRowNote(const l10n::AppLocalizations &l, const TrendCoin &row);

// The point of a sparkline under a pointer at `x` of `width`: floor(t x (n - 1) + 0.5) with t the
// position clamped to 0..1; none with fewer than 2 values or no width.
std::optional<int> trendSparklineIndex(double x, double width, int count);

} // namespace analytics
