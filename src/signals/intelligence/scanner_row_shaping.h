#pragma once
// The narrowing and ranking of a Scanner Intelligence reply on the device: the rotation coin
// filter, the leaderboard's direction, event and confidence filters, its sort and its length.
// What a section draws comes from here, as pointers into the reply's records (the exports' rows,
// copied as sent, are chosen by the same rules in scanner_export.h).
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

// The leaderboard rows that pass every filter, highest first by the sort's member (ties by
// symbol, ascending); `limited`: only the first leaderLimit of them.
std::vector<const ScannerLeaderRow *> leaderboardRows(const std::vector<ScannerLeaderRow> &leaders QV_LIFETIMEBOUND,
                                                      const ScannerRowFilters &filters, bool limited = true);
// The market-wide funnel, or the filter coin's funnel (all zero when it has none).
ScannerFunnel funnelData(const ScannerFunnelSection &section, const ScannerRowFilters &filters);
// The confluence rows of the filter coin (all under "ALL").
std::vector<const ScannerConfluenceRow *> confluenceRows(const ScannerConfluenceSection &section QV_LIFETIMEBOUND,
                                                         const ScannerRowFilters &filters);

} // namespace sig
