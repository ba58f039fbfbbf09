#include "plot/bar_layers.h"

#include "plot/series_paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace plot {

using namespace detail;

namespace {

struct ColorRects {
    QRgb color;
    std::vector<QRect> rects;
};

std::vector<QRect> &rectsFor(std::vector<ColorRects> &groups, QRgb color)
{
    for (ColorRects &g : groups)
        if (g.color == color)
            return g.rects;
    groups.push_back({color, {}});
    return groups.back().rects;
}

void fillGroups(QPainter &painter, const std::vector<ColorRects> &groups, double dpr)
{
    // The rectangles lie on the device pixel grid: aliased fills are exact and several times
    // cheaper than antialiased ones.
    for (const ColorRects &g : groups)
        fillDeviceRects(painter, g.rects, QColor::fromRgba(g.color), dpr);
}

// A device pixel rectangle `width` wide centred on device x `centre` from logical y `top` to
// `bottom`, at least one pixel high.
QRect deviceRect(double centre, int width, double top, double bottom, double dpr)
{
    const int y0 = int(std::round(top * dpr));
    const int y1 = std::max(y0 + 1, int(std::round(bottom * dpr)));
    return QRect(int(std::round(centre - width / 2.0)), y0, width, y1 - y0);
}

int deviceWidth(double width, double dpr)
{
    return std::max(1, int(std::lround(width * dpr)));
}

// One rectangle of a merged column with its place in the paint order.
struct ColumnRect {
    size_t group;
    QRect rect;
    bool opaque;
};

// Appends to `pieces` the rows top..bottom - 1 of `r` that no opaque rectangle painted after it
// (a later group, or later in its own) covers across its whole width: those rows are painted over
// anyway, so leaving them out changes no pixel.
void appendUncoveredPieces(const std::vector<ColumnRect> &column, size_t at, std::vector<QRect> &pieces)
{
    const QRect r = column[at].rect;
    int cuts[8][2];
    int count = 0;
    for (size_t k = 0; k < column.size() && count < 8; ++k) {
        const ColumnRect &o = column[k];
        const bool later = o.group > column[at].group || (o.group == column[at].group && k > at);
        if (!later || !o.opaque || o.rect.left() > r.left() || o.rect.right() < r.right())
            continue;
        cuts[count][0] = o.rect.top();
        cuts[count][1] = o.rect.top() + o.rect.height();
        ++count;
    }
    // The rows left after the cuts, top to bottom.
    int from = r.top();
    const int end = r.top() + r.height();
    while (from < end) {
        int next = end;  // where the next cut begins at or below `from`
        int skipTo = from;
        for (int c = 0; c < count; ++c) {
            if (cuts[c][0] <= from && cuts[c][1] > from)
                skipTo = std::max(skipTo, cuts[c][1]);
            else if (cuts[c][0] > from)
                next = std::min(next, cuts[c][0]);
        }
        if (skipTo > from) {
            from = skipTo;
            continue;
        }
        pieces.push_back(QRect(r.left(), from, r.width(), next - from));
        from = next;
    }
}

// Merged columns, each centred on its device pixel column. A column holds up to a wick and a
// body per colour, mostly over each other: only the rows that stay visible are filled (a tall
// one pixel column costs a fill call per row).
void paintMergedColumns(QPainter &painter, const std::vector<MergedColumn> &columns, const CoordinateMap &map,
                        double dpr, double bodyWidth, double wickWidth, bool withWicks)
{
    const double top = map.plotRect().top(), bottom = map.plotRect().bottom();
    const int body = deviceWidth(bodyWidth, dpr), wick = deviceWidth(wickWidth, dpr);
    auto y = [&](double v) { return clampPixel(map.y(v), top, bottom); };
    // The groups in the order they are filled: by the first appearance of their colour.
    std::vector<ColorRects> groups;
    for (const MergedColumn &c : columns)
        rectsFor(groups, c.color);
    auto groupOf = [&](QRgb color) {
        for (size_t g = 0; g < groups.size(); ++g)
            if (groups[g].color == color)
                return g;
        return size_t(0);
    };
    std::vector<ColumnRect> column;
    for (size_t i = 0; i < columns.size();) {
        column.clear();
        size_t j = i;
        for (; j < columns.size() && columns[j].column == columns[i].column; ++j) {
            const MergedColumn &c = columns[j];
            const double centre = c.column + 0.5;
            const size_t g = groupOf(c.color);
            const bool opaque = qAlpha(c.color) == 255;
            if (withWicks)
                column.push_back({g, deviceRect(centre, wick, y(c.wickHi), y(c.wickLo), dpr), opaque});
            column.push_back({g, deviceRect(centre, body, y(c.bodyHi), y(c.bodyLo), dpr), opaque});
        }
        for (size_t k = 0; k < column.size(); ++k)
            appendUncoveredPieces(column, k, groups[column[k].group].rects);
        i = j;
    }
    fillGroups(painter, groups, dpr);
}

double distanceToRect(const QPointF &p, const QRectF &r)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

}  // namespace

BarLayer::BarLayer(QString name, Series v, QColor c, double w, double b)
    : Layer(std::move(name)), values(std::move(v)), color(std::move(c)), barWidth(w), base(b)
{
}

std::shared_ptr<BarLayer> BarLayer::histogram(QString name, Series v, const QColor &up, const QColor &down,
                                              double barWidth)
{
    auto bars = std::make_shared<BarLayer>(std::move(name), std::move(v), up, barWidth, 0.0);
    bars->colors.reserve(bars->values.size());
    for (double x : bars->values)
        bars->colors.push_back(!isAbsent(x) && x < 0 ? down.rgba() : up.rgba());
    return bars;
}

std::optional<int> BarLayer::changedFrom(const Layer &previous) const
{
    const auto *p = dynamic_cast<const BarLayer *>(&previous);
    if (!p || p->name() != name() || p->color != color || p->barWidth != barWidth || p->base != base)
        return std::nullopt;
    return std::min(firstDifferentIndex(values, p->values, kUnchangedLayer),
                    firstDifferentIndex(colors, p->colors, kUnchangedLayer));
}

void BarLayer::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    const IndexRange range = map.paintedIndexRange(int(values.size()));
    if (!map.isValid() || range.isEmpty() || !std::isfinite(base))
        return;
    const double ax = map.x(0), bx = map.pxPerX();
    if (bx * ctx.dpr < 1.0) {
        std::vector<MergedColumn> columns;
        appendMergedColumns(nullptr, nullptr, nullptr, values.data(), base, colors, color.rgba(), range.first,
                            range.last, ax, bx, ctx.dpr, columns);
        paintMergedColumns(painter, columns, map, ctx.dpr, barWidth, 0, false);
        return;
    }
    const double top = map.plotRect().top(), bottom = map.plotRect().bottom();
    const double yBase = clampPixel(map.y(base), top, bottom);
    const int width = deviceWidth(barWidth, ctx.dpr);
    std::vector<ColorRects> groups;
    for (int i = range.first; i <= range.last; ++i) {
        const double v = values[size_t(i)];
        if (isAbsent(v))
            continue;
        const double y = clampPixel(map.y(v), top, bottom);
        const QRgb c = size_t(i) < colors.size() ? colors[size_t(i)] : color.rgba();
        rectsFor(groups, c).push_back(deviceRect((ax + bx * i) * ctx.dpr, width, std::min(y, yBase), std::max(y, yBase), ctx.dpr));
    }
    fillGroups(painter, groups, ctx.dpr);
}

void BarLayer::collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                             std::vector<SeriesPoint> &out) const
{
    if (index < 0 || size_t(index) >= values.size() || isAbsent(values[size_t(index)]))
        return;
    const double v = values[size_t(index)];
    const QPointF p = map.point(index, v);
    const double yBase = map.y(base);
    const QRectF bar(p.x() - barWidth / 2, std::min(p.y(), yBase), barWidth, std::abs(p.y() - yBase));
    out.push_back({name(), 0, index, v, p, distanceToRect(pixel, bar)});
}

CandleLayer::CandleLayer(QString name, Series o, Series h, Series l, Series c)
    : Layer(std::move(name)), open(std::move(o)), high(std::move(h)), low(std::move(l)), close(std::move(c))
{
}

void CandleLayer::colorByDirection(const QColor &rising, const QColor &falling)
{
    const size_t n = size_t(count());
    colors.resize(n);
    for (size_t i = 0; i < n; ++i)
        colors[i] = close[i] > open[i] ? rising.rgba() : falling.rgba();
}

int CandleLayer::count() const
{
    return int(std::min({open.size(), high.size(), low.size(), close.size()}));
}

std::optional<int> CandleLayer::changedFrom(const Layer &previous) const
{
    const auto *p = dynamic_cast<const CandleLayer *>(&previous);
    if (!p || p->name() != name() || p->color != color || p->bodyWidth != bodyWidth || p->wickWidth != wickWidth)
        return std::nullopt;
    return std::min({firstDifferentIndex(open, p->open, kUnchangedLayer), firstDifferentIndex(high, p->high, kUnchangedLayer),
                     firstDifferentIndex(low, p->low, kUnchangedLayer), firstDifferentIndex(close, p->close, kUnchangedLayer),
                     firstDifferentIndex(colors, p->colors, kUnchangedLayer)});
}

void CandleLayer::paint(QPainter &painter, const PaintContext &ctx) const
{
    const CoordinateMap &map = ctx.map;
    const IndexRange range = map.paintedIndexRange(count());
    if (!map.isValid() || range.isEmpty())
        return;
    const double ax = map.x(0), bx = map.pxPerX();
    if (bx * ctx.dpr < 1.0) {
        std::vector<MergedColumn> columns;
        appendMergedColumns(open.data(), high.data(), low.data(), close.data(), 0, colors, color.rgba(), range.first,
                            range.last, ax, bx, ctx.dpr, columns);
        paintMergedColumns(painter, columns, map, ctx.dpr, bodyWidth, wickWidth, true);
        return;
    }
    const double top = map.plotRect().top(), bottom = map.plotRect().bottom();
    const int body = deviceWidth(bodyWidth, ctx.dpr), wick = deviceWidth(wickWidth, ctx.dpr);
    std::vector<ColorRects> groups;
    for (int i = range.first; i <= range.last; ++i) {
        const size_t k = size_t(i);
        const double o = open[k], h = high[k], l = low[k], c = close[k];
        if (isAbsent(o) || isAbsent(h) || isAbsent(l) || isAbsent(c))
            continue;
        // Wick and body share the centre column, so a body of even width and a wick of odd
        // width stay centred on each other to the device pixel.
        const double centre = std::floor((ax + bx * i) * ctx.dpr) + 0.5;
        std::vector<QRect> &rects = rectsFor(groups, k < colors.size() ? colors[k] : color.rgba());
        const double yHigh = clampPixel(map.y(std::max(h, std::max(o, c))), top, bottom);
        const double yLow = clampPixel(map.y(std::min(l, std::min(o, c))), top, bottom);
        if (wickWidth > 0)
            rects.push_back(deviceRect(centre, wick, yHigh, yLow, ctx.dpr));
        const double yTop = clampPixel(map.y(std::max(o, c)), top, bottom);
        const double yBottom = clampPixel(map.y(std::min(o, c)), top, bottom);
        rects.push_back(deviceRect(centre, body, yTop, yBottom, ctx.dpr));
    }
    fillGroups(painter, groups, ctx.dpr);
}

void CandleLayer::collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                                std::vector<SeriesPoint> &out) const
{
    if (index < 0 || index >= count())
        return;
    const size_t k = size_t(index);
    const double o = open[k], h = high[k], l = low[k], c = close[k];
    if (isAbsent(o) || isAbsent(h) || isAbsent(l) || isAbsent(c))
        return;
    const QPointF p = map.point(index, c);
    const double yHigh = map.y(std::max({h, o, c})), yLow = map.y(std::min({l, o, c}));
    const double half = std::max(bodyWidth, wickWidth) / 2;
    const QRectF span(p.x() - half, yHigh, 2 * half, yLow - yHigh);
    out.push_back({name(), 0, index, c, p, distanceToRect(pixel, span)});
}

}  // namespace plot

namespace plot {

// Bars and candles sit on their candles' device pixel columns: a pan by whole pixels moves them
// as they are.
bool BarLayer::panDamage(const PaintContext &, const PaintContext &, std::vector<QRectF> &) const
{
    return typeid(*this) == typeid(BarLayer);
}

bool CandleLayer::panDamage(const PaintContext &, const PaintContext &, std::vector<QRectF> &) const
{
    return typeid(*this) == typeid(CandleLayer);
}

}  // namespace plot
