#pragma once
// The Summary of Price / OI Insights: the backend's bullish and bearish rankings as a
// settings::BullBearSummaryView, in the order received. A card opens its coin's Overview.
#include "analytics/price_oi/price_oi_types.h"
#include "settings/widgets/bull_bear_summary_view.h"

#include <functional>

namespace l10n { class AppLocalizations; }

namespace analytics {

class PriceOiWidgetState;

inline constexpr char kPriceOiSummaryId[] = "price-oi";

// One ranking card: the symbol ("-" when absent; then no tap and no chart button), the
// market-action badge, and the Price Change, Open Interest and Composite Score stats.
settings::SummaryCoinCard buildPriceOiRankingCard(const l10n::AppLocalizations &l, const PriceOiRankingEntry &entry,
                                                  const QColor &sideColor, const QString &timeframe,
                                                  const std::function<void(const QString &symbol)> &open);
// The whole view's parameters from the held reply and the state's side and timeframe.
settings::BullBearSummaryParams buildPriceOiSummaryRankings(const l10n::AppLocalizations &l, const PriceOiAnalysisRecord &analysis,
                                                            PriceOiWidgetState &state,
                                                            settings::ChartButtonFactory chartButton);

} // namespace analytics
