/*
 * Draws series lines at a cost that depends on how many segments are visible, and reduces dense
 * data to a few values per device pixel column. strokeRuns asks strokeModeFor for a mode and then
 * draws either separate segments or polylines with a matching pen; strokeLine sends a single line
 * the same way. The append functions walk the indices once from left to right and add to the
 * caller's vector without clearing it. They rely on x growing with the index, since a column
 * counts as finished as soon as another one turns up.
 */
#include "chart/plot/series_paint.h"

#include "chart/plot/series.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace plot::detail {

namespace {

// A colour whose alpha stands in for a line thinner than a device pixel.
QColor thinColor(const QColor &c, double width, double dpr)
{
    // A width of 0.5 at dpr 1 covers half a device pixel, so the one-pixel line gets half the
    // alpha; a width of zero or less leaves the colour alone.
    const double device = width * dpr;
    if (device >= 1 || device <= 0)
        return c;
    QColor out = c;
    out.setAlphaF(float(c.alphaF() * device));
    return out;
}

QPen thinPen(const StrokeStyle &style, double dpr)
{
    QPen pen(thinColor(style.color, style.width, dpr), 1);
    pen.setCosmetic(true);  // one device pixel, through the fast cosmetic stroker
    pen.setCapStyle(Qt::FlatCap);
    if (!style.dashes.empty()) {
        QList<qreal> pattern;
        // The cosmetic pen is one device pixel wide, so dash lengths are scaled to device pixels:
        // 4 at dpr 2 becomes 8. The floor keeps a zero length from reaching Qt.
        for (double d : style.dashes)
            pattern << std::max(d * dpr, 0.01);
        pen.setDashPattern(pattern);
    }
    return pen;
}

QPen widePen(const StrokeStyle &style, Qt::PenCapStyle cap)
{
    QPen pen(style.color, style.width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (!style.dashes.empty()) {
        // Qt measures dashes in pen widths; they are given in pixels.
        QList<qreal> pattern;
        // A dash of 6 px on a 2 px pen becomes 3 pen widths.
        for (double d : style.dashes)
            pattern << std::max(d / style.width, 0.01);
        pen.setDashPattern(pattern);
        pen.setCapStyle(Qt::FlatCap);  // caps would lengthen every dash
    }
    return pen;
}

}  // namespace

StrokeMode strokeModeFor(const StrokeStyle &style, int segments, double dpr)
{
    if (style.width * dpr <= 1.0 || style.width <= 1.0)
        return StrokeMode::Thin;
    // At dpr 1 an opaque 2 px line without dashes uses Lines up to 160 segments and turns Thin at
    // 161, as the stroker's limit of 48 is then long passed. The same line with dashes uses the
    // stroker up to 48 segments and turns Thin at 49.
    const bool plain = style.dashes.empty() && style.color.alpha() == 255 && style.width <= 3;
    if (plain && segments <= kWideLineMaxSegments)
        return StrokeMode::Lines;
    if (segments <= kStrokerMaxSegments)
        return StrokeMode::Stroker;
    return StrokeMode::Thin;
}

void strokeRuns(QPainter &painter, const std::vector<QPointF> &points, const std::vector<int> &runStarts,
                const StrokeStyle &style, double dpr)
{
    // A run of n points has n - 1 segments, so runs of 3 and 4 points give 7 - 2 = 5.
    const int segments = int(points.size()) - int(runStarts.size());
    if (segments <= 0 || style.color.alpha() == 0)
        return;
    auto runEnd = [&](size_t r) { return r + 1 < runStarts.size() ? runStarts[r + 1] : int(points.size()); };
    const StrokeMode mode = strokeModeFor(style, segments, dpr);
    painter.setBrush(Qt::NoBrush);
    if (mode == StrokeMode::Lines || (mode == StrokeMode::Thin && dpr > 1 && style.dashes.empty())) {
        // Separate segments go through the line rasterizer. Above one device pixel a 1 px pen is
        // no longer cosmetic, so thin lines on high-density screens take this way too.
        std::vector<QLineF> lines;
        lines.reserve(size_t(segments));
        for (size_t r = 0; r < runStarts.size(); ++r)
            for (int i = runStarts[r] + 1; i < runEnd(r); ++i)
                lines.emplace_back(points[size_t(i - 1)], points[size_t(i)]);
        if (mode == StrokeMode::Lines) {
            painter.setPen(widePen(style, Qt::SquareCap));
        } else {
            // The width stays between one device pixel and one logical pixel: at dpr 2 a width of
            // 0.25 becomes 0.5 and a width of 2 becomes 1.
            QPen pen(style.color, std::clamp(style.width, 1.0 / dpr, 1.0));
            pen.setCapStyle(Qt::SquareCap);
            painter.setPen(pen);
        }
        painter.drawLines(lines.data(), int(lines.size()));
        return;
    }
    painter.setPen(mode == StrokeMode::Thin ? thinPen(style, dpr)
                                            : widePen(style, style.roundCaps ? Qt::RoundCap : Qt::FlatCap));
    for (size_t r = 0; r < runStarts.size(); ++r) {
        const int n = runEnd(r) - runStarts[r];
        if (n >= 2)
            painter.drawPolyline(points.data() + runStarts[r], n);
    }
}

void strokeLine(QPainter &painter, const QLineF &line, const StrokeStyle &style, double dpr)
{
    // The two-point buffer is kept per thread, so repeated calls reuse it without allocating and
    // threads do not overwrite each other's points.
    static thread_local std::vector<QPointF> points(2);
    static const std::vector<int> starts{0};
    points[0] = line.p1();
    points[1] = line.p2();
    strokeRuns(painter, points, starts, style, dpr);
}

void appendColumnEnvelope(const double *values, int first, int last, double ax, double bx, double dpr,
                          std::vector<int> &out)
{
    int i = first;
    while (i <= last) {
        const int column = columnOf(ax + bx * i, dpr);
        int lo = i, hi = i;
        int j = i + 1;
        for (; j <= last && columnOf(ax + bx * j, dpr) == column; ++j) {
            // Strict comparisons keep the earliest index among equal values, and a flat column
            // ends with lo == hi and yields one index.
            if (values[j] < values[lo])
                lo = j;
            if (values[j] > values[hi])
                hi = j;
        }
        if (lo == hi) {
            out.push_back(lo);
        } else {
            // Index order keeps the line running left to right. For 5, 9, 2, 4 in one column the
            // offsets 1 and 2 are added, the maximum before the minimum.
            out.push_back(std::min(lo, hi));
            out.push_back(std::max(lo, hi));
        }
        i = j;
    }
}

void appendColumnSpans(const double *a, const double *b, double base, int first, int last, double ax, double bx,
                       double dpr, std::vector<ColumnSpan> &out)
{
    const bool withBase = std::isfinite(base);
    bool open = false;
    ColumnSpan cur;
    for (int i = first; i <= last; ++i) {
        const double va = a[i];
        // Without a second series both ends start at the same value, so only the base or other
        // values in the column give the span height: 3 and 7 with base 0 give 0 to 7.
        const double vb = b ? b[i] : va;
        if (isAbsent(va) || isAbsent(vb))
            continue;
        double lo = std::min(va, vb), hi = std::max(va, vb);
        if (withBase) {
            lo = std::min(lo, base);
            hi = std::max(hi, base);
        }
        const int column = columnOf(ax + bx * i, dpr);
        // An absent index does not close the span, so present values on both sides of it in one
        // column still merge.
        if (open && column == cur.column) {
            cur.lo = std::min(cur.lo, lo);
            cur.hi = std::max(cur.hi, hi);
            continue;
        }
        if (open)
            out.push_back(cur);
        cur = {column, lo, hi};
        open = true;
    }
    if (open)
        out.push_back(cur);
}

void appendMergedColumns(const double *open, const double *high, const double *low, const double *close,
                         double base, const std::vector<QRgb> &colors, QRgb color, int first, int last, double ax,
                         double bx, double dpr, std::vector<MergedColumn> &out)
{
    // Marks where the current column's entries begin in `out`, so the colour search below cannot
    // match an earlier column or entries the caller already had. It is an index because push_back
    // may move the storage.
    size_t columnStart = out.size();
    int column = 0;
    bool any = false;
    for (int i = first; i <= last; ++i) {
        const double c = close[i];
        double bodyLo, bodyHi, wickLo, wickHi;
        if (open) {
            const double o = open[i], h = high[i], l = low[i];
            if (isAbsent(o) || isAbsent(h) || isAbsent(l) || isAbsent(c))
                continue;
            bodyLo = std::min(o, c);
            bodyHi = std::max(o, c);
            // The wick is stretched to contain the body even if the low or high given lies inside
            // it.
            wickLo = std::min(l, bodyLo);
            wickHi = std::max(h, bodyHi);
        } else {
            if (isAbsent(c))
                continue;
            bodyLo = wickLo = std::min(c, base);
            bodyHi = wickHi = std::max(c, base);
        }
        // Indices beyond the end of `colors` take the single fallback colour, so an empty vector
        // paints the whole series in it.
        const QRgb rgb = size_t(i) < colors.size() ? colors[size_t(i)] : color;
        const int col = columnOf(ax + bx * i, dpr);
        if (!any || col != column) {
            columnStart = out.size();
            column = col;
            any = true;
        }
        auto it = std::find_if(out.begin() + long(columnStart), out.end(),
                               [rgb](const MergedColumn &m) { return m.color == rgb; });
        // Red, green, red in one column gives two entries, red first, with the third candle
        // widening the red one.
        if (it == out.end()) {
            out.push_back({col, rgb, wickLo, wickHi, bodyLo, bodyHi});
            continue;
        }
        it->wickLo = std::min(it->wickLo, wickLo);
        it->wickHi = std::max(it->wickHi, wickHi);
        it->bodyLo = std::min(it->bodyLo, bodyLo);
        it->bodyHi = std::max(it->bodyHi, bodyHi);
    }
}

double snapLine(double v, double width, double dpr)
{
    // At dpr 1 a width of 1 is odd and moves 10.3 to the pixel centre 10.5. At dpr 2 it covers 2
    // device pixels, so 10.2 becomes 20.4, rounds to 20 and returns as 10.
    const double device = std::max(1.0, std::round(width * dpr));
    const double d = v * dpr;
    const double snapped = int(device) % 2 ? std::floor(d) + 0.5 : std::round(d);
    return snapped / dpr;
}

}  // namespace plot::detail
