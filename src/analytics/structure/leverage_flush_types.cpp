/*
 * Turns the decoded JSON reply into plain structs without rejecting it for missing or mistyped
 * members. Every lookup goes through one helper that accepts null and non-objects, so lookups can
 * be chained and a missing branch simply leaves its figures empty and its signs unmet.
 */
#include "analytics/structure/leverage_flush_types.h"

#include <cmath>

namespace analytics {

namespace {

// The value under `key` of `object` when `object` is an object, else nothing.
const json::Value *flushMember(const json::Value *object, const char *key)
{
    // The result points into `object`, so it is valid only as long as that value lives.
    if (!object || !object->is_object())
        return nullptr;
    return json::find(object->get_object(), QString::fromLatin1(key));
}

FlushFigure figureAt(const json::Value *object, const char *key) { return flushFigure(flushMember(object, key)); }

// Strict on purpose: 1 or "true" does not count as met.
bool signMet(const json::Value *marks, const char *key)
{
    const json::Value *mark = flushMember(marks, key);
    return mark && mark->is_bool() && mark->get_bool();
}

FlushRatioGroup ratioGroup(const json::Value *group)
{
    // Filled by position, so the order must follow the fields of FlushRatioGroup.
    return {figureAt(group, "latest"), figureAt(group, "day_ago"), figureAt(group, "median_30d")};
}

} // namespace

FlushFigure flushFigure(const json::Value *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    return value->to_number<double>();
}

LeverageFlushReply readLeverageFlushReply(const json::Object &object)
{
    // Wrapped in a value so that the top level uses the same helper as the nested ones. The
    // pointers below lead into this local copy; only copied figures and texts leave the function.
    const json::Value reply(object);
    LeverageFlushReply r;
    if (const json::Value *status = flushMember(&reply, "status"); status && status->is_string())
        r.status = json::toQString(status->get_string());
    // 2.9 becomes 2 and -0.5 becomes 0.
    if (const FlushFigure met = figureAt(&reply, "marks_met"))
        r.marksMet = qint64(std::trunc(*met));
    const json::Value *marks = flushMember(&reply, "marks");
    r.leverageMet = signMet(marks, "leverage");
    r.crowdMet = signMet(marks, "crowd");
    r.fundingMet = signMet(marks, "funding");
    r.crowd = ratioGroup(flushMember(&reply, "crowd"));
    r.topAccounts = ratioGroup(flushMember(&reply, "top_accounts"));
    r.topPositions = ratioGroup(flushMember(&reply, "top_positions"));
    const json::Value *oi = flushMember(&reply, "open_interest");
    // Also by position: swapping two entries would still compile, as all six have the same type.
    r.openInterest = {figureAt(oi, "latest"),  figureAt(oi, "day_ago"),        figureAt(oi, "median_30d"),
                      figureAt(oi, "high_7d"), figureAt(oi, "drop_from_high"), figureAt(oi, "flush_drop")};
    const json::Value *funding = flushMember(&reply, "funding");
    r.funding.latest = figureAt(funding, "latest");
    // A "current" of null or of another type leaves hasCurrent false, and the panel then omits the
    // next-settlement line.
    if (const json::Value *current = flushMember(funding, "current"); current && current->is_object()) {
        r.funding.hasCurrent = true;
        r.funding.nextFundingTimeMs = figureAt(current, "next_funding_time_ms");
        r.funding.currentRate = figureAt(current, "funding_rate");
    }
    // Order and count are kept, even for entries without figures, because the panel picks the
    // day-ago rate by index.
    if (const json::Value *settlements = flushMember(funding, "settlements"); settlements && settlements->is_array()) {
        for (const json::Value &settlement : settlements->get_array())
            r.funding.settlements.append({figureAt(&settlement, "time_ms"), figureAt(&settlement, "rate")});
    }
    r.checkedAtMs = figureAt(&reply, "checked_at_ms");
    r.recordedUntilMs = figureAt(&reply, "recorded_until_ms");
    return r;
}

} // namespace analytics
