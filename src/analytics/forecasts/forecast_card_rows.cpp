#include "analytics/forecasts/forecast_card_rows.h"

#include "analytics/forecasts/forecast_formats.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"

#include <cmath>

namespace analytics {

namespace {

const json::Value *at(const json::Object &o, const char *key) { return o.if_contains(key); }
const json::Value *at(const ForecastRecord &r, const char *key) { return r.object().if_contains(key); }

bool finite(const json::Value *v) { return isFiniteNumber(v); }

bool published(const ForecastRecord &record, int h) { return record.shadow && hasPublishedPriceEstimate(record.object(), h); }

MetricsTableCell coloured(QString text, const QColor &color, bool bold = false)
{
    MetricsTableCell c{std::move(text)};
    c.color = color;
    c.bold = bold;
    return c;
}

} // namespace

QString forecastSummaryTitle(const QString &symbol, const l10n::AppLocalizations &t)
{
    const qsizetype slash = symbol.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? t.forecastSummaryTitle() : t.forecastSummaryTitle() + QStringLiteral(" · ") + symbol.mid(slash + 1);
}

MetricsTableCell calibratedRangeCell(const ForecastRecord &record, const QString &range, const l10n::AppLocalizations &t,
                                     bool bold)
{
    MetricsTableCell cell{range};
    cell.bold = bold;
    const json::Object &calibration = mapAt(record, "range_calibration");
    const json::Value *factor = at(calibration, "factor");
    const json::Value *publishedRange = at(calibration, "published_range");
    const bool legacy = !publishedRange || (publishedRange->is_string() && publishedRange->get_string() == "legacy");
    if (finite(factor) && numberOf(*factor) > 1 && legacy) {
        const QString f = numtext::fixed(numberOf(*factor), 2);
        cell.text = range + QStringLiteral(" (×") + f + QLatin1Char(')');
        cell.semanticLabel = t.forecastRangeWidened(range, f);
    }
    return cell;
}

MetricsTableCell forecastEvidenceCell(int h, const ForecastEntries &shown, const ForecastEntries &all, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QColor muted = mutedTextColor(c.colors);
    const QColor caution = cautionColor(c.colors);
    const ForecastRecord *record = shown.value(h, nullptr);
    if (!record)
        return coloured(all.contains(h) ? t.forecastExcludedByFilters() : t.forecastNoDataForHorizon(), muted);
    if (!record->shadow)
        return coloured(forecastStatusText(record->status, t), caution);
    if (!published(*record, h))
        return coloured(t.forecastStatusNotReady(), caution);
    const json::Value *warning = at(mapAt(*record, "drift"), "warning");
    if (warning && warning->is_bool() && warning->get_bool())
        return coloured(t.forecastReliabilityUnfamiliarConditions(), caution);
    const json::Value *status = at(mapAt(*record, "reliability"), "status");
    const bool hasStatus = status && status->is_string();
    const QString r = hasStatus ? json::toQString(status->get_string()) : QString();
    const QColor color = r == u"PAPER_MONITORING_SUPPORTED" ? forecastRisingColor(c.scheme, c.colors) : caution;
    QString text;
    if (c.fullMode) {
        text = hasStatus ? reliabilityStatusText(r, t) : modelQualityText(record->modelQuality.value_or(QString()), t);
    } else if (r == u"RESEARCH_CHECKS_FAILED" || (!hasStatus && record->modelQuality == u"NO_EDGE")) {
        text = t.forecastNoProvenAdvantage();
    } else if (!hasStatus || r == u"INSUFFICIENT_EVIDENCE" || r == u"PROBABILITY_BAND_UNSUPPORTED") {
        text = t.forecastCollectingEvidence();
    } else {
        text = reliabilityStatusText(r, t);
    }
    return coloured(text, color, true);
}

QList<MetricsTableRow> forecastSummaryRows(const ForecastEntries &shown, const ForecastEntries &all, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    const QColor muted = mutedTextColor(c.colors);
    const QColor primary = c.colors.primary;
    QList<MetricsTableRow> rows;
    rows.append(buildMetricsRow(t.forecastRangeRow(), c.horizons, shown, [&t](const ForecastRecord &r, int h) {
        const json::Object &range = mapAt(r, "price_range");
        const json::Value *low = at(range, "low");
        const json::Value *high = at(range, "high");
        const json::Value *median = at(range, "median");
        if (!published(r, h) || !finite(low) || !finite(high) || !finite(median) || numberOf(*low) <= 0
            || numberOf(*low) > numberOf(*median) || numberOf(*median) > numberOf(*high))
            return missingMetricsCell();
        return calibratedRangeCell(r, formatForecastPrice(low) + QStringLiteral(" – ") + formatForecastPrice(high), t, true);
    }));
    rows.append(buildMetricsRow(t.forecastEstimatedPriceRow(), c.horizons, shown, [primary](const ForecastRecord &r, int h) {
        if (!published(r, h))
            return missingMetricsCell();
        return coloured(formatForecastPrice(at(mapAt(r, "price_range"), "median")), primary, true);
    }));
    rows.append(buildMetricsRow(t.forecastMedianChangeRow(), c.horizons, shown, [muted](const ForecastRecord &r, int h) {
        if (!published(r, h))
            return missingMetricsCell();
        const double v = (numberOf(*at(mapAt(r, "price_range"), "median")) / numberOf(*at(r, "reference_price")) - 1) * 100;
        if (!std::isfinite(v))
            return missingMetricsCell();
        const json::Value magnitude(std::abs(v));
        const QString arrow = v > 0 ? QStringLiteral("▲") : v < 0 ? QStringLiteral("▼") : QString();
        return coloured(arrow + formatFixed3(&magnitude) + QLatin1Char('%'), muted);
    }));
    MetricsTableRow evidence;
    evidence.label = c.fullMode ? t.forecastReliabilityRow() : t.forecastEvidenceRow();
    for (int h : c.horizons) {
        MetricsTableCell cell = forecastEvidenceCell(h, shown, all, c);
        cell.semanticLabel = evidence.label + QStringLiteral(": ") + cell.text;
        evidence.cells.append(cell);
    }
    rows.append(evidence);
    rows.append(buildMetricsRow(t.forecastReferencePriceRow(), c.horizons, shown, [muted](const ForecastRecord &r, int h) {
        return published(r, h) ? coloured(formatForecastPrice(at(r, "reference_price")), muted) : missingMetricsCell();
    }));
    const QTimeZone zone = c.zone;
    rows.append(buildMetricsRow(t.forecastTargetTimeRow(c.zoneName), c.horizons, shown, [primary, zone](const ForecastRecord &r, int h) {
        return published(r, h) ? coloured(formatForecastTime(at(r, "target_at_ms"), zone), primary) : missingMetricsCell();
    }));
    if (!c.fullMode) {
        const auto time = [zone](const char *key) {
            return [zone, key](const ForecastRecord &r, int) { return MetricsTableCell{formatForecastTime(at(r, key), zone)}; };
        };
        rows.append(buildMetricsRow(t.forecastSourceCloseRow(c.zoneName), c.horizons, shown, time("source_at_ms")));
        rows.append(buildMetricsRow(t.forecastSnapshotRow(c.zoneName), c.horizons, shown, time("computed_at_ms")));
        rows.append(buildMetricsRow(t.forecastMoveThresholdRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
            const json::Value *v = at(r, "meaningful_move_threshold_pct");
            return MetricsTableCell{finite(v) ? formatFixed3(v) + QLatin1Char('%') : QStringLiteral("—")};
        }));
    }
    return rows;
}

QString probabilityGapText(const ForecastRecord &record, const l10n::AppLocalizations &t)
{
    if (record.direction.isEmpty())
        return QStringLiteral("—");
    const json::Object &p = mapAt(record, "probabilities");
    const double raw = (numberOf(*at(p, "UP")) - numberOf(*at(p, "DOWN"))) * 100;
    // 0.35 - 0.30 is 4.999... in doubles: five points are five.
    const double d = std::round(raw * 1e9) / 1e9;
    if (std::abs(d) < 5)
        return t.forecastNoClearSide();
    const QString gap = QString::number(qint64(std::llround(std::abs(d))));
    return d > 0 ? t.forecastBullishGap(gap) : t.forecastBearishGap(gap);
}

QList<MetricsTableRow> directionProbabilityRows(const QString &symbol, const ForecastEntries &shown, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    QList<MetricsTableRow> rows;
    const struct {
        const char *key;
        QString label;
    } directions[] = {{"UP", t.forecastDirectionUp()}, {"SIDEWAYS", t.forecastDirectionSideways()}, {"DOWN", t.forecastDirectionDown()}};
    for (const auto &direction : directions) {
        const char *key = direction.key;
        rows.append(buildMetricsRow(direction.label, c.horizons, shown, [&c, key, symbol](const ForecastRecord &r, int h) {
            MetricsTableCell cell{formatPercent1(at(mapAt(r, "probabilities"), key))};
            cell.color = forecastDirectionColor(QLatin1String(key), c.scheme, c.colors);
            cell.bold = r.direction == QLatin1String(key);
            cell.key = QStringLiteral("forecast-probability:%1:%2:%3").arg(symbol).arg(h).arg(QLatin1String(key));
            return cell;
        }));
    }
    const QColor muted = mutedTextColor(c.colors);
    rows.append(buildMetricsRow(t.forecastGapRow(), c.horizons, shown, [&t, muted](const ForecastRecord &r, int) {
        return coloured(probabilityGapText(r, t), muted);
    }));
    return rows;
}

} // namespace analytics
