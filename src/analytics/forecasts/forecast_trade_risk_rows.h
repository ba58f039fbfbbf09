#pragma once
// The trade-risk rows of a coin: its open shadow trades grouped by book and trade across the
// horizons (frozen levels, distances and how the historical analogues resolved), and each book's
// rolling figures, which the trade filters never change.
#include "analytics/forecasts/forecast_card_rows.h"
#include "analytics/forecasts/forecast_view_state.h"

namespace analytics {

struct TradeRiskBook {
    QString key;
    QString label; // of the first entry of the book's first trade
    QList<MetricsTableRow> rows; // readiness, then each trade's heading and rows, then the book's
};

// Books in ascending order of their keys; empty when no SHADOW record holds an entry that passes
// the trade filters.
QList<TradeRiskBook> tradeRiskBooks(const QString &symbol, const ForecastEntries &shown, const ForecastEntries &all,
                                    const ForecastViewState &filters, const ForecastCardContext &c, int windowDays);

} // namespace analytics
