#include "analytics/forecasts/forecast_types.h"

#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_view_state.h"
#include "core/json_coercion.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace analytics {

namespace {

// Whether the value at `key` is exactly the text `code`.
bool textIs(const json::Object &object, const char *key, const char *code)
{
    // The kind is tested before get_string(), which requires a string value. A missing key or
    // another kind compares as false.
    const json::Value *v = object.if_contains(key);
    return v && v->is_string() && v->get_string() == code;
}

ForecastFigure figureAt(const json::Object &object, const char *key) { return readForecastFigure(object.if_contains(key)); }

// The texts of a list (entries that are not texts left out); nothing when it is not a list.
std::optional<QStringList> forecastFacetTexts(const json::Object &facets, const char *key, const char *member,
                                              bool unique, bool skipEmpty)
{
    const json::Value *listed = facets.if_contains(key);
    // A missing list and an empty one stay apart: the first gives nothing, the second an empty
    // QStringList.
    if (!listed || !listed->is_array())
        return std::nullopt;
    QStringList texts;
    for (const json::Value &v : listed->get_array()) {
        // With `member` set, an element must be an object and the text is taken from that member;
        // without it, the element itself is the text.
        const json::Value *text = member ? (v.is_object() ? v.get_object().if_contains(member) : nullptr) : &v;
        if (!text || !text->is_string())
            continue;
        const QString t = json::toQString(text->get_string());
        // With both flags set, ["1h", "", "1h", "4h"] becomes 1h, 4h. With neither flag all four
        // texts stay.
        if ((skipEmpty && t.isEmpty()) || (unique && texts.contains(t)))
            continue;
        texts.append(t);
    }
    return texts;
}

// The flags differ by facet: symbols keep duplicates and empty texts, book keys lose their
// duplicates, and timeframes lose both duplicates and empty texts.
ForecastFacets readForecastFacets(const json::Object &facets)
{
    ForecastFacets f;
    f.symbols = forecastFacetTexts(facets, "symbols", nullptr, false, false);
    f.bookKeys = forecastFacetTexts(facets, "books", "book_key", true, false);
    f.timeframes = forecastFacetTexts(facets, "timeframes", nullptr, true, true);
    return f;
}

ForecastPagination readForecastPagination(const json::Object &reply)
{
    ForecastPagination p;
    const json::Value *value = reply.if_contains("pagination");
    if (!value || !value->is_object())
        return p;
    const json::Object &pagination = value->get_object();
    p.carried = true;
    // An empty pagination object sets `carried` but not `serverPaged`, so a caller can tell it
    // from a reply without one.
    p.serverPaged = !pagination.empty();
    // Boost.JSON's parser uses uint64 for whole numbers above the int64 range. Such a page is
    // clamped before the cast, which keeps it from turning negative.
    if (const json::Value *page = pagination.if_contains("page"); page && page->is_int64())
        p.page = page->get_int64();
    else if (page && page->is_uint64())
        p.page = qint64(std::min<quint64>(page->get_uint64(), kForecastMaxPage));
    if (const json::Value *total = pagination.if_contains("total_symbols"))
        p.totalSymbols = json::integer(total).value_or(0);
    return p;
}

// A value that is not an object returns the default evidence, while {} sets both `object` and
// `empty`. `folds` decides whether the walk-forward list is read; each fold is read with it off,
// so the recursion ends one level down.
ForecastEvidence readForecastEvidence(const json::Value *value, bool folds)
{
    ForecastEvidence e;
    if (!value || !value->is_object())
        return e;
    const json::Object &o = value->get_object();
    e.object = true;
    e.empty = o.empty();
    const auto at = [&o](const char *key) { return readForecastFigure(o.if_contains(key)); };
    e.refreshPending = at("refresh_pending");
    e.truncated = at("truncated");
    e.status = at("status");
    e.brier = at("brier");
    e.baselineBrier = at("baseline_brier");
    e.brierSkill = at("brier_skill");
    e.returnMaePct = at("return_mae_pct");
    e.noChangeMaePct = at("no_change_mae_pct");
    e.maeSkill = at("mae_skill");
    e.intervalCoverage = at("interval_coverage");
    e.oodFraction = at("ood_fraction");
    e.meanIntervalWidthPct = at("mean_interval_width_pct");
    e.maxRecords = at("max_records");
    e.effectiveTestN = at("effective_test_n");
    e.n = at("n");
    e.calibrationStatus = at("calibration_status");
    e.calibrationError = at("calibration_error");
    e.maxClassCalibrationError = at("max_class_calibration_error");
    if (const json::Value *classes = o.if_contains("classwise_calibration_error"); classes && classes->is_object()) {
        const json::Object &c = classes->get_object();
        e.classUp = readForecastFigure(c.if_contains("UP"));
        e.classSideways = readForecastFigure(c.if_contains("SIDEWAYS"));
        e.classDown = readForecastFigure(c.if_contains("DOWN"));
    }
    e.calibrationN = at("calibration_n");
    e.calibrationMissingN = at("calibration_missing_n");
    e.resolvedN = at("resolved_n");
    e.failureCode = at("failure_code");
    e.selectedBasis = at("selected_basis");
    e.versionCount = at("version_count");
    e.computedAtMs = at("computed_at_ms");
    e.sourceStartMs = at("source_start_ms");
    e.targetEndMs = at("target_end_ms");
    if (const json::Value *list = o.if_contains("evidence_failures"); list && list->is_array()) {
        for (const json::Value &entry : list->get_array()) {
            // Elements that are not objects are dropped. An object with missing members still
            // gives an entry, with absent figures in their place.
            if (!entry.is_object())
                continue;
            const json::Object &f = entry.get_object();
            e.failures.append({json::memberString(f, "code"), readForecastFigure(f.if_contains("actual")),
                               readForecastFigure(f.if_contains("minimum"))});
        }
    }
    if (const json::Value *list = folds ? o.if_contains("walk_forward") : nullptr; list && list->is_array()) {
        // Each element gives an entry, even one that is not an object, so positions match the list
        // as sent.
        for (const json::Value &fold : list->get_array())
            e.walkForward.append(readForecastEvidence(&fold, false));
    }
    return e;
}

// A timeframe that is missing or not an object returns the default context, so readers of the
// week, day and half-day contexts need no null check.
ForecastTimeframeContext readTimeframeContext(const json::Object &context, const char *timeframe)
{
    ForecastTimeframeContext c;
    const json::Value *value = context.if_contains(timeframe);
    if (!value || !value->is_object())
        return c;
    const json::Object &o = value->get_object();
    const auto at = [&o](const char *key) { return readForecastFigure(o.if_contains(key)); };
    c.status = at("status");
    c.close = at("close");
    c.candleChangePct = at("candle_change_pct");
    c.direction = at("direction");
    c.sourceAtMs = at("source_at_ms");
    c.requestedHistoryDays = at("requested_history_days");
    c.recentClosedCandles = at("recent_closed_candles");
    c.collectionStatus = at("collection_status");
    return c;
}

// Returns a pointer into `o`, not a copy, so it holds only while `o` is alive and unchanged. Null
// stands for a missing key and for a value of another kind alike; mapAt is the variant that gives
// an empty object instead.
const json::Object *objectMember(const json::Object &o, const char *key)
{
    const json::Value *v = o.if_contains(key);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

ForecastTradeRisk readTradeRisk(const json::Object &o)
{
    ForecastTradeRisk r;
    const auto at = [&o](const char *key) { return readForecastFigure(o.if_contains(key)); };
    r.bookKey = at("book_key");
    r.tradeId = at("trade_id");
    r.timeframe = at("timeframe");
    r.direction = at("direction");
    // Texts B, 7, 4h and LONG give "B:7:4h:LONG". tradeRiskBooks groups on this key, so entries at
    // different horizons join into one trade only when all four texts agree. An empty text still
    // leaves its colon, which keeps the parts in place.
    r.key = QStringList{r.bookKey.text, r.tradeId.text, r.timeframe.text, r.direction.text}.join(QLatin1Char(':'));
    r.bookText = r.bookKey.text;
    r.book = sig::readShadowBookKey(o);
    r.status = at("status");
    // The direction is kept in two forms: the figure above supplies text for the key, and this
    // value, made from the raw member, is what the trade heading formats.
    r.directionValue = sig::SignalValue(o.if_contains("direction"));
    r.referencePrice = at("reference_price");
    r.activeStop = at("active_stop");
    r.target = at("target");
    r.stopDistancePct = at("stop_distance_pct");
    r.targetDistancePct = at("target_distance_pct");
    r.n = at("n");
    if (const json::Object *rates = objectMember(o, "rates")) {
        r.stopFirst = readForecastFigure(rates->if_contains("stop_first"));
        r.targetFirst = readForecastFigure(rates->if_contains("target_first"));
        r.unresolved = readForecastFigure(rates->if_contains("unresolved"));
        // All three rates must be finite. A stop rate of 0.3 and a target rate of 0.5 without an
        // unresolved rate leave this false, and the rate rows then show dashes.
        r.ratesAvailable = r.stopFirst.finite && r.targetFirst.finite && r.unresolved.finite;
    }
    return r;
}

ForecastBookRisk readBookRisk(const json::Object &o)
{
    ForecastBookRisk b;
    b.brier = readForecastFigure(o.if_contains("brier"));
    b.neitherBaselineBrier = readForecastFigure(o.if_contains("neither_baseline_brier"));
    b.n = readForecastFigure(o.if_contains("n"));
    // An absent counts object and an empty one both leave `counts` at its default, so the outcome
    // row can show a dash where nothing was counted rather than zeros.
    if (const json::Object *counts = objectMember(o, "counts"); counts && !counts->empty()) {
        b.counts = true;
        b.stopFirstCount = readForecastFigure(counts->if_contains("stop_first"));
        b.targetFirstCount = readForecastFigure(counts->if_contains("target_first"));
        b.unresolvedCount = readForecastFigure(counts->if_contains("unresolved"));
    }
    return b;
}

// The object at `key` when it is one with members.
const json::Object *filledMember(const json::Object &o, const char *key)
{
    // An empty object is treated like a missing one, so a flag that a caller sets on this result,
    // such as coverageListed, means the object had members.
    const json::Object *member = objectMember(o, key);
    return member && !member->empty() ? member : nullptr;
}

// `timeframe` is the member's key in the coverage object, such as 5m. A frame that was not sent
// comes back as a default one, and within a sent frame each missing figure is absent on its own.
ForecastCoverageFrame readCoverageFrame(const json::Object &coverage, const char *timeframe)
{
    ForecastCoverageFrame f;
    const json::Object *o = objectMember(coverage, timeframe);
    if (!o)
        return f;
    const auto at = [o](const char *key) { return readForecastFigure(o->if_contains(key)); };
    f.status = at("status");
    f.requestedDays = at("requested_days");
    f.coverageFraction = at("coverage_fraction");
    f.validBars = at("valid_bars");
    f.expectedBars = at("expected_bars");
    f.leadingMissingBars = at("leading_missing_bars");
    f.internalMissingBars = at("internal_missing_bars");
    f.trailingMissingBars = at("trailing_missing_bars");
    f.invalidBars = at("invalid_bars");
    f.duplicateBars = at("duplicate_bars");
    f.firstOpenMs = at("first_open_ms");
    f.lastCloseMs = at("last_close_ms");
    return f;
}

ForecastCapacity readCapacity(const json::Object &o)
{
    ForecastCapacity c;
    const auto at = [&o](const char *key) { return readForecastFigure(o.if_contains(key)); };
    c.sampleCapacitySufficient = at("sample_capacity_sufficient");
    c.heldOutTargetsUpperBound = at("held_out_targets_upper_bound");
    c.heldOutRequired = at("held_out_required");
    c.foldRequired = at("fold_required");
    if (const json::Value *list = o.if_contains("fold_targets_upper_bound"); list && list->is_array()) {
        // Collected aside and assigned only when the member is a list, so without one the field
        // keeps its default. Elements of other kinds still take a place, which keeps the figures
        // lined up with the folds as sent.
        QList<ForecastFigure> folds;
        for (const json::Value &v : list->get_array())
            folds.append(readForecastFigure(&v));
        c.foldTargetsUpperBound = std::move(folds);
    }
    return c;
}

ForecastResearchVariant readResearchVariant(const json::Object &horizon, const char *key)
{
    ForecastResearchVariant v;
    const json::Object *variants = objectMember(horizon, "variants");
    // Two levels can be missing, the variants object and the named variant. Both cases return the
    // default variant.
    const json::Object *o = variants ? objectMember(*variants, key) : nullptr;
    if (!o)
        return v;
    const auto at = [o](const char *k) { return readForecastFigure(o->if_contains(k)); };
    v.n = at("n");
    v.brier = at("brier");
    v.baselineBrier = at("baseline_brier");
    v.returnMaePct = at("return_mae_pct");
    v.noChangeMaePct = at("no_change_mae_pct");
    v.intervalCoverage = at("interval_coverage");
    v.calibrationError = at("calibration_error");
    v.oodExcludedN = at("ood_excluded_n");
    const json::Value *failures = o->if_contains("quality_failures");
    // True only for a list that was sent and is empty. A missing list gives false, and so does
    // [1], although qualityFailures then holds an empty list because elements that are not objects
    // are skipped there.
    v.noQualityFailures = failures && failures->is_array() && failures->get_array().empty();
    v.qualityFailures = readForecastQualityChecks(failures);
    if (const json::Value *list = o->if_contains("fold_failures"); list && list->is_array()) {
        for (const json::Value &f : list->get_array()) {
            if (f.is_object())
                v.foldFailures.append({readForecastFigure(f.get_object().if_contains("fold")),
                                       json::memberString(f.get_object(), "failure_code")});
        }
    }
    return v;
}

ForecastResearchHorizon readResearchHorizon(const json::Object &o)
{
    ForecastResearchHorizon h;
    if (const json::Object *comparison = objectMember(o, "comparison")) {
        h.comparisonStatus = json::memberString(*comparison, "status");
        h.comparisonN = readForecastFigure(comparison->if_contains("n"));
        h.brierDelta = readForecastFigure(comparison->if_contains("brier_delta"));
        h.maeDeltaPct = readForecastFigure(comparison->if_contains("mae_delta_pct"));
        // Exactly two elements are required, but unlike readForecastInterval this keeps them as
        // figures and does not ask that they be finite.
        if (const json::Value *ci = comparison->if_contains("brier_delta_ci95"); ci && ci->is_array() && ci->get_array().size() == 2)
            h.brierDeltaCi95 = std::pair(readForecastFigure(&ci->get_array()[0]), readForecastFigure(&ci->get_array()[1]));
    }
    // Only the number of folds is kept, and each element counts whatever its kind.
    if (const json::Value *folds = o.if_contains("folds"); folds && folds->is_array())
        h.folds = qsizetype(folds->get_array().size());
    h.missingHtfTargets = readForecastFigure(o.if_contains("missing_htf_targets"));
    h.candles = readResearchVariant(o, "candles");
    h.matchedCandles = readResearchVariant(o, "matched_candles");
    h.candlesHtf = readResearchVariant(o, "candles_htf");
    return h;
}

// The counts are members of the book itself, while the reasons for exclusion sit in a nested
// object. Without that object the four reason figures keep their defaults and the rest of the book
// is still read.
ForecastCostReplayBook readCostReplayBook(const json::Object &o)
{
    ForecastCostReplayBook b;
    const auto at = [&o](const char *key) { return readForecastFigure(o.if_contains(key)); };
    b.book = sig::readShadowBookKey(o);
    b.bookKey = json::memberString(o, "book_key");
    b.n = at("n");
    b.stopFirstN = at("stop_first_n");
    b.targetFirstN = at("target_first_n");
    b.unresolvedN = at("unresolved_n");
    b.grossR = at("gross_r");
    b.netR = at("net_r");
    b.excludedN = at("excluded_n");
    b.ambiguousN = at("ambiguous_n");
    if (const json::Object *exclusions = objectMember(o, "exclusions")) {
        b.intrabar = readForecastFigure(exclusions->if_contains("INTRABAR_ENTRY_UNRESOLVED"));
        b.missingPath = readForecastFigure(exclusions->if_contains("MISSING_PRICE_PATH"));
        b.immature = readForecastFigure(exclusions->if_contains("IMMATURE_TRADE_WINDOW"));
        b.invalidLevels = readForecastFigure(exclusions->if_contains("INVALID_TRADE_LEVELS"));
    }
    return b;
}

} // namespace

// Reads the coverage, the training readiness and the report independently, so one can be missing
// without affecting the others. The Listed flags are set when the object has members, before these
// are read; a flag can thus be true while its map stays empty, as when no horizon value is an
// object. An empty input returns at once with the defaults.
ForecastResearch readForecastResearch(const json::Object &research)
{
    ForecastResearch r;
    if (research.empty())
        return r;
    r.empty = false;
    const auto at = [&research](const char *key) { return readForecastFigure(research.if_contains(key)); };
    r.status = json::memberString(research, "status");
    r.coverageAtMs = at("coverage_at_ms");
    r.coverageStale = at("coverage_stale");
    r.reportInputsOutdated = at("report_inputs_outdated");
    r.computedAtMs = at("computed_at_ms");
    r.nextAttemptAtMs = at("next_attempt_at_ms");
    if (const json::Object *coverage = filledMember(research, "coverage")) {
        r.coverageListed = true;
        // Four frames are looked up by name and other members are ignored. A coverage object that
        // has only other members still counts as listed, with four default frames.
        r.frame5m = readCoverageFrame(*coverage, "5m");
        r.frame1w = readCoverageFrame(*coverage, "1w");
        r.frame1d = readCoverageFrame(*coverage, "1d");
        r.frame12h = readCoverageFrame(*coverage, "12h");
    }
    if (const json::Object *readiness = objectMember(research, "training_readiness")) {
        if (const json::Object *horizons = filledMember(*readiness, "horizons")) {
            r.capacityListed = true;
            for (const auto &[key, value] : *horizons) {
                if (value.is_object())
                    r.capacity.insert(json::toQString(key), readCapacity(value.get_object()));
            }
        }
    }
    if (const json::Object *report = objectMember(research, "report")) {
        r.asOfMs = readForecastFigure(report->if_contains("as_of_ms"));
        r.tradeRowsTruncated = readForecastFigure(report->if_contains("trade_rows_truncated"));
        if (const json::Object *horizons = filledMember(*report, "horizons")) {
            r.horizonsListed = true;
            for (const auto &[key, value] : *horizons) {
                if (value.is_object())
                    r.horizons.insert(json::toQString(key), readResearchHorizon(value.get_object()));
            }
        }
        // costReplay needs a replay object with members. Costs and books are optional within it,
        // so it can be true with an empty book list and absent costs.
        if (const json::Object *replay = filledMember(*report, "trade_cost_replay")) {
            r.costReplay = true;
            if (const json::Object *costs = objectMember(*replay, "costs")) {
                r.feeBpsPerSide = readForecastFigure(costs->if_contains("fee_bps_per_side"));
                r.slippageBpsPerSide = readForecastFigure(costs->if_contains("slippage_bps_per_side"));
                r.fundingBpsPer8h = readForecastFigure(costs->if_contains("funding_bps_per_8h"));
            }
            if (const json::Value *books = replay->if_contains("books"); books && books->is_array()) {
                for (const json::Value &entry : books->get_array()) {
                    if (entry.is_object())
                        r.costBooks.append(readCostReplayBook(entry.get_object()));
                }
            }
        }
    }
    return r;
}

// A value that is not a list gives nothing, and a list without objects gives an empty result, so
// checks that were not sent differ from checks that found nothing. Used both for a record's
// quality checks and for a research variant's failures.
ForecastQualityChecks readForecastQualityChecks(const json::Value *list)
{
    if (!list || !list->is_array())
        return std::nullopt;
    QList<ForecastQualityCheck> checks;
    for (const json::Value &entry : list->get_array()) {
        if (!entry.is_object())
            continue;
        const json::Object &o = entry.get_object();
        ForecastQualityCheck check;
        check.code = json::memberString(o, "code");
        // The comparison is exact, so a status text other than PASS counts as not passed.
        check.passed = json::memberString(o, "status") == u"PASS";
        const json::Value *strict = o.if_contains("strict");
        // Only the JSON value true makes a check strict; the text "true" and the number 1 do not.
        check.strict = strict && strict->is_bool() && strict->get_bool();
        check.fold = readForecastFigure(o.if_contains("fold"));
        check.minimum = readForecastFigure(o.if_contains("minimum"));
        check.maximum = readForecastFigure(o.if_contains("maximum"));
        check.actual = readForecastFigure(o.if_contains("actual"));
        checks.append(std::move(check));
    }
    return checks;
}

// Needs exactly two finite numbers: [0.1, 0.3] is read, while [0.1], [0.1, null] and [0.1, "0.3"]
// give nothing. The ends are kept in the order sent.
std::optional<ForecastInterval> readForecastInterval(const json::Value *value)
{
    if (!value || !value->is_array() || value->get_array().size() != 2)
        return std::nullopt;
    const ForecastFigure low = readForecastFigure(&value->get_array()[0]);
    const ForecastFigure high = readForecastFigure(&value->get_array()[1]);
    if (!low.finite || !high.finite)
        return std::nullopt;
    return ForecastInterval{low.number, high.number};
}

// Classifies one JSON value. A null pointer, which is what if_contains returns for a missing key,
// leaves the figure as constructed; a JSON null sets only the kind; other kinds also get a text.
// Only the number branch sets `finite`, so the text "5" is of kind Text and is not treated as a
// number by callers that test `finite`.
ForecastFigure readForecastFigure(const json::Value *value)
{
    ForecastFigure f;
    if (!value)
        return f;
    switch (value->kind()) {
    case boost::json::kind::null: f.kind = ForecastFigure::Kind::Null; return f;
    case boost::json::kind::bool_: f.kind = ForecastFigure::Kind::Bool; f.flag = value->get_bool(); break;
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
        f.kind = ForecastFigure::Kind::Number;
        // Whole numbers become doubles here, which is exact up to 2^53. The text below is made
        // from the JSON value, not from this double.
        f.number = value->to_number<double>();
        f.finite = std::isfinite(f.number);
        break;
    case boost::json::kind::string: f.kind = ForecastFigure::Kind::Text; break;
    default: f.kind = ForecastFigure::Kind::Other; break;
    }
    f.text = json::compactText(value);
    return f;
}

// A kind without a case of its own falls back to `validation`. `sections` is dereferenced
// unchecked, so the record must have been filled by readForecastRecord, and the reference is good
// only while those sections live.
const ForecastEvidence &ForecastRecord::evidence(ForecastEvidenceKind kind) const
{
    switch (kind) {
    case ForecastEvidenceKind::ForwardValidation: return sections->forwardValidation;
    case ForecastEvidenceKind::ForwardPolicyValidation: return sections->forwardPolicyValidation;
    default: return sections->validation;
    }
}

namespace {

// mapAt turns a missing group into an empty object, so its three figures come out absent without a
// separate branch.
ForecastBaselineGroup readBaselineGroup(const json::Object &groups, const char *key)
{
    const json::Object &g = mapAt(groups, key);
    return {readForecastFigure(g.if_contains("closed")), readForecastFigure(g.if_contains("mean_r")),
            readForecastFigure(g.if_contains("win_rate"))};
}

ForecastBaselineBook readBaselineBook(const json::Object &book)
{
    ForecastBaselineBook b;
    const json::Object &comparison = mapAt(book, "comparison");
    b.comparisonStatus = json::memberString(comparison, "status");
    // The figures of a book keep whatever kind was sent, but this interval exists only when both
    // of its ends are finite numbers.
    b.alignedDelta = readForecastInterval(mapAt(comparison, "intervals").if_contains("aligned_delta"));
    const json::Object &groups = mapAt(book, "groups");
    b.all = readBaselineGroup(groups, "all");
    b.matchedBaseline = readBaselineGroup(groups, "matched_baseline");
    b.aligned = readBaselineGroup(groups, "aligned");
    b.opposed = readBaselineGroup(groups, "opposed");
    b.neutral = readBaselineGroup(groups, "neutral");
    b.qualifiedAligned = readBaselineGroup(groups, "qualified_aligned");
    b.unavailableTrades = readForecastFigure(mapAt(groups, "unavailable").if_contains("trades"));
    return b;
}

ForecastShadowBaseline readShadowBaseline(const json::Object &record)
{
    ForecastShadowBaseline out;
    const json::Object &baseline = mapAt(record, "shadow_baseline");
    if (baseline.empty())
        return out;
    const json::Object &live = mapAt(baseline, "live_book");
    out.liveBookKnown = !live.empty();
    // The live key is taken only when the key is not null and the book is marked available;
    // otherwise liveKey keeps its default. liveBookKnown is separate and needs just a live_book
    // object with members.
    if (const json::Value *key = live.if_contains("book_key"); key && !key->is_null() && figureAt(live, "available").isTrue())
        out.liveKey = formatAsSent(readForecastFigure(key));
    out.liveSource = json::memberString(live, "source");
    out.incomplete = figureAt(baseline, "refresh_pending").isTrue() || figureAt(baseline, "truncated").isTrue();
    out.referenceBooks = json::stringList(baseline.if_contains("reference_books"));
    for (const auto &[key, book] : mapAt(baseline, "books")) {
        if (book.is_object())
            out.books.insert(json::toQString(key), readBaselineBook(book.get_object()));
    }
    // The keys are worked out from the raw record, not from `books`. An available live key is
    // listed even if its value is not an object and so has no entry in `books`; book() then
    // answers with its empty entry.
    out.keys = shadowBaselineBookKeys(record);
    out.computedAtMs = readForecastFigure(baseline.if_contains("computed_at_ms"));
    return out;
}

ForecastReliability readReliability(const json::Object &fields)
{
    ForecastReliability out;
    const json::Value *value = fields.if_contains("reliability");
    // mapAt would hide whether the member was sent as an object, so that is noted from the raw
    // value first.
    out.object = value && value->is_object();
    const json::Object &reliability = mapAt(fields, "reliability");
    out.status = figureAt(reliability, "status");
    out.reasons = json::stringList(reliability.if_contains("reasons"));
    out.reasons.removeDuplicates();  // the first of each stays, in order
    const json::Object &band = mapAt(reliability, "probability_band");
    out.bandObserved = figureAt(band, "observed");
    out.bandN = figureAt(band, "n");
    // The metrics are a sibling of `reliability` in the record, not a part of it, so either can be
    // present without the other.
    const json::Object &m = mapAt(fields, "reliability_metrics");
    out.n = figureAt(m, "n");
    out.accuracy = figureAt(m, "accuracy");
    out.baselineAccuracy = figureAt(m, "baseline_accuracy");
    out.balancedAccuracy = figureAt(m, "balanced_accuracy");
    out.maxClassCalibrationError = figureAt(m, "max_class_calibration_error");
    out.intervalCoverage = figureAt(m, "interval_coverage");
    out.publicationUnverifiedN = figureAt(m, "publication_unverified_n");
    out.latePublicationN = figureAt(m, "late_publication_n");
    const json::Object &uncertainty = mapAt(m, "uncertainty");
    out.dayBlocks = figureAt(uncertainty, "day_blocks");
    const json::Object &intervals = mapAt(uncertainty, "intervals");
    out.brierAdvantage = readForecastInterval(intervals.if_contains("brier_advantage"));
    out.maeAdvantage = readForecastInterval(intervals.if_contains("mae_advantage"));
    const json::Object &classes = mapAt(m, "by_class");
    const auto readClass = [&classes](const char *code) {
        const json::Object &c = mapAt(classes, code);
        return ForecastReliabilityClass{figureAt(c, "precision"), figureAt(c, "actual_n"), figureAt(c, "predicted_n")};
    };
    out.up = readClass("UP");
    out.down = readClass("DOWN");
    out.sideways = readClass("SIDEWAYS");
    const json::Object &windows = mapAt(m, "recent_windows");
    // The windows are members named by a number of days written as text, which is also how
    // recentWindow looks them up.
    const auto readWindow = [&windows](const char *days) {
        const json::Object &w = mapAt(windows, days);
        return ForecastRecentWindow{figureAt(w, "accuracy"), figureAt(w, "n")};
    };
    out.recent7 = readWindow("7");
    out.recent30 = readWindow("30");
    out.recent90 = readWindow("90");
    return out;
}

} // namespace

// Compares the code's text, not the pointer. A code other than UP or DOWN gives `sideways`, so
// callers have to pass one of the three known codes. The reference belongs to this object.
const ForecastReliabilityClass &ForecastReliability::byClass(const char *code) const
{
    if (qstrcmp(code, "UP") == 0)
        return up;
    return qstrcmp(code, "DOWN") == 0 ? down : sideways;
}

// "7" and "30" match exactly, and other texts give the 90-day window, "07" included.
const ForecastRecentWindow &ForecastReliability::recentWindow(const char *days) const
{
    if (qstrcmp(days, "7") == 0)
        return recent7;
    return qstrcmp(days, "30") == 0 ? recent30 : recent90;
}

// Lets lookups be chained without null checks: a missing member, or one that is not an object,
// reads as an empty object, from which further lookups find nothing. Both branches are references,
// to the member or to the one static empty object, so nothing is copied and the result must not
// outlive `object`.
const json::Object &mapAt(const json::Object &object, const char *key)
{
    static const json::Object empty;
    const json::Value *v = object.if_contains(key);
    return v && v->is_object() ? v->get_object() : empty;
}

// Names the direction with the highest probability, or MIXED when the highest is shared. The
// result is empty unless the record is a SHADOW one and all three probabilities are finite and
// within 0 to 1; one bad value discards the other two. Their sum is not considered.
QString dominantDirection(const json::Object &record)
{
    if (!textIs(record, "status", "SHADOW"))
        return {};
    const json::Value *probabilities = record.if_contains("probabilities");
    if (!probabilities || !probabilities->is_object())
        return {};
    const json::Object &p = probabilities->get_object();
    static const char *const keys[] = {"UP", "DOWN", "SIDEWAYS"};
    double values[3];
    for (int i = 0; i < 3; ++i) {
        const ForecastFigure v = figureAt(p, keys[i]);
        // Finiteness comes first, since `number` has a meaning only for a finite figure. The
        // bounds are inclusive, so 0 and 1 are accepted.
        if (!v.finite || v.number < 0 || v.number > 1)
            return {};
        values[i] = v.number;
    }
    const double m = std::max({values[0], values[1], values[2]});
    QString winner;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        // `m` is a copy of one of the values, so exact equality is right and matches at least
        // once. 0.5, 0.3, 0.2 gives UP; 0.4, 0.4, 0.2 counts two matches and gives MIXED.
        if (values[i] == m) {
            ++count;
            winner = QLatin1String(keys[i]);
        }
    }
    return count == 1 ? winner : QStringLiteral("MIXED");
}

// An unknown key returns a shared static entry with default figures, so the caller gets a valid
// reference in both cases. A found entry is valid only while `books` is unchanged.
const ForecastBaselineBook &ForecastShadowBaseline::book(const QString &key) const
{
    static const ForecastBaselineBook none;
    const auto it = books.constFind(key);
    return it == books.cend() ? none : *it;
}

ForecastRecord readForecastRecord(const json::Object &fields, int horizonMinutes)
{
    ForecastRecord record;
    record.fields = &fields;
    record.horizonMinutes = horizonMinutes;
    record.symbol = json::memberString(fields, "symbol");
    // symbolIsText is decided only when the key is present, so a missing symbol leaves the default
    // and a numeric one sets it to false.
    if (const json::Value *symbol = fields.if_contains("symbol"))
        record.symbolIsText = symbol->is_string();
    record.status = json::memberString(fields, "status");
    record.shadow = record.status == u"SHADOW";
    record.direction = dominantDirection(fields);
    // Assigned only when the key exists, so a record without it keeps the member's default.
    if (fields.contains("model_quality"))
        record.modelQuality = json::memberString(fields, "model_quality");
    auto sections = std::make_shared<ForecastRecordSections>();
    // Only this section reads its walk-forward folds; the two forward sections are read without
    // them.
    sections->validation = readForecastEvidence(fields.if_contains("validation"), true);
    sections->forwardValidation = readForecastEvidence(fields.if_contains("forward_validation"), false);
    sections->forwardPolicyValidation = readForecastEvidence(fields.if_contains("forward_policy_validation"), false);
    sections->modelVersion = readForecastFigure(fields.if_contains("model_version"));
    const auto at = [&fields](const char *key) { return readForecastFigure(fields.if_contains(key)); };
    if (const json::Object *validation = objectMember(fields, "validation")) {
        sections->validationScope = readForecastFigure(validation->if_contains("validation_scope"));
        sections->qualityChecks = readForecastQualityChecks(validation->if_contains("quality_checks"));
    }
    sections->referencePrice = at("reference_price");
    if (const json::Object *range = objectMember(fields, "price_range")) {
        sections->priceLow = readForecastFigure(range->if_contains("low"));
        sections->priceMedian = readForecastFigure(range->if_contains("median"));
        sections->priceHigh = readForecastFigure(range->if_contains("high"));
    }
    if (const json::Object *probabilities = objectMember(fields, "probabilities")) {
        sections->probabilityUp = readForecastFigure(probabilities->if_contains("UP"));
        sections->probabilityDown = readForecastFigure(probabilities->if_contains("DOWN"));
        sections->probabilitySideways = readForecastFigure(probabilities->if_contains("SIDEWAYS"));
        // Goes over whatever members were sent, not just the three classes, and skips figures that
        // are not finite. Without a finite one highestProbability stays unset, which differs from
        // a highest probability of 0.
        for (const auto &[key, value] : *probabilities) {
            const ForecastFigure p = readForecastFigure(&value);
            if (p.finite && (!sections->highestProbability || p.number > *sections->highestProbability))
                sections->highestProbability = p.number;
        }
    }
    if (const json::Object *calibration = objectMember(fields, "range_calibration")) {
        sections->rangeFactor = readForecastFigure(calibration->if_contains("factor"));
        sections->publishedRange = readForecastFigure(calibration->if_contains("published_range"));
    }
    sections->pricePredictionMethod = figureAt(mapAt(fields, "validation"), "price_prediction_method");
    sections->policyWindowDays = figureAt(mapAt(fields, "forward_policy_validation"), "window_days");
    sections->reliability = readReliability(fields);
    sections->moveThresholdPct = at("meaningful_move_threshold_pct");
    sections->computedAtMs = at("computed_at_ms");
    sections->modelTrainedAtMs = at("model_trained_at_ms");
    sections->sourceAtMs = at("source_at_ms");
    sections->targetAtMs = at("target_at_ms");
    if (const json::Object *quality = objectMember(fields, "data_quality")) {
        sections->dataQuality = true;
        sections->closedCandles = readForecastFigure(quality->if_contains("closed_candles"));
        sections->sourceAgeSeconds = readForecastFigure(quality->if_contains("source_age_seconds"));
        sections->qualityInputs = readForecastFigure(quality->if_contains("inputs"));
    }
    if (const json::Object *drift = objectMember(fields, "drift")) {
        sections->driftMaxAbsZ = readForecastFigure(drift->if_contains("max_abs_z"));
        sections->driftWarning = readForecastFigure(drift->if_contains("warning"));
    }
    // An empty context is treated as none. With members, `empty` is cleared even if the three
    // named timeframes are not among them.
    if (const json::Object *context = objectMember(fields, "higher_timeframe_context"); context && !context->empty()) {
        sections->higherContext.empty = false;
        sections->higherContext.week = readTimeframeContext(*context, "1w");
        sections->higherContext.day = readTimeframeContext(*context, "1d");
        sections->higherContext.halfDay = readTimeframeContext(*context, "12h");
    }
    if (const json::Value *risks = fields.if_contains("trade_risks"); risks && risks->is_array()) {
        for (const json::Value &entry : risks->get_array()) {
            // Entries keep the order in which they were sent, which matters to tradeRiskBooks: of
            // two entries with the same key in one record it takes the earlier.
            if (entry.is_object())
                sections->tradeRisks.append(readTradeRisk(entry.get_object()));
        }
    }
    if (const json::Object *policy = objectMember(fields, "forward_policy_validation")) {
        // The member names become the map's keys and are what tradeRiskBooks looks up with the
        // book text of its entries, so both have to be spelled the same for a book's figures to
        // appear.
        if (const json::Object *books = objectMember(*policy, "risk_by_book")) {
            for (const auto &[key, value] : *books) {
                const QString book = json::toQString(key);
                if (value.is_object())
                    sections->riskByBook.insert(book, readBookRisk(value.get_object()));
            }
        }
    }
    sections->shadowBaseline = readShadowBaseline(fields);
    // Handed over last, once all sections are filled. Copies of the record share this one block
    // through the pointer.
    record.sections = std::move(sections);
    return record;
}

// A symbol without research gets a shared default object instead of a null. The same happens for
// an empty research object, because readForecastReply does not store those.
const ForecastResearch &ForecastReplyRecord::researchFor(const QString &symbol) const
{
    static const ForecastResearch none;
    const auto it = research.constFind(symbol);
    return it == research.cend() ? none : *it;
}

// Takes over `reply`, which is left moved-from. The order matters: the JSON goes to its final
// place first because records point into it, then the horizons are settled, then the records are
// read against them. The books and timeframes found in the records are gathered last, apart from
// the facets the reply may list itself.
ForecastReply readForecastReply(json::Object &&reply)
{
    auto record = std::make_shared<ForecastReplyRecord>();
    auto source = std::make_shared<const json::Object>(std::move(reply));
    const json::Object &r = *source;
    // Stored next to the records so that the JSON their `fields` point to lives as long as they
    // do.
    record->source = source;
    record->status = json::memberString(r, "status");
    if (const json::Value *facets = r.if_contains("facets"); facets && facets->is_object())
        record->facets = readForecastFacets(facets->get_object());
    record->pagination = readForecastPagination(r);
    record->validationWindowDays = figureAt(r, "validation_window_days");
    record->horizons = horizonsFromReply(r);
    const json::Value *data = r.if_contains("data");
    // Missing or null data is accepted as having no records. Other data that is not a list sets
    // the error, and reading goes on with an empty record list, so the rest of the reply stays
    // usable.
    if (data && !data->is_null() && !data->is_array())
        record->error = ForecastReplyError::RecordsNotList;
    record->records = prepareForecastRecords(data, record->horizons);
    std::set<QString> books;
    std::set<QString> timeframes;
    if (data && data->is_array()) {
        for (const json::Value &item : data->get_array()) {
            if (!item.is_object())
                continue;
            const json::Object &object = item.get_object();
            const std::optional<int> h = recordHorizonMinutes(object);
            // The same horizon test as in prepareForecastRecords, so a record dropped there adds
            // no book or timeframe here.
            if (!h || !record->horizons.contains(*h))
                continue;
            if (const json::Value *risks = object.if_contains("trade_risks"); risks && risks->is_array()) {
                for (const json::Value &entry : risks->get_array()) {
                    if (!entry.is_object())
                        continue;
                    if (const QString book = json::memberString(entry.get_object(), "book_key"); !book.isEmpty())
                        books.insert(book);
                    if (const QString timeframe = json::memberString(entry.get_object(), "timeframe"); !timeframe.isEmpty())
                        timeframes.insert(timeframe);
                }
            }
            for (const QString &key : shadowBaselineBookKeys(object))
                books.insert(key);
        }
    }
    if (const json::Object *research = objectMember(r, "historical_research")) {
        for (const auto &[key, value] : *research) {
            // An empty research object is left out, which makes researchFor answer for it as for
            // an unknown symbol.
            if (value.is_object() && !value.get_object().empty())
                record->research.insert(json::toQString(key), readForecastResearch(value.get_object()));
        }
    }
    // The sets have removed duplicates and put the texts in ascending order, so the lists do not
    // depend on the order of the records.
    record->recordBooks = QStringList(books.begin(), books.end());
    record->recordTimeframes = QStringList(timeframes.begin(), timeframes.end());
    return record;
}

// ---- Records, horizons and books of a reply ----------------------------------------------

std::optional<int> positiveWholeNumber(const json::Value *value)
{
    // Accepts whole numbers from 1 to 2147483647, sent as a JSON number or as text. 60, 60.0 and "
    // 60 " all give 60; 0, 60.5, the text "60.0", true and null give nothing.
    if (!value)
        return std::nullopt;
    std::optional<double> n;
    if (value->is_int64()) {
        n = double(value->get_int64());
    } else if (value->is_uint64()) {
        n = double(value->get_uint64());
    } else if (value->is_double()) {
        const double d = value->get_double();
        // Infinite and fractional doubles are left out here, so they do not get rounded into a
        // horizon that was not sent.
        if (std::isfinite(d) && d == std::trunc(d))
            n = d;
    } else if (value->is_string()) {
        bool ok = false;
        const qlonglong parsed = json::toQString(value->get_string()).trimmed().toLongLong(&ok);
        if (ok)
            n = double(parsed);
    }
    // The range is checked on the double, before the cast, because converting a value outside
    // int's range is undefined. Every int is exact as a double, so the limits hold precisely.
    if (!n || *n < 1 || *n > 2147483647.0)
        return std::nullopt;
    return int(*n);
}

std::optional<int> recordHorizonMinutes(const json::Object &record)
{
    const json::Value *v = record.if_contains("horizon_minutes");
    // Only a missing key means 60 minutes. A key that is present but unusable, such as null or 0,
    // gives nothing, and callers then skip the record.
    return v ? positiveWholeNumber(v) : std::optional<int>(60);
}

QStringList shadowBaselineBookKeys(const json::Object &record)
{
    const json::Object &baseline = mapAt(record, "shadow_baseline");
    const json::Object &live = mapAt(baseline, "live_book");
    const json::Value *available = live.if_contains("available");
    // Requires the boolean true; an available book that is sent in another form leaves the live
    // key empty.
    const QString liveKey = available && available->is_bool() && available->get_bool() ? json::memberString(live, "book_key") : QString();
    QStringList keys;
    for (const auto &[key, book] : mapAt(baseline, "books")) {
        const QString bookKey = json::toQString(key);
        const ForecastFigure trades = book.is_object() ? figureAt(mapAt(mapAt(book.get_object(), "groups"), "all"), "trades")
                                                       : ForecastFigure{};
        // A book is listed when it is the available live book, even without trades, or when its
        // "all" group has more than zero trades. The empty-key test keeps a book with an empty
        // name from matching when there is no live key. Since the loop runs over `books`, a live
        // key missing from it is not added.
        if ((!liveKey.isEmpty() && bookKey == liveKey) || (trades.finite && trades.number > 0))
            keys.append(bookKey);
    }
    return keys;
}

PreparedForecasts prepareForecastRecords(const json::Value *data, const QList<int> &horizons)
{
    PreparedForecasts prepared;
    if (!data || !data->is_array())
        return prepared;
    const json::Array &items = data->get_array();
    prepared.records.reserve(qsizetype(items.size()));
    for (const json::Value &item : items) {
        // An element that is not an object reads as an empty record (a 60-minute one).
        static const json::Object empty;
        const json::Object &record = item.is_object() ? item.get_object() : empty;
        const std::optional<int> horizon = recordHorizonMinutes(record);
        // Records off the given horizons are dropped, so the result can be shorter than the data;
        // otherwise the order sent is kept.
        if (!horizon || !horizons.contains(*horizon))
            continue;
        if (textIs(record, "status", "SHADOW") && !textIs(record, "forecast_contract", "candle-forecast-v2")) {
            auto standIn = std::make_unique<json::Object>();
            if (const json::Value *symbol = record.if_contains("symbol"))
                standIn->emplace("symbol", *symbol);
            standIn->emplace("status", "V2_MODEL_PENDING");
            standIn->emplace("horizon_minutes", *horizon);
            prepared.records.append(readForecastRecord(*standIn, *horizon));
            prepared.standIns.push_back(std::move(standIn));
            continue;
        }
        prepared.records.append(readForecastRecord(record, *horizon));
    }
    return prepared;
}

// Gives the horizons in ascending order without duplicates: ["240", 60, 60, 0] becomes 60, 240.
// The reply's own list comes first, then the horizons of its records, then the defaults, so each
// later source is used only when the earlier ones gave nothing usable.
QList<int> horizonsFromReply(const json::Object &reply)
{
    std::set<int> unique;
    const json::Value *listed = reply.if_contains("horizons");
    if (listed && listed->is_array()) {
        for (const json::Value &v : listed->get_array()) {
            if (const std::optional<int> h = positiveWholeNumber(&v))
                unique.insert(*h);
        }
    }
    // One usable listed horizon is enough to skip this step; records on other horizons are then
    // dropped by prepareForecastRecords.
    if (unique.empty()) {
        const json::Value *data = reply.if_contains("data");
        if (data && data->is_array()) {
            for (const json::Value &item : data->get_array()) {
                if (!item.is_object())
                    continue;
                // An object without horizon_minutes adds 60 here, by the same rule that later
                // reads it as a 60-minute record.
                if (const std::optional<int> h = recordHorizonMinutes(item.get_object()))
                    unique.insert(*h);
            }
        }
    }
    if (unique.empty())
        return defaultForecastHorizons();
    return QList<int>(unique.begin(), unique.end());
}

} // namespace analytics
