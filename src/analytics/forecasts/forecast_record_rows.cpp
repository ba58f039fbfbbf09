/*
 * Turns forecast records into table rows of text and colour, and answers yes-or-no questions about
 * the same records. Most row builders hand buildMetricsRow a small lambda that fills the cell of
 * one record, while the readiness captions and the higher-timeframe table assemble their cells
 * themselves. The tests choose optional rows here as well as panels elsewhere, so a row and its
 * test have to look at the same field. Nothing is kept between calls, so they may come in any
 * order, but the records behind the maps must stay alive while a call runs.
 */
#include "analytics/forecasts/forecast_record_rows.h"

#include "analytics/forecasts/forecast_formats.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"

#include <cmath>

namespace analytics {

namespace record_rows_parts {

// Dereferences without a test, so a record passed here must have its sections set. The reference
// is good only as long as the record keeps those sections.
const ForecastRecordSections &sectionsOf(const ForecastRecord &r) { return *r.sections; }


// The actual value and both bounds of a check are written in one shared format, so the reader
// compares like with like.
enum class CheckFormat { Whole, Fixed3, Percent, SmallValue };

// Ties a check code to its number format and, where the replay has its own wording, to the
// catalogue method that supplies it. A member pointer is stored instead of a text because the
// language is known only when a line is built.
struct CheckRule {
    const char *code;
    QString (l10n::AppLocalizations::*replayLabel)() const; // null: the shared label
    CheckFormat format;
};

// Writes one figure of a check. A figure that is not finite becomes a dash before any format is
// looked at, so the conversions below work on real numbers only.
QString checkValue(const ForecastFigure &v, CheckFormat format)
{
    if (!v.finite)
        return QStringLiteral("—");
    const double x = v.number;
    switch (format) {
    // Cuts toward zero instead of rounding, so 149.9 reads 149 and a count just short of its
    // minimum does not appear to reach it. The integer type also avoids the exponent form
    // QString::number gives large doubles, such as 1.2e+06 for 1200000.
    case CheckFormat::Whole: return QString::number(qint64(std::trunc(x)));
    case CheckFormat::Percent: return formatPercent1(v);
    case CheckFormat::SmallValue:
        // With three decimals 0.0004 would look like zero, so values nearer to zero than 0.001 are
        // written by precision instead. An exact 0 keeps the fixed form, and the sign does not
        // matter to the test.
        if (x != 0 && std::abs(x) < 0.001)
            return numtext::precision(x, 2);
        return formatFixed3(v);
    case CheckFormat::Fixed3: break;
    }
    return formatFixed3(v);
}

// A limit sent as null counts as no limit, just like one that is absent. A limit of 0 is a real
// one and must be shown.
bool hasBound(const ForecastFigure &v) { return v.present() && v.kind != ForecastFigure::Kind::Null; }

// Builds the line of one check: find the rule for its code, take label and format from it, then
// write the actual value and whichever bounds exist. It does not look at whether the check passed;
// qualityCheckSummary() filters on that first.
QString checkLine(const ForecastQualityCheck &check, const l10n::AppLocalizations &t, bool replay)
{
    using L = l10n::AppLocalizations;
    // Built once and shared by later calls, which is fine because it holds no translated text. A
    // new check code needs an entry here, otherwise it gets the fallback label and format set
    // below.
    static const CheckRule rules[] = {
        {"HELDOUT_SAMPLES", &L::forecastCheckReplaySamples, CheckFormat::Whole},
        {"FOLD_SAMPLES", nullptr, CheckFormat::Whole},
        {"WALK_FORWARD_SKILL", nullptr, CheckFormat::Fixed3},
        {"HELDOUT_BRIER_SKILL", &L::forecastCheckReplayBrierSkill, CheckFormat::Fixed3},
        {"HELDOUT_MAE_SKILL", &L::forecastCheckReplayMaeSkill, CheckFormat::Fixed3},
        {"FOLD_STABILITY", nullptr, CheckFormat::Whole},
        {"INTERVAL_COVERAGE", &L::forecastCheckReplayIntervalCoverage, CheckFormat::Percent},
        {"HELDOUT_OOD", nullptr, CheckFormat::Percent},
        {"CALIBRATION_ERROR", &L::forecastCheckReplayCalibrationError, CheckFormat::Fixed3},
        {"FOLD_COUNT", nullptr, CheckFormat::Whole},
        {"OOD_ABSTENTION", nullptr, CheckFormat::Whole},
        {"TRAINING_SAMPLES", nullptr, CheckFormat::Whole},
        {"CALIBRATION_SAMPLES", nullptr, CheckFormat::Whole},
        {"HELDOUT_INTERVAL_CONFIDENCE", nullptr, CheckFormat::Percent},
        {"HELDOUT_BRIER_INTERVAL", nullptr, CheckFormat::SmallValue},
        {"HELDOUT_MAE_INTERVAL", nullptr, CheckFormat::SmallValue},
    };
    const QString &code = check.code;
    // These two defaults stand for a code the table does not know: the line is still written, with
    // the unavailable text as its label and three decimals.
    QString label = t.forecastUnavailable();
    CheckFormat format = CheckFormat::Fixed3;
    for (const CheckRule &rule : rules) {
        if (code == QLatin1String(rule.code)) {
            // The replay wording is used only if the caller asked for it and the rule has one; a
            // null pointer must not be called, so such rules fall back to the shared label.
            label = replay && rule.replayLabel ? (t.*rule.replayLabel)() : qualityCheckLabel(code, t);
            format = rule.format;
            break;
        }
    }
    // The label alone does not say which fold is meant, so the fold's own text is added to keep
    // lines of different folds apart.
    if (code == u"FOLD_SAMPLES") {
        label += QLatin1Char(' ') + check.fold.text;
    }
    QStringList bounds;
    // The strict flag changes the sign of the minimum only; the maximum is written as inclusive in
    // either case.
    if (hasBound(check.minimum))
        bounds << (check.strict ? QStringLiteral("> ") : QStringLiteral("≥ ")) + checkValue(check.minimum, format);
    if (hasBound(check.maximum))
        bounds << QStringLiteral("≤ ") + checkValue(check.maximum, format);
    // Traced for HELDOUT_SAMPLES with an actual value of 120 and a non-strict minimum of 200: the
    // Whole format gives "<label>: 120 (Required: ≥ 200)". With a maximum too, the bounds are
    // parted by a comma, minimum first.
    return label + QStringLiteral(": ") + checkValue(check.actual, format) + QStringLiteral(" (") + t.forecastCheckRequired()
           + QStringLiteral(": ") + bounds.join(QStringLiteral(", ")) + QLatin1Char(')');
}


} // namespace record_rows_parts

using namespace record_rows_parts;

// Keeps "nothing was checked" apart from "everything passed": a missing or empty list gives the
// dash, and the all-passed text needs at least one check. Failing checks keep the order of the
// list.
QString qualityCheckSummary(const ForecastQualityChecks &checks, const l10n::AppLocalizations &t, bool replay)
{
    if (!checks || checks->isEmpty())
        return QStringLiteral("—");
    QStringList lines;
    for (const ForecastQualityCheck &check : *checks) {
        if (!check.passed)
            lines << checkLine(check, t, replay);
    }
    if (lines.isEmpty())
        return t.forecastChecksAllPassed();
    return lines.join(QLatin1Char('\n'));
}

// Needs both maps: `shown` supplies the cells, and `all` only explains why a horizon has no shown
// record. The caption row is built by hand because it has to fill cells for horizons without a
// record.
QList<MetricsTableRow> readinessRows(const ForecastEntries &shown, const ForecastEntries &all, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QColor muted = mutedTextColor(c.colors);
    const QColor caution = cautionColor(c.colors);
    QList<MetricsTableRow> rows;
    MetricsTableRow readiness;
    readiness.label = t.forecastReadinessCaption();
    for (int h : c.horizons) {
        const ForecastRecord *record = shown.value(h, nullptr);
        MetricsTableCell cell;
        // Three cases: a shown record gives its status, a record found only in `all` was filtered
        // out, and a horizon in neither map has no data. The two cases without a shown record take
        // the caution colour, as does a record whose shadow flag is off.
        if (record)
            cell = tintedMetricsCell(forecastStatusText(record->status, t), record->shadow ? muted : caution);
        else
            cell = tintedMetricsCell(all.contains(h) ? t.forecastExcludedByFilters() : t.forecastNoDataForHorizon(), caution);
        // The spoken text carries the row label, since a cell read on its own would not say what
        // its status refers to.
        cell.semanticLabel = readiness.label + QStringLiteral(": ") + cell.text;
        readiness.cells.append(cell);
    }
    rows.append(readiness);
    if (anyPublished(shown)) {
        const QColor primary = c.colors.primary;
        rows.append(buildMetricsRow(t.forecastQualityCaption(), c.horizons, shown, [&t, primary, caution](const ForecastRecord &r, int) {
            const QString code = r.modelQuality.value_or(QString());
            return tintedMetricsCell(modelQualityText(code, t), code == u"PROMISING" ? primary : caution);
        }));
    }
    // A list that is present but empty also counts, so the row then appears and
    // qualityCheckSummary() puts a dash in that record's cell.
    bool anyChecks = false;
    for (const ForecastRecord *r : shown)
        anyChecks = anyChecks || (r && r->sections->qualityChecks);
    if (anyChecks) {
        rows.append(buildMetricsRow(t.forecastChecksNotPassedRow(), c.horizons, shown, [&t, caution](const ForecastRecord &r, int) {
            return tintedMetricsCell(qualityCheckSummary(r.sections->qualityChecks, t), caution);
        }));
    }
    return rows;
}

// Five rows in a fixed order, all present even when figures are missing; a gap shows in the cell
// and does not remove the row.
QList<MetricsTableRow> priceEstimateRows(const ForecastEntries &shown, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QColor primary = c.colors.primary;
    const QColor muted = mutedTextColor(c.colors);
    const QColor rising = forecastRisingColor(c.scheme, c.colors);
    const QColor falling = forecastFallingColor(c.scheme, c.colors);
    QList<MetricsTableRow> rows;
    rows.append(buildMetricsRow(t.forecastReferencePriceRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
        return tintedMetricsCell(formatForecastPrice(sectionsOf(r).referencePrice), std::nullopt, true);
    }));
    rows.append(buildMetricsRow(t.forecastRangeRow(), c.horizons, shown, [&t](const ForecastRecord &r, int) {
        const ForecastRecordSections &s = sectionsOf(r);
        return calibratedRangeCell(r, formatForecastPrice(s.priceLow) + QStringLiteral(" – ") + formatForecastPrice(s.priceHigh), t, false);
    }));
    rows.append(buildMetricsRow(t.forecastMedianEstimateRow(), c.horizons, shown, [primary](const ForecastRecord &r, int) {
        return tintedMetricsCell(formatForecastPrice(sectionsOf(r).priceMedian), primary, true);
    }));
    rows.append(buildMetricsRow(t.forecastMoveThresholdRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
        // The percent sign is added only to a real number, so a missing threshold reads as a plain
        // dash and not as a dash with a sign.
        const ForecastFigure &v = sectionsOf(r).moveThresholdPct;
        return MetricsTableCell{v.finite ? formatFixed3(v) + QLatin1Char('%') : QStringLiteral("—")};
    }));
    rows.append(buildMetricsRow(t.forecastMedianChangeRow(), c.horizons, shown, [=](const ForecastRecord &r, int) {
        const ForecastFigure &reference = sectionsOf(r).referencePrice;
        const ForecastFigure &median = sectionsOf(r).priceMedian;
        // The change divides by the reference price, so zero is ruled out, and a negative price
        // would turn the sign of the result around.
        if (!reference.finite || reference.number <= 0 || !median.finite)
            return missingMetricsCell();
        // With a reference of 200 and a median of 203 the ratio is 1.015, which gives a rise of
        // 1.5 percent.
        const double v = (median.number / reference.number - 1) * 100;
        // Two finite prices can still overflow, for instance a huge median over a tiny reference,
        // so the result is tested again.
        if (!std::isfinite(v))
            return missingMetricsCell();
        // The colour follows the unrounded value: a change of 0.0001 is tinted as rising although
        // three decimals show it as zero. Only an exact 0 is muted.
        return tintedMetricsCell(numtext::finiteFixed(v, 3) + QLatin1Char('%'), v > 0 ? rising : v < 0 ? falling : muted);
    }));
    return rows;
}

// The time rows differ only in label, field and colour, so one helper makes their cell functions.
// The target time alone gets the primary colour, which sets the moment forecast apart from the
// times already past data was taken.
QList<MetricsTableRow> dataTimingRows(const ForecastEntries &shown, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QTimeZone zone = c.zone;
    const QColor primary = c.colors.primary;
    const QColor caution = cautionColor(c.colors);
    // Returns a cell function for the time field named by a member pointer. The inner lambda
    // copies zone, key and colour because the last two are parameters that are gone once this
    // helper returns.
    const auto time = [zone](ForecastFigure ForecastRecordSections::*key, std::optional<QColor> color) {
        return [zone, key, color](const ForecastRecord &r, int) {
            return tintedMetricsCell(formatForecastTime(sectionsOf(r).*key, zone), color);
        };
    };
    // The first two labels join the words with ASCII brackets in every language; the next two
    // are the catalogue's own bracketed forms.
    const QString bracketed = QStringLiteral(" (") + c.zoneName + QLatin1Char(')');
    QList<MetricsTableRow> rows;
    rows.append(buildMetricsRow(t.forecastSnapshotWords() + bracketed, c.horizons, shown, time(&ForecastRecordSections::computedAtMs, std::nullopt)));
    rows.append(buildMetricsRow(t.forecastModelTrainedWords() + bracketed, c.horizons, shown, time(&ForecastRecordSections::modelTrainedAtMs, std::nullopt)));
    rows.append(buildMetricsRow(t.forecastSourceCloseRow(c.zoneName), c.horizons, shown, time(&ForecastRecordSections::sourceAtMs, std::nullopt)));
    rows.append(buildMetricsRow(t.forecastTargetTimeRow(c.zoneName), c.horizons, shown, time(&ForecastRecordSections::targetAtMs, primary)));
    if (anyDataQuality(shown)) {
        rows.append(buildMetricsRow(t.forecastClosedCandlesRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
            return MetricsTableCell{formatAsSent(sectionsOf(r).closedCandles)};
        }));
        rows.append(buildMetricsRow(t.forecastSourceAgeRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
            return MetricsTableCell{formatFixed3(sectionsOf(r).sourceAgeSeconds)};
        }));
        rows.append(buildMetricsRow(t.forecastMaxZRow(), c.horizons, shown, [caution](const ForecastRecord &r, int) {
            const ForecastRecordSections &s = sectionsOf(r);
            // The figure is shown either way; only the tint depends on the record's own drift
            // flag, and no threshold is applied to the number here.
            return tintedMetricsCell(formatFixed3(s.driftMaxAbsZ), s.driftWarning.isTrue() ? std::optional<QColor>(caution) : std::nullopt);
        }));
    }
    return rows;
}

// Published is decided by the shadow flag, the same flag that mutes the status in readinessRows().
// Null entries are skipped, as in the other tests.
bool anyPublished(const ForecastEntries &records)
{
    for (const ForecastRecord *r : records) {
        if (r && r->shadow)
            return true;
    }
    return false;
}

bool anyForwardPolicy(const ForecastEntries &records)
{
    for (const ForecastRecord *r : records) {
        if (r && !r->sections->forwardPolicyValidation.empty)
            return true;
    }
    return false;
}

bool anyPreRefitScope(const ForecastEntries &records)
{
    for (const ForecastRecord *r : records) {
        if (r && r->sections->validationScope.isText("PRE_REFIT_RESEARCH"))
            return true;
    }
    return false;
}

// Both conditions must hold for the same record; a published record without drift beside an
// unpublished one with drift gives false.
bool anyPublishedDriftWarning(const ForecastEntries &records)
{
    for (const ForecastRecord *r : records) {
        if (r && r->shadow && r->sections->driftWarning.isTrue())
            return true;
    }
    return false;
}

bool anyDataQuality(const ForecastEntries &records)
{
    for (const ForecastRecord *r : records) {
        if (r && r->sections->dataQuality)
            return true;
    }
    return false;
}

// Entries that are not objects are left out of the count. If one horizon has 3 object folds and
// another has 5, the result is 5; missing records add nothing, and with no records at all it is 0.
int maxWalkForwardFolds(const ForecastEntries &records, const QList<int> &horizons)
{
    int most = 0;
    for (int h : horizons) {
        const ForecastRecord *r = records.value(h, nullptr);
        if (!r)
            continue;
        int count = 0;
        for (const ForecastEvidence &fold : r->sections->validation.walkForward)
            count += fold.object ? 1 : 0;
        most = std::max(most, count);
    }
    return most;
}

QString collectionStatusText(const QString &code, const l10n::AppLocalizations &t)
{
    if (code == u"COLLECTED")
        return t.forecastCollectionCollected();
    if (code == u"BACKFILLING")
        return t.forecastCollectionBackfilling();
    if (code == u"RETRY")
        return t.forecastCollectionRetry();
    if (code == u"PARTIAL_HISTORY")
        return t.forecastCollectionPartial();
    return t.forecastCollectionPending();
}

// The pointer leads into a record's sections, not to a copy, so it must not outlive that record.
// `order` decides which record wins when several have a context.
const ForecastHigherContext *firstHigherTimeframeContext(const ForecastEntries &all, const QList<int> &order)
{
    for (int h : order) {
        const ForecastRecord *r = all.value(h, nullptr);
        if (r && !r->sections->higherContext.empty)
            return &r->sections->higherContext;
    }
    return nullptr;
}

// The columns are timeframes, not horizons, so buildMetricsRow does not fit and a local helper
// fills the three cells of each row.
QList<MetricsTableRow> higherTimeframeContextRows(const ForecastHigherContext &context, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QColor muted = mutedTextColor(c.colors);
    const QColor caution = cautionColor(c.colors);
    using F = ForecastTimeframeContext;
    // Fixes the column order for every row; the table's headers must follow the same order.
    const F *timeframes[] = {&context.week, &context.day, &context.halfDay};
    // Captures by reference, which holds because the helper is used only inside this function.
    // Readiness is worked out here once per cell, so each row applies the same test and rows that
    // don't need it ignore the flag.
    const auto row = [&](const QString &label, const std::function<MetricsTableCell(const F &, bool ready)> &cell) {
        MetricsTableRow r;
        r.label = label;
        for (const F *frame : timeframes) {
            MetricsTableCell value = cell(*frame, frame->status.isText("READY"));
            value.semanticLabel = label + QStringLiteral(": ") + value.text;
            r.cells.append(value);
        }
        return r;
    };
    QList<MetricsTableRow> rows;
    rows.append(row(t.forecastReadinessCaption(), [&](const F &f, bool ready) {
        if (ready)
            return tintedMetricsCell(t.forecastContextObservationAvailable(), muted);
        const QString status = f.status.string();
        // A timeframe without a status is treated as lacking history, so the cell still gets a
        // readable text.
        return tintedMetricsCell(forecastStatusText(status.isEmpty() ? QStringLiteral("INSUFFICIENT_HISTORY") : status, t), caution);
    }));
    // Price and change are withheld until the timeframe is ready, while the time, request and
    // collection rows below are filled regardless, as they help to explain why it is not.
    rows.append(row(t.forecastContextPriceRow(), [](const F &f, bool ready) {
        return ready ? MetricsTableCell{formatForecastPrice(f.close)} : missingMetricsCell();
    }));
    rows.append(row(t.forecastContextChangeRow(), [&c](const F &f, bool ready) {
        if (!ready)
            return missingMetricsCell();
        // The colour comes from the direction field and not from the sign of the number, so the
        // two are independent here.
        return tintedMetricsCell(formatFixed3(f.candleChangePct), forecastDirectionColor(f.direction.string(), c.scheme, c.colors));
    }));
    const QTimeZone zone = c.zone;
    rows.append(row(t.forecastSourceCloseRow(c.zoneName), [zone](const F &f, bool) {
        return MetricsTableCell{formatForecastTime(f.sourceAtMs, zone)};
    }));
    rows.append(row(t.forecastContextRequestedRow(), [](const F &f, bool) {
        return MetricsTableCell{formatAsSent(f.requestedHistoryDays)};
    }));
    rows.append(row(t.forecastContextRecentRow(), [](const F &f, bool) {
        return MetricsTableCell{formatAsSent(f.recentClosedCandles)};
    }));
    rows.append(row(t.forecastContextCollectionRow(), [&t](const F &f, bool) {
        return MetricsTableCell{collectionStatusText(f.collectionStatus.string(), t)};
    }));
    return rows;
}

bool anyAsOfContextInputs(const ForecastEntries &all)
{
    for (const ForecastRecord *r : all) {
        if (r && r->sections->qualityInputs.isText("CANDLES_WITH_ASOF_CONTEXT"))
            return true;
    }
    return false;
}

} // namespace analytics
