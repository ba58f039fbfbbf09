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
    const double ax = map.x(0), bx = map.pxPerX(), top = map.plotRect().top(), bottom = map.plotRect().bottom();
    auto yOf = [&](double v) { return clampPixel(map.y(v), top, bottom); };
    const double *data = values.data();
    // More than one index per device pixel column: each column keeps its minimum and maximum.
    const bool reduce = bx * ctx.dpr < 1.0;

    if (stroke && color.alpha() > 0) {
        std::vector<QPointF> points;
        std::vector<int> starts;
        std::vector<QPointF> isolated;
        std::vector<int> picked;
        points.reserve(size_t(reduce ? 2 * map.plotRect().width() * ctx.dpr + 8 : range.size() * (steps ? 2 : 1)));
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
                if (isolatedDots)
                    isolated.emplace_back(ax + bx * i, yOf(data[i]));
            } else {
                starts.push_back(int(points.size()));
                if (reduce) {
                    picked.clear();
                    appendColumnEnvelope(data, i, end, ax, bx, ctx.dpr, picked);
                    for (int k : picked)
                        points.emplace_back(ax + bx * k, yOf(data[k]));
                } else {
                    for (int k = i; k <= end; ++k) {
                        const double y = yOf(data[k]);
                        if (steps && k > i)
                            points.emplace_back(ax + bx * k, points.back().y());
                        points.emplace_back(ax + bx * k, y);
                    }
                }
            }
            i = end + 1;
        }
        StrokeStyle style{color, width, dashes, roundCaps};
        strokeRuns(painter, points, starts, style, ctx.dpr);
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
        for (int i = range.first; i <= range.last; ++i) {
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
