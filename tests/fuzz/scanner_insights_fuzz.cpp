// Any bytes as the Scanner Signal Insights reply: decoded, then read as the state, the Trend
// lanes, the tiles, the hover card and the latest reading's chips read it (the pure readers; the
// widgets are left out). The reply's rows then come again as an older-history page, merged as
// the state merges one. Nothing may fault.
// Seeds: tests/fixtures/signals/scanner_insights_reply.json.
#include "core/json.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "signals/insights/scanner_insights_hover.h"
#include "signals/insights/scanner_insights_tiles_view.h"
#include "signals/insights/scanner_insights_types.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void readRow(const l10n::AppLocalizations &l, const json::Object &row)
{
    (void)sig::signedConfidence(row);
    (void)sig::laneBreakoutOf(row.if_contains("breakout_status"), row.if_contains("breakout_direction"));
    (void)sig::laneHoverText(l, sig::readLaneHoverReading(row));
    const sig::ScannerTileDetails details = sig::readScannerTileDetails(row);
    (void)sig::breakoutStatusLabel(l, details.breakout.upperStatus, details.breakout.upperDirection);
    (void)sig::breakoutDetailLines(l, details.breakout);
    (void)sig::scannerTileTooltipText(l, details);
    for (const char *key : {"confidence_score", "price", "rsi_value", "atr", "timestamp", "observed_at"}) {
        (void)sig::formatInsightNumber(row.if_contains(key));
        (void)sig::insightTimeText(row.if_contains(key));
    }
}

void readRows(const sig::ScannerAnalysisReply &payload)
{
    const std::vector<const json::Object *> &rows = payload->rows();
    const sig::TrendLanesModel lanes = sig::buildTrendLanesModel(rows);
    (void)lanes.laneCount();
    (void)sig::laneAxisMax(int(lanes.columns.size()));
    (void)sig::laneTitleInterval(int(lanes.columns.size()));
    for (const sig::TrendLaneGroup &group : lanes.groups)
        for (const sig::TrendLane &lane : group.lanes) {
            for (const sig::TrendLanePoint &point : lane.points)
                if (lane.slotOf(point.column) < 0 && !lane.columns.empty())
                    std::abort();
            if (lane.rowAt.size() != lane.columns.size() || lane.fresh.size() != lane.columns.size()
                || lane.breakouts.size() != lane.columns.size())
                std::abort();
        }
    const sig::ScannerTileGrid grid = sig::buildScannerTileGrid(sig::readScannerTileReadings(payload));
    if (grid.cells.size() != size_t(grid.rowCount()) * size_t(grid.columnCount()) || grid.readings->readings.size() != rows.size())
        std::abort();
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            if (const sig::ScannerTileReading *cell = grid.cell(r, c)) {
                (void)sig::tileFillOpacity(*cell);
                (void)sig::tileTrendColor(*cell);
                (void)grid.detailsOf(*cell);
            }
    for (int c = 0; c < grid.columnCount(); ++c)
        (void)sig::tileColumnLabelled(c, grid.columnCount());
    (void)sig::distinctHistoryTimes(rows);
    (void)sig::oldestHistoryTime(rows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<json::Value> decoded = json::tryDecode(bytes);
    if (!decoded || !decoded->is_object())
        return 0;
    const l10n::AppLocalizations &l = *english;
    json::Object reply = std::move(decoded->as_object());
    (void)sig::scannerAnalysisSymbols(reply);
    (void)sig::isTrueValue(reply.if_contains("has_more_history"));
    (void)sig::scannerReplyWindowHours(reply);
    // The same reply's rows serve as an older-history page.
    const json::Value *listed = reply.if_contains("data");
    const sig::ScannerAnalysisPayload::Block page =
        listed && listed->is_array() ? std::make_shared<const json::Array>(listed->get_array()) : nullptr;
    const json::Object cleared = sig::clearedAnalysisPayload(reply);
    const auto held = std::make_shared<const sig::ScannerAnalysisPayload>(std::move(reply));
    if (!sig::ScannerAnalysisPayload(cleared).rows().empty())
        std::abort();
    const std::vector<const json::Object *> &rows = sig::scannerAnalysisRows(*held);
    for (const json::Object *row : rows)
        readRow(l, *row);
    readRows(held);
    if (const std::optional<sig::ScannerLatestReading> latest = sig::readScannerLatestReading(held->fields()))
        (void)sig::latestReadingChips(l, *latest);
    if (!page)
        return 0;
    // Older history merged as the state merges it: the page's rows stay in the page's block.
    const std::vector<const json::Object *> older = sig::scannerAnalysisRows(*page);
    sig::ScannerHistoryMerge merged = sig::mergeScannerHistoryRows(older, rows);
    readRows(std::make_shared<const sig::ScannerAnalysisPayload>(*held, page, std::move(merged.rows)));
    return 0;
}
