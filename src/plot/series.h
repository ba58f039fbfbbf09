#pragma once
// One value per index (per candle on a chart); NaN marks an absent value. Lines break at an
// absent value, fills and bars skip it and ranges ignore it.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <limits>
#include <vector>

namespace plot {

using Series = std::vector<double>;

inline constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

inline bool isAbsent(double v) { return std::isnan(v); }

// The first index where `a` and `b` differ (an absent value equals an absent value; a missing
// tail differs), or `none` when they are the same.
template <typename T>
int firstDifferentIndex(const std::vector<T> &a, const std::vector<T> &b, int none)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        if constexpr (std::is_floating_point_v<T>)
            if (isAbsent(a[i]) && isAbsent(b[i]))
                continue;
        return int(i);
    }
    return a.size() == b.size() ? none : int(n);
}

}  // namespace plot
