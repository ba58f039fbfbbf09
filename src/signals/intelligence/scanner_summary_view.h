#pragma once
// The Summary section of Scanner Intelligence: the unlimited leaderboard split into its bullish
// and bearish coins, at most summaryTopLimit of each, as the cards of the shared bull/bear summary.
// A card tells the coin's confidence, stability, direction changes and scanner events, and shows
// "Now: <direction>" when the latest reading has turned to the other side; a tap opens the coin in
// Signal Replay.
#include "settings/widgets/bull_bear_summary_view.h"
#include "signals/intelligence/scanner_row_shaping.h"

#include <functional>
#include <optional>

namespace l10n { class AppLocalizations; }

namespace sig {

class ScannerIntelligenceState;

inline constexpr char kScannerSummaryId[] = "scanner-intelligence";
// "scanner-intelligence-now-" + symbol: the badge of a turned reading.
QString scannerNowBadgeKey(const QString &symbol);

struct ScannerSummarySides {
    std::vector<const ScannerLeaderRow *> bullish;
    std::vector<const ScannerLeaderRow *> bearish;
};
// The first N bullish and the first N bearish rows of the unlimited, sorted leaderboard, N being
// the section's top limit; other directions are on neither side.
ScannerSummarySides scannerSummarySides(const ScannerSummarySection &summary QV_LIFETIMEBOUND, const ScannerRowFilters &filters);

// The card of a leaderboard row; the chart button's timeframe is the row's, else `stateTimeframe`;
// the latest observation's time in the user's `timeZone`.
settings::SummaryCoinCard buildLeaderCard(const l10n::AppLocalizations &l, const ScannerLeaderRow &row,
                                          const std::optional<QString> &stateTimeframe,
                                          const std::function<void(const QString &symbol)> &openInReplay,
                                          const QString &timeZone = QString());

// The summary's parameters for the state's reply and choices.
settings::BullBearSummaryParams scannerSummaryParams(const l10n::AppLocalizations &l, ScannerIntelligenceState &state,
                                                     settings::ChartButtonFactory chartButton);

} // namespace sig
