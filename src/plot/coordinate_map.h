#pragma once
// Chart coordinates to pixels and back for one plot rectangle. Horizontally a chart x goes
// through the shared pan/zoom matrix: x = (x - minX) / (maxX - minX) * w * s + tx, with s its
// largest axis scale and tx its horizontal translation; vertically y = (maxY - y) / (maxY - minY) * h
// (chart plots scale horizontally only). Both are offset by the plot rectangle's top left.
#include "plot/matrix4.h"

#include <QRectF>

#include <limits>

namespace plot {

struct Bounds {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;

    // Finite, with maxX > minX and maxY > minY.
    bool isValid() const;
    friend bool operator==(const Bounds &, const Bounds &) = default;
};

// A range of indices, both ends included; empty when last < first.
struct IndexRange {
    int first = 0;
    int last = -1;
    bool isEmpty() const { return last < first; }
    int size() const { return isEmpty() ? 0 : last - first + 1; }
    friend bool operator==(const IndexRange &, const IndexRange &) = default;
};

// Visible indices of `count` values with two spare indices on each side, for a plot `width`
// wide under `scale` and translation `tx`: (0, -1) without values, every index when the inputs
// cannot place anything.
IndexRange visibleRangeFor(int count, double minX, double maxX, double scale, double tx, double width);

class CoordinateMap {
public:
    CoordinateMap() = default;
    CoordinateMap(const QRectF &plotRect, const Bounds &bounds, const Matrix4 &matrix);

    const QRectF &plotRect() const { return m_plot; }
    const Bounds &bounds() const { return m_bounds; }
    const Matrix4 &matrix() const { return m_matrix; }
    double scale() const { return m_scale; }
    double translateX() const { return m_tx; }

    // A positive plot size, valid bounds and a finite positive scale; a map that is not valid
    // places nothing (its conversions give NaN).
    bool isValid() const { return m_valid; }

    double x(double chartX) const { return m_ax + m_bx * chartX; }
    double y(double chartY) const { return m_ay + m_by * chartY; }
    QPointF point(double chartX, double chartY) const { return {x(chartX), y(chartY)}; }
    double chartX(double pixelX) const;
    double chartY(double pixelY) const;
    // Pixels per chart x unit (the width of one candle slot) and per chart y unit (positive).
    double pxPerX() const { return m_bx; }
    double pxPerY() const { return -m_by; }

    // The indices of `count` values that lie in the plot horizontally, with 2 spare each side.
    IndexRange visibleIndexRange(int count) const;
    // The same map for a paint that keeps only the pixel columns from `left` to `right`.
    CoordinateMap paintingColumns(double left, double right) const;
    // The same map for a paint that keeps only the pixels of `area` (its columns and rows).
    CoordinateMap paintingArea(const QRectF &area) const;
    // The pixel columns and rows a paint keeps (infinite ends: all).
    double paintingLeft() const { return m_paintLeft; }
    double paintingRight() const { return m_paintRight; }
    double paintingTop() const { return m_paintTop; }
    double paintingBottom() const { return m_paintBottom; }
    // The visible indices whose points a paint keeps, with 2 spare each side: all visible ones
    // unless the paint keeps only some columns.
    IndexRange paintedIndexRange(int count) const;
    // The chart x range that the plot shows at its left and right edges.
    double visibleMinX() const { return chartX(m_plot.left()); }
    double visibleMaxX() const { return chartX(m_plot.right()); }

private:
    QRectF m_plot;
    Bounds m_bounds;
    Matrix4 m_matrix;
    double m_scale = 1, m_tx = 0;
    bool m_valid = false;
    double m_paintLeft = -std::numeric_limits<double>::infinity();
    double m_paintRight = std::numeric_limits<double>::infinity();
    double m_paintTop = -std::numeric_limits<double>::infinity();
    double m_paintBottom = std::numeric_limits<double>::infinity();
    // x = m_ax + m_bx * chartX, y = m_ay + m_by * chartY.
    double m_ax = 0, m_bx = 0, m_ay = 0, m_by = 0;
};

}  // namespace plot
