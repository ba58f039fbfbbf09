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
// A copy of the reply (an empty one without one) whose `alert_settings` are the object `settings`.
TrendReply withTrendAlertSettings(const TrendReply &reply, const QByteArray &settings);

// The lifecycle alert settings as the alerts dialog opens them: read from the bytes the reply keeps,
// which stay whole so that the members this version does not read survive a save.
struct TrendAlertSettings {
    QByteArray bytes = QByteArrayLiteral("{}");      // the settings object as received
    bool enabled = false;                             // only the JSON value true
    QStringList lifecycles;                           // the text forms of `lifecycles`
    std::optional<QStringList> lifecycleChoices;      // the text forms of `lifecycle_choices`; none without an array
    std::optional<QList<int>> cooldownChoices;        // `cooldown_choices` loosely read; none without an array
    int cooldownMinutes = 0;                          // `cooldown_minutes` loosely read
};
TrendAlertSettings readTrendAlertSettings(const QByteArray &settings);
TrendAlertSettings trendAlertSettingsOf(const TrendTrackerReply *reply);
// The settings `opened` overlaid with every member of `saved` (the save's reply), then both choice
// lists; as bytes.
QByteArray mergedTrendAlertSettings(const QByteArray &opened, const json::Object &saved, const QStringList &choices,
                                    const QList<int> &cooldownChoices);

// One event of GET /dashboard/trend-tracker/alert-history; texts with their stand-ins.
struct TrendAlertEvent {
    QString symbol = QStringLiteral("-");
    QString previousLifecycle = QStringLiteral("dormant");
    QString lifecycle = QStringLiteral("dormant");
    QString timestamp = QStringLiteral("-");
    QString direction = QStringLiteral("NEUTRAL");
    bool delivered = false;  // `delivery_status` is exactly the text "DELIVERED"
};
struct TrendAlertHistoryReply {
    int total = 0, delivered = 0, suppressed = 0, returned = 0, filteredTotal = 0;  // loosely read
    bool truncated = false;                                                        // only the JSON value true
    std::vector<TrendAlertEvent> events;                                           // the objects of `data`
};
TrendAlertHistoryReply readTrendAlertHistoryReply(const json::Object &reply);

// The forward validation's statistics (the summary or one stage).
struct TrendValidationStats {
    QString verdict;  // a text only
    int sampleCount = 0;
    // Loosely read; none when absent or null.
    std::optional<double> hitRatePct, averageReturnPct, medianReturnPct;
};
struct TrendValidationStage {
    QString lifecycle = QStringLiteral("dormant");  // a text only
    TrendValidationStats stats;
};
// GET /dashboard/trend-tracker/performance: `summary` (empty when not an object) and the objects of
// `by_lifecycle`.
struct TrendValidationReply {
    TrendValidationStats summary;
    std::vector<TrendValidationStage> stages;
};
TrendValidationStats readTrendValidationStats(const json::Object &stats);
TrendValidationReply readTrendValidationReply(const json::Object &reply);

// One recorded lifecycle change, or the coin's present stage.
struct TrendOutcome {
    QString horizon;                  // "1", "4" or "24"
    std::optional<double> returnPct;  // `directional_return_pct`; none when absent or null
};
struct TrendTransition {
    QString id;  // the text form of `id`
    QString previousLifecycle = QStringLiteral("dormant"), lifecycle = QStringLiteral("dormant");
    QString direction = QStringLiteral("NEUTRAL");
    QString rawDirection;          // the text form of `direction`, "" when absent
    QString changedAt, observedAt;  // text forms, "" when absent
    double score = 0, velocity = 0, confidence = 0;
    qint64 confirmationCount = 0;
    std::vector<TrendOutcome> outcomes;  // the horizons 1, 4 and 24 whose entry is an object, in that order
};
TrendTransition readTrendTransition(const json::Object &transition);
// GET /dashboard/trend-tracker/transitions: the objects of `data`, and `current` when an object.
struct TrendTransitionsReply {
    std::vector<TrendTransition> transitions;
    std::optional<TrendTransition> current;
};
TrendTransitionsReply readTrendTransitionsReply(const json::Object &reply);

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
