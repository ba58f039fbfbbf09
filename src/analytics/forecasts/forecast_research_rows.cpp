/*
 * Turns one coin's research record into an ordered list of notes and table panels made of plain
 * display text. The section builder first adds the warnings and the timing table, then the
 * coverage, capacity, comparison and cost-replay blocks that the record carries. Small helpers
 * format cells, rows and elements, and two lookups turn status codes into localized text. Tables
 * per horizon share one list of horizons, so their headings and cells line up. Nothing is changed
 * in the record, and pointers taken into it are used only during the call.
 */
#include "analytics/forecasts/forecast_research_rows.h"

#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_record_rows.h"
#include "l10n/app_localizations.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "ui/theme.h"

#include <cmath>

namespace analytics {

namespace research_rows_parts {

// Shown where a value is absent or has no meaning, such as an R figure over zero entries, so the
// cell is neither blank nor a misleading number.
const QString rsDash = QStringLiteral("—");

// A computed share as a figure for the percent format.
ForecastFigure fractionFigure(double value)
{
    // The figure is filled by hand because its value was computed here and not read from a reply.
    // A NaN or an infinity is marked as not finite instead of passing for a usable number.
    ForecastFigure f;
    f.kind = ForecastFigure::Kind::Number;
    f.number = value;
    f.finite = std::isfinite(value);
    return f;
}

// Each cell's semantic label is the row label plus the cell text, so a cell "5" in a row "Fee" is
// announced as "Fee: 5". A semantic label already set on a cell is overwritten.
MetricsTableRow singleRow(const QString &label, QList<MetricsTableCell> cells)
{
    MetricsTableRow row{label, std::move(cells)};
    for (MetricsTableCell &c : row.cells)
        c.semanticLabel = label + QStringLiteral(": ") + c.text;
    return row;
}

// The order of the pointers is the order on screen: parts "288" and "300" give "288 / 300". The
// figures are only borrowed for the call.
QString joinedSent(std::initializer_list<const ForecastFigure *> figures)
{
    QStringList parts;
    for (const ForecastFigure *f : figures)
        parts << formatAsSent(*f);
    return parts.join(QStringLiteral(" / "));
}

// Only the kind and the text are set; the panel fields keep their defaults and mean nothing for a
// note.
ResearchElement note(QString text, bool warning)
{
    ResearchElement e;
    e.kind = warning ? ResearchElement::Kind::Warning : ResearchElement::Kind::Note;
    e.text = std::move(text);
    return e;
}

// The id serves both the element and its table, so callers start it with the symbol and add a
// suffix per table. The metric heading is added here, which means `columns` names the value
// columns alone and each row must bring one cell for each of them.
ResearchElement panel(const QString &id, const QString &title, const QString &icon, QStringList columns,
                      QList<MetricsTableRow> rows, const l10n::AppLocalizations &t, bool perHorizon)
{
    ResearchElement e;
    e.kind = ResearchElement::Kind::Panel;
    e.id = id;
    e.title = title;
    e.icon = icon;
    e.perHorizon = perHorizon;
    e.table = MetricsTableModel{id, t.forecastCardMetric(), std::move(columns), std::move(rows)};
    return e;
}

} // namespace research_rows_parts

// Codes are matched exactly, including case. A finished run gives the "last run" label, and an
// empty or unknown code reads as unavailable, so a new backend status needs a branch here before
// it shows as anything else.
QString researchRunStatusText(const QString &code, const l10n::AppLocalizations &t)
{
    if (code == u"COMPLETE")
        return t.forecastResearchLastRun();
    if (code == u"RUNNING")
        return t.forecastResearchRunning();
    if (code == u"RETRY")
        return t.forecastResearchRetry();
    if (code == u"PENDING")
        return t.forecastCollectionPending();
    if (code == u"DISABLED")
        return t.forecastResearchDisabled();
    return t.forecastUnavailable();
}

// Gives the text only; the caller picks the tint from the same code. An empty or unknown code
// falls through to unavailable.
QString coverageStatusText(const QString &code, const l10n::AppLocalizations &t)
{
    if (code == u"COMPLETE")
        return t.forecastCoverageComplete();
    if (code == u"PARTIAL_HISTORY")
        return t.forecastCollectionPartial();
    if (code == u"GAPPED")
        return t.forecastCoverageGapped();
    if (code == u"STALE_DATA")
        return t.forecastStatusStaleData();
    if (code == u"INVALID_DATA")
        return t.forecastCoverageInvalid();
    return t.forecastUnavailable();
}

// The order in which children are appended is the order of the section. The timing table is
// present for all non-empty research, while coverage, capacity, horizons and cost replay each
// depend on their own flag in the record.
ResearchSection historicalResearchSection(const QString &symbol, const ForecastResearch &research, const ForecastCardContext &c)
{
    using namespace research_rows_parts;
    const l10n::AppLocalizations &t = c.texts;
    ResearchSection out;
    // Leaves before the title is set, because an empty list of children is what tells the host
    // that there is no section.
    if (research.empty)
        return out;
    const QColor caution = cautionColor(c.colors);
    const QColor muted = mutedTextColor(c.colors);
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    // Times go through the context's zone, so the table cells agree with the audit time in the
    // subtitle.
    const auto time = [&](const ForecastFigure &f) { return plain(formatForecastTime(f, c.zone)); };
    auto &children = out.children;
    out.title = t.forecastResearchTitle();
    out.subtitle = researchRunStatusText(research.status, t) + QStringLiteral(" · ") + t.forecastCoverageAuditedRow()
                   + QStringLiteral(": ") + formatForecastTime(research.coverageAtMs, c.zone);

    children << note(t.forecastResearchWarning(), true);
    // This note and the next are independent: both, one or neither may follow the general warning,
    // which is shown in each case.
    if (research.coverageStale.isTrue())
        children << note(t.forecastCoverageStaleNote(), true);
    if (research.reportInputsOutdated.isTrue())
        children << note(t.forecastInputsOutdatedNote(), true);

    // A table with one value column, headed by the symbol itself. It is not per horizon, since
    // these times belong to the whole research run.
    children << panel(symbol + QStringLiteral(":research-timing"), t.forecastResearchTimingTitle(), QStringLiteral("schedule"), {symbol},
                      {singleRow(t.forecastCoverageAuditedRow(), {time(research.coverageAtMs)}),
                       singleRow(t.forecastSimulationCutoffRow(), {time(research.asOfMs)}),
                       singleRow(t.forecastResearchLastRun(), {time(research.computedAtMs)}),
                       singleRow(t.forecastNextAttemptRow(), {time(research.nextAttemptAtMs)})},
                      t, false);

    if (research.coverageListed) {
        // This order sets the order of the cells and must match the headings "5m", "1w", "1d",
        // "12h" passed below. Changing one without the other would put figures under the wrong
        // timeframe.
        const ForecastCoverageFrame *frames[] = {&research.frame5m, &research.frame1w, &research.frame1d, &research.frame12h};
        // Calls `cell` once per frame, which gives each row exactly four cells, one for each
        // heading.
        const auto row = [&](const QString &label, const std::function<MetricsTableCell(const ForecastCoverageFrame &)> &cell) {
            QList<MetricsTableCell> cells;
            for (const ForecastCoverageFrame *f : frames)
                cells << cell(*f);
            return singleRow(label, cells);
        };
        children << panel(symbol + QStringLiteral(":history-audit"), t.forecastCoverageTitle(), QStringLiteral("fact_check"),
                          {"5m", "1w", "1d", "12h"},
                          {row(t.forecastEvidenceProcessingRow(),
                               [&](const ForecastCoverageFrame &o) {
                                   // One code drives both text and tint: only COMPLETE is muted,
                                   // and any other value, an empty or unknown one included, gets
                                   // the caution colour.
                                   const QString code = o.status.string();
                                   return tintedMetricsCell(coverageStatusText(code, t), code == u"COMPLETE" ? muted : caution);
                               }),
                           row(t.forecastContextRequestedRow(), [&](const ForecastCoverageFrame &o) { return plain(formatAsSent(o.requestedDays)); }),
                           row(t.forecastRequestedCoverageRow(), [&](const ForecastCoverageFrame &o) { return plain(formatPercent1(o.coverageFraction)); }),
                           row(t.forecastValidCandlesRow(), [&](const ForecastCoverageFrame &o) { return plain(joinedSent({&o.validBars, &o.expectedBars})); }),
                           row(t.forecastMissingCandlesRow(),
                               [&](const ForecastCoverageFrame &o) {
                                   // Leading, internal, then trailing gaps: "3 / 0 / 1" means
                                   // three bars missing at the start, none inside and one at the
                                   // end.
                                   return plain(joinedSent({&o.leadingMissingBars, &o.internalMissingBars, &o.trailingMissingBars}));
                               }),
                           row(t.forecastInvalidCandlesRow(), [&](const ForecastCoverageFrame &o) { return plain(joinedSent({&o.invalidBars, &o.duplicateBars})); }),
                           row(t.forecastFirstCandleRow(), [&](const ForecastCoverageFrame &o) { return time(o.firstOpenMs); }),
                           row(t.forecastLastCloseRow(), [&](const ForecastCoverageFrame &o) { return time(o.lastCloseMs); })},
                          t, false);
    }

    // Built from the same horizon list that the rows walk, so heading and cell positions agree in
    // the tables that follow.
    QStringList horizonColumns;
    for (int h : c.horizons)
        horizonColumns << horizonLabel(h);
    // A horizon the map does not list reads as an empty entry.
    const auto byHorizon = [&](const auto &map) {
        using Entry = typename std::decay_t<decltype(map)>::mapped_type;
        // Static because its address is handed out and must stay valid after the lambda returns.
        // The lambda is generic, so each entry type gets its own empty object.
        static const Entry empty;
        // Holds pointers into the record's map, or to the empty entry, and no copies. The result
        // must not outlive `research`.
        QMap<int, const Entry *> entries;
        for (int h : c.horizons) {
            // The map is keyed by decimal text, so horizon 24 is looked up as "24". Keys that are
            // not among the shown horizons are never read.
            const auto it = map.constFind(QString::number(h));
            entries.insert(h, it == map.cend() ? &empty : &*it);
        }
        return entries;
    };
    // Fits a cell function that needs only the entry to buildEntryRow, which also passes the
    // horizon; the horizon is dropped here.
    const auto horizonRow = [&](const QString &label, const auto &entries, const auto &cell) {
        return buildEntryRow(label, c.horizons, entries, [&](const auto &o, int) { return cell(o); });
    };

    if (research.capacityListed) {
        // From here on each shown horizon has a non-null pointer, so the cell functions below can
        // take a reference without a check.
        const QMap<int, const ForecastCapacity *> entries = byHorizon(research.capacity);
        using Cap = const ForecastCapacity &;
        children << panel(symbol + QStringLiteral(":training-capacity"), t.forecastCapacityTitle(), QStringLiteral("storage"), horizonColumns,
                          {horizonRow(t.forecastEvidenceProcessingRow(), entries,
                                      [&](Cap o) {
                                          // Only an explicit true counts as enough capacity; any
                                          // other state of the flag shows the caution text.
                                          return o.sampleCapacitySufficient.isTrue()
                                                     ? tintedMetricsCell(t.forecastCapacityAvailable(), muted)
                                                     : tintedMetricsCell(t.forecastCapacityNeeded(), caution);
                                      }),
                           horizonRow(t.forecastCapacityHeldOutRow(), entries,
                                      [&](Cap o) { return plain(joinedSent({&o.heldOutTargetsUpperBound, &o.heldOutRequired})); }),
                           horizonRow(t.forecastCapacityFoldRow(), entries,
                                      [&](Cap o) {
                                          // The dash stays when no list of folds was given. With
                                          // targets 120, 95 and 80 and a requirement of 60 the
                                          // cell reads "120 / 95 / 80 · ≥ 60", so each fold can be
                                          // compared with the minimum at the end.
                                          QString folds = rsDash;
                                          if (o.foldTargetsUpperBound) {
                                              QStringList parts;
                                              for (const ForecastFigure &v : *o.foldTargetsUpperBound)
                                                  parts << formatAsSent(v);
                                              folds = parts.join(QStringLiteral(" / "));
                                          }
                                          return plain(folds + QStringLiteral(" · ≥ ") + formatAsSent(o.foldRequired));
                                      })},
                          t, true);
        // Added inside the branch, so the explanation appears only below the table it explains.
        children << note(t.forecastCapacityNote(), false);
    }

    if (research.horizonsListed) {
        const QMap<int, const ForecastResearchHorizon *> entries = byHorizon(research.horizons);
        using Hz = const ForecastResearchHorizon &;
        children << panel(
            symbol + QStringLiteral(":research-comparison"), t.forecastComparisonTitle(), QStringLiteral("compare_arrows"), horizonColumns,
            {horizonRow(t.forecastEvidenceProcessingRow(), entries,
                        [&](Hz o) {
                            // The three known codes have their own text, and anything else, an
                            // empty code included, reads as insufficient evidence. An unknown
                            // result can therefore never look like an improvement.
                            const QString &code = o.comparisonStatus;
                            const QString text = code == u"HTF_IMPROVEMENT"                ? t.forecastHtfImprovement()
                                                 : code == u"NO_DEMONSTRATED_IMPROVEMENT" ? t.forecastHtfNoImprovement()
                                                 : code == u"QUALITY_CHECKS_FAILED"       ? t.forecastReliabilityChecksFailed()
                                                                                          : t.forecastInsufficientEvidence();
                            // The rising colour is kept for a shown improvement. A failed check,
                            // no improvement and missing evidence all share the caution tint.
                            return tintedMetricsCell(text, code == u"HTF_IMPROVEMENT" ? forecastRisingColor(c.scheme, c.colors) : caution);
                        }),
             horizonRow(t.forecastCheckReplaySamples(), entries, [&](Hz o) { return plain(formatAsSent(o.comparisonN)); }),
             horizonRow(t.forecastReplayFoldsRow(), entries, [&](Hz o) { return plain(QString::number(o.folds)); }),
             horizonRow(t.forecastMissingHtfRow(), entries, [&](Hz o) { return plain(formatAsSent(o.missingHtfTargets)); }),
             horizonRow(t.forecastBrierChangeRow(), entries, [&](Hz o) { return plain(formatFixed3(o.brierDelta)); }),
             horizonRow(t.forecastMaeChangeRow(), entries, [&](Hz o) { return plain(formatFixed3(o.maeDeltaPct)); }),
             horizonRow(t.forecastBrierChangeIntervalRow(), entries,
                        [&](Hz o) {
                            // Without an interval the cell is a dash, since two bounds of nothing
                            // would look like a measured range. The spaces around the en dash keep
                            // a negative second bound legible, as in "-0.012 – -0.003".
                            if (!o.brierDeltaCi95)
                                return plain(rsDash);
                            return plain(formatFixed3(o.brierDeltaCi95->first) + QStringLiteral(" – ") + formatFixed3(o.brierDeltaCi95->second));
                        })},
            t, true);
        // Ties a panel's id suffix and title to the member that holds its figures, so one loop
        // builds all the variant tables with the same rows.
        struct Variant {
            const char *key;
            QString title;
            ForecastResearchVariant ForecastResearchHorizon::*member;
        };
        // The array order is the order of the panels. The keys go into the panel ids and are not
        // translated, so an id stays the same when the language changes.
        const Variant variants[] = {{"candles", t.forecastVariantCandles(), &ForecastResearchHorizon::candles},
                                    {"matched_candles", t.forecastVariantMatched(), &ForecastResearchHorizon::matchedCandles},
                                    {"candles_htf", t.forecastVariantHtf(), &ForecastResearchHorizon::candlesHtf}};
        const QString baseline = t.forecastBaselineWord();
        for (const Variant &v : variants) {
            // The member pointer is copied into the lambda, so it does not depend on the loop
            // variable. The written return type matters: without it the lambda would return a copy
            // of the whole variant for each cell.
            const auto var = [member = v.member](Hz o) -> const ForecastResearchVariant & { return o.*member; };
            // Makes a cell function for one figure of the variant. The inner lambda captures by
            // value because it is used after this call has returned, when a reference to the
            // parameter `figure` would dangle.
            const auto fixed = [var](ForecastFigure ForecastResearchVariant::*figure) {
                return [=](Hz o) { return MetricsTableCell{formatFixed3(var(o).*figure)}; };
            };
            children << panel(
                symbol + QStringLiteral(":research:") + QString::fromLatin1(v.key), v.title, QStringLiteral("science"), horizonColumns,
                {horizonRow(t.forecastCheckReplaySamples(), entries, [&](Hz o) { return plain(formatAsSent(var(o).n)); }),
                 horizonRow(QStringLiteral("Brier"), entries, fixed(&ForecastResearchVariant::brier)),
                 horizonRow(QStringLiteral("Brier · ") + baseline, entries, fixed(&ForecastResearchVariant::baselineBrier)),
                 horizonRow(QStringLiteral("MAE (%)"), entries, fixed(&ForecastResearchVariant::returnMaePct)),
                 horizonRow(QStringLiteral("MAE (%) · ") + baseline, entries, fixed(&ForecastResearchVariant::noChangeMaePct)),
                 horizonRow(t.forecastCheckReplayIntervalCoverage(), entries,
                            [&](Hz o) { return plain(formatPercent1(var(o).intervalCoverage)); }),
                 horizonRow(t.forecastCheckReplayCalibrationError(), entries, fixed(&ForecastResearchVariant::calibrationError)),
                 horizonRow(t.forecastAbstentionsRow(), entries, [&](Hz o) { return plain(formatAsSent(var(o).oodExcludedN)); }),
                 horizonRow(t.forecastChecksNotPassedRow(), entries,
                            [&](Hz o) {
                                const ForecastResearchVariant &variant = var(o);
                                // An empty failure list is not enough: at least 40 samples are
                                // needed too. With no failures, n = 40 reads as all passed, while
                                // n = 39 goes to the summary in the caution tint. The finite test
                                // comes first, so a count that is no number cannot pass.
                                if (variant.noQualityFailures && variant.n.finite && variant.n.number >= 40)
                                    return tintedMetricsCell(t.forecastChecksAllPassed(), muted);
                                return tintedMetricsCell(qualityCheckSummary(variant.qualityFailures, t, true), caution);
                            }),
                 horizonRow(t.forecastFoldLimitationRow(), entries,
                            [&](Hz o) {
                                // One line per failed fold, the fold figure followed by its
                                // reason. A horizon without failed folds gets an empty cell, not a
                                // dash.
                                QStringList lines;
                                for (const ForecastFoldFailure &f : var(o).foldFailures)
                                    lines << formatAsSent(f.fold) + QStringLiteral(": ") + foldFailureText(f.failureCode, t);
                                return tintedMetricsCell(lines.join(QLatin1Char('\n')), caution);
                            })},
                t, true);
        }
    }

    if (research.costReplay) {
        // Precedes the cost tables, so the reader meets the caveat before any replayed result.
        children << note(t.forecastCostReplayWarning(), true);
        const QString scenario = t.forecastCostScenarioTitle();
        // The assumed costs apply to all the books below, so they are shown once, ahead of the
        // books.
        children << panel(symbol + QStringLiteral(":research-cost-options"), scenario, QStringLiteral("receipt_long"), {t.forecastBaselineWord()},
                          {singleRow(t.forecastFeeRow(), {plain(formatFixed3(research.feeBpsPerSide))}),
                           singleRow(t.forecastSlippageRow(), {plain(formatFixed3(research.slippageBpsPerSide))}),
                           singleRow(t.forecastFundingRow(), {plain(formatFixed3(research.fundingBpsPer8h))})},
                          t, false);
        // One panel per book, in the order of the record. An empty list leaves just the warning
        // and the cost assumptions.
        for (const ForecastCostReplayBook &book : research.costBooks) {
            const ForecastFigure &n = book.n;
            // Only a real count of zero sets this. A missing count is not zero, so the R figures
            // are then still formatted as they came.
            const bool zero = n.finite && n.number == 0;
            // Formats one book figure. `share` adds its part of all entries, and `r` marks a
            // result in R, which has no meaning without entries. Neither flag means plain
            // three-decimal text.
            const auto value = [&](const ForecastFigure &v, bool share, bool r) {
                if (r && zero)
                    return plain(rsDash);
                // The test for n above zero guards the division. With 12 stops out of 48 entries
                // the share is 12 / 48 = 0.25, shown in brackets after the count; with n at zero
                // the figure falls through to the plain format.
                if (share && n.finite && n.number > 0 && v.finite)
                    return plain(formatAsSent(v) + QStringLiteral(" (") + formatPercent1(fractionFigure(v.number / n.number)) + QLatin1Char(')'));
                return plain(formatFixed3(v));
            };
            // Unlike `value`, this reads an absent or null count as "0": a reason for exclusion
            // that is not reported counts as no exclusions.
            const auto excluded = [&](const ForecastFigure &v) {
                return plain(v.present() && v.kind != ForecastFigure::Kind::Null ? formatAsSent(v) : QStringLiteral("0"));
            };
            // The id uses the book's key and the title its readable description, so two books
            // described alike still have separate ids if their keys differ.
            const QString id = symbol + QStringLiteral(":research-cost:") + book.bookKey;
            children << panel(id, symbol + QStringLiteral(" · ") + sig::describeShadowBookKey(book.book, t), QStringLiteral("shield"), {scenario},
                              {singleRow(t.forecastCheckReplaySamples(), {value(book.n, false, false)}),
                               singleRow(t.forecastStopFirstRow(), {value(book.stopFirstN, true, false)}),
                               singleRow(t.forecastTargetFirstRow(), {value(book.targetFirstN, true, false)}),
                               singleRow(t.forecastNeitherRow(), {value(book.unresolvedN, true, false)}),
                               singleRow(t.forecastGrossRRow(), {value(book.grossR, false, true)}),
                               singleRow(t.forecastNetRRow(), {value(book.netR, false, true)}),
                               singleRow(t.forecastExcludedScenariosRow(), {value(book.excludedN, false, false)}),
                               singleRow(t.forecastAmbiguousRow(), {value(book.ambiguousN, false, false)}),
                               singleRow(t.forecastExcludedIntrabarRow(), {excluded(book.intrabar)}),
                               singleRow(t.forecastExcludedPathRow(), {excluded(book.missingPath)}),
                               singleRow(t.forecastExcludedImmatureRow(), {excluded(book.immature)}),
                               singleRow(t.forecastExcludedLevelsRow(), {excluded(book.invalidLevels)})},
                              t, false);
        }
        // Sits after the last book and inside the replay branch, because it qualifies the trade
        // rows behind those books.
        if (research.tradeRowsTruncated.isTrue())
            children << note(t.forecastTradeEvidenceCapped(), true);
    }
    return out;
}

} // namespace analytics
