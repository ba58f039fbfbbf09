/*
 * Turns the loose JSON of an analysis reply into typed records, and holds the small rules that go
 * with them: stored choices, number texts, collection-health checks and the card's body height.
 * The basic readers take a pointer that may be null, so the record readers pass the result of
 * if_contains straight on, and an absent or mistyped member becomes a default instead of an error.
 * readPriceOiAnalysis runs the section readers over one reply and then keeps the rest of it as
 * JSON; mergeOlderRows builds a longer record from a finished one. The thresholds page has its own
 * reader. No state is kept between calls.
 */
#include "analytics/price_oi/price_oi_types.h"

#include "analytics/price_oi/price_oi_thresholds_rules.h"

#include "core/json_coercion.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "widget_kit/candle_times.h"

#include <algorithm>
#include <cmath>

namespace analytics {

// The choice counts only if it equals an entry of kPriceOiWindows, so a stored 24 gives 24 and a
// stored 12 gives 6. There is no rounding to the nearest window.
int restoredPriceOiWindow(std::optional<qint64> stored)
{
    // The search compares in qint64, before the narrowing. The cast to int below therefore only
    // sees 6, 24 or 168 and cannot cut a large stored number down to one that looks valid.
    if (stored && std::find(kPriceOiWindows.begin(), kPriceOiWindows.end(), *stored) != kPriceOiWindows.end())
        return int(*stored);
    return kPriceOiDefaultWindowHours;
}

// The case of the stored text does not matter but blanks do: "chart" gives "CHART", while " chart"
// matches no view and falls back to the Summary.
QString restoredPriceOiView(const std::optional<QString> &stored, bool introducedBefore)
{
    // Without the earlier introduction the stored view is ignored even when it is valid, so the
    // user lands on the Summary.
    if (introducedBefore && stored) {
        const QString upper = stored->toUpper();
        for (const char *view : kPriceOiViews)
            if (upper == QLatin1String(view))
                return upper;
    }
    return QString::fromLatin1(kPriceOiViewSummary);
}

// The result is a copy that the caller owns. Pointers taken from it with if_contains live only as
// long as that copy, which is why the readers below keep each section in a named local before they
// look inside.
json::Object readMap(const json::Value *value)
{
    return value && value->is_object() ? value->get_object() : json::Object();
}

QStringList readTextList(const json::Value *value)
{
    QStringList texts;
    if (!value || !value->is_array())
        return texts;
    for (const json::Value &element : value->get_array()) {
        // textOf gives no value for null, so null ends up as the empty text here and is dropped
        // together with the texts that were empty as sent.
        const QString text = json::textOf(&element).value_or(QString());
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// Every text is looked up among those already kept, so B, A, B gives B, A. The comparison is
// exact: "btc" and "BTC" both stay. The cost grows with the square of the length, which suits
// short option lists.
QStringList distinctTexts(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts)
        if (!out.contains(text))
            out.append(text);
    return out;
}

// Elements of other kinds are skipped rather than replaced by empty objects, so a position in the
// result need not be the position in the reply's list.
QList<json::Object> readMapList(const json::Value *value)
{
    QList<json::Object> maps;
    if (!value || !value->is_array())
        return maps;
    for (const json::Value &element : value->get_array())
        if (element.is_object())
            maps.append(element.get_object());
    return maps;
}

// A 0 from here may be a real 0 or an unreadable value. Use readOutcomePercent where an absent or
// null figure must stay distinguishable.
double readNumberOrZero(const json::Value *value)
{
    return json::parseDoubleLoose(value);
}

// Upper-casing lets the views compare with fixed upper-case codes whatever case the reply uses. An
// absent member gives the empty text, so callers need no separate check for it.
QString priceOiCode(const json::Value *value)
{
    return json::textOf(value).value_or(QString()).toUpper();
}

// The number 1 and the text "true" both give false. The kind is tested before get_bool, which may
// only be used on a boolean.
bool isJsonTrue(const json::Value *value)
{
    return value && value->is_bool() && value->get_bool();
}

QString formatSignedScore(const json::Value *value)
{
    return formatSignedScore(readNumberOrZero(value));
}

QString formatSignedScore(double x)
{
    // The plus is chosen from the value before rounding, and the minus of a negative value comes
    // from the number text itself. So 0.3 gives "+0".
    return (x >= 0 ? QStringLiteral("+") : QString()) + numtext::fixed(x, 0);
}

QString formatChangePct(const json::Value *value)
{
    return formatChangePct(readNumberOrZero(value));
}

QString formatChangePct(double value)
{
    return numtext::formatSignedPercent(value);
}

QString formatFundingRatePct(const json::Value *value)
{
    return formatFundingRatePct(readNumberOrZero(value));
}

// The value is already in percent and is not multiplied: 0.01 gives "+0.0100%". Four decimals keep
// small rates apart that two decimals would show as equal.
QString formatFundingRatePct(double x)
{
    return (x >= 0 ? QStringLiteral("+") : QString()) + numtext::fixed(x, 4) + QLatin1Char('%');
}

// A collection_health that is missing or not an object reads as an empty object, so it gives none
// in the same way as a missing status does.
std::optional<QString> collectionStatus(const json::Object &reply)
{
    const json::Object health = readMap(reply.if_contains("collection_health"));
    return json::textOf(health.if_contains("status"));
}

bool needsPriceOiFollowUp(const json::Object &reply)
{
    const std::optional<QString> status = collectionStatus(reply);
    // The status is compared as sent, case included. A reply without a status asks for no
    // follow-up, so a server that sends no health data does not cause extra loads.
    return status && *status != QLatin1String("CURRENT");
}

bool showsStaleNotice(const json::Object &reply)
{
    // An absent status compares unequal to any text, so it shows no notice. A reply that passes
    // this test also passes needsPriceOiFollowUp, since "STALE" is not "CURRENT".
    return collectionStatus(reply) == QStringLiteral("STALE");
}

// The figures are read whether or not the notice is shown; the caller has to look at shown first.
RecoveryNotice readRecoveryNotice(const json::Object &reply, const QString &timeZone)
{
    const json::Object health = readMap(reply.if_contains("collection_health"));
    const json::Object repair = readMap(health.if_contains("historical_repair"));
    RecoveryNotice notice;
    const json::Value *show = repair.if_contains("show_notice");
    // A boolean show_notice decides alone, even when it is false: with false and a status of
    // "INCOMPLETE" the notice stays hidden. The status is consulted only when show_notice is
    // absent or of another kind, and lineByLine then stays false.
    if (show && show->is_bool()) {
        notice.shown = show->get_bool();
        notice.lineByLine = true;
    } else {
        const QString status = json::textOf(repair.if_contains("status")).value_or(QString());
        notice.shown = status == QLatin1String("CATCHING_UP") || status == QLatin1String("INCOMPLETE");
    }
    notice.unexamined = json::parseIntLoose(repair.if_contains("unexamined_candles"));
    notice.pendingGaps = json::parseIntLoose(repair.if_contains("pending_gap_candles"));
    notice.expiredGaps = json::parseIntLoose(repair.if_contains("expired_gap_candles"));
    notice.windowExpiredGaps = json::parseIntLoose(repair.if_contains("window_expired_gap_candles"));
    notice.firstGapTime = widget_kit::shortDateTimeText(json::textOf(repair.if_contains("window_first_gap_time")).value_or(QString()), timeZone);
    notice.lastGapTime = widget_kit::shortDateTimeText(json::textOf(repair.if_contains("window_last_gap_time")).value_or(QString()), timeZone);
    return notice;
}

// The header allowance is taken off first, then a minimum applies. For a compact card 700 gives
// 642, and 418 gives 360, which is kept although it is below the compact minimum. 417 leaves 359,
// too little to fill, so the body becomes 570. A wide card given 417 gets 500.
int priceOiBodyHeight(int configuredHeight, bool compact)
{
    // Clamping to 0 makes a negative height behave like no height: both leave -58 here and end at
    // the minimum below.
    const int h = std::max(configuredHeight, 0) - kPriceOiHeaderAllowance;
    if (compact && h >= kPriceOiCompactFillFrom)
        return h;
    return std::max(h, compact ? kPriceOiCompactMinimum : kPriceOiWideMinimum);
}

PriceOiRankingEntry readPriceOiRankingEntry(const json::Object &entry)
{
    PriceOiRankingEntry read;
    // The symbol stays optional, unlike the numbers, so a view can tell an entry without a symbol
    // from one with an empty symbol.
    read.symbol = json::textOf(entry.if_contains("symbol"));
    read.action = priceOiCode(entry.if_contains("market_action"));
    read.priceChangePct = readNumberOrZero(entry.if_contains("price_change_pct"));
    read.oiChangePct = readNumberOrZero(entry.if_contains("oi_change_pct"));
    read.compositeScore = readNumberOrZero(entry.if_contains("composite_score"));
    return read;
}

// Only absence and null give none. A value that is present but unreadable, such as the text "abc",
// still becomes 0.
std::optional<double> readOutcomePercent(const json::Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    return readNumberOrZero(value);
}

// Used both for the overall horizons and for those under a market action, so the two lists have
// the same shape and the same rules for missing figures.
PriceOiHorizonOutcome readPriceOiHorizonOutcome(const json::Object &h)
{
    PriceOiHorizonOutcome read;
    read.horizonMinutes = json::parseIntLoose(h.if_contains("horizon_minutes"));
    read.sampleCount = json::parseIntLoose(h.if_contains("sample_count"));
    read.winRatePct = readOutcomePercent(h.if_contains("win_rate_pct"));
    read.averageReturnPct = readOutcomePercent(h.if_contains("average_return_pct"));
    read.averageFavorablePct = readOutcomePercent(h.if_contains("average_favorable_pct"));
    read.averageAdversePct = readOutcomePercent(h.if_contains("average_adverse_pct"));
    return read;
}

PriceOiOutcomes readPriceOiOutcomes(const json::Value *value)
{
    const json::Object outcomes = readMap(value);
    PriceOiOutcomes read;
    // Each action keeps its own horizons, even when that list is empty. Actions that occur twice
    // stay two entries, in the order of the reply.
    for (const json::Object &action : readMapList(outcomes.if_contains("by_action"))) {
        PriceOiActionOutcomes entry;
        entry.action = priceOiCode(action.if_contains("market_action"));
        for (const json::Object &h : readMapList(action.if_contains("horizons")))
            entry.horizons.append(readPriceOiHorizonOutcome(h));
        read.byAction.append(std::move(entry));
    }
    for (const json::Object &h : readMapList(outcomes.if_contains("horizons")))
        read.horizons.append(readPriceOiHorizonOutcome(h));
    // Checked by hand because parseIntLoose gives 0 for an unreadable value, and a missing period
    // must not look like a period of 0 days.
    const json::Value *days = outcomes.if_contains("lookback_days");
    if (days && !days->is_null())
        read.lookbackDays = json::parseIntLoose(days);
    read.currentAction = priceOiCode(outcomes.if_contains("current_market_action"));
    read.action = priceOiCode(outcomes.if_contains("market_action"));
    read.usesRecentDirectionalEvent = isJsonTrue(outcomes.if_contains("uses_recent_directional_event"));
    read.status = json::textOf(outcomes.if_contains("status"));
    read.referenceTimestamp = json::textOf(outcomes.if_contains("reference_timestamp"));
    return read;
}

PriceOiInsight readPriceOiInsight(const json::Object &latest)
{
    PriceOiInsight read;
    read.marketAction = priceOiCode(latest.if_contains("market_action"));
    read.regime = priceOiCode(latest.if_contains("regime"));
    read.compositeBias = priceOiCode(latest.if_contains("composite_bias"));
    read.priceDirection = priceOiCode(latest.if_contains("price_direction"));
    read.oiDirection = priceOiCode(latest.if_contains("oi_direction"));
    read.fundingRisk = priceOiCode(latest.if_contains("funding_risk"));
    const json::Value *cvd = latest.if_contains("cvd_direction");
    read.cvdDirection = priceOiCode(cvd);
    // cvd_direction is kept in two forms, the upper-cased code for comparing and the compact text
    // for the label. The null test keeps the second one empty for null, whatever text compactText
    // would give it.
    if (cvd && !cvd->is_null())
        read.cvdDirectionText = json::compactText(cvd);
    read.compositeScore = readNumberOrZero(latest.if_contains("composite_score"));
    read.priceChangePct = readNumberOrZero(latest.if_contains("price_change_pct"));
    read.oiChangePct = readNumberOrZero(latest.if_contains("oi_change_pct"));
    read.fundingRatePct = readNumberOrZero(latest.if_contains("funding_rate_pct"));
    // The one change figure here that can be none; the others fall back to 0, so a view cannot
    // tell their absence from no change.
    read.oiValueChangePct = readOutcomePercent(latest.if_contains("oi_value_change_pct"));
    read.cvdConfirmed = isJsonTrue(latest.if_contains("cvd_confirmed"));
    return read;
}

namespace {

// Keeps one preset_name in two forms: the signal value for the label formatters and the plain
// text, which is none when nothing was sent.
PriceOiPreset readPreset(const json::Object &map)
{
    const json::Value *preset = map.if_contains("preset_name");
    return {sig::SignalValue(preset), json::textOf(preset)};
}

} // namespace

// Each panel is copied out of the reply before it is read, so one missing or malformed panel
// leaves its own fields at their defaults and does not disturb the others.
PriceOiEvidence readPriceOiEvidence(const json::Value *value)
{
    const json::Object insights = readMap(value);
    const json::Object anomaly = readMap(insights.if_contains("oi_anomaly"));
    const json::Object persistence = readMap(insights.if_contains("persistence"));
    const json::Object alignment = readMap(insights.if_contains("timeframe_alignment"));
    const json::Object macd = readMap(insights.if_contains("macd_confluence"));
    const json::Object scanner = readMap(insights.if_contains("scanner_confluence"));
    const json::Object confidence = readMap(insights.if_contains("confidence_breakdown"));
    PriceOiEvidence read;
    read.anomalyLevel = priceOiCode(anomaly.if_contains("level"));
    read.anomalyMultiple = readOutcomePercent(anomaly.if_contains("multiple"));
    read.anomalyZScore = readOutcomePercent(anomaly.if_contains("z_score"));
    read.anomalySamples = json::parseIntLoose(anomaly.if_contains("sample_count"));
    read.persistenceQuality = json::textOf(persistence.if_contains("quality"));
    read.persistenceAction = priceOiCode(persistence.if_contains("market_action"));
    read.persistenceCandles = json::parseIntLoose(persistence.if_contains("candles"));
    read.persistenceRecentChanges = json::parseIntLoose(persistence.if_contains("recent_changes"));
    read.alignmentBias = priceOiCode(alignment.if_contains("bias"));
    // The same bias is kept once as a code for comparing and once as a signal value for labels.
    // Both must be read from the same member, here and for each timeframe below.
    read.alignmentBiasValue = sig::SignalValue(alignment.if_contains("bias"));
    read.alignmentStatus = priceOiCode(alignment.if_contains("status"));
    read.alignedCount = json::parseIntLoose(alignment.if_contains("aligned_count"));
    read.alignmentTotal = json::parseIntLoose(alignment.if_contains("total"));
    for (const json::Object &entry : readMapList(alignment.if_contains("timeframes")))
        read.timeframes.append({json::textOf(entry.if_contains("timeframe")), priceOiCode(entry.if_contains("bias")),
                                sig::SignalValue(entry.if_contains("bias"))});
    read.macdStatus = priceOiCode(macd.if_contains("status"));
    read.macdMatching = json::parseIntLoose(macd.if_contains("matching_profiles"));
    read.macdRequired = json::parseIntLoose(macd.if_contains("confirmation_required"));
    read.macdOpposing = json::parseIntLoose(macd.if_contains("opposing_profiles"));
    read.macdPreset = readPreset(macd);
    read.scannerStatus = priceOiCode(scanner.if_contains("status"));
    read.scannerBias = sig::SignalValue(scanner.if_contains("bias"));
    read.scannerPreset = readPreset(scanner);
    read.scannerConfidence = readOutcomePercent(scanner.if_contains("confidence_score"));
    read.scannerTechnicalStatus = priceOiCode(scanner.if_contains("technical_status"));
    read.scannerTechnicalDirection = sig::SignalValue(scanner.if_contains("technical_direction"));
    read.kdjTag = sig::SignalValue(scanner.if_contains("kdj_tag"));
    read.bbiTag = sig::SignalValue(scanner.if_contains("bbi_tag"));
    read.breakdownPriceOiAction = readNumberOrZero(confidence.if_contains("price_oi_action"));
    read.breakdownCvd = readNumberOrZero(confidence.if_contains("cvd_confirmation"));
    read.breakdownFunding = readNumberOrZero(confidence.if_contains("funding_crowding"));
    read.breakdownTotal = readNumberOrZero(confidence.if_contains("total"));
    return read;
}

PriceOiRow readPriceOiRow(const json::Object &row)
{
    PriceOiRow read;
    read.timestamp = json::textOf(row.if_contains("timestamp"));
    // Whole numbers are taken in their own integer kind and do not pass through double, so no
    // digits are lost. A real such as 1700.9 becomes 1700. A number sent as text is not accepted
    // and leaves the field at none.
    if (const json::Value *ms = row.if_contains("timestamp_ms"); ms && ms->is_number())
        read.timestampMs = ms->is_int64()    ? ms->get_int64()
                           : ms->is_uint64() ? qint64(ms->get_uint64())
                                             : qint64(std::trunc(ms->to_number<double>()));
    read.priceChangePct = readNumberOrZero(row.if_contains("price_change_pct"));
    read.oiChangePct = readNumberOrZero(row.if_contains("oi_change_pct"));
    read.marketAction = priceOiCode(row.if_contains("market_action"));
    const json::Value *cvd = row.if_contains("cvd_direction");
    read.cvdDirection = sig::SignalValue(cvd);
    read.cvdCode = priceOiCode(cvd);
    // Trimming applies to this flag alone. A value of blanks leaves the blanks in cvdCode but
    // counts as not present.
    read.cvdPresent = !json::textOf(cvd).value_or(QString()).trimmed().isEmpty();
    read.regimeChanged = isJsonTrue(row.if_contains("regime_changed"));
    read.cvdConfirmed = isJsonTrue(row.if_contains("cvd_confirmed"));
    return read;
}

// Takes the reply by value because it takes it apart; a caller that is finished with its reply can
// move it in and save the copy.
PriceOiAnalysisRecord readPriceOiAnalysis(json::Object reply)
{
    PriceOiAnalysisRecord read;
    read.symbol = json::textOf(reply.if_contains("symbol"));
    read.timeframe = json::textOf(reply.if_contains("timeframe"));
    read.lastUpdated = json::textOf(reply.if_contains("last_updated"));
    read.hasMoreHistory = isJsonTrue(reply.if_contains("has_more_history"));
    if (const json::Value *data = reply.if_contains("data"); data && data->is_array()) {
        // The size is an upper bound, since elements that are not objects are skipped in the loop.
        read.rows.reserve(qsizetype(data->get_array().size()));
        for (const json::Value &row : data->get_array())
            if (row.is_object())
                read.rows.append(readPriceOiRow(row.get_object()));
    }
    const json::Object rankings = readMap(reply.if_contains("summary_rankings"));
    for (const json::Object &entry : readMapList(rankings.if_contains("bullish")))
        read.bullishRankings.append(readPriceOiRankingEntry(entry));
    for (const json::Object &entry : readMapList(rankings.if_contains("bearish")))
        read.bearishRankings.append(readPriceOiRankingEntry(entry));
    read.outcomes = readPriceOiOutcomes(reply.if_contains("outcomes"));
    // latest stays none unless it is an object, so that a view can show its placeholder instead of
    // an insight made of zeros.
    if (const json::Value *latest = reply.if_contains("latest"); latest && latest->is_object())
        read.latest = readPriceOiInsight(latest->get_object());
    read.evidence = readPriceOiEvidence(reply.if_contains("insights"));
    // The rows are typed by now, so the raw list goes and the candles are not held twice. This has
    // to follow the loop above, which reads from that list, and the move has to come last, since
    // every reader before it looks into reply.
    reply.erase("data");
    read.sections = std::move(reply);
    return read;
}

// Returns a new record and leaves the given one as it was, so holders of the shared analysis see
// no change. With a page of candles 1, 2 and rows 3, 4 the result is 1, 2, 3, 4. The page must
// hold the older candles, or the rows lose their oldest-first order.
PriceOiAnalysisRecord mergeOlderRows(const PriceOiAnalysisRecord &analysis, const QList<PriceOiRow> &page)
{
    PriceOiAnalysisRecord merged = analysis;
    merged.rows = page + analysis.rows;
    return merged;
}

// ---- The thresholds page --------------------------------------------------------------------

namespace price_oi_threshold_parts {

// Stricter than readNumberOrZero: a text such as "0.5" gives none, which lets the caller keep its
// own default instead of getting 0.
std::optional<double> finiteNumber(const json::Value *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    const double n = value->to_number<double>();
    return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

// Keeps the JSON value beside its display text, which is rounded. A default of 0.123456 shows as
// "0.1235", but what is kept here does not go through that rounding.
QByteArray sentAsItCame(const json::Value *value)
{
    return value ? json::encode(*value) : QByteArrayLiteral("null");
}

} // namespace price_oi_threshold_parts

// A JSON number is tried first, then a text through thresholdNumber. 0.123456 gives "0.1235" and
// 0.00004 gives "0", because rounding to four decimals comes before the zeros are trimmed.
QString formatThresholdPct(const json::Value *value)
{
    std::optional<double> n = price_oi_threshold_parts::finiteNumber(value);
    if (!n && value && value->is_string())
        n = thresholdNumber(json::toQString(value->as_string()));
    if (!n)
        return QStringLiteral("-");
    return numtext::trimTrailingZeros(numtext::fixed(*n, 4), 0);
}

PriceOiThresholds readPriceOiThresholds(const json::Object &reply)
{
    using namespace price_oi_threshold_parts;
    PriceOiThresholds read;
    read.canEdit = isJsonTrue(reply.if_contains("can_edit"));
    // Each bound falls back separately to the value the record starts with, so a reply with only
    // min_pct still has 5 as its upper bound.
    read.minPct = finiteNumber(reply.if_contains("min_pct")).value_or(read.minPct);
    read.maxPct = finiteNumber(reply.if_contains("max_pct")).value_or(read.maxPct);
    const json::Value *list = reply.if_contains("timeframes");
    // The edit right and the bounds are already read at this point and are returned with an empty
    // row list.
    if (!list || !list->is_array())
        return read;
    for (const json::Value &item : list->as_array()) {
        if (!item.is_object())
            continue;
        // A reference into the reply, not a copy as readMap would give. It is valid because reply
        // outlives the loop.
        const json::Object &o = item.as_object();
        PriceOiThresholdRow row;
        row.timeframe = json::compactText(o.if_contains("timeframe"));
        row.timeframeSent = sentAsItCame(o.if_contains("timeframe"));
        row.price = formatThresholdPct(o.if_contains("price_threshold_pct"));
        row.oi = formatThresholdPct(o.if_contains("oi_threshold_pct"));
        row.defaultPrice = formatThresholdPct(o.if_contains("default_price_threshold_pct"));
        row.defaultOi = formatThresholdPct(o.if_contains("default_oi_threshold_pct"));
        row.defaultPriceSent = sentAsItCame(o.if_contains("default_price_threshold_pct"));
        row.defaultOiSent = sentAsItCame(o.if_contains("default_oi_threshold_pct"));
        row.customised = isJsonTrue(o.if_contains("customised"));
        if (const json::Value *g = o.if_contains("guidance"); g && g->is_object()) {
            const json::Object &guidance = g->as_object();
            const json::Value *samples = guidance.if_contains("samples");
            // The four texts below are filled for any guidance object, even one with 0 samples.
            // Whether guidance is to be shown is therefore told by this flag and not by the texts.
            row.hasGuidance = samples && samples->is_number() && samples->to_number<double>() > 0;
            row.priceMedian = formatThresholdPct(guidance.if_contains("price_median_pct"));
            row.priceP80 = formatThresholdPct(guidance.if_contains("price_p80_pct"));
            row.oiMedian = formatThresholdPct(guidance.if_contains("oi_median_pct"));
            row.oiP80 = formatThresholdPct(guidance.if_contains("oi_p80_pct"));
        }
        read.rows.append(std::move(row));
    }
    return read;
}

} // namespace analytics
