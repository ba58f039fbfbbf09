#pragma once
// The reliability grade of a coin's published forecasts per horizon: the grade, the checks not
// passed in words, hit rates, per-class precision, the paired intervals, calibration, coverage and
// the probability band; the class counts, late publications and recent windows in the validation
// sub-view only.
#include "analytics/forecasts/forecast_card_rows.h"

namespace analytics {

// Whether some shown record carries a `reliability` object.
bool anyReliability(const ForecastEntries &shown);

// The record's reasons, without repeats in first order, one line each; the grade's text without any.
QString reliabilityReasonsText(const ForecastRecord &record, const l10n::AppLocalizations &t);

QList<MetricsTableRow> reliabilityRows(const ForecastEntries &shown, const ForecastCardContext &c, bool validationView);

} // namespace analytics
