/*
 * Turns a Scanner Intelligence reply into the pieces of an export. The section's rows are copied
 * out of the reply, their timestamps are measured against the requested window, and the result
 * goes into the metadata object, whose columns scannerCsvText writes ahead of the row's own.
 * scannerCsvBytes comes last and encodes the text. Nothing is kept between calls, so the caller
 * must pass the same rows to the metadata and to the text, or the coverage columns describe other
 * rows.
 */
#include "signals/intelligence/scanner_export.h"

#include "core/file_names.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "core/zoned_time.h"
#include "widget_kit/charts/breakout_markers.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace sig {

std::optional<QString> scannerExportSymbol(IntelligenceView view, const QString &rotationSymbolFilter,
                                           const std::optional<QString> &symbol)
{
    // Outside the market-wide sections the rotation filter plays no part, and a missing coin stays
    // missing.
    if (!isMarketWideView(view))
        return symbol;
    if (rotationSymbolFilter == QLatin1String("ALL"))
        return std::nullopt;
    return rotationSymbolFilter;
}

QString scannerExportFileName(const QString &extension, const std::optional<QString> &coin, qint64 epochMs,
                              const QString &section)
{
    const QString all = QStringLiteral("all");
    return QStringLiteral("scanner-") + files::cleanFileNamePart(section, all) + QLatin1Char('-') +
           files::cleanFileNamePart(coin.value_or(QString()), all) + QLatin1Char('-') + QString::number(epochMs) +
           QLatin1Char('.') + files::cleanFileNamePart(extension, QStringLiteral("dat"));
}

namespace {

// The pointers lead into the reply, so the rows are copied by value and can outlive it. Each
// pointer is dereferenced unchecked and must not be null.
std::vector<json::Object> copiesOf(const ScannerRows &rows)
{
    std::vector<json::Object> out;
    out.reserve(rows.size());
    for (const json::Object *row : rows)
        out.push_back(*row);
    return out;
}

} // namespace

std::vector<json::Object> scannerExportRows(IntelligenceView view, const json::Object &reply, const ScannerRowFilters &filters)
{
    switch (view) {
    case IntelligenceView::rotation: return copiesOf(rotationRows(reply, filters));
    // The funnel is one object, not a list, so it is wrapped as a single row.
    case IntelligenceView::funnel: return {funnelData(reply, filters)};
    // The replay list is taken whole, without the row filters.
    case IntelligenceView::replay: return copiesOf(rowList(reply.if_contains("replay")));
    case IntelligenceView::leaders: return copiesOf(leaderboardRows(reply, filters, true));
    case IntelligenceView::confluence: return copiesOf(confluenceRows(reply, filters));
    case IntelligenceView::outcomes: return copiesOf(outcomeRows(reply, filters));
    // Leaves the switch for the empty result below. With no default label, a compiler that warns
    // about unhandled enumerators will point here when a view is added.
    case IntelligenceView::recentBreakouts: break;
    }
    return {};
}

std::vector<json::Object> scannerExportRows(IntelligenceView view, const ScannerIntelligenceReply &reply,
                                            const ScannerRowFilters &filters)
{
    return scannerExportRows(view, reply.members, filters);
}

namespace {

// The span of the rows' timestamp texts (`timestampOf(row)`) that read as ISO-8601 date-times.
template<typename Rows, typename TimestampOf>
std::optional<ReplayHistoryCoverage> coverageOf(const Rows &rows, TimestampOf timestampOf, int windowHours)
{
    // Keeps the parsed time beside its text: sorting goes by time, while the result shows the
    // wording the row had.
    struct Stamp {
        qint64 at;
        QString text;
    };
    std::vector<Stamp> stamps;
    for (const auto &row : rows) {
        const QString text = timestampOf(row).trimmed();
        if (text.isEmpty())
            continue;
        // The parser takes a JSON value, so the text is wrapped in one. The string view borrows
        // these bytes, so the string must be a named local that outlives it.
        const std::string utf8 = text.toStdString();
        const json::Value asText(boost::json::string_view(utf8.data(), utf8.size()));
        // A text that does not parse is left out, so one unreadable row does not cost the others
        // their span.
        if (const std::optional<qint64> at = widget_kit::parseChartTimestamp(&asText))
            stamps.push_back({*at, text});
    }
    if (stamps.empty())
        return std::nullopt;
    // Rows may come in any time order. Among equal times the row order is kept, so the start takes
    // the first such row's text and the end the last one's.
    std::stable_sort(stamps.begin(), stamps.end(), [](const Stamp &a, const Stamp &b) { return a.at < b.at; });
    ReplayHistoryCoverage coverage;
    coverage.start = stamps.front().text;
    coverage.end = stamps.back().text;
    // The times are in milliseconds and the division drops the fraction. A single readable row
    // gives a span of 0.
    coverage.spanSeconds = (stamps.back().at - stamps.front().at) / 1000;
    // For 24 hours the limit is 24 x 3600 x 0.95 = 82080 s, or 22.8 hours: a span of 82079 s is
    // partial, one of 82080 s is not.
    coverage.partial = coverage.spanSeconds < std::llround(double(windowHours) * 3600 * 0.95);
    return coverage;
}

} // namespace

std::optional<ReplayHistoryCoverage> replayHistoryCoverage(const std::vector<json::Object> &rows, int windowHours)
{
    return coverageOf(rows, [](const json::Object &row) { return json::compactText(row.if_contains("timestamp")); }, windowHours);
}

std::optional<ReplayHistoryCoverage> replayHistoryCoverage(const std::vector<ScannerReplayReading> &readings, int windowHours)
{
    return coverageOf(readings, [](const ScannerReplayReading &reading) { return reading.timestamp; }, windowHours);
}

QString coverageHoursText(const ReplayHistoryCoverage &coverage)
{
    // Converting before the division keeps the fraction: 5400 s gives "1.50".
    return numtext::fixed(double(coverage.spanSeconds) / 3600, 2);
}

json::Object scannerExportMetadata(const ScannerExportContext &context, const std::vector<json::Object> &rows)
{
    // Measured for every section. Rows without a readable timestamp give no coverage, hence empty
    // cells and UNKNOWN below.
    const std::optional<ReplayHistoryCoverage> coverage = replayHistoryCoverage(rows, context.windowHours);
    json::Object meta;
    // The order of these assignments is the order of the CSV's first columns.
    meta["export_view"] = json::str(intelligenceViewName(context.view));
    meta["symbol"] = json::str(context.symbol.value_or(QStringLiteral("ALL")));
    meta["timeframe"] = json::str(context.timeframe.value_or(QString()));
    meta["requested_window_hours"] = qint64(context.windowHours);
    meta["timezone"] = json::str(context.timezone);
    meta["exported_at_utc"] = json::str(zoned::formatIsoDateTime(context.exportedAt.toTimeZone(QTimeZone::utc())));
    meta["coverage_start"] = json::str(coverage ? coverage->start : QString());
    meta["coverage_end"] = json::str(coverage ? coverage->end : QString());
    meta["coverage_hours"] = json::str(coverage ? coverageHoursText(*coverage) : QString());
    meta["coverage_status"] =
        json::str(!coverage ? QStringLiteral("UNKNOWN") : coverage->partial ? QStringLiteral("PARTIAL") : QStringLiteral("COMPLETE"));
    return meta;
}

QString scannerCsvCell(const json::Value *value)
{
    QString text = json::compactText(value);
    // The check goes by JSON type: the number -1.5 stays as it is, while the string "-1.5" gets
    // the apostrophe. The emptiness test must come first because front() needs a character.
    if (value && value->is_string() && !text.isEmpty()) {
        const QChar first = text.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('@') ||
            first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            text.prepend(QLatin1Char('\''));
    }
    // Doubling comes before the enclosing quotes are added, or those would be doubled too. The
    // string =A"B ends up as "'=A""B".
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString scannerCsvText(const std::vector<json::Object> &rows, const json::Object &metadata)
{
    // The vector holds the column order and the set answers whether a name is already there.
    std::vector<std::string> columns;
    std::set<std::string> seen;
    for (const auto &member : metadata) {
        columns.emplace_back(member.key());
        seen.emplace(member.key());
    }
    // Rows may have different members, so all of them are scanned. A member named like a metadata
    // column adds no second column.
    for (const json::Object &row : rows)
        for (const auto &member : row)
            if (seen.emplace(member.key()).second)
                columns.emplace_back(member.key());

    QStringList lines;
    QStringList cells;
    for (const std::string &column : columns) {
        const json::Value name(boost::json::string_view(column.data(), column.size()));
        cells << scannerCsvCell(&name);
    }
    lines << cells.join(QLatin1Char(','));
    for (const json::Object &row : rows) {
        cells.clear();
        for (const std::string &column : columns) {
            // Metadata wins over a row member of the same name, so that column has the same value
            // on every line.
            const json::Value *value = metadata.if_contains(column);
            if (!value)
                value = row.if_contains(column);
            // A member the row lacks is passed as null and becomes an empty quoted cell, which
            // keeps the cell count equal on every line.
            cells << scannerCsvCell(value);
        }
        lines << cells.join(QLatin1Char(','));
    }
    return lines.join(QStringLiteral("\r\n"));
}

QByteArray scannerCsvBytes(const QString &text)
{
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace sig
