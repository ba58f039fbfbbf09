#pragma once
// The rows of a coin's evidence tables: held-out, walk-forward fold and forward evidence with how
// the evidence was processed; the texts of the fold, calibration and forward-evidence codes; the
// colour of a score against its baseline and the cell of a 95 % interval.
#include "analytics/forecasts/forecast_card_rows.h"

#include <optional>

namespace analytics {

// The record's section; with a fold index the element of its walk_forward list at that index
// (an empty section when there is none).
const ForecastEvidence &evidenceSectionOf(const ForecastRecord &record QV_LIFETIMEBOUND, ForecastEvidenceKind section,
                                          std::optional<int> foldIndex = std::nullopt);

QString foldFailureText(const QString &code, const l10n::AppLocalizations &t);
QString calibrationStatusText(const QString &code, const l10n::AppLocalizations &t);
// One line of a forward-evidence limitation ("Unavailable" for an unknown code).
QString evidenceFailureText(const ForecastEvidenceFailure &failure, const l10n::AppLocalizations &t);

// Rising when the value beats (is below) its baseline, falling when above, else muted.
QColor lowerIsBetterColor(const ForecastFigure &value, const ForecastFigure &baseline, const ForecastCardContext &c);

// "<low> – <high>" of an interval (a bound below 0.001 in magnitude, other than 0, with 2
// significant digits), rising when wholly above 0, falling when wholly below, else muted; "—" in
// the muted colour when there is none.
MetricsTableCell intervalCell(const std::optional<ForecastInterval> &interval, const ForecastCardContext &c);

// The rows of one evidence table over the card's horizons: held-out (neither option), a fold
// (`foldIndex`) or forward evidence (`forward`).
QList<MetricsTableRow> evidenceProcessingSection(const ForecastEntries &shown, ForecastEvidenceKind section,
                                                 const ForecastCardContext &c, bool forward = false,
                                                 std::optional<int> foldIndex = std::nullopt);

} // namespace analytics
