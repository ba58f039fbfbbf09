#include "plot/line_layer.h"

#include "plot/paint_cache.h"
#include "plot/series_paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <typeinfo>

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

namespace {

// The segments a line strokes over `range` (what its pen follows), counted up to just past
// `limit`: a run of present values adds one per step between its points, or, where several
// indices share a device pixel column, one per step between the columns' lowest and highest
// points.
int lineStrokedSegments(const double *data, IndexRange range, bool reduce, bool steps, double ax, double bx, double dpr,
                        int limit = kWideLineMaxSegments)
{
    int segments = 0;
    int points = 0;  // of the run under way
    for (int k = range.first; k <= range.last;) {
        if (isAbsent(data[k])) {
            segments += std::max(0, points - 1);
            points = 0;
            ++k;
            continue;
        }
        if (reduce) {
            const int column = columnOf(ax + bx * k, dpr);
            int lo = k, hi = k, j = k + 1;
            for (; j <= range.last && !isAbsent(data[j]) && columnOf(ax + bx * j, dpr) == column; ++j) {
                if (data[j] < data[lo])
                    lo = j;
                if (data[j] > data[hi])
                    hi = j;
            }
            points += lo == hi ? 1 : 2;
            k = j;
        } else {
            points += steps && points > 0 ? 2 : 1;
            ++k;
        }
        if (segments + points - 1 > limit)
            return segments + points - 1;
    }
    return segments + std::max(0, points - 1);
}

// Indices between two restarts of a dashed line's pattern: about 256 pixels of candles, a power
// of two (the same for every paint at one zoom).
int lineDashBlock(double pxPerIndex)
{
    if (!(pxPerIndex > 0) || !std::isfinite(pxPerIndex))
        return 1;
    const double wanted = std::clamp(256.0 / pxPerIndex, 1.0, 65536.0);
    return 1 << int(std::lround(std::log2(wanted)));
}

// The first index of the device pixel column of `index` (several indices share one when zoomed
// out), not before `floor`.
int lineColumnStart(int index, int floor, double ax, double bx, double dpr, bool reduce)
{
    if (!reduce)
        return std::max(index, floor);
    const int column = columnOf(ax + bx * index, dpr);
    while (index > floor && columnOf(ax + bx * (index - 1), dpr) >= column)
        --index;
    return std::max(index, floor);
}

}  // namespace

void LineLayer::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    const int n = int(values.size());
    const IndexRange range = map.visibleIndexRange(n);
    if (!map.isValid() || range.isEmpty())
        return;
    // A paint that keeps some columns only strokes and stamps the points near them; how the line
    // is stroked still follows every visible point, so the kept columns come out as in a whole paint.
    const IndexRange painted = map.paintedIndexRange(n);
    const bool trimmed = painted.first > range.first || painted.last < range.last;
    const double ax = map.x(0), bx = map.pxPerX(), top = map.plotRect().top(), bottom = map.plotRect().bottom();
    auto yOf = [&](double v) { return clampPixel(map.y(v), top, bottom); };
    const double *data = values.data();
    // More than one index per device pixel column: each column keeps its minimum and maximum.
    const bool reduce = bx * ctx.dpr < 1.0;

    if (stroke && color.alpha() > 0) {
        const bool dashed = !dashes.empty();
        // The points built: every visible one, or, for a paint that keeps some columns, those
        // of whole device columns around them. A dashed line's pattern starts again at the first
        // point of every block of lineDashBlock() indices (and of every run), so that where a dash
        // falls follows the candles, not the view: its points start at the block's beginning.
        IndexRange built = range;
        if (trimmed) {
            const int before = reduce ? columnOf(ax + bx * painted.first, ctx.dpr) - 2 : 0;
            const int after = reduce ? columnOf(ax + bx * painted.last, ctx.dpr) + 2 : 0;
            built = painted;
            if (reduce) {
                while (built.first > range.first && columnOf(ax + bx * (built.first - 1), ctx.dpr) >= before)
                    --built.first;
                while (built.last < range.last && columnOf(ax + bx * (built.last + 1), ctx.dpr) <= after)
                    ++built.last;
            }
        }
        const int block = dashed ? lineDashBlock(bx) : 0;
        if (dashed)
            built.first = lineColumnStart(built.first / block * block, 0, ax, bx, ctx.dpr, reduce);
        std::vector<QPointF> points;
        std::vector<int> starts;
        std::vector<QPointF> isolated;
        std::vector<int> picked;
        points.reserve(size_t(reduce ? 2 * map.plotRect().width() * ctx.dpr + 8 : built.size() * (steps ? 2 : 1)));
        int nextRestart = 0;
        auto add = [&](double x, double y, int index) {
            if (dashed && index >= nextRestart) {
                // The pattern starts again here: this point ends the run before and begins the next.
                if (!points.empty() && int(points.size()) > starts.back()) {
                    points.emplace_back(x, y);
                    starts.push_back(int(points.size()));
                }
                nextRestart = (index / block + 1) * block;
            }
            points.emplace_back(x, y);
        };
        int i = built.first;
        while (i <= built.last) {
            if (isAbsent(data[i])) {
                ++i;
                continue;
            }
            int end = i;
            while (end + 1 <= built.last && !isAbsent(data[end + 1]))
                ++end;
            if (end > i) {
                starts.push_back(int(points.size()));
                nextRestart = dashed ? (i / block + 1) * block : 0;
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
        // A dot where a present value has no present neighbour within the visible range.
        if (isolatedDots)
            for (int k = painted.first; k <= painted.last; ++k)
                if (!isAbsent(data[k]) && (k == range.first || isAbsent(data[k - 1])) && (k == range.last || isAbsent(data[k + 1])))
                    isolated.emplace_back(ax + bx * k, yOf(data[k]));
        // A paint that keeps some rows leaves out the segments that pass above or below them
        // (each segment is drawn as it would be in the whole line).
        const double rowsTop = map.paintingTop() - width - 2, rowsBottom = map.paintingBottom() + width + 2;
        if (!dashed && (std::isfinite(rowsTop) || std::isfinite(rowsBottom))) {
            std::vector<QPointF> kept;
            std::vector<int> keptStarts;
            kept.reserve(points.size());
            for (size_t r = 0; r < starts.size(); ++r) {
                const size_t from = size_t(starts[r]), to = r + 1 < starts.size() ? size_t(starts[r + 1]) : points.size();
                bool open = false;
                for (size_t k = from + 1; k < to; ++k) {
                    const double y0 = points[k - 1].y(), y1 = points[k].y();
                    if (std::max(y0, y1) < rowsTop || std::min(y0, y1) > rowsBottom) {
                        open = false;
                        continue;
                    }
                    if (!open) {
                        keptStarts.push_back(int(kept.size()));
                        kept.push_back(points[k - 1]);
                        open = true;
                    }
                    kept.push_back(points[k]);
                }
            }
            points = std::move(kept);
            starts = std::move(keptStarts);
        }
        StrokeStyle style{color, width, dashes, roundCaps};
        // Lines of one pixel or less take the thin pen whatever their length.
        const int segments = width > 1.0 ? lineStrokedSegments(data, range, reduce, steps, ax, bx, ctx.dpr) : 0;
        const StrokeMode mode = strokeModeFor(style, segments, ctx.dpr);
        // Dashes far outside the plot are cut but not drawn.
        const QRectF plot = map.plotRect();
        strokeRunsAs(painter, points, starts, style, ctx.dpr, mode, plot.left() - width - 2, plot.right() + width + 2);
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

bool LineLayer::panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &) const
{
    // A painter of its own may paint anything; a subclass paints its own way.
    if (pointPainter || typeid(*this) != typeid(LineLayer))
        return false;
    if (!stroke || color.alpha() == 0 || width <= 1.0)
        return true;
    // The pen follows the number of visible segments: the same pen before and after.
    const int n = int(values.size());
    auto segments = [&](const CoordinateMap &map, double dpr) {
        return lineStrokedSegments(values.data(), map.visibleIndexRange(n), map.pxPerX() * dpr < 1.0, steps, map.x(0),
                               map.pxPerX(), dpr);
    };
    const StrokeStyle style{color, width, dashes, roundCaps};
    return strokeModeFor(style, segments(before.map, before.dpr), before.dpr)
           == strokeModeFor(style, segments(now.map, now.dpr), now.dpr);
}

void LineLayer::collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                              std::vector<SeriesPoint> &out) const
{
    collectSeriesPoint(name(), values, index, pixel, map, out);
}

}  // namespace plot
