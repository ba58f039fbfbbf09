#pragma once
// The pan/zoom matrix shared by the plots of a chart: 16 doubles in column-major order, the
// horizontal translation at index 12 and the vertical one at index 13.
#include <array>
#include <cstddef>

namespace plot {

struct Matrix4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 identity() { return {}; }
    // The identity with `scale` on the first three diagonal entries and the given translation.
    static Matrix4 scaleTranslate(double scale, double tx, double ty = 0);

    double operator[](int i) const { return m[std::size_t(i)]; }
    double &operator[](int i) { return m[std::size_t(i)]; }

    // The largest axis scale: the longest of the first three column vectors over their first
    // three rows.
    double scaleOf() const;
    double translateX() const { return m[12]; }
    double translateY() const { return m[13]; }

    friend bool operator==(const Matrix4 &a, const Matrix4 &b) { return a.m == b.m; }
    friend bool operator!=(const Matrix4 &a, const Matrix4 &b) { return !(a == b); }
};

}  // namespace plot
