#pragma once
// The narrowing and ranking of a Scanner Intelligence reply on the device: the rotation coin
// filter, the leaderboard's direction, event and confidence filters, its sort and its length.
// What a section draws and what is exported come from here, as pointers into the reply.
#include "core/json.h"
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QString>

#include <vector>

namespace sig {

struct ScannerRowFilters {
    QString rotationSymbolFilter = QStringLiteral("ALL");
    QString directionFilter = QStringLiteral("ALL");
    QString eventFilter = QStringLiteral("ALL");
    double minimumConfidence = 0;
    QString leaderSort = QStringLiteral("opportunity");
    int leaderLimit = 12;
};

using ScannerRows = std::vector<const json::Object *>;

// The leaderboard rows that pass every filter, highest first by the sort's member (ties by
// symbol, ascending); `limited`: only the first leaderLimit of them.
ScannerRows leaderboardRows(const json::Object &reply, const ScannerRowFilters &filters, bool limited = true);
std::vector<const ScannerLeaderRow *> leaderboardRows(const std::vector<ScannerLeaderRow> &leaders QV_LIFETIMEBOUND,
                                                      const ScannerRowFilters &filters, bool limited = true);
// The rotation rows of the coins of the limited leaderboard, in the rotation list's order.
ScannerRows rotationRows(const json::Object &reply, const ScannerRowFilters &filters);
// The market-wide funnel, or the filter coin's funnel (empty when it has none).
json::Object funnelData(const json::Object &reply, const ScannerRowFilters &filters);
ScannerFunnel funnelData(const ScannerFunnelSection &section, const ScannerRowFilters &filters);
// The confluence and outcome rows of the filter coin (all under "ALL").
ScannerRows confluenceRows(const json::Object &reply, const ScannerRowFilters &filters);
std::vector<const ScannerConfluenceRow *> confluenceRows(const ScannerConfluenceSection &section QV_LIFETIMEBOUND,
                                                         const ScannerRowFilters &filters);
ScannerRows outcomeRows(const json::Object &reply, const ScannerRowFilters &filters);

} // namespace sig
