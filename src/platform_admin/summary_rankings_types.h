#pragma once
// The display settings the summary rankings page reads: how many symbols a summary lists per
// side, read once from the settings reply.
#include "core/json.h"

#include <algorithm>
#include <cmath>

namespace platform_admin {

inline constexpr int kSummaryTopLimitMin = 3;
inline constexpr int kSummaryTopLimitMax = 50;
inline constexpr double kSummaryTopLimitDefault = 10;

// `summary_top_limit`: a number limited to 3–50; anything else (a text, null, nothing) gives 10.
inline double readSummaryTopLimit(const json::Object &settings)
{
    const json::Value *value = settings.if_contains("summary_top_limit");
    if (!value || !value->is_number())
        return kSummaryTopLimitDefault;
    const double v = value->to_number<double>();
    if (!std::isfinite(v))
        return kSummaryTopLimitDefault;
    return std::clamp(v, double(kSummaryTopLimitMin), double(kSummaryTopLimitMax));
}

} // namespace platform_admin
