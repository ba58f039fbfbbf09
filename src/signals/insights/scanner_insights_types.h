#pragma once
// What Scanner Signal Insights reads from its reply and the rules that need no widget: the
// stored choices and their read rules, the card's body height, the rows of a reply, the lane
// model of the Trend lanes (columns, timeframe groups, signed confidences, the slots that repeat
// an observation) and the number and time texts of the hover card. Pure: none of it fails on odd
// data.
#include "core/json.h"
#include "core/number_format.h"
#include "signal_vocabulary/signal_keys.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace sig {

inline constexpr std::array<int, 4> kScannerAnalysisWindows{1, 4, 12, 24};
inline constexpr int kScannerAnalysisDefaultWindow = 4;

enum class ScannerAnalysisView { Tiles, Line };

namespace scanner_analysis_pref {
inline constexpr char kSymbol[] = "dashboard_scanner_analysis_symbol";
inline constexpr char kWindow[] = "dashboard_scanner_analysis_window";
inline constexpr char kView[] = "dashboard_scanner_analysis_view";
inline constexpr char kShowLegend[] = "dashboard_scanner_analysis_show_legend";
} // namespace scanner_analysis_pref

// "tiles" or "line".
QString scannerAnalysisViewName(ScannerAnalysisView view);
std::optional<ScannerAnalysisView> scannerAnalysisViewNamed(const QString &name);
bool isScannerAnalysisWindow(qint64 hours);

// The card's body height for the height the dashboard allots (0: none): h = height - 58; on a
// narrow window h when it is at least 360, else 590; otherwise at least 500.
int scannerAnalysisBodyHeight(int allotted, bool narrowWindow);
inline constexpr int kScannerAnalysisHeaderAllowance = 58;
inline constexpr int kScannerAnalysisNarrowWindow = 600;

// The held reply: its members other than `data`, and its rows. The rows are immutable objects
// kept in shared blocks (a reply's `data` array, moved in whole): a payload made by merging older
// history shares its members and the blocks of the payload before it, adds the older page's block
// and lists its rows as pointers into them, so that a merge copies no reading.
class ScannerAnalysisPayload {
public:
    using Block = std::shared_ptr<const json::Array>;

    ScannerAnalysisPayload() = default;
    // A reply taken whole: its `data` (when an array) becomes the payload's one block.
    explicit ScannerAnalysisPayload(json::Object reply);
    // `base`'s members and blocks with `added` kept too; `rows` point into them.
    ScannerAnalysisPayload(const ScannerAnalysisPayload &base, Block added, std::vector<const json::Object *> rows);

    // The members other than `data`.
    const json::Object &fields() const { return *m_fields; }
    const json::Value *if_contains(std::string_view key) const { return m_fields->if_contains(key); }
    // The `data` entries that are objects, in order.
    const std::vector<const json::Object *> &rows() const { return m_rows; }

private:
    std::shared_ptr<const json::Object> m_fields = std::make_shared<const json::Object>();
    std::vector<Block> m_blocks;
    std::vector<const json::Object *> m_rows;
};
using ScannerAnalysisReply = std::shared_ptr<const ScannerAnalysisPayload>;

// One load's reply as the apply step reads it: its coin, its window, its paging flag and the payload.
struct ScannerAnalysisLoad {
    std::optional<QString> symbol;
    // See scannerReplyWindowHours.
    std::optional<int> windowHours;
    // Exactly true.
    bool hasMoreHistory = false;
    ScannerAnalysisReply payload;
};
ScannerAnalysisLoad readScannerAnalysisReply(json::Object reply);

// The reply's `data` entries that are objects, in reply order.
std::vector<const json::Object *> scannerAnalysisRows(const json::Object &reply);
std::vector<const json::Object *> scannerAnalysisRows(const json::Array &data);
inline const std::vector<const json::Object *> &scannerAnalysisRows(const ScannerAnalysisPayload &payload) { return payload.rows(); }
// `available_symbols` as texts, empty entries dropped.
QStringList scannerAnalysisSymbols(const json::Object &reply);
// The reply's `window_hours` when it is a number naming one of the windows (24.0 counts).
std::optional<int> scannerReplyWindowHours(const json::Object &reply);
// A copy of the reply without its readings: `data` empty, `latest` null, `latest_by_timeframe`
// empty, `has_more_history` false, `last_updated` null; every other member kept.
json::Object clearedAnalysisPayload(const json::Object &reply);
// Only the JSON value true.
bool isTrueValue(const json::Value *value);

// The index of a timeframe in 5m, 15m, 30m, 1h, 2h, 4h, 6h, 8h, 12h, 1d; 10 for any other.
int timeframeRank(const QString &timeframe);
enum class LaneGroup { Early, Intraday, Higher };
// Early: 5m and 15m; Intraday: 30m, 1h and 2h; every other timeframe is Higher.
LaneGroup laneGroupOf(const QString &timeframe);

// The confidence score read loosely, clamped to 0..100, then signed by the upper-cased trend
// (BULLISH +, BEARISH -, anything else 0).
double signedConfidence(const json::Object &row);
// The same from a row's `confidence_score` and `trend` members (either may be missing).
double signedConfidenceOf(const json::Value *confidence, const json::Value *trend);

// The breakout marker a reading asks for: its upper-cased breakout_status (WATCH, BREAKOUT,
// CONFIRMED, FAILED; anything else none) and, for a breakout or a confirmed one, whether its
// upper-cased breakout_direction is SHORT.
enum class LaneBreakout : unsigned char { None, Watch, Breakout, BreakoutShort, Confirmed, ConfirmedShort, Failed };
LaneBreakout laneBreakoutOf(const json::Value *status, const json::Value *direction);

// The hover card's numbers: the value read loosely (0 for anything unreadable); "0" for 0, no
// decimals from 1000, 2 decimals from 1, else 3 significant digits.
QString formatInsightNumber(const json::Value *value);
// The time text of a value: month, day, hour and minute in the user's time zone ("12-19 22:05").
QString insightTimeText(const json::Value *value, const QString &timeZone = QString());
QString insightTimeText(const QString &text, const QString &timeZone = QString());

// The reading the hover card shows, read from one row: numbers as formatInsightNumber writes them,
// times as their raw texts (shown in the user's zone), codes as values. A member the row leaves
// out or sends as null is absent where the card leaves its line out.
struct LaneHoverReading {
    QString timeframe;
    QString timestamp;
    double signedConfidence = 0;
    SignalValue trend;
    QString confidence, price, rsi, atr;
    SignalValue emaTag, obvTag, rsiTag, macdTag, kdjTag, bbiTag;
    QString kdjK, kdjD, kdjJ, bbiValue;
    SignalValue earlyWarningDirection;
    // Upper-cased.
    QString breakoutStatus;
    SignalValue breakoutDirection;
    std::optional<QString> breakoutObservedAt;
    std::optional<QString> breakoutLevel, supportLevel, resistanceLevel, breakoutVolumeRatio, breakoutAtrRatio;
    // Empty when not a list.
    QStringList breakoutAlignedTimeframes;
    bool vwapAbove = false;
    // Only for a carried-forward reading with an observed_at.
    std::optional<QString> carriedObservedAt;
};
LaneHoverReading readLaneHoverReading(const json::Object &row);

// The breakout of a reading as the latest reading's chip and the tile's tooltip show it: its
// status as sent and both texts upper-cased (empty when missing), each level only when sent and
// not null, the aligned timeframes' texts when they come as a list.
struct ScannerBreakoutDetails {
    QString status;
    QString upperStatus;
    QString upperDirection;
    SignalValue direction;
    std::optional<numtext::LooseNumber> level, support, resistance, volumeRatio, atrRatio;
    QStringList alignedTimeframes;
};
ScannerBreakoutDetails readScannerBreakoutDetails(const json::Object &row);

// A tile's trend: an upper-cased BULLISH rises, BEARISH falls, anything else is neutral.
enum class TileTrend : unsigned char { Rising = 1, Falling = 2, Neutral = 3 };
TileTrend tileTrendOf(const json::Value *trend);

// What the Tile view's grid reads of a row: the indices of its timeframe and timestamp texts in
// ScannerTileReadings (both -1 when either is missing, null or empty: the row has no tile), its
// trend and its confidence score read loosely (0 when unreadable). The tooltip's fields are read
// on hover.
struct ScannerTileReading {
    int timeframe = -1;
    int timestamp = -1;
    TileTrend trend = TileTrend::Neutral;
    double confidence = 0;
};
// The readings of a payload, one per row and in its order, with the distinct key texts in the
// order they were first seen (a text as it is, another value as its text). The payload is kept,
// so that a tile's tooltip reads its row when it is asked for.
struct ScannerTileReadings {
    ScannerAnalysisReply source;
    QStringList timeframes;
    QStringList timestamps;
    std::vector<ScannerTileReading> readings;
};
std::shared_ptr<const ScannerTileReadings> readScannerTileReadings(ScannerAnalysisReply payload);

// The tooltip of a tile: amounts as the tables write them, times as their raw texts (shown in the
// user's zone), codes as values.
struct ScannerTileDetails {
    QString timeframe;
    QString timestamp;
    SignalValue trend;
    numtext::LooseNumber confidence, price, rsi, atr, kdjK, kdjD, kdjJ, bbiValue;
    SignalValue emaTag, obvTag, rsiTag, macdTag, kdjTag, bbiTag, earlyWarningDirection;
    ScannerBreakoutDetails breakout;
    bool vwapAbove = false;
    // Only for a carried-forward reading with an observed_at.
    std::optional<QString> carriedObservedAt;
};
ScannerTileDetails readScannerTileDetails(const json::Object &row);
// The details of reading `index` of `readings` (empty past its end).
ScannerTileDetails readScannerTileDetails(const ScannerTileReadings &readings, size_t index);

// The latest reading the card's chips show, and the timeframes of `latest_by_timeframe` counted
// by their latest trend (objects only). Nothing when the reply's `latest` is not an object.
struct ScannerLatestReading {
    QString timeframe;
    SignalValue trend;
    TileTrend trendLook = TileTrend::Neutral;
    numtext::LooseNumber price, confidence, rsi, atr;
    // As sent (the chip shows only when it is not empty).
    QString earlyWarning;
    SignalValue earlyWarningDirection;
    QString earlyWarningReason;
    ScannerBreakoutDetails breakout;
    int bullish = 0, bearish = 0, other = 0;
};
std::optional<ScannerLatestReading> readScannerLatestReading(const json::Object &fields);

// One lane: the points of one timeframe over the shared columns.
struct TrendLanePoint {
    int column = 0;
    double y = 0;
};
struct TrendLane {
    QString timeframe;
    std::vector<TrendLanePoint> points;      // sorted by column
    std::vector<int> columns;                // the lane's distinct columns, ascending
    std::vector<const json::Object *> rowAt; // per distinct column: its row (the later of two)
    std::vector<bool> fresh;                 // per distinct column: a new observation
    std::vector<LaneBreakout> breakouts;     // per distinct column: the breakout its row shows
    // The index in `columns` of a column, or -1.
    int slotOf(int column) const;
};
struct TrendLaneGroup {
    LaneGroup group = LaneGroup::Early;
    std::vector<TrendLane> lanes;
};
struct TrendLanesModel {
    QStringList columns;  // distinct non-empty timestamps, ascending as texts
    std::vector<TrendLaneGroup> groups;
    int laneCount() const;
};
// Older history: `older` then `current` kept one row per key (timestamp_ms or timestamp, "|",
// timeframe), the later winning, sorted by timestamp_ms (0 when not a number) then timeframe rank.
// The rows themselves are not copied: the result points at the given ones. The counts of
// distinct integer timestamp_ms values before and after come with it (the lanes' density).
struct ScannerHistoryMerge {
    std::vector<const json::Object *> rows;
    int currentTimes = 0;
    int mergedTimes = 0;
};
ScannerHistoryMerge mergeScannerHistoryRows(const std::vector<const json::Object *> &older,
                                            const std::vector<const json::Object *> &current);
// The number of distinct integer timestamp_ms values among the rows.
int distinctHistoryTimes(const std::vector<const json::Object *> &rows);
// The smallest numeric timestamp_ms among the rows.
std::optional<qint64> oldestHistoryTime(const std::vector<const json::Object *> &rows);

TrendLanesModel buildTrendLanesModel(const std::vector<const json::Object *> &rows);

// The lane's x axis runs from 0 to max(columns - 1, 1).
double laneAxisMax(int columns);
// Bottom titles at every k-th column, k = max(ceil(columns / 3), 1).
int laneTitleInterval(int columns);

} // namespace sig
