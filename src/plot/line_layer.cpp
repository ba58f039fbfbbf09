#include "plot/line_layer.h"

#include "plot/paint_cache.h"
#include "plot/series_paint.h"

#include <QPainter>

#include <cmath>

namespace plot {

using namespace detail;

namespace {
constexpr int kDirectDotLimit = 64;
}  // namespace

LineLayer::LineLayer(QString name, Series v, QColor c, double w)
    : Layer(std::move(name)), values(std::move(v)), color(std::move(c)), width(w)
{
}

QColor LineLayer::colorAt(int index) const
{
    return size_t(index) < pointColors.size() ? QColor::fromRgba(pointColors[size_t(index)]) : color;
}

std::optional<int> LineLayer::changedFrom(const Layer &previous) const
{
    const auto *p = dynamic_cast<const LineLayer *>(&previous);
    if (!p || p->name() != name() || pointPainter || p->pointPainter || p->color != color || p->width != width
        || p->dashes != dashes || p->roundCaps != roundCaps || p->steps != steps || p->stroke != stroke
        || p->isolatedDots != isolatedDots || p->dotRadius != dotRadius)
        return std::nullopt;
    return std::min(firstDifferentIndex(values, p->values, kUnchangedLayer),
                    firstDifferentIndex(pointColors, p->pointColors, kUnchangedLayer));
}

void LineLayer::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    const IndexRange range = map.visibleIndexRange(int(values.size()));
    if (!map.isValid() || range.isEmpty())
        return;
    // A paint that keeps some columns only strokes and stamps the points near them; how the line
    // is stroked still follows every visible point, so the kept columns come out as in a whole paint.
    const IndexRange painted = map.paintedIndexRange(int(values.size()));
    const bool trimmed = painted.first > range.first || painted.last < range.last;
    const double ax = map.x(0), bx = map.pxPerX(), top = map.plotRect().top(), bottom = map.plotRect().bottom();
    auto yOf = [&](double v) { return clampPixel(map.y(v), top, bottom); };
    const double *data = values.data();
    // More than one index per device pixel column: each column keeps its minimum and maximum.
    const bool reduce = bx * ctx.dpr < 1.0;

    if (stroke && color.alpha() > 0) {
        std::vector<QPointF> points;
        std::vector<int> starts;
        std::vector<int> indices;  // of each point, while the paint keeps some columns
        std::vector<QPointF> isolated;
        std::vector<int> picked;
        points.reserve(size_t(reduce ? 2 * map.plotRect().width() * ctx.dpr + 8 : range.size() * (steps ? 2 : 1)));
        auto add = [&](double x, double y, int index) {
            points.emplace_back(x, y);
            if (trimmed)
                indices.push_back(index);
        };
        int i = range.first;
        while (i <= range.last) {
            if (isAbsent(data[i])) {
                ++i;
                continue;
            }
            int end = i;
            while (end + 1 <= range.last && !isAbsent(data[end + 1]))
                ++end;
            if (end == i) {
                if (isolatedDots && i >= painted.first && i <= painted.last)
                    isolated.emplace_back(ax + bx * i, yOf(data[i]));
            } else {
                starts.push_back(int(points.size()));
                if (reduce) {
                    picked.clear();
                    appendColumnEnvelope(data, i, end, ax, bx, ctx.dpr, picked);
                    for (int k : picked)
                        add(ax + bx * k, yOf(data[k]), k);
                } else {
                    for (int k = i; k <= end; ++k) {
                        const double y = yOf(data[k]);
                        if (steps && k > i)
                            add(ax + bx * k, points.back().y(), k);
                        add(ax + bx * k, y, k);
                    }
                }
            }
            i = end + 1;
        }
        StrokeStyle style{color, width, dashes, roundCaps};
        const StrokeMode mode = strokeModeFor(style, int(points.size()) - int(starts.size()), ctx.dpr);
        // A dashed line keeps the dash phase it has from the first visible point.
        if (trimmed && dashes.empty()) {
            std::vector<QPointF> kept;
            std::vector<int> keptStarts;
            for (size_t r = 0; r < starts.size(); ++r) {
                const size_t from = size_t(starts[r]), to = r + 1 < starts.size() ? size_t(starts[r + 1]) : points.size();
                bool open = false;
                for (size_t k = from; k < to; ++k) {
                    if (indices[k] < painted.first || indices[k] > painted.last) {
                        open = false;
                        continue;
                    }
                    if (!open)
                        keptStarts.push_back(int(kept.size()));
                    open = true;
                    kept.push_back(points[k]);
                }
            }
            strokeRunsAs(painter, kept, keptStarts, style, ctx.dpr, mode);
        } else {
            strokeRunsAs(painter, points, starts, style, ctx.dpr, mode);
        }
        if (!isolated.empty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            const double r = std::max(width, 1.0);
            for (const QPointF &p : isolated)
                painter.drawEllipse(p, r, r);
        }
    }

    if (dotRadius > 0 || pointPainter) {
        painter.setPen(Qt::NoPen);
        // Many dots are stamped from a prepared sprite; a few are drawn exactly.
        const bool stamp = ctx.cache && range.size() > kDirectDotLimit;
        for (int i = painted.first; i <= painted.last; ++i) {
            if (isAbsent(data[i]))
                continue;
            const QPointF p(ax + bx * i, yOf(data[i]));
            const QColor c = colorAt(i);
            if (dotRadius > 0 && c.alpha() > 0) {
                if (stamp) {
                    const QImage &dot = ctx.cache->dot(c.rgba(), dotRadius, ctx.dpr);
                    const double half = dot.width() / ctx.dpr / 2;
                    painter.drawImage(QPointF(p.x() - half, p.y() - half), dot);
                } else {
                    painter.setBrush(c);
                    painter.drawEllipse(p, dotRadius, dotRadius);
                }
            }
            if (pointPainter)
                pointPainter(painter, p, i, data[i], c);
        }
    }
}

void LineLayer::collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                              std::vector<SeriesPoint> &out) const
{
    collectSeriesPoint(name(), values, index, pixel, map, out);
}

}  // namespace plot
