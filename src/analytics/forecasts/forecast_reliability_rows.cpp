#include "analytics/forecasts/forecast_reliability_rows.h"

#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_formats.h"
#include "core/json_coercion.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"

namespace analytics {

namespace reliability_rows_parts {

const json::Value *relField(const json::Object &o, const char *key) { return o.if_contains(key); }

const json::Object &metricsOf(const json::Object &record) { return mapAt(record, "reliability_metrics"); }
const json::Object &uncertaintyOf(const json::Object &record) { return mapAt(metricsOf(record), "uncertainty"); }

QString reasonLine(const QString &code, const json::Object &record, const l10n::AppLocalizations &t)
{
    const json::Object &m = metricsOf(record);
    if (code == u"FORWARD_SAMPLES")
        return t.forecastReasonSamples(formatAsSent(relField(m, "n")));
    if (code == u"DAY_BLOCKS")
        return t.forecastReasonDays(formatAsSent(relField(uncertaintyOf(record), "day_blocks")));
    if (code == u"DIRECTIONAL_CLASS_EVIDENCE")
        return t.forecastReasonClassEvidence();
    if (code == u"CALIBRATION_ERROR")
        return t.forecastReasonCalibration(formatFixed3(relField(m, "max_class_calibration_error")));
    if (code == u"INTERVAL_COVERAGE")
        return t.forecastReasonCoverage(formatPercent1(relField(m, "interval_coverage")));
    if (code == u"BASELINE_ADVANTAGE_NOT_ESTABLISHED")
        return t.forecastReliabilityNoImprovement();
    if (code == u"RESEARCH_CHECKS_FAILED")
        return t.forecastReliabilityChecksFailed();
    if (code == u"CURRENT_PROBABILITY_BAND_EVIDENCE")
        return t.forecastReliabilityBandUnsupported();
    if (code == u"CURRENT_FEATURE_DRIFT")
        return t.forecastReliabilityUnfamiliarConditions();
    if (code == u"CURRENT_VERSION_BASELINE_NOT_BEATEN" || code == u"RECENT_BASELINE_NOT_BEATEN")
        return t.forecastReliabilityRecentUnderperformance();
    if (code == u"RECENT_CALIBRATION_ERROR")
        return t.forecastReasonRecentCalibration();
    if (code == u"RECENT_INTERVAL_COVERAGE")
        return t.forecastReasonRecentCoverage();
    if (code == u"RECENT_EVIDENCE_INSUFFICIENT")
        return t.forecastReasonRecentInsufficient();
    if (code == u"FORWARD_EVIDENCE_INCOMPLETE" || code == u"ORIGINAL_INPUTS_MISSING")
        return t.forecastReliabilityIncompleteEvidence();
    return t.forecastInsufficientEvidence();
}

} // namespace reliability_rows_parts

bool anyReliability(const ForecastEntries &shown)
{
    for (const ForecastRecord *r : shown) {
        if (const json::Value *v = r ? r->object().if_contains("reliability") : nullptr; v && v->is_object())
            return true;
    }
    return false;
}

namespace reliability_rows_parts {

QString reasonsText(const json::Object &record, const l10n::AppLocalizations &t)
{
    const json::Object &reliability = mapAt(record, "reliability");
    QStringList codes;
    if (const json::Value *list = relField(reliability, "reasons"); list && list->is_array()) {
        for (const json::Value &v : list->as_array()) {
            if (v.is_string() && !codes.contains(json::toQString(v.as_string())))
                codes << json::toQString(v.as_string());
        }
    }
    if (codes.isEmpty())
        return reliabilityStatusText(json::memberString(reliability, "status"), t);
    QStringList lines;
    for (const QString &code : codes)
        lines << reasonLine(code, record, t);
    return lines.join(QLatin1Char('\n'));
}

} // namespace reliability_rows_parts

QString reliabilityReasonsText(const ForecastRecord &record, const l10n::AppLocalizations &t)
{
    return reliability_rows_parts::reasonsText(record.object(), t);
}

QList<MetricsTableRow> reliabilityRows(const ForecastEntries &shown, const ForecastCardContext &c, bool validationView)
{
    using namespace reliability_rows_parts;
    const l10n::AppLocalizations &t = c.texts;
    const QColor caution = cautionColor(c.colors);
    QList<MetricsTableRow> rows;
    const auto add = [&](const QString &label, const std::function<MetricsTableCell(const json::Object &)> &cell) {
        rows.append(buildMetricsRow(label, c.horizons, shown, [&](const ForecastRecord &r, int) { return cell(r.object()); }));
    };
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    const auto metricPercent = [&](const char *key) {
        return [key, plain](const json::Object &r) { return plain(formatPercent1(relField(metricsOf(r), key))); };
    };
    add(t.forecastReadinessCaption(), [&](const json::Object &r) {
        const QString code = json::memberString(mapAt(r, "reliability"), "status");
        return tintedMetricsCell(reliabilityStatusText(code, t),
                                 code == u"PAPER_MONITORING_SUPPORTED" ? forecastRisingColor(c.scheme, c.colors) : caution, true);
    });
    add(t.forecastReliabilityChecksRow(), [&](const json::Object &r) { return tintedMetricsCell(reasonsText(r, t), caution); });
    add(t.forecastModelTypeRow(),
        [&](const json::Object &r) { return plain(candidateModelText(json::memberString(mapAt(r, "validation"), "selected_basis"), t)); });
    add(t.forecastCheckReplaySamples(), [&](const json::Object &r) { return plain(formatAsSent(relField(metricsOf(r), "n"))); });
    bool methods = false;
    for (int h : c.horizons) {
        if (const ForecastRecord *r = shown.value(h, nullptr); r && mapAt(*r, "validation").contains("price_prediction_method"))
            methods = true;
    }
    if (methods) {
        add(t.forecastPriceBasisRow(), [&](const json::Object &r) {
            const QString method = json::memberString(mapAt(r, "validation"), "price_prediction_method");
            return plain(method == u"benchmark" ? t.forecastNoChangeBaselineBasis() : candidateModelText(method, t));
        });
    }
    add(t.forecastObservedDaysRow(), [&](const json::Object &r) { return plain(formatAsSent(relField(uncertaintyOf(r), "day_blocks"))); });
    add(t.forecastHitRateRow(), metricPercent("accuracy"));
    add(t.forecastBaselineHitRateRow(), metricPercent("baseline_accuracy"));
    add(t.forecastBalancedAccuracyRow(), metricPercent("balanced_accuracy"));
    struct ClassName {
        const char *code;
        QString name;
    };
    const ClassName classes[] = {{"UP", t.forecastDirectionUp()}, {"DOWN", t.forecastDirectionDown()}, {"SIDEWAYS", t.forecastDirectionSideways()}};
    for (const ClassName &k : classes) {
        add(k.name + QStringLiteral(" · ") + t.forecastPrecisionWord(), [&](const json::Object &r) {
            return plain(formatPercent1(relField(mapAt(mapAt(metricsOf(r), "by_class"), k.code), "precision")));
        });
    }
    if (validationView) {
        for (const ClassName &k : classes) {
            add(k.name + QStringLiteral(" · ") + t.forecastObservedPredictedWords(), [&](const json::Object &r) {
                const json::Object &cls = mapAt(mapAt(metricsOf(r), "by_class"), k.code);
                return plain(formatAsSent(relField(cls, "actual_n")) + QStringLiteral(" / ") + formatAsSent(relField(cls, "predicted_n")));
            });
        }
    }
    add(t.forecastBrierIntervalRow(),
        [&](const json::Object &r) { return intervalCell(readForecastInterval(relField(mapAt(uncertaintyOf(r), "intervals"), "brier_advantage")), c); });
    add(t.forecastMaeIntervalRow(),
        [&](const json::Object &r) { return intervalCell(readForecastInterval(relField(mapAt(uncertaintyOf(r), "intervals"), "mae_advantage")), c); });
    add(t.forecastLargestClassErrorRow(),
        [&](const json::Object &r) { return plain(formatFixed3(relField(metricsOf(r), "max_class_calibration_error"))); });
    add(t.forecastCheckReplayIntervalCoverage(), metricPercent("interval_coverage"));
    add(t.forecastProbabilityBandRow(), [&](const json::Object &r) {
        const json::Object &band = mapAt(mapAt(r, "reliability"), "probability_band");
        return plain(formatPercent1(relField(band, "observed")) + QStringLiteral(" / ") + formatAsSent(relField(band, "n")));
    });
    add(t.forecastUnverifiedExcludedRow(),
        [&](const json::Object &r) { return plain(formatAsSent(relField(metricsOf(r), "publication_unverified_n"))); });
    if (validationView) {
        add(t.forecastLateExcludedRow(),
            [&](const json::Object &r) { return plain(formatAsSent(relField(metricsOf(r), "late_publication_n"))); });
        for (const char *days : {"7", "30", "90"}) {
            add(t.forecastRecentOutcomesRow(QString::fromLatin1(days)), [&, days](const json::Object &r) {
                const json::Object &w = mapAt(mapAt(metricsOf(r), "recent_windows"), days);
                return plain(formatPercent1(relField(w, "accuracy")) + QStringLiteral(" / ") + formatAsSent(relField(w, "n")));
            });
        }
    }
    return rows;
}

} // namespace analytics
