#include "analytics/forecasts/forecast_research_rows.h"

#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_record_rows.h"
#include "core/json_coercion.h"
#include "l10n/app_localizations.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "ui/theme.h"

namespace analytics {

namespace research_rows_parts {

const QString rsDash = QStringLiteral("—");

const json::Value *rsField(const json::Object &o, const char *key) { return o.if_contains(key); }

MetricsTableRow singleRow(const QString &label, QList<MetricsTableCell> cells)
{
    MetricsTableRow row{label, std::move(cells)};
    for (MetricsTableCell &c : row.cells)
        c.semanticLabel = label + QStringLiteral(": ") + c.text;
    return row;
}

QString joinedSent(const json::Object &o, std::initializer_list<const char *> keys)
{
    QStringList parts;
    for (const char *k : keys)
        parts << formatAsSent(rsField(o, k));
    return parts.join(QStringLiteral(" / "));
}

ResearchElement note(QString text, bool warning)
{
    ResearchElement e;
    e.kind = warning ? ResearchElement::Kind::Warning : ResearchElement::Kind::Note;
    e.text = std::move(text);
    return e;
}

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

ResearchSection historicalResearchSection(const QString &symbol, const json::Object &reply, const ForecastCardContext &c)
{
    using namespace research_rows_parts;
    const l10n::AppLocalizations &t = c.texts;
    ResearchSection out;
    const json::Object &research = mapAt(mapAt(reply, "historical_research"), symbol.toUtf8().constData());
    if (research.empty())
        return out;
    const QColor caution = cautionColor(c.colors);
    const QColor muted = mutedTextColor(c.colors);
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    const auto time = [&](const json::Object &o, const char *key) { return plain(formatForecastTime(rsField(o, key), c.zone)); };
    const json::Object &report = mapAt(research, "report");
    auto &children = out.children;
    out.title = t.forecastResearchTitle();
    out.subtitle = researchRunStatusText(json::memberString(research, "status"), t) + QStringLiteral(" · ") + t.forecastCoverageAuditedRow()
                   + QStringLiteral(": ") + formatForecastTime(rsField(research, "coverage_at_ms"), c.zone);

    children << note(t.forecastResearchWarning(), true);
    if (isExactlyTrue(rsField(research, "coverage_stale")))
        children << note(t.forecastCoverageStaleNote(), true);
    if (isExactlyTrue(rsField(research, "report_inputs_outdated")))
        children << note(t.forecastInputsOutdatedNote(), true);

    children << panel(symbol + QStringLiteral(":research-timing"), t.forecastResearchTimingTitle(), QStringLiteral("schedule"), {symbol},
                      {singleRow(t.forecastCoverageAuditedRow(), {time(research, "coverage_at_ms")}),
                       singleRow(t.forecastSimulationCutoffRow(), {time(report, "as_of_ms")}),
                       singleRow(t.forecastResearchLastRun(), {time(research, "computed_at_ms")}),
                       singleRow(t.forecastNextAttemptRow(), {time(research, "next_attempt_at_ms")})},
                      t, false);

    const json::Object &coverage = mapAt(research, "coverage");
    if (!coverage.empty()) {
        const char *frames[] = {"5m", "1w", "1d", "12h"};
        const auto row = [&](const QString &label, const std::function<MetricsTableCell(const json::Object &)> &cell) {
            QList<MetricsTableCell> cells;
            for (const char *f : frames)
                cells << cell(mapAt(coverage, f));
            return singleRow(label, cells);
        };
        children << panel(symbol + QStringLiteral(":history-audit"), t.forecastCoverageTitle(), QStringLiteral("fact_check"),
                          {"5m", "1w", "1d", "12h"},
                          {row(t.forecastEvidenceProcessingRow(),
                               [&](const json::Object &o) {
                                   const QString code = json::memberString(o, "status");
                                   return tintedMetricsCell(coverageStatusText(code, t), code == u"COMPLETE" ? muted : caution);
                               }),
                           row(t.forecastContextRequestedRow(), [&](const json::Object &o) { return plain(formatAsSent(rsField(o, "requested_days"))); }),
                           row(t.forecastRequestedCoverageRow(), [&](const json::Object &o) { return plain(formatPercent1(rsField(o, "coverage_fraction"))); }),
                           row(t.forecastValidCandlesRow(), [&](const json::Object &o) { return plain(joinedSent(o, {"valid_bars", "expected_bars"})); }),
                           row(t.forecastMissingCandlesRow(),
                               [&](const json::Object &o) {
                                   return plain(joinedSent(o, {"leading_missing_bars", "internal_missing_bars", "trailing_missing_bars"}));
                               }),
                           row(t.forecastInvalidCandlesRow(), [&](const json::Object &o) { return plain(joinedSent(o, {"invalid_bars", "duplicate_bars"})); }),
                           row(t.forecastFirstCandleRow(), [&](const json::Object &o) { return time(o, "first_open_ms"); }),
                           row(t.forecastLastCloseRow(), [&](const json::Object &o) { return time(o, "last_close_ms"); })},
                          t, false);
    }

    QStringList horizonColumns;
    for (int h : c.horizons)
        horizonColumns << horizonLabel(h);
    const auto byHorizon = [&](const json::Object &map) {
        ForecastSectionEntries entries;
        static const json::Object empty;
        for (int h : c.horizons) {
            const json::Value *v = rsField(map, QString::number(h).toUtf8().constData());
            entries.insert(h, v && v->is_object() ? &v->as_object() : &empty);
        }
        return entries;
    };
    const auto horizonRow = [&](const QString &label, const ForecastSectionEntries &entries,
                                const std::function<MetricsTableCell(const json::Object &)> &cell) {
        return buildSectionRow(label, c.horizons, entries, [&](const json::Object &o, int) { return cell(o); });
    };

    const json::Object &readiness = mapAt(mapAt(research, "training_readiness"), "horizons");
    if (!readiness.empty()) {
        const ForecastSectionEntries entries = byHorizon(readiness);
        children << panel(symbol + QStringLiteral(":training-capacity"), t.forecastCapacityTitle(), QStringLiteral("storage"), horizonColumns,
                          {horizonRow(t.forecastEvidenceProcessingRow(), entries,
                                      [&](const json::Object &o) {
                                          return isExactlyTrue(rsField(o, "sample_capacity_sufficient"))
                                                     ? tintedMetricsCell(t.forecastCapacityAvailable(), muted)
                                                     : tintedMetricsCell(t.forecastCapacityNeeded(), caution);
                                      }),
                           horizonRow(t.forecastCapacityHeldOutRow(), entries,
                                      [&](const json::Object &o) { return plain(joinedSent(o, {"held_out_targets_upper_bound", "held_out_required"})); }),
                           horizonRow(t.forecastCapacityFoldRow(), entries,
                                      [&](const json::Object &o) {
                                          QString folds = rsDash;
                                          if (const json::Value *l = rsField(o, "fold_targets_upper_bound"); l && l->is_array()) {
                                              QStringList parts;
                                              for (const json::Value &v : l->as_array())
                                                  parts << formatAsSent(&v);
                                              folds = parts.join(QStringLiteral(" / "));
                                          }
                                          return plain(folds + QStringLiteral(" · ≥ ") + formatAsSent(rsField(o, "fold_required")));
                                      })},
                          t, true);
        children << note(t.forecastCapacityNote(), false);
    }

    const json::Object &horizonReports = mapAt(report, "horizons");
    if (!horizonReports.empty()) {
        const ForecastSectionEntries entries = byHorizon(horizonReports);
        const auto cmp = [](const json::Object &o) -> const json::Object & { return mapAt(o, "comparison"); };
        children << panel(
            symbol + QStringLiteral(":research-comparison"), t.forecastComparisonTitle(), QStringLiteral("compare_arrows"), horizonColumns,
            {horizonRow(t.forecastEvidenceProcessingRow(), entries,
                        [&](const json::Object &o) {
                            const QString code = json::memberString(cmp(o), "status");
                            const QString text = code == u"HTF_IMPROVEMENT"                ? t.forecastHtfImprovement()
                                                 : code == u"NO_DEMONSTRATED_IMPROVEMENT" ? t.forecastHtfNoImprovement()
                                                 : code == u"QUALITY_CHECKS_FAILED"       ? t.forecastReliabilityChecksFailed()
                                                                                          : t.forecastInsufficientEvidence();
                            return tintedMetricsCell(text, code == u"HTF_IMPROVEMENT" ? forecastRisingColor(c.scheme, c.colors) : caution);
                        }),
             horizonRow(t.forecastCheckReplaySamples(), entries, [&](const json::Object &o) { return plain(formatAsSent(rsField(cmp(o), "n"))); }),
             horizonRow(t.forecastReplayFoldsRow(), entries,
                        [&](const json::Object &o) {
                            const json::Value *f = rsField(o, "folds");
                            return plain(QString::number(f && f->is_array() ? f->as_array().size() : 0));
                        }),
             horizonRow(t.forecastMissingHtfRow(), entries, [&](const json::Object &o) { return plain(formatAsSent(rsField(o, "missing_htf_targets"))); }),
             horizonRow(t.forecastBrierChangeRow(), entries, [&](const json::Object &o) { return plain(formatFixed3(rsField(cmp(o), "brier_delta"))); }),
             horizonRow(t.forecastMaeChangeRow(), entries, [&](const json::Object &o) { return plain(formatFixed3(rsField(cmp(o), "mae_delta_pct"))); }),
             horizonRow(t.forecastBrierChangeIntervalRow(), entries,
                        [&](const json::Object &o) {
                            const json::Value *ci = rsField(cmp(o), "brier_delta_ci95");
                            if (!ci || !ci->is_array() || ci->as_array().size() != 2)
                                return plain(rsDash);
                            return plain(formatFixed3(&ci->as_array()[0]) + QStringLiteral(" – ") + formatFixed3(&ci->as_array()[1]));
                        })},
            t, true);
        struct Variant {
            const char *key;
            QString title;
        };
        const Variant variants[] = {{"candles", t.forecastVariantCandles()},
                                    {"matched_candles", t.forecastVariantMatched()},
                                    {"candles_htf", t.forecastVariantHtf()}};
        const QString baseline = t.forecastBaselineWord();
        for (const Variant &v : variants) {
            const auto var = [key = v.key](const json::Object &o) -> const json::Object & { return mapAt(mapAt(o, "variants"), key); };
            const auto fixed = [&, var](const char *key) {
                return [=](const json::Object &o) { return MetricsTableCell{formatFixed3(rsField(var(o), key))}; };
            };
            children << panel(
                symbol + QStringLiteral(":research:") + QString::fromLatin1(v.key), v.title, QStringLiteral("science"), horizonColumns,
                {horizonRow(t.forecastCheckReplaySamples(), entries, [&](const json::Object &o) { return plain(formatAsSent(rsField(var(o), "n"))); }),
                 horizonRow(QStringLiteral("Brier"), entries, fixed("brier")),
                 horizonRow(QStringLiteral("Brier · ") + baseline, entries, fixed("baseline_brier")),
                 horizonRow(QStringLiteral("MAE (%)"), entries, fixed("return_mae_pct")),
                 horizonRow(QStringLiteral("MAE (%) · ") + baseline, entries, fixed("no_change_mae_pct")),
                 horizonRow(t.forecastCheckReplayIntervalCoverage(), entries,
                            [&](const json::Object &o) { return plain(formatPercent1(rsField(var(o), "interval_coverage"))); }),
                 horizonRow(t.forecastCheckReplayCalibrationError(), entries, fixed("calibration_error")),
                 horizonRow(t.forecastAbstentionsRow(), entries, [&](const json::Object &o) { return plain(formatAsSent(rsField(var(o), "ood_excluded_n"))); }),
                 horizonRow(t.forecastChecksNotPassedRow(), entries,
                            [&](const json::Object &o) {
                                const json::Object &variant = var(o);
                                const json::Value *failures = rsField(variant, "quality_failures");
                                const json::Value *n = rsField(variant, "n");
                                if (failures && failures->is_array() && failures->as_array().empty() && isFiniteNumber(n)
                                    && numberOf(*n) >= 40)
                                    return tintedMetricsCell(t.forecastChecksAllPassed(), muted);
                                return tintedMetricsCell(qualityCheckSummary(readForecastQualityChecks(failures), t, true), caution);
                            }),
                 horizonRow(t.forecastFoldLimitationRow(), entries,
                            [&](const json::Object &o) {
                                QStringList lines;
                                if (const json::Value *l = rsField(var(o), "fold_failures"); l && l->is_array()) {
                                    for (const json::Value &f : l->as_array()) {
                                        if (f.is_object())
                                            lines << formatAsSent(rsField(f.as_object(), "fold")) + QStringLiteral(": ")
                                                         + foldFailureText(json::memberString(f.as_object(), "failure_code"), t);
                                    }
                                }
                                return tintedMetricsCell(lines.join(QLatin1Char('\n')), caution);
                            })},
                t, true);
        }
    }

    const json::Object &replay = mapAt(report, "trade_cost_replay");
    if (!replay.empty()) {
        children << note(t.forecastCostReplayWarning(), true);
        const json::Object &costs = mapAt(replay, "costs");
        const QString scenario = t.forecastCostScenarioTitle();
        children << panel(symbol + QStringLiteral(":research-cost-options"), scenario, QStringLiteral("receipt_long"), {t.forecastBaselineWord()},
                          {singleRow(t.forecastFeeRow(), {plain(formatFixed3(rsField(costs, "fee_bps_per_side")))}),
                           singleRow(t.forecastSlippageRow(), {plain(formatFixed3(rsField(costs, "slippage_bps_per_side")))}),
                           singleRow(t.forecastFundingRow(), {plain(formatFixed3(rsField(costs, "funding_bps_per_8h")))})},
                          t, false);
        if (const json::Value *books = rsField(replay, "books"); books && books->is_array()) {
            for (const json::Value &entry : books->as_array()) {
                if (!entry.is_object())
                    continue;
                const json::Object &book = entry.as_object();
                const json::Value *n = rsField(book, "n");
                const bool zero = isFiniteNumber(n) && numberOf(*n) == 0;
                const auto value = [&](const char *key, bool share, bool r) {
                    const json::Value *v = rsField(book, key);
                    if (r && zero)
                        return plain(rsDash);
                    if (share && isFiniteNumber(n) && numberOf(*n) > 0 && isFiniteNumber(v)) {
                        const json::Value fraction(numberOf(*v) / numberOf(*n));
                        return plain(formatAsSent(v) + QStringLiteral(" (") + formatPercent1(&fraction) + QLatin1Char(')'));
                    }
                    return plain(formatFixed3(v));
                };
                const json::Object &exclusions = mapAt(book, "exclusions");
                const auto excluded = [&](const char *code) {
                    const json::Value *v = rsField(exclusions, code);
                    return plain(v && !v->is_null() ? formatAsSent(v) : QStringLiteral("0"));
                };
                const QString id = symbol + QStringLiteral(":research-cost:") + json::memberString(book, "book_key");
                children << panel(id, symbol + QStringLiteral(" · ") + sig::describeShadowBookKey(book, t), QStringLiteral("shield"), {scenario},
                                  {singleRow(t.forecastCheckReplaySamples(), {value("n", false, false)}),
                                   singleRow(t.forecastStopFirstRow(), {value("stop_first_n", true, false)}),
                                   singleRow(t.forecastTargetFirstRow(), {value("target_first_n", true, false)}),
                                   singleRow(t.forecastNeitherRow(), {value("unresolved_n", true, false)}),
                                   singleRow(t.forecastGrossRRow(), {value("gross_r", false, true)}),
                                   singleRow(t.forecastNetRRow(), {value("net_r", false, true)}),
                                   singleRow(t.forecastExcludedScenariosRow(), {value("excluded_n", false, false)}),
                                   singleRow(t.forecastAmbiguousRow(), {value("ambiguous_n", false, false)}),
                                   singleRow(t.forecastExcludedIntrabarRow(), {excluded("INTRABAR_ENTRY_UNRESOLVED")}),
                                   singleRow(t.forecastExcludedPathRow(), {excluded("MISSING_PRICE_PATH")}),
                                   singleRow(t.forecastExcludedImmatureRow(), {excluded("IMMATURE_TRADE_WINDOW")}),
                                   singleRow(t.forecastExcludedLevelsRow(), {excluded("INVALID_TRADE_LEVELS")})},
                                  t, false);
            }
        }
        if (isExactlyTrue(rsField(report, "trade_rows_truncated")))
            children << note(t.forecastTradeEvidenceCapped(), true);
    }
    return out;
}

} // namespace analytics
