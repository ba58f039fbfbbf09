#pragma once
// The plain rules of Price / OI Insights: the stored choices and their read rules, the reading
// rules of the analysis reply (loose objects, lists and numbers), the number texts every view
// shares, the collection-health checks and the card's body height. Pure: plain values only.
#include "core/json.h"
#include "signal_vocabulary/signal_keys.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace analytics {

inline constexpr char kPriceOiDefaultTimeframe[] = "5m";
inline constexpr int kPriceOiDefaultWindowHours = 6;
inline constexpr std::array<int, 3> kPriceOiWindows{6, 24, 168};

inline constexpr char kPriceOiViewSummary[] = "SUMMARY";
inline constexpr char kPriceOiViewOverview[] = "OVERVIEW";
inline constexpr char kPriceOiViewChart[] = "CHART";
inline constexpr char kPriceOiViewOutcomes[] = "OUTCOMES";
inline constexpr std::array<const char *, 4> kPriceOiViews{kPriceOiViewSummary, kPriceOiViewOverview, kPriceOiViewChart,
                                                           kPriceOiViewOutcomes};

inline constexpr char kPriceOiSideBullish[] = "BULLISH";

// Keys of the stored choices (scoped per account); the coin, timeframe, view and introduction
// flag are in widget_kit/widget_preference_keys.h, since the Market Brief writes them too.
namespace price_oi_pref {
inline constexpr char kWindowHours[] = "dashboard_price_oi_window_hours";
inline constexpr char kShowLegend[] = "dashboard_price_oi_show_legend";
} // namespace price_oi_pref

// 6, 24 or 168 as stored; anything else, absent included: 6.
int restoredPriceOiWindow(std::optional<qint64> stored);
// The stored view upper-cased, when the Summary was introduced before this start and it is one of
// the four views; else "SUMMARY".
QString restoredPriceOiView(const std::optional<QString> &stored, bool introducedBefore);

// ---- Reading the reply ----------------------------------------------------------------------

// A copy of an object; an empty object for anything else (absent included).
json::Object readMap(const json::Value *value);
// The text form of each element of a list (null as the empty text), empty texts dropped, order
// kept; an empty list for anything else.
QStringList readTextList(const json::Value *value);
// The texts without repeats, in the order of their first appearance.
QStringList distinctTexts(const QStringList &texts);
// The elements of a list that are objects, in order; an empty list for anything else.
QList<json::Object> readMapList(const json::Value *value);
// A finite JSON number as it is, a text that reads whole as a decimal number (blanks around it
// allowed), else 0 (json::parseDoubleLoose).
double readNumberOrZero(const json::Value *value);
// A code as the views compare it: the value's text form upper-cased, not trimmed; the empty
// text for null and for nothing.
QString priceOiCode(const json::Value *value);
// Whether the value is the JSON boolean true.
bool isJsonTrue(const json::Value *value);

// "+12" for 12.4, "-3" for -3.2, "+0" for 0: the sign only for values from 0 up, no decimals,
// halves away from zero.
QString formatSignedScore(const json::Value *value);
QString formatSignedScore(double value);
// "▲1.23%", "▼0.46%", "0.00%".
QString formatChangePct(const json::Value *value);
QString formatChangePct(double value);
// "+0.0100%", "-0.0025%".
QString formatFundingRatePct(const json::Value *value);
QString formatFundingRatePct(double value);

// One entry of `summary_rankings.bullish` / `.bearish`: the symbol's text form (none when absent),
// the market action as a code (priceOiCode) and the numbers read as readNumberOrZero reads them.
struct PriceOiRankingEntry {
    std::optional<QString> symbol;
    QString action;
    double priceChangePct = 0;
    double oiChangePct = 0;
    double compositeScore = 0;
};
PriceOiRankingEntry readPriceOiRankingEntry(const json::Object &entry);

// One horizon of `outcomes` (or of one of its `by_action` entries): whole numbers read loosely
// (0 when unreadable); a percentage is none when absent or null, else read as readNumberOrZero.
struct PriceOiHorizonOutcome {
    qint64 horizonMinutes = 0;
    qint64 sampleCount = 0;
    std::optional<double> winRatePct;
    std::optional<double> averageReturnPct;
    std::optional<double> averageFavorablePct;
    std::optional<double> averageAdversePct;
};
// None for an absent or null value, else the number as readNumberOrZero reads it.
std::optional<double> readOutcomePercent(const json::Value *value);
PriceOiHorizonOutcome readPriceOiHorizonOutcome(const json::Object &horizon);

struct PriceOiActionOutcomes {
    QString action;  // a code (priceOiCode)
    QList<PriceOiHorizonOutcome> horizons;
};

// The reply's `outcomes` (an empty object for anything else).
struct PriceOiOutcomes {
    QList<PriceOiActionOutcomes> byAction;  // the objects of `by_action`
    QList<PriceOiHorizonOutcome> horizons;  // the objects of `horizons`
    std::optional<qint64> lookbackDays;     // none when absent or null
    QString currentAction;                  // codes (priceOiCode)
    QString action;
    bool usesRecentDirectionalEvent = false;  // only the JSON boolean true
    std::optional<QString> status;            // text forms; none for null
    std::optional<QString> referenceTimestamp;
};
PriceOiOutcomes readPriceOiOutcomes(const json::Value *outcomes);

// The reply's `latest` insight: codes as priceOiCode reads them, numbers as readNumberOrZero.
struct PriceOiInsight {
    QString marketAction;
    QString regime;
    QString compositeBias;
    QString priceDirection;
    QString oiDirection;
    QString fundingRisk;
    QString cvdDirection;
    QString cvdDirectionText;  // the value's compact text form (the direction label's input); empty for null
    double compositeScore = 0;
    double priceChangePct = 0;
    double oiChangePct = 0;
    double fundingRatePct = 0;
    std::optional<double> oiValueChangePct;  // none when absent or null
    bool cvdConfirmed = false;               // only the JSON boolean true
};
PriceOiInsight readPriceOiInsight(const json::Object &latest);

// The reply's `insights`, panel by panel (a member that is not an object reads as empty). Codes
// as priceOiCode reads them; values the label formatters read stay sig::SignalValue; whole numbers
// read loosely (0 when unreadable); an optional figure is none when absent or null.
struct PriceOiTimeframeBias {
    std::optional<QString> timeframe;  // the text form
    QString bias;
    sig::SignalValue biasValue;
};
struct PriceOiPreset {
    sig::SignalValue value;
    std::optional<QString> text;  // the text form; none when absent or null
};
struct PriceOiEvidence {
    QString anomalyLevel;
    std::optional<double> anomalyMultiple;
    std::optional<double> anomalyZScore;
    qint64 anomalySamples = 0;
    std::optional<QString> persistenceQuality;  // as sent
    QString persistenceAction;
    qint64 persistenceCandles = 0;
    qint64 persistenceRecentChanges = 0;
    QString alignmentBias;
    sig::SignalValue alignmentBiasValue;
    QString alignmentStatus;
    qint64 alignedCount = 0;
    qint64 alignmentTotal = 0;
    QList<PriceOiTimeframeBias> timeframes;  // the objects of `timeframes`, in order
    QString macdStatus;
    qint64 macdMatching = 0;
    qint64 macdRequired = 0;
    qint64 macdOpposing = 0;
    PriceOiPreset macdPreset;
    QString scannerStatus;
    sig::SignalValue scannerBias;
    PriceOiPreset scannerPreset;
    std::optional<double> scannerConfidence;
    QString scannerTechnicalStatus;
    sig::SignalValue scannerTechnicalDirection;
    sig::SignalValue kdjTag;
    sig::SignalValue bbiTag;
    double breakdownPriceOiAction = 0;
    double breakdownCvd = 0;
    double breakdownFunding = 0;
    double breakdownTotal = 0;
};
PriceOiEvidence readPriceOiEvidence(const json::Value *insights);

// One object of `data` (a candle's reading), as the chart and the paging read it.
struct PriceOiRow {
    std::optional<QString> timestamp;    // the text form of `timestamp`
    std::optional<qint64> timestampMs;   // `timestamp_ms` when a JSON number (a real is truncated)
    double priceChangePct = 0;           // readNumberOrZero
    double oiChangePct = 0;
    QString marketAction;                // priceOiCode
    sig::SignalValue cvdDirection;       // as sent, for the direction label
    QString cvdCode;                     // priceOiCode of `cvd_direction`
    bool cvdPresent = false;             // its text form, trimmed, is not empty
    bool regimeChanged = false;          // only the JSON boolean true
    bool cvdConfirmed = false;
};
PriceOiRow readPriceOiRow(const json::Object &row);

// The analysis reply, read once in the state's apply step.
struct PriceOiAnalysisRecord {
    std::optional<QString> symbol;       // the text forms of `symbol`, `timeframe`, `last_updated`
    std::optional<QString> timeframe;
    std::optional<QString> lastUpdated;
    bool hasMoreHistory = false;         // only the JSON boolean true
    QList<PriceOiRow> rows;              // the objects of `data`, oldest first
    QList<PriceOiRankingEntry> bullishRankings;  // the objects of `summary_rankings.bullish`, in order
    QList<PriceOiRankingEntry> bearishRankings;
    PriceOiOutcomes outcomes;
    std::optional<PriceOiInsight> latest;  // none when `latest` is not an object
    PriceOiEvidence evidence;
    json::Object sections;               // every other member, as the views read them
};
// Shared and never changed once read; null: no analysis held.
using PriceOiAnalysis = std::shared_ptr<const PriceOiAnalysisRecord>;
PriceOiAnalysisRecord readPriceOiAnalysis(json::Object reply);

// The analysis with `page` in front of its rows: every member as before but the rows, which become
// the page's rows followed by the analysis' (each group in its order; no de-duplication).
PriceOiAnalysisRecord mergeOlderRows(const PriceOiAnalysisRecord &analysis, const QList<PriceOiRow> &page);

// ---- Collection health ----------------------------------------------------------------------

// The `status` of the reply's `collection_health` object as text; none when absent.
std::optional<QString> collectionStatus(const json::Object &reply);
// A refresh that saw this reply asks for one follow-up: a status present and not "CURRENT".
bool needsPriceOiFollowUp(const json::Object &reply);
bool showsStaleNotice(const json::Object &reply);

// The figures of the recovery notice (`collection_health.historical_repair`).
struct RecoveryNotice {
    bool shown = false;
    // `show_notice` was a boolean: the text is written line by line.
    bool lineByLine = false;
    qint64 unexamined = 0;
    qint64 pendingGaps = 0;
    qint64 expiredGaps = 0;
    qint64 windowExpiredGaps = 0;
    QString firstGapTime;  // month-day and hour:minute in the user's zone (shortDateTimeText)
    QString lastGapTime;
    // The two lines of the line-by-line form.
    bool hasRecoveryLine() const { return unexamined > 2 || pendingGaps > 0; }
    bool hasGapLine() const { return windowExpiredGaps > 0; }
};
RecoveryNotice readRecoveryNotice(const json::Object &reply, const QString &timeZone);

// ---- The thresholds page --------------------------------------------------------------------

// A number as it is, a text read as the decimal number it spells, with 4 decimals and the trailing
// zeros (then a trailing point) removed: 0.25 "0.25", 1 "1", "0.3000" "0.3"; anything else "-".
QString formatThresholdPct(const json::Value *value);

// One object element of `timeframes` of GET /settings/price-oi/thresholds. What goes back as it
// came is kept as the JSON text it came as ("null" when absent).
struct PriceOiThresholdRow {
    QString timeframe;  // the text form, as the fields are keyed by it
    QByteArray timeframeSent = QByteArrayLiteral("null");
    QString price, oi;  // formatThresholdPct of the held values
    QString defaultPrice, defaultOi;
    QByteArray defaultPriceSent = QByteArrayLiteral("null"), defaultOiSent = QByteArrayLiteral("null");
    bool customised = false;  // only the JSON value true
    // `guidance` is an object whose `samples` is a number above 0; then its four texts.
    bool hasGuidance = false;
    QString priceMedian, priceP80, oiMedian, oiP80;
};
struct PriceOiThresholds {
    bool canEdit = false;           // `can_edit` exactly true
    double minPct = 0.01;           // `min_pct` and `max_pct` where finite numbers
    double maxPct = 5;
    QList<PriceOiThresholdRow> rows;  // in order; elements that are not objects are left out
};
PriceOiThresholds readPriceOiThresholds(const json::Object &reply);

// The texts of a timeframe's two fields.
struct ThresholdTexts {
    QString price;
    QString oi;
};

// ---- Layout ---------------------------------------------------------------------------------

inline constexpr int kPriceOiHeaderAllowance = 58;
inline constexpr int kPriceOiCompactFillFrom = 360;
inline constexpr int kPriceOiCompactMinimum = 570;
inline constexpr int kPriceOiWideMinimum = 500;
// The body of the dashboard card for the height the host gives (0: none).
int priceOiBodyHeight(int configuredHeight, bool compact);

} // namespace analytics
