#pragma once
// What the Scanner Intelligence exports hold: the rows of a section (after the device-side
// filters, so the file holds what the section shows), the metadata that says what was exported
// and how much time the rows cover, the CSV text and the suggested file name. Plain functions.
#include "core/json.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_row_shaping.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace sig {

inline constexpr char kCsvMimeType[] = "text/csv";
inline constexpr char kScannerPngMimeType[] = "image/png";
inline constexpr int kScannerExportFailedMs = 4000;

// The coin an export names: the rotation coin filter in a market-wide section (none for "ALL"),
// the replayed coin otherwise.
std::optional<QString> scannerExportSymbol(IntelligenceView view, const QString &rotationSymbolFilter,
                                           const std::optional<QString> &symbol);

// "scanner-<section>-<coin>-<ms>.<extension>", each part through files::cleanFileNamePart
// ("all" for an empty section or coin, "dat" for an empty extension).
QString scannerExportFileName(const QString &extension, const std::optional<QString> &coin, qint64 epochMs,
                              const QString &section);

// The rows an export copies, as pointers into the reply as sent (its columns are the reply's
// own), chosen by the rules of scanner_row_shaping.h.
using ScannerRows = std::vector<const json::Object *>;
// The leaderboard rows that pass every filter, in order; `limited`: only the first leaderLimit.
ScannerRows leaderboardRows(const json::Object &reply, const ScannerRowFilters &filters, bool limited = true);
// The rotation rows of the coins of the limited leaderboard, in the rotation list's order.
ScannerRows rotationRows(const json::Object &reply, const ScannerRowFilters &filters);
// The market-wide funnel, or the filter coin's funnel (empty when it has none).
json::Object funnelData(const json::Object &reply, const ScannerRowFilters &filters);
// The confluence and outcome rows of the filter coin (all under "ALL").
ScannerRows confluenceRows(const json::Object &reply, const ScannerRowFilters &filters);
ScannerRows outcomeRows(const json::Object &reply, const ScannerRowFilters &filters);

// The exported rows of a section: rotation, the limited leaderboard, the one funnel object, the
// reply's replay list, confluence and outcomes; none for the breakout feed.
std::vector<json::Object> scannerExportRows(IntelligenceView view, const json::Object &reply,
                                            const ScannerRowFilters &filters);
// The same rows of a reply as the state keeps it: the file writes each row as the reply had it.
std::vector<json::Object> scannerExportRows(IntelligenceView view, const ScannerIntelligenceReply &reply,
                                            const ScannerRowFilters &filters);

// The span of the rows' readable timestamps.
struct ReplayHistoryCoverage {
    QString start;  // the earliest timestamp's text (trimmed)
    QString end;    // the latest's
    qint64 spanSeconds = 0;
    bool partial = false;  // below round(0.95 x window x 3600) s
};
// None when no row has a readable ISO-8601 `timestamp` (as compactText writes the member, trimmed).
std::optional<ReplayHistoryCoverage> replayHistoryCoverage(const std::vector<json::Object> &rows, int windowHours);
// The same over replay readings (their timestamp texts).
std::optional<ReplayHistoryCoverage> replayHistoryCoverage(const std::vector<ScannerReplayReading> &readings, int windowHours);
// The span in hours with two decimals ("23.00").
QString coverageHoursText(const ReplayHistoryCoverage &coverage);

// What the metadata columns say beside the rows.
struct ScannerExportContext {
    IntelligenceView view = IntelligenceView::leaders;
    std::optional<QString> symbol;  // the export coin
    std::optional<QString> timeframe;
    int windowHours = 24;
    QString timezone;
    QDateTime exportedAt;  // any spec; written in UTC
};
// export_view, symbol ("ALL" without a coin), timeframe, requested_window_hours, timezone,
// exported_at_utc, coverage_start, coverage_end, coverage_hours, coverage_status, in that order.
json::Object scannerExportMetadata(const ScannerExportContext &context, const std::vector<json::Object> &rows);

// One CSV cell: null and absence empty, lists and objects as compact JSON, numbers in the form the
// reply had (12, 12.5, 12.0), quotes doubled, always enclosed in quotes. A text whose first
// character is "=", "+", "-", "@", a tab or a carriage return is led by "'" so that a spreadsheet
// does not take it for a formula; JSON numbers are never changed.
QString scannerCsvCell(const json::Value *value);
// The CSV text: the metadata columns, then every other row member in order of first appearance;
// one line per row repeating the metadata; CR LF between lines, none after the last.
QString scannerCsvText(const std::vector<json::Object> &rows, const json::Object &metadata);
// The file's bytes: the byte-order mark and the text in UTF-8.
QByteArray scannerCsvBytes(const QString &text);

} // namespace sig
