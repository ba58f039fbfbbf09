/*
 * Reduces a plot rectangle, its bounds and a pan/zoom matrix to one linear equation per axis,
 * worked out once in the constructor. The inverse conversions and the index ranges read those
 * coefficients and the validity flag set with them. The visible range comes from scale and
 * translation alone; the painted range narrows it by taking the kept pixel columns back through
 * chartX(). The painting variants are copies with other limits, so the placement of points stays
 * the same.
 */
#include "plot/coordinate_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plot {

namespace {
constexpr double kMapNaN = std::numeric_limits<double>::quiet_NaN();

bool mapAllFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Clamps while still a double, since converting a double outside int's range is undefined; NaN has
// no order to clamp by and gives lo.
int mapClampIndex(double v, int lo, int hi)
{
    if (std::isnan(v))
        return lo;
    return int(std::clamp(v, double(lo), double(hi)));
}
}  // namespace

bool Bounds::isValid() const
{
    return mapAllFinite({minX, maxX, minY, maxY}) && maxX > minX && maxY > minY;
}

IndexRange visibleRangeFor(int count, double minX, double maxX, double scale, double tx, double width)
{
    if (count < 1)
        return {0, -1};
    // The comparisons are negated so that a NaN fails them too.
    if (!(width > 0 && scale > 0) || !mapAllFinite({minX, maxX, scale, tx, width}) || !(maxX > minX))
        return {0, count - 1};
    // With 100 values over 0 to 100, width 500, scale 2 and tx -250, the plot shows 25 to 75 and
    // the result is 23 to 77.
    const double span = maxX - minX;
    const double first = std::floor(-tx / (scale * width) * span + minX) - 2;
    const double last = std::ceil(minX + (width - tx) / (scale * width) * span) + 2;
    const int f = mapClampIndex(first, 0, count - 1);
    // Clamping from f keeps at least one index even when the values are panned out of view.
    return {f, mapClampIndex(last, f, count - 1)};
}

CoordinateMap::CoordinateMap(const QRectF &plotRect, const Bounds &bounds, const Matrix4 &matrix)
    : m_plot(plotRect), m_bounds(bounds), m_matrix(matrix), m_scale(matrix.scaleOf()), m_tx(matrix.translateX())
{
    m_valid = bounds.isValid() && plotRect.width() > 0 && plotRect.height() > 0 && std::isfinite(m_scale)
        && m_scale > 0 && std::isfinite(m_tx) && mapAllFinite({plotRect.left(), plotRect.top(), plotRect.width(), plotRect.height()});
    if (!m_valid) {
        m_ax = m_bx = m_ay = m_by = kMapNaN;
        return;
    }
    // For left 10, width 500, scale 2, bounds 0 to 100 and tx -250, m_bx is 10 and m_ax is -240,
    // so chart x 25 lands on the left edge at 10.
    m_bx = plotRect.width() * m_scale / (bounds.maxX - bounds.minX);
    m_ax = plotRect.left() + m_tx - bounds.minX * m_bx;
    // Negative because pixel rows grow downwards while values grow upwards.
    m_by = -plotRect.height() / (bounds.maxY - bounds.minY);
    m_ay = plotRect.top() - bounds.maxY * m_by;
}

double CoordinateMap::chartX(double pixelX) const
{
    if (!m_valid)
        return kMapNaN;
    return m_bounds.minX + (pixelX - m_plot.left() - m_tx) / m_bx;
}

double CoordinateMap::chartY(double pixelY) const
{
    if (!m_valid)
        return kMapNaN;
    return m_bounds.maxY + (pixelY - m_plot.top()) / m_by;
}

IndexRange CoordinateMap::visibleIndexRange(int count) const
{
    return visibleRangeFor(count, m_bounds.minX, m_bounds.maxX, m_scale, m_tx, m_plot.width());
}

CoordinateMap CoordinateMap::paintingColumns(double left, double right) const
{
    CoordinateMap map = *this;
    map.m_paintLeft = left;
    map.m_paintRight = right;
    return map;
}

CoordinateMap CoordinateMap::paintingArea(const QRectF &area) const
{
    CoordinateMap map = paintingColumns(area.left(), area.right());
    map.m_paintTop = area.top();
    map.m_paintBottom = area.bottom();
    return map;
}

IndexRange CoordinateMap::paintedIndexRange(int count) const
{
    IndexRange range = visibleIndexRange(count);
    if (!m_valid || range.isEmpty() || !(m_bx > 0))
        return range;
    // Each end only narrows the visible range, so columns away from the visible indices can leave
    // it empty; callers have to check.
    if (std::isfinite(m_paintLeft))
        range.first = std::max(range.first, mapClampIndex(std::floor(chartX(m_paintLeft)) - 2, 0, count - 1));
    if (std::isfinite(m_paintRight))
        range.last = std::min(range.last, mapClampIndex(std::ceil(chartX(m_paintRight)) + 2, 0, count - 1));
    return range;
}

}  // namespace plot
