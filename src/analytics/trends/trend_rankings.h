#pragma once
// Trend Tracker's summary: the coins still holding their Long or Short side, ranked on the device
// from the whole reply (the coins view's filters take no part), as a settings::BullBearSummaryView;
// and the side counts that lead the status header.
#include "analytics/trends/trend_tracker_types.h"
#include "settings/widgets/bull_bear_summary_view.h"

#include <functional>
#include <vector>

class QWidget;

namespace l10n { class AppLocalizations; }

namespace analytics {

class TrendTrackerState;

inline constexpr char kTrendSummaryId[] = "trend-tracker";
inline constexpr char kTrendWithMacroKey[] = "trend-tracker-with-macro:";

// The rows of `reply` whose `side` is exactly `side` ("LONG" or "SHORT") and whose status still
// holds it (building, strong, steady, counter_trend): aligned first, then the larger absolute
// value, the larger strength change, the symbol; at most settings::summaryTopLimit of the reply.
std::vector<TrendRow> rankedSideRows(const TrendTrackerReply *reply, const QString &side);

// One card; `open` is called with the symbol on a tap, and a row without a symbol has no tap.
settings::SummaryCoinCard buildRankingCard(const l10n::AppLocalizations &l, const TrendCoin &row, int windowHours,
                                           const std::function<void(const QString &)> &open);

settings::BullBearSummaryParams buildTrendRankings(const l10n::AppLocalizations &l, TrendTrackerState &state);

// "Bullish n", "Bearish n", "Neutral n" as legend dots in a wrapping row (0 without a reply).
QWidget *buildTrendSideCounts(const l10n::AppLocalizations &l, const TrendTrackerReply *reply);

} // namespace analytics
