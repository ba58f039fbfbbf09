#pragma once
// The Scanner Signals records and rules without widgets: the per-coin rows of a summary reply,
// the trend codes, the ordering by a trend emphasis and by net count, the legend sums, the coin
// options and labels, the price text, the bar captions and the stored choices.
#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sig {

// The two views of the card, in this order.
enum class ScannerChartType { bar, table };

// "bar" or "table".
QString scannerChartTypeName(ScannerChartType type);

namespace scanner_signals_pref {
inline constexpr char kSymbol[] = "dashboard_scanner_signals_symbol";
inline constexpr char kSort[] = "dashboard_scanner_signals_sort";
inline constexpr char kChartType[] = "dashboard_scanner_signals_chart_type";
inline constexpr char kShowLegend[] = "dashboard_scanner_signals_show_legend";
} // namespace scanner_signals_pref

// The five sort options, in the drop-down's order.
const QStringList &scannerSortOptions();
// Stored texts as read: the symbol trimmed and upper-cased ("ALL" when absent or empty); the sort
// trimmed and upper-cased when it is one of the five options, else "ALL"; the chart type is the
// table for exactly "table" or "rows", the bar chart for anything else.
QString readScannerSymbol(const std::optional<QString> &stored);
QString readScannerSort(const std::optional<QString> &stored);
ScannerChartType readScannerChartType(const std::optional<QString> &stored);

// A trend code as text and upper-cased: ALL, BULLISH, BEARISH, MIXED as they are, anything else
// (absent included) NEUTRAL.
QString normalizedScannerTrend(const QString &code);

// One coin of the summary, read once: counts as whole numbers, decimals as reals (numbers as they
// are, texts parsed, anything else 0).
struct ScannerSignalRow {
    QString symbol;
    QString trend;  // normalised
    qint64 bullish = 0;
    qint64 bearish = 0;
    qint64 neutral = 0;
    qint64 samples = 0;
    double confidence = 0;
    double price = 0;
    qint64 earlyLong = 0;
    qint64 earlyShort = 0;
    qint64 timeframes = 0;
    int replyIndex = 0;

    qint64 net() const { return bullish - bearish; }
};

ScannerSignalRow readScannerSignalRow(const json::Object &row, int replyIndex);
// The objects of the summary's `data` list (other items skipped); none for no summary or a `data`
// that is not a list.
std::vector<ScannerSignalRow> readScannerSignalRows(const json::Object *summary);
// The larger of `sample_count` and the sum of the three counts.
qint64 rowSampleTotal(const ScannerSignalRow &row);

// "ALL" keeps the reply's order; another option sorts stably by its keys (each larger first), then
// by confidence (larger first), then by the place in the reply.
void sortScannerSignalRows(std::vector<ScannerSignalRow> &rows, const QString &sort);
// The table's order: by net, larger first; equal nets keep their order.
void rankRowsByNet(std::vector<ScannerSignalRow> &rows);

struct ScannerTrendSums {
    qint64 bullish = 0;
    qint64 bearish = 0;
    qint64 neutral = 0;
    int mixedRows = 0;  // coins, not signals
};
ScannerTrendSums sumTrendCounts(const std::vector<ScannerSignalRow> &rows);

// The distribution bar of a row, left to right: bullish, bearish, neutral with the samples none of
// the counts covers, and the gap up to the shared scale.
struct ScannerDistribution {
    qint64 bullish = 0;
    qint64 bearish = 0;
    qint64 neutral = 0;
    qint64 gap = 0;
};
ScannerDistribution scannerDistribution(const ScannerSignalRow &row, qint64 scale);
// The largest total of the rows, at least 1 (the table's scale and the bar chart's top).
qint64 scannerRowsScale(const std::vector<ScannerSignalRow> &rows);
// The value axis step: max(1, ceil(top / 5)).
qint64 scannerAxisStep(qint64 top);

// The summary's `available_symbols` as texts, empty ones dropped (none when it is no list).
QStringList availableScannerSymbols(const json::Object *summary);
// "ALL", the available symbols in reply order, then `symbol`; each value once, at its first place.
QStringList scannerSymbolOptionValues(const QStringList &available, const QString &symbol);
// The symbol upper-cased as a pair: "BTCUSDT" and "BTC" give "BTC/USDT"; "ETH/USDT" stays.
QString scannerPairLabel(const QString &symbol);

// A summary reply as the card shows it, read once: the coin it was made for (none when absent or
// null), the rows in reply order, the symbol list and the last-update time as texts. A `data` that
// is neither a list nor null is malformed: no rows, and the record says so.
struct ScannerSignalsSummary {
    std::optional<QString> symbol;
    std::vector<ScannerSignalRow> rows;
    QStringList availableSymbols;
    std::optional<QString> lastUpdated;
    bool malformed = false;
};
ScannerSignalsSummary readScannerSignalsReply(const json::Object &reply);
// The summary without rows and last-update time (its symbols kept).
ScannerSignalsSummary clearedScannerSummary(ScannerSignalsSummary summary);

// A price: "-" when not above 0; else 2 decimals from 1000, 4 from 1, 6 from 0.01, else 8, with
// the trailing zeros (and a bare point) removed.
QString formatScannerPrice(double price);
// The net of the table: "+3", "-2", "0".
QString scannerNetText(qint64 net);
// The coin of a bar caption: the symbol up to its first "/", upper-cased.
QString scannerBarBaseSymbol(const QString &symbol);
// The caption lines above the coin by the sort option.
QStringList scannerBarCaptionLines(const ScannerSignalRow &row, const QString &sort);

} // namespace sig
