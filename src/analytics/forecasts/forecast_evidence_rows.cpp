/*
 * Builds the evidence tables of a symbol, and the texts and colours their cells need. One function
 * serves held-out, fold and forward tables: it settles which table is wanted, then goes through a
 * single ordered list of rows in which a bit mask says where a row belongs. Cell functions work on
 * an evidence section, looked up from the record for the wanted kind and fold. Codes that are not
 * recognised end in a dash or in the unavailable text, so they are not shown raw.
 */
#include "analytics/forecasts/forecast_evidence_rows.h"

#include "analytics/forecasts/forecast_formats.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"

#include <cmath>

namespace analytics {

namespace evidence_rows_parts {

const QString evDash = QStringLiteral("—");

// A figure that is not finite gives a bare dash, without a percent sign after it.
QString fixed3Percent(const ForecastFigure &v) { return v.finite ? formatFixed3(v) + QLatin1Char('%') : evDash; }

// Which tables a row stands in.
enum Tables : unsigned { Held = 1, Fold = 2, Forward = 4, All = Held | Fold | Forward };

QString intervalBound(double x)
{
    // Three decimals would turn 0.00042 into 0.000 and hide which side of zero the bound is on, so
    // small values keep two significant digits. Zero itself stays with the fixed form.
    if (x != 0 && std::abs(x) < 0.001)
        return numtext::precision(x, 2);
    return numtext::fixed(x, 3);
}

} // namespace evidence_rows_parts

const ForecastEvidence &evidenceSectionOf(const ForecastRecord &record, ForecastEvidenceKind section,
                                          std::optional<int> foldIndex)
{
    // Static because the function returns a reference: the empty section has to outlive the call.
    // Any other result refers into the record and is valid only as long as that record.
    static const ForecastEvidence empty;
    const ForecastEvidence &e = record.evidence(section);
    if (!foldIndex)
        return e;
    // Records may have folds of different number, so an index that fits one horizon can be past
    // the end for another. That horizon then gets the empty section.
    if (*foldIndex < 0 || *foldIndex >= e.walkForward.size())
        return empty;
    return e.walkForward[*foldIndex];
}

QString foldFailureText(const QString &code, const l10n::AppLocalizations &t)
{
    if (code == u"FOLD_HISTORY_SHORTAGE")
        return t.forecastFoldHistoryShortage();
    if (code == u"FOLD_CLASS_OR_SAMPLE_SHORTAGE")
        return t.forecastFoldSampleShortage();
    if (code == u"FOLD_INVALID_DATA")
        return t.forecastFoldInvalidData();
    if (code == u"FOLD_EVALUATION_FAILED")
        return t.forecastFoldEvaluationFailed();
    if (code == u"LEGACY_FOLD_CAUSE_UNKNOWN")
        return t.forecastFoldLegacyCause();
    // Also the result for an empty code, so a fold that did not fail shows a dash.
    return evidence_rows_parts::evDash;
}

QString calibrationStatusText(const QString &code, const l10n::AppLocalizations &t)
{
    if (code == u"MEASURED")
        return t.forecastSufficientMeasurement();
    if (code == u"PARTIAL_INPUTS")
        return t.forecastCalibrationPartial();
    if (code == u"INPUTS_MISSING")
        return t.forecastCalibrationInputsMissing();
    if (code == u"INSUFFICIENT_EVIDENCE")
        return t.forecastInsufficientEvidence();
    return evidence_rows_parts::evDash;
}

QString evidenceFailureText(const ForecastEvidenceFailure &failure, const l10n::AppLocalizations &t)
{
    const QString &code = failure.code;
    if (code == u"REFRESH_PENDING")
        return t.forecastEvidenceRefreshQueued();
    if (code == u"EVIDENCE_TRUNCATED")
        return t.forecastEvidenceCapped();
    if (code == u"CALIBRATION_RECOVERY_CAPPED")
        return t.forecastCalibrationRecoveryCapped();
    // The count of affected targets follows the text, so an actual value of 12 ends the line with
    // ": 12".
    if (code == u"ORIGINAL_PROBABILITIES_MISSING")
        return t.forecastTargetsMissingProbabilities() + QStringLiteral(": ") + formatAsSent(failure.actual);
    if (code == u"FORWARD_SAMPLES")
        return t.forecastEvidenceSamplesRequired(formatAsSent(failure.actual), formatAsSent(failure.minimum));
    return t.forecastUnavailable();
}

QColor lowerIsBetterColor(const ForecastFigure &value, const ForecastFigure &baseline, const ForecastCardContext &c)
{
    // A score of 0.21 against a baseline of 0.25 is rising and 0.27 is falling. Equal values, or a
    // missing one on either side, fall through to the muted colour.
    if (value.finite && baseline.finite) {
        if (value.number < baseline.number)
            return forecastRisingColor(c.scheme, c.colors);
        if (value.number > baseline.number)
            return forecastFallingColor(c.scheme, c.colors);
    }
    return mutedTextColor(c.colors);
}

MetricsTableCell intervalCell(const std::optional<ForecastInterval> &interval, const ForecastCardContext &c)
{
    using namespace evidence_rows_parts;
    if (!interval)
        return tintedMetricsCell(evDash, mutedTextColor(c.colors));
    const double low = interval->low;
    const double high = interval->high;
    // A colour needs the whole interval on one side of zero: 0.01 to 0.03 is rising, -0.2 to 0.3
    // is muted. A bound of exactly 0 is muted as well, since both comparisons are strict.
    const QColor color = low > 0 ? forecastRisingColor(c.scheme, c.colors)
                         : high < 0 ? forecastFallingColor(c.scheme, c.colors)
                                    : mutedTextColor(c.colors);
    return tintedMetricsCell(intervalBound(low) + QStringLiteral(" – ") + intervalBound(high), color);
}

QList<MetricsTableRow> evidenceProcessingSection(const ForecastEntries &shown, ForecastEvidenceKind section,
                                                 const ForecastCardContext &c, bool forward,
                                                 std::optional<int> foldIndex)
{
    using namespace evidence_rows_parts;
    const l10n::AppLocalizations &t = c.texts;
    // Exactly one bit is set, and `forward` wins over a fold index. The lookup below would still
    // use that index, so a caller should pass at most one of the two.
    const unsigned kind = forward ? Forward : foldIndex ? Fold : Held;
    const QColor caution = cautionColor(c.colors);
    const QColor muted = mutedTextColor(c.colors);
    using E = ForecastEvidence;
    // The written return type keeps this a reference; with a deduced one the lambda would copy the
    // whole section for every cell.
    const auto evidence = [section, foldIndex](const ForecastRecord &record) -> const E & {
        return evidenceSectionOf(record, section, foldIndex);
    };
    QList<MetricsTableRow> rows;
    // Appends a row when its mask shares a bit with the wanted table. Held | Fold is 3, and 3 & 4
    // is 0, so such a row is left out of the forward table. The order of the calls below is the
    // order of the rows.
    const auto add = [&](unsigned tables, const QString &label, const std::function<MetricsTableCell(const E &)> &cell) {
        if (!(tables & kind))
            return;
        // The cell function refers to locals of this call, so it relies on buildMetricsRow filling
        // the cells before it returns.
        rows.append(buildMetricsRow(label, c.horizons, shown,
                                    [&](const ForecastRecord &record, int) { return cell(evidence(record)); }));
    };
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    using Figure = ForecastFigure E::*;
    // This and the next three make cell functions that differ only in the format. `key` is copied
    // into the inner lambda because it is a parameter that ends when the factory returns.
    const auto fixed = [&](Figure key) {
        return [key, plain](const E &e) { return plain(formatFixed3(e.*key)); };
    };
    const auto percent = [&](Figure key) {
        return [key, plain](const E &e) { return plain(formatPercent1(e.*key)); };
    };
    const auto sent = [&](Figure key) {
        return [key, plain](const E &e) { return plain(formatAsSent(e.*key)); };
    };
    const auto time = [&](Figure key) {
        return [key, plain, &c](const E &e) { return plain(formatForecastTime(e.*key, c.zone)); };
    };
    const QString baseline = t.forecastBaselineWord();

    add(Forward, t.forecastEvidenceProcessingRow(), [&](const E &e) {
        if (e.refreshPending.isTrue())
            return tintedMetricsCell(t.forecastEvidenceRefreshQueued(), caution);
        if (e.truncated.isTrue())
            return tintedMetricsCell(t.forecastEvidenceCapped(), caution);
        // A true flag has returned above, so a boolean here means an explicit false: the evidence
        // is known to be within the limit. When the flag is absent nothing is known, and the dash
        // is shown.
        if (e.truncated.kind == ForecastFigure::Kind::Bool)
            return tintedMetricsCell(t.forecastEvidenceWithinLimit(), muted);
        return tintedMetricsCell(evDash, muted);
    });
    add(Forward, t.forecastReadinessCaption(), [&](const E &e) {
        const bool measured = e.status.isText("MEASURED");
        // An empty section shows a dash but keeps the caution colour, because it is not measured
        // either.
        const QString text = e.empty ? evDash : measured ? t.forecastSufficientMeasurement() : t.forecastInsufficientEvidence();
        return tintedMetricsCell(text, measured ? muted : caution);
    });
    add(Forward, t.forecastForwardLimitationsRow(), [&](const E &e) {
        QStringList lines;
        // One line for each failure, in the order they came; without failures the cell is a dash.
        for (const ForecastEvidenceFailure &failure : e.failures)
            lines << evidenceFailureText(failure, t);
        return tintedMetricsCell(lines.isEmpty() ? evDash : lines.join(QLatin1Char('\n')), caution);
    });
    add(All, QStringLiteral("Brier"), [&](const E &e) {
        return tintedMetricsCell(formatFixed3(e.brier), lowerIsBetterColor(e.brier, e.baselineBrier, c), e.brier.finite);
    });
    add(All, QStringLiteral("Brier · ") + baseline, fixed(&E::baselineBrier));
    add(All, t.forecastBrierImprovementRow(), percent(&E::brierSkill));
    add(All, QStringLiteral("MAE (%)"), [&](const E &e) {
        MetricsTableCell cell =
            tintedMetricsCell(fixed3Percent(e.returnMaePct), lowerIsBetterColor(e.returnMaePct, e.noChangeMaePct, c));
        cell.semanticLabel = QStringLiteral("MAE: ") + cell.text;
        return cell;
    });
    add(All, QStringLiteral("MAE (%) · ") + baseline,
        [&](const E &e) { return plain(fixed3Percent(e.noChangeMaePct)); });
    add(All, t.forecastMaeImprovementRow(), percent(&E::maeSkill));
    add(All, forward ? t.forecastCheckReplayIntervalCoverage() : t.forecastHeldOutCoverageRow(), percent(&E::intervalCoverage));
    // A constant beside the measured coverage in the row above, the same for all horizons whatever
    // the evidence holds.
    add(All, t.forecastBaselineTargetRow(), [&](const E &) { return plain(QStringLiteral("80%")); });
    add(Held | Fold, t.forecastUnfamiliarFractionRow(), percent(&E::oodFraction));
    add(Held | Fold, t.forecastMeanIntervalWidthRow(),
        [&](const E &e) { return plain(fixed3Percent(e.meanIntervalWidthPct)); });
    add(Forward, t.forecastRecordLimitRow(), sent(&E::maxRecords));
    // The held-out table counts effectiveTestN and the other two count n, so label and figure have
    // to switch together. While a refresh is pending the count is withheld.
    add(All, kind == Held ? t.forecastHeldOutTargetsRow() : t.forecastCheckReplaySamples(), [&](const E &e) {
        if (e.refreshPending.isTrue())
            return plain(evDash);
        return plain(formatAsSent(kind == Held ? e.effectiveTestN : e.n));
    });
    // Anything but MEASURED is in the caution colour, and that includes the dash for an absent or
    // unknown code.
    add(All, t.forecastCalibrationEvidenceRow(), [&](const E &e) {
        const QString code = e.calibrationStatus.string();
        return tintedMetricsCell(calibrationStatusText(code, t), code == u"MEASURED" ? muted : caution);
    });
    add(All, t.forecastCheckReplayCalibrationError(), fixed(&E::calibrationError));
    add(All, t.forecastLargestClassErrorRow(), fixed(&E::maxClassCalibrationError));
    add(All, t.forecastBullishCalibrationRow(), fixed(&E::classUp));
    add(All, t.forecastNeutralCalibrationRow(), fixed(&E::classSideways));
    add(All, t.forecastBearishCalibrationRow(), fixed(&E::classDown));
    add(All, t.forecastTargetsWithProbabilitiesRow(), sent(&E::calibrationN));
    add(All, t.forecastTargetsMissingProbabilities(), [&](const E &e) {
        // Only a count above zero is a concern; zero or an absent count stays muted.
        const bool above = e.calibrationMissingN.finite && e.calibrationMissingN.number > 0;
        return tintedMetricsCell(formatAsSent(e.calibrationMissingN), above ? caution : muted);
    });
    add(Forward, t.forecastResolvedTargetsRow(), sent(&E::resolvedN));
    add(Fold, t.forecastFoldLimitationRow(),
        [&](const E &e) { return tintedMetricsCell(foldFailureText(e.failureCode.string(), t), caution); });
    // The model version belongs to the record and not to an evidence section, which is why this
    // row goes round `add` and checks the table kind itself.
    if (kind == Held) {
        rows.append(buildMetricsRow(t.forecastModelVersionRow(), c.horizons, shown, [&](const ForecastRecord &record, int) {
            return plain(formatAsSent(record.sections->modelVersion));
        }));
    }
    add(Held, t.forecastModelTypeRow(),
        [&](const E &e) { return plain(candidateModelText(e.selectedBasis.string(), t)); });
    if (kind == Forward) {
        bool versions = false;
        // The versions row appears when at least one shown horizon carries a count; otherwise it
        // would be a row without a single value. Horizons without a record are skipped before
        // their evidence is read.
        for (int h : c.horizons) {
            if (const ForecastRecord *r = shown.value(h, nullptr); r && evidence(*r).versionCount.present())
                versions = true;
        }
        if (versions)
            add(Forward, t.forecastModelVersionsRow(), sent(&E::versionCount));
    }
    add(Forward, t.forecastEvidenceCalculatedRow(c.zoneName), time(&E::computedAtMs));
    add(Forward, t.forecastFirstScoredSourceRow(c.zoneName), time(&E::sourceStartMs));
    add(Forward, t.forecastLastScoredTargetRow(c.zoneName), time(&E::targetEndMs));
    return rows;
}

} // namespace analytics
