/*
 * Turns one symbol's forecast records into table cells and rows, with the context's horizons as
 * the columns. Most rows are made by handing buildMetricsRow a small cell function, and the price
 * rows first ask one shared gate whether the record has an estimate to show. The evidence row is
 * put together by hand, because it also has to explain horizons that have no record to show, and
 * for that it compares the filtered entries with the unfiltered ones. The context holds its texts
 * and colours by reference, so both must outlive the calls.
 */
#include "analytics/forecasts/forecast_card_rows.h"

#include "analytics/forecasts/forecast_formats.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "ui/theme.h"

#include <cmath>

namespace analytics {

namespace {

// Gate for the price cells: the shadow flag alone is not enough, the record must also carry a
// published estimate for this horizon. Cells that fail it show the missing cell instead of a
// half-filled figure.
bool published(const ForecastRecord &record, int h) { return record.shadow && hasPublishedPriceEstimate(record, h); }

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
    // The last slash counts, so "BTC/USDT" adds "USDT" to the title and "A/B/C" adds "C".
    const qsizetype slash = symbol.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? t.forecastSummaryTitle() : t.forecastSummaryTitle() + QStringLiteral(" · ") + symbol.mid(slash + 1);
}

MetricsTableCell calibratedRangeCell(const ForecastRecord &record, const QString &range, const l10n::AppLocalizations &t,
                                     bool bold)
{
    MetricsTableCell cell{range};
    cell.bold = bold;
    const ForecastFigure &factor = record.sections->rangeFactor;
    const ForecastFigure &publishedRange = record.sections->publishedRange;
    // An absent published range is treated like the "legacy" one. With any other text there the
    // factor is ignored and the range stays as it was passed in.
    const bool legacy = !publishedRange.present() || publishedRange.isText("legacy");
    // A factor of exactly 1 adds nothing. With 1.25 and a legacy range, "100 – 110" becomes "100 –
    // 110 (×1.25)", and the spoken label names the plain range and the factor separately.
    if (factor.finite && factor.number > 1 && legacy) {
        const QString f = numtext::fixed(factor.number, 2);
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
    // The checks below run from the most basic obstacle to the finest judgement and the first hit
    // wins, so their order decides what the reader sees. No shown record means either that the
    // filters removed it, when `all` still has the horizon, or that there is none for it.
    const ForecastRecord *record = shown.value(h, nullptr);
    if (!record)
        return coloured(all.contains(h) ? t.forecastExcludedByFilters() : t.forecastNoDataForHorizon(), muted);
    if (!record->shadow)
        return coloured(forecastStatusText(record->status, t), caution);
    // The shadow flag is already known to be set here, so this only catches a record without a
    // published price estimate.
    if (!published(*record, h))
        return coloured(t.forecastStatusNotReady(), caution);
    // Drift comes before the reliability status: even a record with a supported status reads as
    // unfamiliar conditions while the warning is set.
    if (record->sections->driftWarning.isTrue())
        return coloured(t.forecastReliabilityUnfamiliarConditions(), caution);
    const ForecastFigure &status = record->sections->reliability.status;
    const bool hasStatus = status.kind == ForecastFigure::Kind::Text;
    const QString r = status.string();
    // Only this one status earns the rising colour; any other status, or none, is shown in the
    // caution colour.
    const QColor color = r == u"PAPER_MONITORING_SUPPORTED" ? forecastRisingColor(c.scheme, c.colors) : caution;
    QString text;
    if (c.fullMode) {
        // Without a reliability status, full mode falls back to the model quality, passing an
        // empty text when that is absent too.
        text = hasStatus ? reliabilityStatusText(r, t) : modelQualityText(record->modelQuality.value_or(QString()), t);
    } else if (r == u"RESEARCH_CHECKS_FAILED" || (!hasStatus && record->modelQuality == u"NO_EDGE")) {
        // The quality is consulted only when there is no status, so a status of
        // INSUFFICIENT_EVIDENCE beside a quality of NO_EDGE reads as collecting evidence, not as
        // no advantage.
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
        const ForecastFigure &low = r.sections->priceLow;
        const ForecastFigure &high = r.sections->priceHigh;
        const ForecastFigure &median = r.sections->priceMedian;
        // The range is shown only for finite prices in the order 0 < low <= median <= high. Low
        // 95, median 100 and high 98 would give the missing cell, although low and high alone look
        // fine.
        if (!published(r, h) || !low.finite || !high.finite || !median.finite || low.number <= 0
            || low.number > median.number || median.number > high.number)
            return missingMetricsCell();
        return calibratedRangeCell(r, formatForecastPrice(low) + QStringLiteral(" – ") + formatForecastPrice(high), t, true);
    }));
    rows.append(buildMetricsRow(t.forecastEstimatedPriceRow(), c.horizons, shown, [primary](const ForecastRecord &r, int h) {
        if (!published(r, h))
            return missingMetricsCell();
        return coloured(formatForecastPrice(r.sections->priceMedian), primary, true);
    }));
    rows.append(buildMetricsRow(t.forecastMedianChangeRow(), c.horizons, shown, [muted](const ForecastRecord &r, int h) {
        if (!published(r, h))
            return missingMetricsCell();
        // Change of the median against the reference price in percent: 102 against 100 gives (1.02
        // - 1) * 100 = 2. A reference of 0 gives infinity or NaN, which the next check turns into
        // the missing cell.
        const double v = (r.sections->priceMedian.number / r.sections->referencePrice.number - 1) * 100;
        if (!std::isfinite(v))
            return missingMetricsCell();
        // The arrow carries the sign, which is why the number after it is absolute. An unchanged
        // price gets no arrow.
        const QString arrow = v > 0 ? QStringLiteral("▲") : v < 0 ? QStringLiteral("▼") : QString();
        return coloured(arrow + formatFixed3(std::abs(v)) + QLatin1Char('%'), muted);
    }));
    MetricsTableRow evidence;
    evidence.label = c.fullMode ? t.forecastReliabilityRow() : t.forecastEvidenceRow();
    // Built without buildMetricsRow, whose cell functions take a record by reference and so have
    // no way to describe a horizon without one. The cells must follow c.horizons in order to stay
    // under their columns.
    for (int h : c.horizons) {
        MetricsTableCell cell = forecastEvidenceCell(h, shown, all, c);
        cell.semanticLabel = evidence.label + QStringLiteral(": ") + cell.text;
        evidence.cells.append(cell);
    }
    rows.append(evidence);
    rows.append(buildMetricsRow(t.forecastReferencePriceRow(), c.horizons, shown, [muted](const ForecastRecord &r, int h) {
        return published(r, h) ? coloured(formatForecastPrice(r.sections->referencePrice), muted) : missingMetricsCell();
    }));
    const QTimeZone zone = c.zone;
    rows.append(buildMetricsRow(t.forecastTargetTimeRow(c.zoneName), c.horizons, shown, [primary, zone](const ForecastRecord &r, int h) {
        return published(r, h) ? coloured(formatForecastTime(r.sections->targetAtMs, zone), primary) : missingMetricsCell();
    }));
    if (!c.fullMode) {
        using Time = ForecastFigure ForecastRecordSections::*;
        // Makes the cell function for a time row from a pointer to the figure's member, so both
        // rows share one body. The zone and the member are copied into the inner function because
        // `member` ends with this call. These rows do not ask for a published estimate.
        const auto time = [zone](Time member) {
            return [zone, member](const ForecastRecord &r, int) { return MetricsTableCell{formatForecastTime((*r.sections).*member, zone)}; };
        };
        rows.append(buildMetricsRow(t.forecastSourceCloseRow(c.zoneName), c.horizons, shown, time(&ForecastRecordSections::sourceAtMs)));
        rows.append(buildMetricsRow(t.forecastSnapshotRow(c.zoneName), c.horizons, shown, time(&ForecastRecordSections::computedAtMs)));
        rows.append(buildMetricsRow(t.forecastMoveThresholdRow(), c.horizons, shown, [](const ForecastRecord &r, int) {
            const ForecastFigure &v = r.sections->moveThresholdPct;
            return MetricsTableCell{v.finite ? formatFixed3(v) + QLatin1Char('%') : QStringLiteral("—")};
        }));
    }
    return rows;
}

QString probabilityGapText(const ForecastRecord &record, const l10n::AppLocalizations &t)
{
    if (record.direction.isEmpty())
        return QStringLiteral("—");
    // Reached only with a direction set; without one the dash above is returned and the
    // probabilities are not read.
    const ForecastRecordSections &p = *record.sections;
    const double raw = (p.probabilityUp.number - p.probabilityDown.number) * 100;
    // 0.35 - 0.30 is 4.999... in doubles: five points are five.
    const double d = std::round(raw * 1e9) / 1e9;
    if (std::abs(d) < 5)
        return t.forecastNoClearSide();
    // The side was decided on the unrounded gap, so 4.9 points are no clear side although they
    // would round to 5, while 12.4 points read as 12.
    const QString gap = QString::number(qint64(std::llround(std::abs(d))));
    return d > 0 ? t.forecastBullishGap(gap) : t.forecastBearishGap(gap);
}

QList<MetricsTableRow> directionProbabilityRows(const QString &symbol, const ForecastEntries &shown, const ForecastCardContext &c)
{
    const l10n::AppLocalizations &t = c.texts;
    QList<MetricsTableRow> rows;
    // Ties the direction code of a record to its label and its probability, so the colour, the
    // bold mark and the cell key below cannot drift apart from the figure shown.
    const struct {
        const char *key;
        QString label;
        ForecastFigure ForecastRecordSections::*figure;
    } directions[] = {{"UP", t.forecastDirectionUp(), &ForecastRecordSections::probabilityUp},
                      {"SIDEWAYS", t.forecastDirectionSideways(), &ForecastRecordSections::probabilitySideways},
                      {"DOWN", t.forecastDirectionDown(), &ForecastRecordSections::probabilityDown}};
    for (const auto &direction : directions) {
        const char *key = direction.key;
        const auto figure = direction.figure;
        rows.append(buildMetricsRow(direction.label, c.horizons, shown, [&c, key, figure, symbol](const ForecastRecord &r, int h) {
            MetricsTableCell cell{formatPercent1((*r.sections).*figure)};
            cell.color = forecastDirectionColor(QLatin1String(key), c.scheme, c.colors);
            // Bold marks the record's own direction, taken from its field and not worked out from
            // the three probabilities.
            cell.bold = r.direction == QLatin1String(key);
            // Symbol, horizon and direction together tell the cells apart, for example
            // "forecast-probability:BTC/USDT:60:UP".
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
