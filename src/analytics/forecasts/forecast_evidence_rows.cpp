#include "analytics/forecasts/forecast_evidence_rows.h"

#include "analytics/forecasts/forecast_formats.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"

#include <cmath>

namespace analytics {

namespace evidence_rows_parts {

const QString evDash = QStringLiteral("—");

const json::Value *evField(const json::Object &o, const char *key) { return o.if_contains(key); }

const json::Object &emptyObject()
{
    static const json::Object empty;
    return empty;
}

QString fixed3Percent(const json::Value *v) { return isFiniteNumber(v) ? formatFixed3(v) + QLatin1Char('%') : evDash; }

// Which tables a row stands in.
enum Tables : unsigned { Held = 1, Fold = 2, Forward = 4, All = Held | Fold | Forward };

QString intervalBound(double x)
{
    if (x != 0 && std::abs(x) < 0.001)
        return numtext::precision(x, 2);
    return numtext::fixed(x, 3);
}

} // namespace evidence_rows_parts

const json::Object &evidenceSectionOf(const ForecastRecord &record, const char *section, std::optional<int> foldIndex)
{
    using namespace evidence_rows_parts;
    const json::Object &e = mapAt(record, section);
    if (!foldIndex)
        return e;
    const json::Value *list = evField(e, "walk_forward");
    if (!list || !list->is_array() || *foldIndex < 0 || std::size_t(*foldIndex) >= list->as_array().size())
        return emptyObject();
    const json::Value &fold = list->as_array()[std::size_t(*foldIndex)];
    return fold.is_object() ? fold.as_object() : emptyObject();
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

QString evidenceFailureText(const json::Object &failure, const l10n::AppLocalizations &t)
{
    using namespace evidence_rows_parts;
    const QString code = json::memberString(failure, "code");
    if (code == u"REFRESH_PENDING")
        return t.forecastEvidenceRefreshQueued();
    if (code == u"EVIDENCE_TRUNCATED")
        return t.forecastEvidenceCapped();
    if (code == u"CALIBRATION_RECOVERY_CAPPED")
        return t.forecastCalibrationRecoveryCapped();
    if (code == u"ORIGINAL_PROBABILITIES_MISSING")
        return t.forecastTargetsMissingProbabilities() + QStringLiteral(": ") + formatAsSent(evField(failure, "actual"));
    if (code == u"FORWARD_SAMPLES")
        return t.forecastEvidenceSamplesRequired(formatAsSent(evField(failure, "actual")),
                                                 formatAsSent(evField(failure, "minimum")));
    return t.forecastUnavailable();
}

QColor lowerIsBetterColor(const json::Value *value, const json::Value *baseline, const ForecastCardContext &c)
{
    if (isFiniteNumber(value) && isFiniteNumber(baseline)) {
        const double v = numberOf(*value);
        const double b = numberOf(*baseline);
        if (v < b)
            return forecastRisingColor(c.scheme, c.colors);
        if (v > b)
            return forecastFallingColor(c.scheme, c.colors);
    }
    return mutedTextColor(c.colors);
}

MetricsTableCell intervalCell(const json::Value *value, const ForecastCardContext &c)
{
    using namespace evidence_rows_parts;
    if (!value || !value->is_array() || value->as_array().size() != 2 || !isFiniteNumber(&value->as_array()[0])
        || !isFiniteNumber(&value->as_array()[1]))
        return tintedMetricsCell(evDash, mutedTextColor(c.colors));
    const double low = numberOf(value->as_array()[0]);
    const double high = numberOf(value->as_array()[1]);
    const QColor color = low > 0 ? forecastRisingColor(c.scheme, c.colors)
                         : high < 0 ? forecastFallingColor(c.scheme, c.colors)
                                    : mutedTextColor(c.colors);
    return tintedMetricsCell(intervalBound(low) + QStringLiteral(" – ") + intervalBound(high), color);
}

QList<MetricsTableRow> evidenceProcessingSection(const ForecastEntries &shown, const char *section,
                                                 const ForecastCardContext &c, bool forward,
                                                 std::optional<int> foldIndex)
{
    using namespace evidence_rows_parts;
    const l10n::AppLocalizations &t = c.texts;
    const unsigned kind = forward ? Forward : foldIndex ? Fold : Held;
    const QColor caution = cautionColor(c.colors);
    const QColor muted = mutedTextColor(c.colors);
    const auto evidence = [section, foldIndex](const ForecastRecord &record) -> const json::Object & {
        return evidenceSectionOf(record, section, foldIndex);
    };
    QList<MetricsTableRow> rows;
    const auto add = [&](unsigned tables, const QString &label, const std::function<MetricsTableCell(const json::Object &)> &cell) {
        if (!(tables & kind))
            return;
        rows.append(buildMetricsRow(label, c.horizons, shown,
                                    [&](const ForecastRecord &record, int) { return cell(evidence(record)); }));
    };
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    const auto fixed = [&](const char *key) {
        return [key, plain](const json::Object &e) { return plain(formatFixed3(evField(e, key))); };
    };
    const auto percent = [&](const char *key) {
        return [key, plain](const json::Object &e) { return plain(formatPercent1(evField(e, key))); };
    };
    const auto sent = [&](const char *key) {
        return [key, plain](const json::Object &e) { return plain(formatAsSent(evField(e, key))); };
    };
    const auto time = [&](const char *key) {
        return [key, plain, &c](const json::Object &e) { return plain(formatForecastTime(evField(e, key), c.zone)); };
    };
    const QString baseline = t.forecastBaselineWord();

    add(Forward, t.forecastEvidenceProcessingRow(), [&](const json::Object &e) {
        if (isExactlyTrue(evField(e, "refresh_pending")))
            return tintedMetricsCell(t.forecastEvidenceRefreshQueued(), caution);
        const json::Value *truncated = evField(e, "truncated");
        if (isExactlyTrue(truncated))
            return tintedMetricsCell(t.forecastEvidenceCapped(), caution);
        if (truncated && truncated->is_bool())
            return tintedMetricsCell(t.forecastEvidenceWithinLimit(), muted);
        return tintedMetricsCell(evDash, muted);
    });
    add(Forward, t.forecastReadinessCaption(), [&](const json::Object &e) {
        const bool measured = textIs(e, "status", "MEASURED");
        const QString text = e.empty() ? evDash : measured ? t.forecastSufficientMeasurement() : t.forecastInsufficientEvidence();
        return tintedMetricsCell(text, measured ? muted : caution);
    });
    add(Forward, t.forecastForwardLimitationsRow(), [&](const json::Object &e) {
        QStringList lines;
        if (const json::Value *list = evField(e, "evidence_failures"); list && list->is_array()) {
            for (const json::Value &entry : list->as_array()) {
                if (entry.is_object())
                    lines << evidenceFailureText(entry.as_object(), t);
            }
        }
        return tintedMetricsCell(lines.isEmpty() ? evDash : lines.join(QLatin1Char('\n')), caution);
    });
    add(All, QStringLiteral("Brier"), [&](const json::Object &e) {
        const json::Value *brier = evField(e, "brier");
        return tintedMetricsCell(formatFixed3(brier), lowerIsBetterColor(brier, evField(e, "baseline_brier"), c),
                                 isFiniteNumber(brier));
    });
    add(All, QStringLiteral("Brier · ") + baseline, fixed("baseline_brier"));
    add(All, t.forecastBrierImprovementRow(), percent("brier_skill"));
    add(All, QStringLiteral("MAE (%)"), [&](const json::Object &e) {
        const json::Value *mae = evField(e, "return_mae_pct");
        MetricsTableCell cell = tintedMetricsCell(fixed3Percent(mae), lowerIsBetterColor(mae, evField(e, "no_change_mae_pct"), c));
        cell.semanticLabel = QStringLiteral("MAE: ") + cell.text;
        return cell;
    });
    add(All, QStringLiteral("MAE (%) · ") + baseline,
        [&](const json::Object &e) { return plain(fixed3Percent(evField(e, "no_change_mae_pct"))); });
    add(All, t.forecastMaeImprovementRow(), percent("mae_skill"));
    add(All, forward ? t.forecastCheckReplayIntervalCoverage() : t.forecastHeldOutCoverageRow(), percent("interval_coverage"));
    add(All, t.forecastBaselineTargetRow(), [&](const json::Object &) { return plain(QStringLiteral("80%")); });
    add(Held | Fold, t.forecastUnfamiliarFractionRow(), percent("ood_fraction"));
    add(Held | Fold, t.forecastMeanIntervalWidthRow(),
        [&](const json::Object &e) { return plain(fixed3Percent(evField(e, "mean_interval_width_pct"))); });
    add(Forward, t.forecastRecordLimitRow(), sent("max_records"));
    add(All, kind == Held ? t.forecastHeldOutTargetsRow() : t.forecastCheckReplaySamples(), [&](const json::Object &e) {
        if (isExactlyTrue(evField(e, "refresh_pending")))
            return plain(evDash);
        return plain(formatAsSent(evField(e, kind == Held ? "effective_test_n" : "n")));
    });
    add(All, t.forecastCalibrationEvidenceRow(), [&](const json::Object &e) {
        const QString code = json::memberString(e, "calibration_status");
        return tintedMetricsCell(calibrationStatusText(code, t), code == u"MEASURED" ? muted : caution);
    });
    add(All, t.forecastCheckReplayCalibrationError(), fixed("calibration_error"));
    add(All, t.forecastLargestClassErrorRow(), fixed("max_class_calibration_error"));
    const auto classError = [&](const char *cls) {
        return [cls, plain](const json::Object &e) {
            return plain(formatFixed3(evField(mapAt(e, "classwise_calibration_error"), cls)));
        };
    };
    add(All, t.forecastBullishCalibrationRow(), classError("UP"));
    add(All, t.forecastNeutralCalibrationRow(), classError("SIDEWAYS"));
    add(All, t.forecastBearishCalibrationRow(), classError("DOWN"));
    add(All, t.forecastTargetsWithProbabilitiesRow(), sent("calibration_n"));
    add(All, t.forecastTargetsMissingProbabilities(), [&](const json::Object &e) {
        const json::Value *v = evField(e, "calibration_missing_n");
        const bool above = isFiniteNumber(v) && numberOf(*v) > 0;
        return tintedMetricsCell(formatAsSent(v), above ? caution : muted);
    });
    add(Forward, t.forecastResolvedTargetsRow(), sent("resolved_n"));
    add(Fold, t.forecastFoldLimitationRow(),
        [&](const json::Object &e) { return tintedMetricsCell(foldFailureText(json::memberString(e, "failure_code"), t), caution); });
    if (kind == Held) {
        rows.append(buildMetricsRow(t.forecastModelVersionRow(), c.horizons, shown, [&](const ForecastRecord &record, int) {
            return plain(formatAsSent(evField(record.object(), "model_version")));
        }));
    }
    add(Held, t.forecastModelTypeRow(),
        [&](const json::Object &e) { return plain(candidateModelText(json::memberString(e, "selected_basis"), t)); });
    if (kind == Forward) {
        bool versions = false;
        for (int h : c.horizons) {
            if (const ForecastRecord *r = shown.value(h, nullptr); r && evidence(*r).contains("version_count"))
                versions = true;
        }
        if (versions)
            add(Forward, t.forecastModelVersionsRow(), sent("version_count"));
    }
    add(Forward, t.forecastEvidenceCalculatedRow(c.zoneName), time("computed_at_ms"));
    add(Forward, t.forecastFirstScoredSourceRow(c.zoneName), time("source_start_ms"));
    add(Forward, t.forecastLastScoredTargetRow(c.zoneName), time("target_end_ms"));
    return rows;
}

} // namespace analytics
