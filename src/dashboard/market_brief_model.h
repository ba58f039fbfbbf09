#pragma once
// The Market Brief's readings as plain values: the breadth of the user's coins on one timeframe,
// the lean and sentence built from it, the keyed sentence templates, the source sides of a coin
// row, the texts of elapsed time and alert windows, and the fields the card reads from the replies.
#include "dashboard/market_brief_types.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace dashboard {

// ---- Breadth and lean ----------------------------------------------------------------------------
struct HeatmapCounts {
    int bullish = 0;
    int bearish = 0;
    int neutral = 0;
    int total() const { return bullish + bearish + neutral; }
    friend bool operator==(const HeatmapCounts &, const HeatmapCounts &) = default;
};
// The object entries of `combined_heatmap` whose timeframe text equals `timeframe` exactly, by
// their upper-cased scanner trend (absent or null: neutral).
HeatmapCounts countCombinedHeatmap(const std::optional<BriefPulseReply> &pulseReply, const QString &timeframe);

enum class BriefLean { none, mostlyBullish, mostlyBearish, mostlyNeutral, leaningBullish, leaningBearish, mixed };
BriefLean briefLeanOf(const HeatmapCounts &counts);
QString briefLeanLabel(const l10n::AppLocalizations &texts, BriefLean lean);

// A template marks each value's place with its one-letter key between two NUL characters.
QString templateKey(char key);
struct TemplatePiece {
    bool isKey = false;
    QString text;  // the literal text, or the key
};
// The template split at its NULs: pieces at odd positions are keys; empty literals are dropped.
std::vector<TemplatePiece> templatePieces(const QString &templ);
// Keys replaced by their texts (a key missing from the map gives "").
QString templateText(const QString &templ, const QMap<QString, QString> &values);
// The breadth sentence with keys "b", "s" and "n" for the three counts.
QString breadthSentenceTemplate(const l10n::AppLocalizations &texts, const HeatmapCounts &counts, const QString &timeframe);
QMap<QString, QString> countTexts(const HeatmapCounts &counts);

// ---- Reply fields --------------------------------------------------------------------------------
// briefRows (the status reply's coin rows) is declared with the record, in market_brief_types.h.
// The reply's top limit; 10 without a reply.
int briefTopLimit(const std::optional<BriefStatusReply> &statusReply);
bool briefStale(const std::optional<BriefStatusReply> &statusReply);
// `computed_at` of the status reply, else `last_updated` of the pulse reply, in text form.
QString briefLastRefreshedValue(const std::optional<BriefStatusReply> &statusReply,
                                const std::optional<BriefPulseReply> &pulseReply);

// ---- Time texts ----------------------------------------------------------------------------------
// "5 minutes ago", "3 hours ago", "2 days ago" (whole units; under a minute reads 1 minute).
QString relativeTimeText(const l10n::AppLocalizations &texts, std::chrono::milliseconds elapsed);
// "HH:mm" when the trigger time falls on today's date in the user's zone, else "MM-dd HH:mm".
QString alertTimeText(const QDateTime &triggeredAt, const QDateTime &now, const QString &timeZone);
// The first of 30, 360, 1440 minutes that covers the elapsed whole minutes; 1440 beyond.
int alertHistoryWindowFor(std::chrono::milliseconds elapsed);
// The alert-history windows in menu order, and their labels (others read "30 min").
const QList<int> &alertHistoryWindows();
QString alertWindowLabel(const l10n::AppLocalizations &texts, int minutes);

} // namespace dashboard
