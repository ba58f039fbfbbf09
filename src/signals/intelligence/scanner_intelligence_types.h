#pragma once
// The plain records of Scanner Intelligence: its sections and their view keys, the preference
// record "scanner_intelligence_preferences_v2" (read and written whole, eleven members), the
// request key that joins identical loads, and the lenient readers of the reply.
#include "core/json.h"
#include "core/json_coercion.h"
#include "signal_vocabulary/signal_keys.h"
#include "signals/scanner/follow_through_types.h"
#include "widget_kit/charts/breakout_replay_types.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace sig {

// The sections, in tab order.
enum class IntelligenceView { rotation, funnel, replay, leaders, confluence, outcomes, recentBreakouts };
inline constexpr std::array<IntelligenceView, 7> kIntelligenceViews{
    IntelligenceView::rotation, IntelligenceView::funnel,   IntelligenceView::replay,         IntelligenceView::leaders,
    IntelligenceView::confluence, IntelligenceView::outcomes, IntelligenceView::recentBreakouts};

// The section's name as stored ("rotation", ..., "recentBreakouts").
QString intelligenceViewName(IntelligenceView view);
// The section of a stored name; nothing for any other text.
std::optional<IntelligenceView> intelligenceViewFromName(const QString &name);
// What the load sends as `view` and the reply echoes: the name, "" for recentBreakouts (never requested).
QString viewKey(IntelligenceView view);
// rotation, leaders, funnel, confluence and outcomes: their rows follow the rotation coin filter.
bool isMarketWideView(IntelligenceView view);

// The offered leaderboard lengths (9999: all).
inline constexpr std::array<int, 3> kLeaderLimits{12, 25, 9999};

// Everything the preference record holds, with its initial values.
struct ScannerIntelligencePreferences {
    IntelligenceView view = IntelligenceView::leaders;
    std::optional<QString> symbol;
    QString rotationSymbolFilter = QStringLiteral("ALL");
    std::optional<QString> timeframe;
    int windowHours = 24;
    bool showLegend = true;
    QString directionFilter = QStringLiteral("ALL");
    QString eventFilter = QStringLiteral("ALL");
    double minimumConfidence = 0;
    QString leaderSort = QStringLiteral("opportunity");
    int leaderLimit = 12;

    bool operator==(const ScannerIntelligencePreferences &) const = default;
};

// The record read back: a text that is not a JSON object keeps every initial value; each member
// is read on its own (windows other than 6, 24, 168 give 24; lengths other than 12, 25, 9999 give
// 12; the legend is off only for the JSON false; "recentBreakouts" only for those who may see the
// internal sections, else rotation). The timeframe is kept as stored: the caller drops it when the
// window does not admit it.
ScannerIntelligencePreferences readScannerIntelligencePreferences(const std::optional<QString> &stored,
                                                                  bool canSeeShadowBookSections);
// The record as written: one JSON object, the eleven members in the order above.
QString writeScannerIntelligencePreferences(const ScannerIntelligencePreferences &prefs);

// The leaderboard settings the filters sheet edits, with the values "Clear filters" restores.
struct ScannerLeaderboardSettings {
    QString direction = QStringLiteral("ALL");
    QString event = QStringLiteral("ALL");
    double minimumConfidence = 0;
    QString sort = QStringLiteral("opportunity");
    int size = 12;

    bool operator==(const ScannerLeaderboardSettings &) const = default;
};

// "<symbol>|<timeframe>|<window>|<view key>", absent parts empty.
QString scannerRequestKey(const std::optional<QString> &symbol, const std::optional<QString> &timeframe,
                          int windowHours, IntelligenceView view);

// The loose readers of row members: whole numbers truncate ("12.0" and "2.5" as texts give 0),
// reals are a finite JSON number or a decimal text ("nan", "inf", "0x10" give 0).
inline qint64 readIntOrZero(const json::Value *value) { return json::parseIntLoose(value); }
inline double readDoubleOrZero(const json::Value *value) { return json::parseDoubleLoose(value); }
inline qint64 readIntOrZero(const json::Object &row, const char *key) { return json::parseIntLoose(row.if_contains(key)); }
inline double readDoubleOrZero(const json::Object &row, const char *key) { return json::parseDoubleLoose(row.if_contains(key)); }

// The member, list and text readers of the rows (core/json_coercion.h).
using json::memberText;
using json::rowList;
using json::textList;

// What the data-age banner reads of a reply (none: age 0, no progress bar).
struct DataAgeReading {
    qint64 ageSeconds = 0;
    std::optional<double> rollupPercent;  // clamped to 0..100; nothing without a reply
    std::optional<QString> lastSynchronized;
};
DataAgeReading readDataAge(const json::Object *reply);

// One leaderboard row as the sections read it: texts are the members' texts (directions
// upper-cased), numbers the loose readers' (0 for anything else). The event counts are read whole
// for the event filter and the card, and as reals for the sort (a "2.5" ranks as 2.5 but counts 0).
struct ScannerLeaderRow {
    QString symbol;
    QString direction;
    QString latestDirection;
    QString timeframe;
    QString lastObservedAt;
    double confidence = 0;
    double stability = 0;
    qint64 directionChanges = 0;
    qint64 earlyCount = 0;
    qint64 watchCount = 0;
    qint64 breakoutCount = 0;
    qint64 confirmedCount = 0;
    qint64 failedCount = 0;
    double breakoutRank = 0;
    double confirmedRank = 0;
};
ScannerLeaderRow readScannerLeaderRow(const json::Object &row);

// What the Summary section reads: the leaderboard's object rows in order (none when it is not a
// list) and the reply's summary_top_limit (settings::summaryTopLimit).
struct ScannerSummarySection {
    std::vector<ScannerLeaderRow> leaders;
    int topLimit = 10;
};

// One outcome statistic of outcome_analytics. `symbol` is the member's text (what the coin filter
// compares); the shown texts are the members' texts, "—" for a missing, null or empty one.
struct ScannerOutcomeRow {
    QString symbol;
    QString symbolText;
    QString timeframe;
    SignalValue direction;
    SignalValue eventType;
    QString sampleSize;
    QString successRate;
    QString averageReturnPct;
    QString favorableExcursionPct;
    QString adverseExcursionPct;
};
ScannerOutcomeRow readScannerOutcomeRow(const json::Object &row);

// One simulated trade of trade_outcomes. `symbol` and `direction` are the members' texts; the shown
// texts are as in ScannerOutcomeRow; the exit price, exit reason, status and PnL are there only when
// the member holds a text that is not blank.
struct ScannerTradeOutcome {
    QString symbol;
    QString direction;
    QString symbolText;
    QString entryTime;
    QString entryPrice;
    QString sl;
    QString tp;
    std::optional<QString> exitPrice;
    std::optional<QString> exitReason;
    std::optional<QString> status;
    std::optional<QString> pnl;
};
ScannerTradeOutcome readScannerTradeOutcome(const json::Object &trade);

// What the Outcomes section reads: the object rows of outcome_analytics and of trade_outcomes, in
// order (none for a member that is not a list).
struct ScannerOutcomesSection {
    std::vector<ScannerOutcomeRow> outcomes;
    std::vector<ScannerTradeOutcome> trades;
};

// One timeframe of a coin in confluence: the coin and the timeframe are the members' texts (none
// when absent or null), the direction upper-cased without blanks (NEUTRAL when empty), the figures
// the loose readers'.
struct ScannerConfluenceRow {
    std::optional<QString> symbol;
    std::optional<QString> timeframe;
    QString direction;
    double confidence = 0;
    qint64 earlyWarning = 0;
    qint64 breakout = 0;
};
ScannerConfluenceRow readScannerConfluenceRow(const json::Object &row);

// What the Confluence section reads: the object rows of confluence, in order.
struct ScannerConfluenceSection {
    std::vector<ScannerConfluenceRow> rows;
};

// The funnel's stages, in order: the code, the members of its long and short event counts, its icon.
struct FunnelStage {
    const char *code;       // "EARLY", ...
    const char *longKey;    // "early_long_count"
    const char *shortKey;
    const char *icon;
};
inline constexpr std::array<FunnelStage, 5> kFunnelStages{{
    {"EARLY", "early_long_count", "early_short_count", "visibility"},
    {"WATCH", "watch_long_count", "watch_short_count", "radar"},
    {"BREAKOUT", "breakout_long_count", "breakout_short_count", "bolt"},
    {"CONFIRMED", "confirmed_long_count", "confirmed_short_count", "verified"},
    {"FAILED", "failed_long_count", "failed_short_count", "cancel"},
}};
// The follow-through horizons the funnel reports, in minutes.
inline constexpr std::array<int, 3> kFunnelHorizons{15, 30, 60};

// One horizon of "follow_through_<minutes>m": each figure is there when its member is (a null or a
// text that is not a number reads 0).
struct ScannerFollowThrough {
    std::optional<double> successRate;
    std::optional<double> averageReturnPct;
};
// One funnel object: each stage's long and short counts (whole, 0 for anything else), in the order of
// kFunnelStages, and the follow-through in the order of kFunnelHorizons (none when not an object).
struct ScannerFunnel {
    std::array<std::pair<qint64, qint64>, kFunnelStages.size()> stageCounts{};
    std::array<ScannerFollowThrough, kFunnelHorizons.size()> followThrough{};
};
ScannerFunnel readScannerFunnel(const json::Object &funnel);

// What the Funnel section reads: the market-wide funnel (all zero when it is not an object) and the
// object entries of funnel_by_symbol, in order.
struct ScannerFunnelSection {
    ScannerFunnel market;
    std::vector<std::pair<QString, ScannerFunnel>> bySymbol;
};

// A member shown only on demand (a tooltip's figures): the value as read, written out when shown
// by json::textOf; a missing member none.
class ScannerShownFigure {
public:
    ScannerShownFigure() = default;
    explicit ScannerShownFigure(const json::Value *value);
    // json::textOf of the value; `fallback` for a missing or null member.
    QString textOr(const QString &fallback) const;

private:
    json::Value m_value;
};

// One rotation reading, as codes and numbers: the coin, the reading time and the direction are
// places among the section's distinct texts of those members (symbols, times, directions; the
// member's text, empty when absent or null); the confidence clamped to [0, 100] and the event count
// read loosely; the figures of the tooltip as read.
struct ScannerRotationReading {
    int symbol = 0;
    int time = 0;
    int direction = 0;
    double confidence = 0;
    qint64 eventCount = 0;
    ScannerShownFigure lastPrice;
    ScannerShownFigure supportLevel;
    ScannerShownFigure resistanceLevel;
};

// What the Rotation Map reads: the object readings of rotation in order, and the distinct texts of
// their coins, reading times and directions, each in first-seen order.
struct ScannerRotationSection {
    std::vector<ScannerRotationReading> readings;
    QStringList symbols;
    QStringList times;
    QStringList directions;

    const QString &symbolOf(const ScannerRotationReading &reading) const { return symbols.at(reading.symbol); }
    const QString &timeOf(const ScannerRotationReading &reading) const { return times.at(reading.time); }
    const QString &directionOf(const ScannerRotationReading &reading) const { return directions.at(reading.direction); }
};

// One reading of Signal Replay as its texts and rules read it: texts are the members' texts (empty
// when absent or null), the confidence the loose reader's, the price a number where the member is
// one or a text that reads as one; status, direction, reason and the five indicator tags as values
// for the label routines; the contributing timeframes joined with ", " (a list's texts as given,
// its other entries as JSON).
struct ScannerReplayReading {
    QString id;
    QString timestamp;
    QString priceText;
    std::optional<double> price;
    double confidenceScore = 0;
    QString supportLevel;
    QString resistanceLevel;
    SignalValue status;
    SignalValue direction;
    SignalValue reason;
    QString reasonText;
    QString breakoutLevel;
    std::array<SignalValue, 5> tags;  // ema_tag, macd_tag, rsi_tag, kdj_tag, bbi_tag
    QString contributingTimeframes;
    QString volumeRatio;
    QString atrRatio;
    // The reading as sent, as the record page shows it.
    QString rowText;
    // Its follow-through episode in ScannerReplaySection::episodes (-1: none).
    int episode = -1;
};
inline constexpr std::array<const char *, 5> kReplayTagMembers{"ema_tag", "macd_tag", "rsi_tag", "kdj_tag", "bbi_tag"};
ScannerReplayReading readScannerReplayReading(const json::Object &reading);

// What Signal Replay reads: the object readings of replay in order, as its texts and rules read
// them and as the replay chart draws them, the trade outcomes as the chart draws them, the
// follow-through episodes the readings belong to (each with the reply's follow_through_summary
// when that is an object).
struct ScannerReplaySection {
    std::vector<ScannerReplayReading> readings;
    widget_kit::ReplayChartPoints points;
    widget_kit::ReplayChartTrades trades;
    std::vector<FollowThroughData> episodes;
    // The follow-through of a reading without an episode.
    FollowThroughData noEpisode;
    const FollowThroughData &followThroughOf(const ScannerReplayReading &reading) const
    {
        return reading.episode >= 0 ? episodes[size_t(reading.episode)] : noEpisode;
    }
};

// A reply as the state keeps it: the members the state and the page read, typed, the sections the
// views read, and the section members the views not yet moved onto a section read.
struct ScannerIntelligenceReply {
    // "symbol" and "timeframe" as texts; a null or absent member gives none.
    std::optional<QString> symbol;
    std::optional<QString> timeframe;
    // "view" (the section the reply answers) and "status" ("building" while the server prepares it).
    QString view;
    QString status;
    QStringList availableSymbols;
    QStringList availableTimeframes;
    DataAgeReading dataAge;
    ScannerSummarySection summary;
    ScannerOutcomesSection outcomes;
    ScannerConfluenceSection confluence;
    ScannerFunnelSection funnel;
    ScannerRotationSection rotation;
    ScannerReplaySection replay;
    json::Object members;
};

// The follow-through episode of a reading: its own follow_through when that is LEFT_CENSORED,
// else the reply's episode under its episode_id; none when missing or not an object.
const json::Object *replayEpisodeOf(const json::Object &reading QV_LIFETIMEBOUND, const json::Object &reply QV_LIFETIMEBOUND);
// The reply's follow_through_summary when it is an object.
const json::Object *replaySummaryOf(const json::Object &reply QV_LIFETIMEBOUND);

// Reads a reply; never fails (a member of the wrong type reads as absent).
ScannerIntelligenceReply readScannerIntelligenceReply(json::Object reply);

// Drops the replayed coin's data: replay and trade_outcomes empty lists, follow_through_episodes an
// empty object, follow_through_summary and last_updated null.
void clearReplayData(ScannerIntelligenceReply &data);
// The reply of a replay for another coin than asked: replay emptied, follow-through and
// last_updated cleared, the trade outcomes kept.
void blankReplayOfOtherCoin(ScannerIntelligenceReply &reply);

} // namespace sig
