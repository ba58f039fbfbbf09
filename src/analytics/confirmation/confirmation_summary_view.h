#pragma once
// The Summary of Market Confirmation Insights as a settings::BullBearSummaryView: one card per
// coin and side (its strongest reading's timeframe, status badge, score, confirmations, opposing
// readings and timeframes); a tap opens the coin's Candidates on that side.
#include "analytics/confirmation/confirmation_summary.h"
#include "settings/widgets/bull_bear_summary_view.h"

#include <functional>

namespace l10n { class AppLocalizations; }

namespace analytics {

class MarketConfirmationInsightsState;

inline constexpr char kConfirmationSummaryId[] = "market-confirmation";

// The card of one group on one side ("BULLISH" or "BEARISH"); `open` gets the side and the symbol.
settings::SummaryCoinCard buildConfirmationSummaryCard(const l10n::AppLocalizations &l, const ConfirmationSummaryGroup &group,
                                                       const QString &side,
                                                       const std::function<void(const QString &side, const QString &symbol)> &open);
// The whole view's parameters from the state's reply, side and minimum.
settings::BullBearSummaryParams buildConfirmationSummaryParams(const l10n::AppLocalizations &l,
                                                               MarketConfirmationInsightsState &state,
                                                               settings::ChartButtonFactory chartButton);

} // namespace analytics
