/*
 * Fills the area between two series, or between one series and a fixed level with separate colours
 * above and below that level. Both paint methods first have buildFillPolygons turn the visible
 * indices into closed outlines and then give these to fillPolygons, which draws them without a
 * border. A gap in the data ends one outline and starts another, so a fill does not bridge missing
 * values. Nothing is kept between paints: the outlines are rebuilt from the layer's series and the
 * map in the context.
 */
#include "chart/plot/fill_layers.h"

#include "chart/plot/series_paint.h"

#include <QPainter>

#include <cmath>

namespace plot {

using namespace detail;

namespace {

// Outlines of the filled runs: for runs of indices where both edges are present, the first
// edge forwards and the second backwards. `second` null: the level `base` is the second edge.
// When more than one index falls on a device pixel column the run becomes a band between the
// per-column lowest and highest values.
void buildFillPolygons(const CoordinateMap &map, double dpr, const Series &first, const Series *second, double base,
                       std::vector<QPolygonF> &out)
{
    // The shorter series sets the count, so with sizes 5 and 3 only indices 0 to 2 are filled and
    // neither array is read past its end.
    const int n = int(second ? std::min(first.size(), second->size()) : first.size());
    const IndexRange range = map.visibleIndexRange(n);
    if (!map.isValid() || range.isEmpty())
        return;
    const double ax = map.x(0), bx = map.pxPerX(), top = map.plotRect().top(), bottom = map.plotRect().bottom();
    auto yOf = [&](double v) { return clampPixel(map.y(v), top, bottom); };
    const double *a = first.data();
    const double *b = second ? second->data() : nullptr;
    auto present = [&](int i) { return !isAbsent(a[i]) && (!b || !isAbsent(b[i])); };
    auto other = [&](int i) { return b ? b[i] : base; };
    // True when neighbouring indices lie less than one device pixel apart: 0.25 px per index at
    // dpr 2 gives 0.5, so about two indices share a column.
    const bool reduce = bx * dpr < 1.0;
    std::vector<ColumnSpan> spans;
    int i = range.first;
    while (i <= range.last) {
        if (!present(i)) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 <= range.last && present(end + 1))
            ++end;
        if (end > i || !b) {
            QPolygonF poly;
            if (reduce) {
                spans.clear();
                // With two series kAbsent stands for "no level", so a span covers just the two
                // curves; with one series the level is drawn into the span.
                appendColumnSpans(a + 0, b, b ? kAbsent : base, i, end, ax, bx, dpr, spans);
                poly.reserve(qsizetype(2 * spans.size()));
                // The end columns use the exact x of the run's first and last index instead of the
                // column centre, so the fill starts and stops where the run does.
                const double x0 = ax + bx * i, x1 = ax + bx * end;
                for (size_t k = 0; k < spans.size(); ++k) {
                    const double x = k == 0 ? x0 : k + 1 == spans.size() ? x1 : (spans[k].column + 0.5) / dpr;
                    poly << QPointF(x, yOf(spans[k].hi));
                }
                for (size_t k = spans.size(); k-- > 0;) {
                    const double x = k == 0 ? x0 : k + 1 == spans.size() ? x1 : (spans[k].column + 0.5) / dpr;
                    poly << QPointF(x, yOf(spans[k].lo));
                }
            } else {
                poly.reserve(2 * (end - i + 1));
                for (int k = i; k <= end; ++k)
                    poly << QPointF(ax + bx * k, yOf(a[k]));
                for (int k = end; k >= i; --k)
                    poly << QPointF(ax + bx * k, yOf(other(k)));
            }
            // A run of a single index yields two points, one per edge, which enclose no area.
            if (poly.size() >= 3)
                out.push_back(std::move(poly));
        }
        i = end + 1;
    }
}

void fillPolygons(QPainter &painter, const std::vector<QPolygonF> &polygons, const QColor &color)
{
    if (color.alpha() == 0)
        return;
    painter.save();
    // Antialiasing a translucent fill costs several times its aliased fill; such fills sit
    // under lines that cover their edges.
    painter.setRenderHint(QPainter::Antialiasing, color.alpha() == 255);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QPolygonF &p : polygons)
        painter.drawPolygon(p, Qt::OddEvenFill);
    painter.restore();
}

}  // namespace

FillBetween::FillBetween(QString name, Series a, Series b, QColor c)
    : Layer(std::move(name)), first(std::move(a)), second(std::move(b)), color(std::move(c))
{
}

void FillBetween::paint(QPainter &painter, const PaintContext &ctx) const
{
    std::vector<QPolygonF> polygons;
    buildFillPolygons(ctx.map, ctx.dpr, first, &second, 0, polygons);
    fillPolygons(painter, polygons, color);
}

AreaCut::AreaCut(QString name, Series v, double c, QColor a, QColor b)
    : Layer(std::move(name)), values(std::move(v)), cut(c), above(std::move(a)), below(std::move(b))
{
}

void AreaCut::paint(QPainter &painter, const PaintContext &ctx) const
{
    if (!std::isfinite(cut))
        return;
    std::vector<QPolygonF> polygons;
    buildFillPolygons(ctx.map, ctx.dpr, values, nullptr, cut, polygons);
    if (polygons.empty())
        return;
    const QRectF plot = ctx.map.plotRect();
    // Clamping keeps both clip heights from going negative. In a plot from 0 to 100 a cut at y 30
    // gives the first colour 0 to 30 and the second 30 to 100; a cut at y -50 gives the second
    // colour the whole plot.
    const double yCut = std::clamp(ctx.map.y(cut), plot.top(), plot.bottom());
    painter.save();
    painter.setClipRect(QRectF(plot.left(), plot.top(), plot.width(), yCut - plot.top()), Qt::IntersectClip);
    fillPolygons(painter, polygons, above);
    painter.restore();
    // The first clip has to be dropped by the restore before this one is set, since intersecting
    // the two halves would leave next to nothing to paint.
    painter.save();
    painter.setClipRect(QRectF(plot.left(), yCut, plot.width(), plot.bottom() - yCut), Qt::IntersectClip);
    fillPolygons(painter, polygons, below);
    painter.restore();
}

void AreaCut::collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                            std::vector<SeriesPoint> &out) const
{
    // The negative test comes first because the cast to size_t would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= values.size() || isAbsent(values[size_t(index)]))
        return;
    const QPointF p = map.point(index, values[size_t(index)]);
    out.push_back({name(), 0, index, values[size_t(index)], p, std::hypot(p.x() - pixel.x(), p.y() - pixel.y())});
}

}  // namespace plot
