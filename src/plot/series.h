#pragma once
// One value per index (per candle on a chart); NaN marks an absent value. Lines break at an
// absent value, fills and bars skip it and ranges ignore it.
#include <algorithm>
#include <cmath>
#include <cstring>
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
    if (&a == &b)
        return none;
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    if constexpr (std::is_trivially_copyable_v<T>) {
        // Equal bits are equal values (an absent value included): whole blocks compare at once.
        constexpr size_t kBlock = 512;
        while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock * sizeof(T)) == 0)
            i += kBlock;
    }
    for (; i < n; ++i) {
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
