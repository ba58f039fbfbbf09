#include "analytics/forecasts/forecast_record_rows.h"

#include "analytics/forecasts/forecast_formats.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"

#include <cmath>

namespace analytics {

namespace record_rows_parts {

const json::Value *fieldAt(const json::Object &o, const char *key) { return o.if_contains(key); }
const json::Value *fieldAt(const ForecastRecord &r, const char *key) { return r.object().if_contains(key); }


enum class CheckFormat { Whole, Fixed3, Percent, SmallValue };

struct CheckRule {
    const char *code;
    QString (l10n::AppLocalizations::*replayLabel)() const; // null: the shared label
    CheckFormat format;
};

QString checkValue(const json::Value *v, CheckFormat format)
{
    if (!isFiniteNumber(v))
        return QStringLiteral("—");
    const double x = numberOf(*v);
    switch (format) {
    case CheckFormat::Whole: return QString::number(qint64(std::trunc(x)));
    case CheckFormat::Percent: return formatPercent1(v);
    case CheckFormat::SmallValue:
        if (x != 0 && std::abs(x) < 0.001)
            return numtext::precision(x, 2);
        return formatFixed3(v);
    case CheckFormat::Fixed3: break;
    }
    return formatFixed3(v);
}

bool hasBound(const json::Object &o, const char *key)
{
    const json::Value *v = fieldAt(o, key);
    return v && !v->is_null();
}

QString checkLine(const json::Object &check, const l10n::AppLocalizations &t, bool replay)
{
    using L = l10n::AppLocalizations;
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
    const QString code = json::memberString(check, "code");
    QString label = t.forecastUnavailable();
    CheckFormat format = CheckFormat::Fixed3;
    for (const CheckRule &rule : rules) {
        if (code == QLatin1String(rule.code)) {
            label = replay && rule.replayLabel ? (t.*rule.replayLabel)() : qualityCheckLabel(code, t);
            format = rule.format;
            break;
        }
    }
    if (code == u"FOLD_SAMPLES") {
        const json::Value *fold = fieldAt(check, "fold");
        label += QLatin1Char(' ') + (fold && !fold->is_null() ? json::compactText(fold) : QString());
    }
    QStringList bounds;
    if (hasBound(check, "minimum"))
        bounds << (isExactlyTrue(fieldAt(check, "strict")) ? QStringLiteral("> ") : QStringLiteral("≥ ")) + checkValue(fieldAt(check, "minimum"), format);
    if (hasBound(check, "maximum"))
        bounds << QStringLiteral("≤ ") + checkValue(fieldAt(check, "maximum"), format);
    return label + QStringLiteral(": ") + checkValue(fieldAt(check, "actual"), format) + QStringLiteral(" (") + t.forecastCheckRequired()
           + QStringLiteral(": ") + bounds.join(QStringLiteral(", ")) + QLatin1Char(')');
}

const json::Value *qualityCheckList(const json::Object &record) { return fieldAt(mapAt(record, "validation"), "quality_checks"); }

} // namespace record_rows_parts

using namespace record_rows_parts;

QString qualityCheckSummary(const json::Object &object, const l10n::AppLocalizations &t, bool replay)
{
    const json::Value *checks = qualityCheckList(object);
    if (!checks || !checks->is_array())
        return QStringLiteral("—");
    QStringList lines;
    bool anyObject = false;
    for (const json::Value &entry : checks->get_array()) {
        if (!entry.is_object())
            continue;
        anyObject = true;
        if (!textIs(entry.get_object(), "status", "PASS"))
            lines << checkLine(entry.get_object(), t, replay);
    }
    if (!anyObject)
        return QStringLiteral("—");
    if (lines.isEmpty())
        return t.forecastChecksAllPassed();
    return lines.join(QLatin1Char('\n'));
}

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
        if (record)
            cell = tintedMetricsCell(forecastStatusText(record->status, t), record->shadow ? muted : caution);
        else
            cell = tintedMetricsCell(all.contains(h) ? t.forecastExcludedByFilters() : t.forecastNoDataForHorizon(), caution);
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
    bool anyChecks = false;
    for (const ForecastRecord *r : shown)
        anyChecks = anyChecks || (r && qualityCheckList(r->object()) && qualityCheckList(r->object())->is_array());
    if (anyChecks) {
        rows.append(buildMetricsRow(t.forecastChecksNotPassedRow(), c.horizons, shown, [&t, caution](const ForecastRecord &r, int) {
            return tintedMetricsCell(qualityCheckSummary(r.object(), t), caution);
        }));
    }
    return rows;
}

QList<MetricsTableRow> priceEstimateRows(const ForecastEntries &shown, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QColor primary = c.colors.primary;
    const QColor muted = mutedTextColor(c.colors);
    const QColor rising = forecastRisingColor(c.scheme, c.colors);
    const QColor falling = forecastFallingColor(c.scheme, c.colors);
    QList<MetricsTableRow> rows;
    rows.append(buildMetricsRow(t.forecastReferencePriceRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
        return tintedMetricsCell(formatForecastPrice(fieldAt(r, "reference_price")), std::nullopt, true);
    }));
    rows.append(buildMetricsRow(t.forecastRangeRow(), c.horizons, shown, [&t](const ForecastRecord &r, int) {
        const json::Object &range = mapAt(r, "price_range");
        return calibratedRangeCell(r, formatForecastPrice(fieldAt(range, "low")) + QStringLiteral(" – ") + formatForecastPrice(fieldAt(range, "high")),
                                   t, false);
    }));
    rows.append(buildMetricsRow(t.forecastMedianEstimateRow(), c.horizons, shown, [primary](const ForecastRecord &r, int) {
        return tintedMetricsCell(formatForecastPrice(fieldAt(mapAt(r, "price_range"), "median")), primary, true);
    }));
    rows.append(buildMetricsRow(t.forecastMoveThresholdRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
        const json::Value *v = fieldAt(r, "meaningful_move_threshold_pct");
        return MetricsTableCell{isFiniteNumber(v) ? formatFixed3(v) + QLatin1Char('%') : QStringLiteral("—")};
    }));
    rows.append(buildMetricsRow(t.forecastMedianChangeRow(), c.horizons, shown, [=](const ForecastRecord &r, int) {
        const json::Value *reference = fieldAt(r, "reference_price");
        const json::Value *median = fieldAt(mapAt(r, "price_range"), "median");
        if (!isFiniteNumber(reference) || numberOf(*reference) <= 0 || !isFiniteNumber(median))
            return missingMetricsCell();
        const double v = (numberOf(*median) / numberOf(*reference) - 1) * 100;
        if (!std::isfinite(v))
            return missingMetricsCell();
        const json::Value change(v);
        return tintedMetricsCell(formatFixed3(&change) + QLatin1Char('%'), v > 0 ? rising : v < 0 ? falling : muted);
    }));
    return rows;
}

QList<MetricsTableRow> dataTimingRows(const ForecastEntries &shown, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QTimeZone zone = c.zone;
    const QColor primary = c.colors.primary;
    const QColor caution = cautionColor(c.colors);
    const auto time = [zone](const char *key, std::optional<QColor> color) {
        return [zone, key, color](const ForecastRecord &r, int) { return tintedMetricsCell(formatForecastTime(fieldAt(r, key), zone), color); };
    };
    // The first two labels join the words with ASCII brackets in every language; the next two
    // are the catalogue's own bracketed forms.
    const QString bracketed = QStringLiteral(" (") + c.zoneName + QLatin1Char(')');
    QList<MetricsTableRow> rows;
    rows.append(buildMetricsRow(t.forecastSnapshotWords() + bracketed, c.horizons, shown, time("computed_at_ms", std::nullopt)));
    rows.append(buildMetricsRow(t.forecastModelTrainedWords() + bracketed, c.horizons, shown, time("model_trained_at_ms", std::nullopt)));
    rows.append(buildMetricsRow(t.forecastSourceCloseRow(c.zoneName), c.horizons, shown, time("source_at_ms", std::nullopt)));
    rows.append(buildMetricsRow(t.forecastTargetTimeRow(c.zoneName), c.horizons, shown, time("target_at_ms", primary)));
    if (anyDataQuality(shown)) {
        rows.append(buildMetricsRow(t.forecastClosedCandlesRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
            return MetricsTableCell{formatAsSent(fieldAt(mapAt(r, "data_quality"), "closed_candles"))};
        }));
        rows.append(buildMetricsRow(t.forecastSourceAgeRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
            return MetricsTableCell{formatFixed3(fieldAt(mapAt(r, "data_quality"), "source_age_seconds"))};
        }));
        rows.append(buildMetricsRow(t.forecastMaxZRow(), c.horizons, shown, [caution](const ForecastRecord &r, int) {
            const json::Object &drift = mapAt(r, "drift");
            return tintedMetricsCell(formatFixed3(fieldAt(drift, "max_abs_z")),
                            isExactlyTrue(fieldAt(drift, "warning")) ? std::optional<QColor>(caution) : std::nullopt);
        }));
    }
    return rows;
}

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
        if (r && !mapAt(*r, "forward_policy_validation").empty())
            return true;
    }
    return false;
}

bool anyPreRefitScope(const ForecastEntries &records)
{
    for (const ForecastRecord *r : records) {
        if (r && textIs(mapAt(*r, "validation"), "validation_scope", "PRE_REFIT_RESEARCH"))
            return true;
    }
    return false;
}

bool anyPublishedDriftWarning(const ForecastEntries &records)
{
    for (const ForecastRecord *r : records) {
        if (r && r->shadow && isExactlyTrue(fieldAt(mapAt(*r, "drift"), "warning")))
            return true;
    }
    return false;
}

bool anyDataQuality(const ForecastEntries &records)
{
    for (const ForecastRecord *r : records) {
        const json::Value *quality = r ? fieldAt(*r, "data_quality") : nullptr;
        if (quality && quality->is_object())
            return true;
    }
    return false;
}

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

const json::Object *firstHigherTimeframeContext(const ForecastEntries &all, const QList<int> &order)
{
    for (int h : order) {
        const ForecastRecord *r = all.value(h, nullptr);
        if (r && !mapAt(*r, "higher_timeframe_context").empty())
            return &mapAt(*r, "higher_timeframe_context");
    }
    return nullptr;
}

QList<MetricsTableRow> higherTimeframeContextRows(const json::Object &context, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QColor muted = mutedTextColor(c.colors);
    const QColor caution = cautionColor(c.colors);
    const char *timeframes[] = {"1w", "1d", "12h"};
    const auto row = [&](const QString &label, const std::function<MetricsTableCell(const json::Object &, bool ready)> &cell) {
        MetricsTableRow r;
        r.label = label;
        for (const char *tf : timeframes) {
            const json::Object &frame = mapAt(context, tf);
            MetricsTableCell value = cell(frame, textIs(frame, "status", "READY"));
            value.semanticLabel = label + QStringLiteral(": ") + value.text;
            r.cells.append(value);
        }
        return r;
    };
    QList<MetricsTableRow> rows;
    rows.append(row(t.forecastReadinessCaption(), [&](const json::Object &f, bool ready) {
        if (ready)
            return tintedMetricsCell(t.forecastContextObservationAvailable(), muted);
        const QString status = json::memberString(f, "status");
        return tintedMetricsCell(forecastStatusText(status.isEmpty() ? QStringLiteral("INSUFFICIENT_HISTORY") : status, t), caution);
    }));
    rows.append(row(t.forecastContextPriceRow(), [](const json::Object &f, bool ready) {
        return ready ? MetricsTableCell{formatForecastPrice(fieldAt(f, "close"))} : missingMetricsCell();
    }));
    rows.append(row(t.forecastContextChangeRow(), [&c](const json::Object &f, bool ready) {
        if (!ready)
            return missingMetricsCell();
        return tintedMetricsCell(formatFixed3(fieldAt(f, "candle_change_pct")), forecastDirectionColor(json::memberString(f, "direction"), c.scheme, c.colors));
    }));
    const QTimeZone zone = c.zone;
    rows.append(row(t.forecastSourceCloseRow(c.zoneName), [zone](const json::Object &f, bool) {
        return MetricsTableCell{formatForecastTime(fieldAt(f, "source_at_ms"), zone)};
    }));
    rows.append(row(t.forecastContextRequestedRow(), [](const json::Object &f, bool) {
        return MetricsTableCell{formatAsSent(fieldAt(f, "requested_history_days"))};
    }));
    rows.append(row(t.forecastContextRecentRow(), [](const json::Object &f, bool) {
        return MetricsTableCell{formatAsSent(fieldAt(f, "recent_closed_candles"))};
    }));
    rows.append(row(t.forecastContextCollectionRow(), [&t](const json::Object &f, bool) {
        return MetricsTableCell{collectionStatusText(json::memberString(f, "collection_status"), t)};
    }));
    return rows;
}

bool anyAsOfContextInputs(const ForecastEntries &all)
{
    for (const ForecastRecord *r : all) {
        if (r && textIs(mapAt(*r, "data_quality"), "inputs", "CANDLES_WITH_ASOF_CONTEXT"))
            return true;
    }
    return false;
}

} // namespace analytics
