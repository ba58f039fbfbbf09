#pragma once
// One value per index (per candle on a chart); NaN marks an absent value. Lines break at an
// absent value, fills and bars skip it and ranges ignore it.
#include <cmath>
#include <limits>
#include <vector>

namespace plot {

using Series = std::vector<double>;

inline constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

inline bool isAbsent(double v) { return std::isnan(v); }

}  // namespace plot
