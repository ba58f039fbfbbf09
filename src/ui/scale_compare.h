#pragma once
// Whether two zoom scales (or any two reals a view compares after a change) differ by more than
// rounding: both finite and more than 0.0001 apart.
#include <cmath>

namespace ui {

inline constexpr double kScaleEpsilon = 1e-4;

inline bool differsBeyondEpsilon(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) > kScaleEpsilon;
}

} // namespace ui
