#pragma once
// How many coins each side of a bull/bear summary lists: the reply's `summary_top_limit` when it
// is a JSON number of at least 1, its whole part; 10 otherwise (absent, a text, 0 or less, not
// finite, or a positive fraction below 1, which would empty both lists although the backend asked
// for some). Pure: every summary of the analysis widgets reads it through here, and reads the
// timeframes it orders (sig::orderTimeframes) through recordTimeframe.
#include "core/json.h"

#include <cmath>
#include <limits>

namespace settings {

inline constexpr int kDefaultSummaryTopLimit = 10;

inline int summaryTopLimit(const json::Object *reply)
{
    if (!reply)
        return kDefaultSummaryTopLimit;
    const json::Value *value = reply->if_contains("summary_top_limit");
    if (!value)
        return kDefaultSummaryTopLimit;
    double number = 0;
    if (value->is_int64())
        number = double(value->as_int64());
    else if (value->is_uint64())
        number = double(value->as_uint64());
    else if (value->is_double())
        number = value->as_double();
    else
        return kDefaultSummaryTopLimit;
    if (!std::isfinite(number) || number < 1)
        return kDefaultSummaryTopLimit;
    const double whole = std::trunc(number);
    if (whole >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(whole);
}

// A record's `timeframe` member as it is (null when absent).
inline const json::Value *recordTimeframe(const json::Object &record QV_LIFETIMEBOUND) { return record.if_contains("timeframe"); }

} // namespace settings
