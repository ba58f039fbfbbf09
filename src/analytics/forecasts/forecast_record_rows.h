#pragma once
// The record rows of a coin's evidence: the data readiness rows, the price estimates, the data
// timing and quality rows, the closed weekly / daily / 12-hour context, the summary of the failing
// research checks, and the tests on the symbol's records that decide which panels and notes the
// card shows.
#include "analytics/forecasts/forecast_card_rows.h"

namespace analytics {

// The failing research checks (a record's `validation.quality_checks`), one line each ("<label>: <actual>
// (Required: ≥ <minimum>, ≤ <maximum>)"); "—" without checks, the all-passed text when none fails.
// `replay` picks the labels of the research replay.
QString qualityCheckSummary(const ForecastQualityChecks &checks, const l10n::AppLocalizations &t, bool replay = false);

// "Forecast data readiness" for every horizon, then, with a published record, the model research
// quality, and with a record holding a check list, the research checks not passed.
QList<MetricsTableRow> readinessRows(const ForecastEntries &shown, const ForecastEntries &all, const ForecastCardContext &c);

QList<MetricsTableRow> priceEstimateRows(const ForecastEntries &shown, const ForecastCardContext &c);
// The four times, then the three data-quality rows when some record has `data_quality`.
QList<MetricsTableRow> dataTimingRows(const ForecastEntries &shown, const ForecastCardContext &c);

// Tests over the shown records.
bool anyPublished(const ForecastEntries &records);
bool anyForwardPolicy(const ForecastEntries &records);
bool anyPreRefitScope(const ForecastEntries &records);
bool anyPublishedDriftWarning(const ForecastEntries &records);
bool anyDataQuality(const ForecastEntries &records);
// The most walk-forward folds (object entries) among the records of `horizons`.
int maxWalkForwardFolds(const ForecastEntries &records, const QList<int> &horizons);

// The history collection text of a code ("Collection pending" for any other).
QString collectionStatusText(const QString &code, const l10n::AppLocalizations &t);
// The first non-empty `higher_timeframe_context` of the records in `order` (the order their
// horizons first appear in the reply), or null.
const ForecastHigherContext *firstHigherTimeframeContext(const ForecastEntries &all QV_LIFETIMEBOUND, const QList<int> &order);
// The context table's rows, one column per timeframe 1w, 1d, 12h.
QList<MetricsTableRow> higherTimeframeContextRows(const ForecastHigherContext &context, const ForecastCardContext &c);
// Whether some record declares inputs with closed higher-timeframe context.
bool anyAsOfContextInputs(const ForecastEntries &all);

} // namespace analytics
