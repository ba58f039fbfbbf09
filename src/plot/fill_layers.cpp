/*
 * Paints filled areas as whole device pixel columns, each with a top row and an exclusive bottom
 * row. Both layers get their columns from one routine, which takes either a second series or a
 * constant level as the other edge, and hand them to one fill step that merges them into
 * rectangles. The layer with a level first splits its columns at the level's row, one colour for
 * each side. The remaining methods compare a layer with its predecessor or answer for a sideways
 * pan, so that the plot can keep what is already painted.
 */
#include "plot/fill_layers.h"

#include "plot/series_paint.h"

#include <QPainter>

#include <cmath>
#include <typeinfo>

namespace plot {

using namespace detail;

namespace {

// The filled device pixel columns of runs of indices where both edges are present: `second`
// null makes the level `base` the second edge. Between indices the edges are interpolated at
// each column's centre; where more than one index falls on a column, the column spans the
// lowest to the highest value there.
std::vector<ColumnInterval> fillColumns(const CoordinateMap &map, double dpr, const Series &first,
                                        const Series *second, double base)
{
    std::vector<ColumnInterval> out;
    // The shorter series sets the count, so an index in range is good for both.
    const int n = int(second ? std::min(first.size(), second->size()) : first.size());
    const IndexRange range = map.paintedIndexRange(n);
    if (!map.isValid() || range.isEmpty())
        return out;
    const QRectF plot = map.plotRect();
    const double ax = map.x(0), bx = map.pxPerX();
    const int rowMin = int(std::floor(plot.top() * dpr)), rowMax = int(std::ceil(plot.bottom() * dpr));
    // colMax is the last column itself, while rowMax is one past the last row, matching the
    // exclusive bottom of an interval.
    const int colMin = int(std::floor(plot.left() * dpr)), colMax = int(std::ceil(plot.right() * dpr)) - 1;
    auto row = [&](double pixelY) { return int(std::clamp(std::round(pixelY * dpr), double(rowMin), double(rowMax))); };
    auto push = [&](int column, double y0, double y1, bool atLeastOne) {
        if (column < colMin || column > colMax)
            return;
        // The edges may cross, so they are ordered here. Rows are clamped to the plot as doubles
        // before the conversion to int.
        int top = row(std::min(y0, y1)), bottom = row(std::max(y0, y1));
        // On dense data a column whose edges round to the same row still shows one row, unless
        // that row would lie below the plot.
        if (atLeastOne && bottom == top && bottom < rowMax)
            ++bottom;
        if (bottom > top)
            out.push_back({column, top, bottom});
    };
    const double *a = first.data();
    const double *b = second ? second->data() : nullptr;
    auto present = [&](int i) { return !isAbsent(a[i]) && (!b || !isAbsent(b[i])); };
    auto other = [&](int i) { return b ? b[i] : base; };
    std::vector<ColumnSpan> spans;
    int i = range.first;
    while (i <= range.last) {
        if (!present(i)) {
            ++i;
            continue;
        }
        // A run ends before the first index where either edge is absent, so nothing is
        // interpolated across a gap.
        int end = i;
        while (end + 1 <= range.last && present(end + 1))
            ++end;
        // Below one device pixel per index, interpolating at column centres would skip values, so
        // each column takes the extent of its indices instead.
        if (bx * dpr < 1.0) {
            spans.clear();
            appendColumnSpans(a, b, b ? kAbsent : base, i, end, ax, bx, dpr, spans);
            for (const ColumnSpan &span : spans)
                push(span.column, map.y(span.hi), map.y(span.lo), true);
        } else if (end > i) {
            // Takes the columns whose centres lie between the run's first and last points. With ax
            // 0, bx 10 and dpr 1, indices 0 to 1 give columns 0 to 9 in a plot that starts at 0. A
            // run of a single index has no width and fills nothing here.
            const int c0 = std::max(colMin, int(std::ceil((ax + bx * i) * dpr - 0.5)));
            const int c1 = std::min(colMax, int(std::floor((ax + bx * end) * dpr - 0.5)));
            for (int c = c0; c <= c1; ++c) {
                const double xc = (c + 0.5) / dpr;
                // Stopping at end - 1 keeps k + 1 inside the run, also when a centre falls on the
                // last point or rounding pushes it past.
                const int k = std::clamp(int(std::floor((xc - ax) / bx)), i, end - 1);
                // The fraction of the way from k to k + 1: in that example column 4 has its centre
                // at 4.5, so t is 0.45 and an edge going from 20 to 30 stands at 24.5.
                const double t = (xc - (ax + bx * k)) / bx;
                const double y0 = map.y(a[k] + (a[k + 1] - a[k]) * t);
                const double y1 = map.y(other(k) + (other(k + 1) - other(k)) * t);
                push(c, y0, y1, false);
            }
        }
        i = end + 1;
    }
    return out;
}

void fillColumnsWith(QPainter &painter, const std::vector<ColumnInterval> &columns, const QColor &color, double dpr)
{
    if (columns.empty() || color.alpha() == 0)
        return;
    std::vector<QRect> rows;
    appendBandRows(columns, rows);
    fillDeviceRects(painter, rows, color, dpr);
}

}  // namespace

FillBetween::FillBetween(QString name, Series a, Series b, QColor c)
    : Layer(std::move(name)), first(std::move(a)), second(std::move(b)), color(std::move(c))
{
}

void FillBetween::paint(QPainter &painter, const PaintContext &ctx) const
{
    // The level 0 goes unused, as the second series supplies the other edge.
    fillColumnsWith(painter, fillColumns(ctx.map, ctx.dpr, first, &second, 0), color, ctx.dpr);
}

AreaCut::AreaCut(QString name, Series v, double c, QColor a, QColor b)
    : Layer(std::move(name)), values(std::move(v)), cut(c), above(std::move(a)), below(std::move(b))
{
}

void AreaCut::paint(QPainter &painter, const PaintContext &ctx) const
{
    // Without a finite level and a valid map the row of the cut below could be NaN, which has no
    // int conversion.
    if (!std::isfinite(cut) || !ctx.map.isValid())
        return;
    const std::vector<ColumnInterval> columns = fillColumns(ctx.map, ctx.dpr, values, nullptr, cut);
    // Rows above the level take one colour, rows below it the other.
    const int cutRow = int(std::round(ctx.map.y(cut) * ctx.dpr));
    // An interval across the level is cut in two: rows 10 to 30 with cutRow 18 become 10 to 18 and
    // 18 to 30. As bottoms are exclusive, no row is painted in both colours, which matters when
    // they are translucent.
    std::vector<ColumnInterval> upper, lower;
    for (const ColumnInterval &c : columns) {
        if (c.top < cutRow)
            upper.push_back({c.column, c.top, std::min(c.bottom, cutRow)});
        if (c.bottom > cutRow)
            lower.push_back({c.column, std::max(c.top, cutRow), c.bottom});
    }
    fillColumnsWith(painter, upper, above, ctx.dpr);
    fillColumnsWith(painter, lower, below, ctx.dpr);
}

void AreaCut::collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                            std::vector<SeriesPoint> &out) const
{
    // The reported point lies on the series; the cut level gives none.
    collectSeriesPoint(name(), values, index, pixel, map, out);
}

}  // namespace plot

namespace plot {

std::optional<int> FillBetween::changedFrom(const Layer &previous) const
{
    const auto *p = dynamic_cast<const FillBetween *>(&previous);
    // A new colour affects columns everywhere, so no first index can describe the change.
    if (!p || p->name() != name() || p->color != color)
        return std::nullopt;
    // kUnchangedLayer is the largest int, so an index from either series wins over unchanged: 40
    // and unchanged give 40.
    return std::min(firstDifferentIndex(first, p->first, kUnchangedLayer),
                    firstDifferentIndex(second, p->second, kUnchangedLayer));
}

std::optional<int> AreaCut::changedFrom(const Layer &previous) const
{
    const auto *p = dynamic_cast<const AreaCut *>(&previous);
    // NaN does not equal itself, so two NaN levels need their own test; both layers paint nothing
    // then and count as having the same level.
    if (!p || p->name() != name() || p->above != above || p->below != below
        || !(p->cut == cut || (std::isnan(p->cut) && std::isnan(cut))))
        return std::nullopt;
    return firstDifferentIndex(values, p->values, kUnchangedLayer);
}

}  // namespace plot

namespace plot {

// The filled columns follow the candles' places: a pan by whole pixels moves them as they are.
bool FillBetween::panDamage(const PaintContext &, const PaintContext &, std::vector<QRectF> &) const
{
    // The exact type is compared because a subclass may paint something that does not move with
    // the candles.
    return typeid(*this) == typeid(FillBetween);
}

bool AreaCut::panDamage(const PaintContext &, const PaintContext &, std::vector<QRectF> &) const
{
    // The level stays on its row in a sideways pan, so the split between the colours moves along
    // unchanged; a subclass gets no such promise.
    return typeid(*this) == typeid(AreaCut);
}

}  // namespace plot
