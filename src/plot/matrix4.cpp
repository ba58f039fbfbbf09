/*
 * Builds a pan and zoom matrix from the identity and finds the largest scale of a matrix from its
 * axis columns.
 */
#include "plot/matrix4.h"

#include <algorithm>
#include <cmath>

namespace plot {

Matrix4 Matrix4::scaleTranslate(double scale, double tx, double ty)
{
    Matrix4 r;
    r.m[0] = r.m[5] = r.m[10] = scale;
    r.m[12] = tx;
    r.m[13] = ty;
    return r;
}

double Matrix4::scaleOf() const
{
    double largest = 0;
    for (int c = 0; c < 3; ++c) {
        const double x = m[size_t(c * 4)], y = m[size_t(c * 4 + 1)], z = m[size_t(c * 4 + 2)];
        // Squared lengths are compared, so one square root at the end is enough.
        largest = std::max(largest, x * x + y * y + z * z);
    }
    return std::sqrt(largest);
}

}  // namespace plot
