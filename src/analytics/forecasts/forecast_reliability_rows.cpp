/*
 * Builds the reliability rows of the forecast metrics table and the texts explaining why a
 * forecast's evidence falls short. reliabilityRows hands buildMetricsRow a label and a function
 * that makes a cell from one record, and appends the rows in display order; the validation view
 * gets extra rows among them. Reason codes go through reasonLine, joined by reasonsText, which
 * serves both the table and reliabilityReasonsText. Everything is derived from the records passed
 * in, which are not changed.
 */
#include "analytics/forecasts/forecast_reliability_rows.h"

#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_formats.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"

namespace analytics {

namespace reliability_rows_parts {

// Takes the whole reliability record because some sentences quote the measured figure beside the
// reason, formatted as in the matching table row. The other codes give a fixed sentence.
QString reasonLine(const QString &code, const ForecastReliability &m, const l10n::AppLocalizations &t)
{
    if (code == u"FORWARD_SAMPLES")
        return t.forecastReasonSamples(formatAsSent(m.n));
    if (code == u"DAY_BLOCKS")
        return t.forecastReasonDays(formatAsSent(m.dayBlocks));
    if (code == u"DIRECTIONAL_CLASS_EVIDENCE")
        return t.forecastReasonClassEvidence();
    if (code == u"CALIBRATION_ERROR")
        return t.forecastReasonCalibration(formatFixed3(m.maxClassCalibrationError));
    if (code == u"INTERVAL_COVERAGE")
        return t.forecastReasonCoverage(formatPercent1(m.intervalCoverage));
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
    // An unknown code gets the general wording, so a raw code does not reach the user.
    return t.forecastInsufficientEvidence();
}

} // namespace reliability_rows_parts

bool anyReliability(const ForecastEntries &shown)
{
    for (const ForecastRecord *r : shown) {
        // `shown` may hold null entries, which are passed over. A record that is present must have
        // its `sections` set, as they are read without a check.
        if (r && r->sections->reliability.object)
            return true;
    }
    return false;
}

namespace reliability_rows_parts {

QString reasonsText(const ForecastReliability &reliability, const l10n::AppLocalizations &t)
{
    // Without reasons the status wording stands in, so the text still says where the forecast
    // stands. Otherwise the reasons appear one to a line, in the order received.
    if (reliability.reasons.isEmpty())
        return reliabilityStatusText(reliability.status.string(), t);
    QStringList lines;
    for (const QString &code : reliability.reasons)
        lines << reasonLine(code, reliability, t);
    return lines.join(QLatin1Char('\n'));
}

} // namespace reliability_rows_parts

// Gives one record the same wording as its cell in the checks row, without the tint. `sections`
// must be set.
QString reliabilityReasonsText(const ForecastRecord &record, const l10n::AppLocalizations &t)
{
    return reliability_rows_parts::reasonsText(record.sections->reliability, t);
}

// The cell functions below borrow locals such as `caution`, `t` and `cell` by reference, so none
// of them may be kept beyond this call.
QList<MetricsTableRow> reliabilityRows(const ForecastEntries &shown, const ForecastCardContext &c, bool validationView)
{
    using namespace reliability_rows_parts;
    const l10n::AppLocalizations &t = c.texts;
    const QColor caution = cautionColor(c.colors);
    QList<MetricsTableRow> rows;
    using Cell = std::function<MetricsTableCell(const ForecastReliability &)>;
    // Narrows a record to its reliability section, which is what most rows here need; addRecord
    // passes all sections, for rows drawn from validation or the price method.
    const auto add = [&](const QString &label, const Cell &cell) {
        rows.append(buildMetricsRow(label, c.horizons, shown,
                                    [&](const ForecastRecord &r, int) { return cell(r.sections->reliability); }));
    };
    const auto addRecord = [&](const QString &label, const std::function<MetricsTableCell(const ForecastRecordSections &)> &cell) {
        rows.append(buildMetricsRow(label, c.horizons, shown, [&](const ForecastRecord &r, int) { return cell(*r.sections); }));
    };
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    const auto metricPercent = [&](ForecastFigure ForecastReliability::*member) {
        // `member` is captured by value because the returned function outlives this call's
        // parameter; a reference would dangle. `plain` captures nothing and is cheap to copy.
        return [member, plain](const ForecastReliability &r) { return plain(formatPercent1(r.*member)); };
    };
    add(t.forecastReadinessCaption(), [&](const ForecastReliability &r) {
        const QString code = r.status.string();
        return tintedMetricsCell(reliabilityStatusText(code, t),
                                 code == u"PAPER_MONITORING_SUPPORTED" ? forecastRisingColor(c.scheme, c.colors) : caution, true);
    });
    add(t.forecastReliabilityChecksRow(), [&](const ForecastReliability &r) { return tintedMetricsCell(reasonsText(r, t), caution); });
    addRecord(t.forecastModelTypeRow(),
              [&](const ForecastRecordSections &r) { return plain(candidateModelText(r.validation.selectedBasis.string(), t)); });
    add(t.forecastCheckReplaySamples(), [&](const ForecastReliability &r) { return plain(formatAsSent(r.n)); });
    // The price basis row is added once at least one of the card's horizons names a method;
    // otherwise it would have nothing to tell. The lookup defaults to null because a horizon may
    // have no record.
    bool methods = false;
    for (int h : c.horizons) {
        if (const ForecastRecord *r = shown.value(h, nullptr); r && r->sections->pricePredictionMethod.present())
            methods = true;
    }
    if (methods) {
        addRecord(t.forecastPriceBasisRow(), [&](const ForecastRecordSections &r) {
            const QString method = r.pricePredictionMethod.string();
            // "benchmark" is caught before candidateModelText so that this row words it as the
            // no-change baseline.
            return plain(method == u"benchmark" ? t.forecastNoChangeBaselineBasis() : candidateModelText(method, t));
        });
    }
    add(t.forecastObservedDaysRow(), [&](const ForecastReliability &r) { return plain(formatAsSent(r.dayBlocks)); });
    add(t.forecastHitRateRow(), metricPercent(&ForecastReliability::accuracy));
    add(t.forecastBaselineHitRateRow(), metricPercent(&ForecastReliability::baselineAccuracy));
    add(t.forecastBalancedAccuracyRow(), metricPercent(&ForecastReliability::balancedAccuracy));
    struct ClassName {
        const char *code;
        QString name;
    };
    // The codes are the keys for byClass and must stay untranslated; the names are for labels. The
    // array lives until the function returns, which the cell functions need, as they hold its
    // elements by reference.
    const ClassName classes[] = {{"UP", t.forecastDirectionUp()}, {"DOWN", t.forecastDirectionDown()}, {"SIDEWAYS", t.forecastDirectionSideways()}};
    for (const ClassName &k : classes) {
        add(k.name + QStringLiteral(" · ") + t.forecastPrecisionWord(),
            [&](const ForecastReliability &r) { return plain(formatPercent1(r.byClass(k.code).precision)); });
    }
    if (validationView) {
        // A second loop rather than a branch in the first, so the three precision rows stay
        // together and the count rows follow.
        for (const ClassName &k : classes) {
            add(k.name + QStringLiteral(" · ") + t.forecastObservedPredictedWords(), [&](const ForecastReliability &r) {
                const ForecastReliabilityClass &cls = r.byClass(k.code);
                // Observed comes first, to match the label: counts sent as 12 actual and 9
                // predicted read "12 / 9".
                return plain(formatAsSent(cls.actualN) + QStringLiteral(" / ") + formatAsSent(cls.predictedN));
            });
        }
    }
    add(t.forecastBrierIntervalRow(), [&](const ForecastReliability &r) { return intervalCell(r.brierAdvantage, c); });
    add(t.forecastMaeIntervalRow(), [&](const ForecastReliability &r) { return intervalCell(r.maeAdvantage, c); });
    add(t.forecastLargestClassErrorRow(), [&](const ForecastReliability &r) { return plain(formatFixed3(r.maxClassCalibrationError)); });
    add(t.forecastCheckReplayIntervalCoverage(), metricPercent(&ForecastReliability::intervalCoverage));
    add(t.forecastProbabilityBandRow(), [&](const ForecastReliability &r) {
        // A share followed by the number of outcomes in the band, so a high percentage resting on
        // few cases can be recognised.
        return plain(formatPercent1(r.bandObserved) + QStringLiteral(" / ") + formatAsSent(r.bandN));
    });
    add(t.forecastUnverifiedExcludedRow(), [&](const ForecastReliability &r) { return plain(formatAsSent(r.publicationUnverifiedN)); });
    if (validationView) {
        add(t.forecastLateExcludedRow(), [&](const ForecastReliability &r) { return plain(formatAsSent(r.latePublicationN)); });
        for (const char *days : {"7", "30", "90"}) {
            // `days` is captured by value because it changes with each pass. The same text serves
            // as label and lookup key, so "30" in the label and the window read for it cannot
            // drift apart.
            add(t.forecastRecentOutcomesRow(QString::fromLatin1(days)), [&, days](const ForecastReliability &r) {
                const ForecastRecentWindow &w = r.recentWindow(days);
                return plain(formatPercent1(w.accuracy) + QStringLiteral(" / ") + formatAsSent(w.n));
            });
        }
    }
    return rows;
}

} // namespace analytics
