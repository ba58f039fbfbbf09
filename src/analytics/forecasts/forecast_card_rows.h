#pragma once
// The rows of a coin's forecast card in the forecast sub-view: the summary (80% range, estimated
// price, change, evidence, reference, times) and the direction probabilities with the gap between
// the bullish and bearish chances, as table rows over the symbol's horizons.
#include "analytics/forecasts/forecast_table_types.h"
#include "settings/market_colors.h"

#include <QTimeZone>

namespace l10n { class AppLocalizations; }
namespace ui { struct ColorScheme; }

namespace analytics {

struct ForecastCardContext {
    const l10n::AppLocalizations &texts;
    settings::MarketColorScheme scheme;
    const ui::ColorScheme &colors;
    QTimeZone zone;
    QString zoneName;
    bool fullMode = false;
    QList<int> horizons; // the columns
};

// "Forecast summary", with " · " and the part after the symbol's last "/" when it has one.
QString forecastSummaryTitle(const QString &symbol, const l10n::AppLocalizations &t);

// The range text, with "(×f)" and the widened-range label when the calibration factor f is above 1
// and the published range absent or "legacy".
MetricsTableCell calibratedRangeCell(const ForecastRecord &record, const QString &range, const l10n::AppLocalizations &t,
                                     bool bold);

// The evidence of one horizon: missing, excluded, a status, not ready, unfamiliar, else the
// reliability or quality text (the member's wording in summary mode).
MetricsTableCell forecastEvidenceCell(int horizonMinutes, const ForecastEntries &shown, const ForecastEntries &all,
                                      const ForecastCardContext &c);

QList<MetricsTableRow> forecastSummaryRows(const ForecastEntries &shown, const ForecastEntries &all, const ForecastCardContext &c);

// "Bullish +12", "Bearish +5", "No clear side" or "—"; the gap is compared after rounding it to 9
// decimals, so an exact five points (0.35 against 0.30) is a side.
QString probabilityGapText(const ForecastRecord &record, const l10n::AppLocalizations &t);

QList<MetricsTableRow> directionProbabilityRows(const QString &symbol, const ForecastEntries &shown, const ForecastCardContext &c);

} // namespace analytics
