#pragma once
// The plain rules of Price / OI Insights: the stored choices and their read rules, the reading
// rules of the analysis reply (loose objects, lists and numbers), the number texts every view
// shares, the collection-health checks and the card's body height. Pure: plain values only.
#include "core/json.h"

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
// "▲1.23%", "▼0.46%", "0.00%".
QString formatChangePct(const json::Value *value);
// "+0.0100%", "-0.0025%".
QString formatFundingRatePct(const json::Value *value);

// The analysis reply, read once in the state's apply step.
struct PriceOiAnalysisRecord {
    std::optional<QString> symbol;       // the text forms of `symbol`, `timeframe`, `last_updated`
    std::optional<QString> timeframe;
    std::optional<QString> lastUpdated;
    bool hasMoreHistory = false;         // only the JSON boolean true
    QList<json::Object> rows;            // the objects of `data`, oldest first
    json::Object sections;               // every other member, as the views read them
};
// Shared and never changed once read; null: no analysis held.
using PriceOiAnalysis = std::shared_ptr<const PriceOiAnalysisRecord>;
PriceOiAnalysisRecord readPriceOiAnalysis(json::Object reply);

// The analysis with `page` in front of its rows: every member as before but the rows, which become
// the page's rows followed by the analysis' (each group in its order; no de-duplication).
PriceOiAnalysisRecord mergeOlderRows(const PriceOiAnalysisRecord &analysis, const QList<json::Object> &page);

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

// ---- Layout ---------------------------------------------------------------------------------

inline constexpr int kPriceOiHeaderAllowance = 58;
inline constexpr int kPriceOiCompactFillFrom = 360;
inline constexpr int kPriceOiCompactMinimum = 570;
inline constexpr int kPriceOiWideMinimum = 500;
// The body of the dashboard card for the height the host gives (0: none).
int priceOiBodyHeight(int configuredHeight, bool compact);

} // namespace analytics
