#include "plot/series_paint.h"

#include "plot/series.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace plot::detail {

namespace {

// A colour whose alpha stands in for a line thinner than a device pixel.
QColor thinColor(const QColor &c, double width, double dpr)
{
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
    return pen;
}

}  // namespace

StrokeMode strokeModeFor(const StrokeStyle &style, int segments, double dpr)
{
    if (style.width <= 1.0 || segments > kWideLineMaxSegments)
        return StrokeMode::Thin;
    return StrokeMode::Lines;
}

void strokeRuns(QPainter &painter, const std::vector<QPointF> &points, const std::vector<int> &runStarts,
                const StrokeStyle &style, double dpr)
{
    const int segments = int(points.size()) - int(runStarts.size());
    strokeRunsAs(painter, points, runStarts, style, dpr, strokeModeFor(style, segments, dpr));
}

void strokeRunsAs(QPainter &painter, const std::vector<QPointF> &points, const std::vector<int> &runStarts,
                  const StrokeStyle &style, double dpr, StrokeMode mode, double minX, double maxX)
{
    const int segments = int(points.size()) - int(runStarts.size());
    if (segments <= 0 || style.color.alpha() == 0)
        return;
    auto runEnd = [&](size_t r) { return r + 1 < runStarts.size() ? runStarts[r + 1] : int(points.size()); };
    painter.setBrush(Qt::NoBrush);
    const bool dashed = !style.dashes.empty();
    if (mode == StrokeMode::Thin && (dpr <= 1 || dashed)) {
        painter.setPen(thinPen(style, dpr));
        if (dashed) {
            // The dashes are cut here, so that their places follow the points alone (a pen's
            // own pattern also follows the clip and where the painter starts).
            std::vector<QLineF> pieces;
            appendDashes(points, runStarts, style.dashes, pieces, minX, maxX);
            painter.drawLines(pieces.data(), int(pieces.size()));
            return;
        }
        for (size_t r = 0; r < runStarts.size(); ++r) {
            const int n = runEnd(r) - runStarts[r];
            if (n >= 2)
                painter.drawPolyline(points.data() + runStarts[r], n);
        }
        return;
    }
    // Separate segments through the line rasterizer. Above one device pixel a 1 px pen is no
    // longer cosmetic, so thin solid lines on high-density screens take this way too.
    std::vector<QLineF> lines;
    if (dashed) {
        appendDashes(points, runStarts, style.dashes, lines, minX, maxX);
    } else {
        lines.reserve(size_t(segments));
        for (size_t r = 0; r < runStarts.size(); ++r)
            for (int i = runStarts[r] + 1; i < runEnd(r); ++i)
                lines.emplace_back(points[size_t(i - 1)], points[size_t(i)]);
    }
    const double width = mode == StrokeMode::Thin ? std::clamp(style.width, 1.0 / dpr, 1.0) : style.width;
    QPen pen(style.color, width);
    // Square caps close the joins of opaque lines as round ones would; translucent lines and
    // dashes keep flat ends so that nothing is blended twice and every dash keeps its length.
    pen.setCapStyle(style.roundCaps && !dashed && style.color.alpha() == 255 ? Qt::SquareCap : Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLines(lines.data(), int(lines.size()));
}

void appendDashes(const std::vector<QPointF> &points, const std::vector<int> &runStarts,
                  const std::vector<double> &pattern, std::vector<QLineF> &out, double minX, double maxX)
{
    double total = 0;
    for (double d : pattern)
        total += std::max(d, 0.0);
    if (total <= 0)
        return;
    for (size_t r = 0; r < runStarts.size(); ++r) {
        const int end = r + 1 < runStarts.size() ? runStarts[r + 1] : int(points.size());
        size_t slot = 0;                          // the pattern entry under way (even: dash, odd: gap)
        double left = std::max(pattern[0], 0.0);  // of that entry
        for (int i = runStarts[r] + 1; i < end; ++i) {
            const QPointF a = points[size_t(i - 1)], b = points[size_t(i)];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            double at = 0;
            while (at < length) {
                const double step = std::min(left, length - at);
                if (slot % 2 == 0 && step > 0) {
                    const double t0 = at / length, t1 = (at + step) / length;
                    const QPointF p0 = a + (b - a) * t0, p1 = a + (b - a) * t1;
                    if (std::max(p0.x(), p1.x()) >= minX && std::min(p0.x(), p1.x()) <= maxX)
                        out.emplace_back(p0, p1);
                }
                at += step;
                left -= step;
                if (left <= 1e-9) {
                    slot = (slot + 1) % pattern.size();
                    left = std::max(pattern[slot], 0.0);
                }
            }
        }
    }
}

void strokeLine(QPainter &painter, const QLineF &line, const StrokeStyle &style, double dpr, double minX, double maxX)
{
    static thread_local std::vector<QPointF> points(2);
    static const std::vector<int> starts{0};
    points[0] = line.p1();
    points[1] = line.p2();
    const StrokeMode mode = strokeModeFor(style, 1, dpr);
    const bool vertical = line.x1() == line.x2(), horizontal = line.y1() == line.y2();
    if (mode != StrokeMode::Thin || vertical == horizontal || style.color.alpha() == 0) {
        strokeRunsAs(painter, points, starts, style, dpr, mode, minX, maxX);
        return;
    }
    // A thin line along a pixel axis fills whole device pixels, without antialiasing: as wide as
    // the thin pen (one device pixel, or one logical pixel on denser screens) and centred where
    // the pen's middle is.
    const bool dashed = !style.dashes.empty();
    const bool cosmetic = dpr <= 1 || dashed;
    const int across = cosmetic ? 1 : std::max(1, int(std::lround(std::clamp(style.width, 1.0 / dpr, 1.0) * dpr)));
    const QColor color = cosmetic ? thinColor(style.color, style.width, dpr) : style.color;
    std::vector<QLineF> pieces;
    if (dashed)
        appendDashes(points, starts, style.dashes, pieces, minX, maxX);
    else
        pieces.push_back(line);
    // Under a clip (a paint of some rectangles) the pieces outside it are left out before the
    // engine clips each.
    const QRect kept = painter.hasClipping()
                           ? QRectF(painter.clipBoundingRect().topLeft() * dpr, painter.clipBoundingRect().bottomRight() * dpr)
                                 .toAlignedRect()
                                 .adjusted(-1, -1, 1, 1)
                           : QRect();
    std::vector<QRect> rects;
    rects.reserve(pieces.size());
    for (const QLineF &piece : pieces) {
        const double at = (vertical ? piece.x1() : piece.y1()) * dpr;
        const int from = int(std::lround(at - across / 2.0));
        const double a = (vertical ? piece.y1() : piece.x1()) * dpr, b = (vertical ? piece.y2() : piece.x2()) * dpr;
        const int start = int(std::lround(std::min(a, b))), end = int(std::lround(std::max(a, b)));
        if (end <= start)
            continue;
        const QRect r = vertical ? QRect(from, start, across, end - start) : QRect(start, from, end - start, across);
        if (kept.isNull() || kept.intersects(r))
            rects.push_back(r);
    }
    fillDeviceRects(painter, rects, color, dpr);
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
            if (values[j] < values[lo])
                lo = j;
            if (values[j] > values[hi])
                hi = j;
        }
        if (lo == hi) {
            out.push_back(lo);
        } else {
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
        const double vb = b ? b[i] : va;
        if (isAbsent(va) || isAbsent(vb))
            continue;
        double lo = std::min(va, vb), hi = std::max(va, vb);
        if (withBase) {
            lo = std::min(lo, base);
            hi = std::max(hi, base);
        }
        const int column = columnOf(ax + bx * i, dpr);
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
            wickLo = std::min(l, bodyLo);
            wickHi = std::max(h, bodyHi);
        } else {
            if (isAbsent(c))
                continue;
            bodyLo = wickLo = std::min(c, base);
            bodyHi = wickHi = std::max(c, base);
        }
        const QRgb rgb = size_t(i) < colors.size() ? colors[size_t(i)] : color;
        const int col = columnOf(ax + bx * i, dpr);
        if (!any || col != column) {
            columnStart = out.size();
            column = col;
            any = true;
        }
        auto it = std::find_if(out.begin() + long(columnStart), out.end(),
                               [rgb](const MergedColumn &m) { return m.color == rgb; });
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

void appendBandRows(const std::vector<ColumnInterval> &columns, std::vector<QRect> &out)
{
    // Walks the columns once: a row opens a run where it enters the band and closes it where
    // it leaves, so the work follows the band's outline rather than its area.
    if (columns.empty())
        return;
    int lo = columns.front().top, hi = columns.front().bottom;
    for (const ColumnInterval &c : columns) {
        lo = std::min(lo, c.top);
        hi = std::max(hi, c.bottom);
    }
    if (hi <= lo)
        return;
    std::vector<int> openAt(size_t(hi - lo), 0);
    int prevTop = 0, prevBottom = 0, prevColumn = 0;  // no open rows yet
    auto close = [&](int from, int to, int column) {
        for (int y = from; y < to; ++y)
            out.emplace_back(openAt[size_t(y - lo)], y, column - openAt[size_t(y - lo)], 1);
    };
    auto open = [&](int from, int to, int column) {
        for (int y = from; y < to; ++y)
            openAt[size_t(y - lo)] = column;
    };
    for (const ColumnInterval &c : columns) {
        int top = c.top, bottom = std::max(c.top, c.bottom);
        if (prevBottom > prevTop && c.column != prevColumn + 1) {
            // A gap of empty columns closes every open row.
            close(prevTop, prevBottom, prevColumn + 1);
            prevTop = prevBottom = 0;
        }
        if (prevBottom > prevTop) {
            close(prevTop, std::min(prevBottom, top), c.column);
            close(std::max(prevTop, bottom), prevBottom, c.column);
            if (bottom > top) {
                open(top, std::min(bottom, prevTop), c.column);
                open(std::max(top, prevBottom), bottom, c.column);
            }
        } else {
            open(top, bottom, c.column);
        }
        prevTop = top;
        prevBottom = bottom;
        prevColumn = c.column;
    }
    close(prevTop, prevBottom, prevColumn + 1);
}

namespace {

// Opaque rectangles stored straight into the painter's image, as the raster engine fills them
// (a rectangle one pixel wide costs it a fill call per row). Only where the painter paints a
// 32-bit image through a translation by whole pixels, under no clip or one clip rectangle,
// source over at full opacity; false otherwise, and the painter fills them.
bool storeOpaqueRects(QPainter &painter, const std::vector<QRect> &rects, QRgb color)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.paintEngine()
        || !painter.paintEngine()->systemClip().isEmpty())
        return false;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return false;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() < 1)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    const int dx = int(t.dx()), dy = int(t.dy());
    QRect clip = image->rect();
    if (painter.hasClipping()) {
        if (painter.clipRegion().rectCount() != 1)
            return false;
        // Rounded as the raster engine rounds a clip rectangle.
        const QRectF c = painter.clipBoundingRect().translated(t.dx(), t.dy());
        const int x1 = qRound(c.left()), y1 = qRound(c.top()), x2 = qRound(c.right()), y2 = qRound(c.bottom());
        clip &= QRect(x1, y1, x2 - x1, y2 - y1);
    }
    uchar *bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const QRect &r : rects) {
        const QRect d = r.normalized().translated(dx, dy) & clip;
        for (int y = d.top(); y <= d.bottom(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(bits + qsizetype(y) * stride) + d.left();
            std::fill(line, line + d.width(), color);
        }
    }
    return true;
}

// Below this many rectangles the painter fills them (finding the image costs more).
constexpr int kStoredRectsMin = 8;

}  // namespace

void fillDeviceRects(QPainter &painter, const std::vector<QRect> &rects, const QColor &color, double dpr)
{
    if (rects.empty() || color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.scale(1.0 / dpr, 1.0 / dpr);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (color.alpha() == 255) {
        if (int(rects.size()) < kStoredRectsMin || !storeOpaqueRects(painter, rects, color.rgba()))
            painter.drawRects(rects.data(), int(rects.size()));
    } else {
        std::vector<QRect> pieces;
        pieces.reserve(rects.size());
        for (const QRect &r : rects) {
            if (r.height() <= kFillChunkRows) {
                pieces.push_back(r);
                continue;
            }
            for (int y = r.top(); y <= r.bottom(); y += kFillChunkRows)
                pieces.emplace_back(r.left(), y, r.width(), std::min(kFillChunkRows, r.bottom() + 1 - y));
        }
        painter.drawRects(pieces.data(), int(pieces.size()));
    }
    painter.restore();
}

double snapLine(double v, double width, double dpr)
{
    const double device = std::max(1.0, std::round(width * dpr));
    const double d = v * dpr;
    const double snapped = int(device) % 2 ? std::floor(d) + 0.5 : std::round(d);
    return snapped / dpr;
}

}  // namespace plot::detail
