/*
 * Draws straight into the 32-bit pixels of the image a QPainter paints on, blending premultiplied
 * colours source over inside a device-pixel clip. The constructor accepts only painter states that
 * plain pixel writes can match; otherwise it returns before assigning m_image, which the methods
 * test before they touch pixels. A polyline passes through three stages: blendPolylineByColumn
 * gathers what it crosses in each pixel column, blendColumnCrossings turns that into a coverage
 * per row, and blendColumnCoverage blends the column.
 */
#include "widget_kit/charts/raster_target.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace widget_kit {

namespace {

// x times a / 255 on each of the four bytes of x, rounded.
inline QRgb rasterByteMul(QRgb x, uint a)
{
    // Two bytes are multiplied at once, each in a 16-bit lane that cannot overflow (255 * 255 +
    // 128 is 65153). Adding the lane's high byte before the last shift makes it a division by 255
    // instead of 256: 200 with a = 128 gives 25728, then 25828 >> 8 = 100.
    uint t = (x & 0xff00ff) * a + 0x800080;
    t = ((t + ((t >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + 0x800080;
    x = (x + ((x >> 8) & 0xff00ff)) & 0xff00ff00;
    return x | t;
}

// Source over: s + d (1 - alpha(s)) with premultiplied s.
inline void rasterBlend(QRgb &d, QRgb s)
{
    const uint a = qAlpha(s);
    // The sum needs no carry check as long as s is premultiplied: its channels are at most a, and
    // the scaled ones at most 255 - a.
    d = a == 255 ? s : s + rasterByteMul(d, 255 - a);
}

} // namespace

RasterTarget::RasterTarget(QPainter &painter)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.isActive())
        return;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() < 1)
        return;
    const QTransform t = painter.deviceTransform();
    // Only an offset and a positive scale pass, so a logical rectangle stays an upright,
    // unmirrored one in device pixels.
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0)
        return;
    m_sx = t.m11();
    m_sy = t.m22();
    m_tx = t.dx();
    m_ty = t.dy();
    m_clip = image->rect();
    if (painter.hasClipping()) {
        const QRectF logical = painter.clipBoundingRect();
        const QRectF d(deviceX(logical.left()), deviceY(logical.top()), logical.width() * m_sx, logical.height() * m_sy);
        // QRect's corners are inclusive, hence the -1: device edges 20 and 40 give the pixels 20
        // to 39.
        m_clip &= QRect(QPoint(int(std::round(d.left())), int(std::round(d.top()))),
                        QPoint(int(std::round(d.right())) - 1, int(std::round(d.bottom())) - 1));
    }
    m_image = image;
    // The pixels are borrowed, so the image must outlive this target and keep the same buffer.
    m_bits = image->bits();
    m_stride = image->bytesPerLine();
}

namespace {
// Blends one colour over `count` pixels: a plain store when it is opaque, else source over with
// the colour's inverse alpha (a loop the compiler vectorises).
inline void rasterFill(QRgb *line, int count, QRgb s)
{
    const uint ia = 255 - qAlpha(s);
    if (ia == 0) {
        std::fill(line, line + count, s);
        return;
    }
    for (int x = 0; x < count; ++x)
        line[x] = s + rasterByteMul(line[x], ia);
}
} // namespace

void RasterTarget::blendRow(int y, int x0, int x1, QRgb c, int coverage)
{
    if (!m_image || y < m_clip.top() || y > m_clip.bottom() || coverage <= 0)
        return;
    x0 = std::max(x0, m_clip.left());
    x1 = std::min(x1, m_clip.right() + 1);
    if (x1 <= x0)
        return;
    // Scaling all four bytes keeps the colour premultiplied: opaque white at coverage 128 becomes
    // 128 in every byte.
    const QRgb s = coverage >= 255 ? c : rasterByteMul(c, uint(std::min(coverage, 255)));
    if (s == 0)
        return;
    rasterFill(row(y) + x0, x1 - x0, s);
}

void RasterTarget::blendRect(const QRect &device, QRgb c)
{
    const QRect r = device & m_clip;
    if (!m_image || r.isEmpty() || c == 0)
        return;
    for (int y = r.top(); y <= r.bottom(); ++y)
        rasterFill(row(y) + r.left(), r.width(), c);
}

void RasterTarget::blendColumnSpan(int x, double top, double bottom, QRgb c)
{
    if (!m_image || x < m_clip.left() || x > m_clip.right() || !(bottom > top) || c == 0)
        return;
    // Clamping happens on doubles, before the casts below, so a far-off end cannot overflow an
    // int.
    top = std::max(top, double(m_clip.top()));
    bottom = std::min(bottom, double(m_clip.bottom() + 1));
    if (!(bottom > top))
        return;
    // A span from 2.25 to 5.5 has first = 2 and last = 5: row 2 is covered 0.75, rows 3 and 4
    // fully, row 5 by half. A bottom of exactly 5 ends in row 4, not in an empty row 5.
    const int first = int(std::floor(top)), last = int(std::ceil(bottom)) - 1;
    auto partial = [&](int y, double covered) {
        const int a = int(covered * 255 + 0.5);
        if (a > 0)
            rasterBlend(row(y)[x], a >= 255 ? c : rasterByteMul(c, uint(a)));
    };
    // Inside one row the two end pieces are the same pixel, which must be blended once with the
    // span's whole height.
    if (first == last) {
        partial(first, bottom - top);
        return;
    }
    partial(first, first + 1 - top);
    partial(last, bottom - last);
    const uint ia = 255 - qAlpha(c);
    uchar *at = reinterpret_cast<uchar *>(row(first + 1) + x);
    for (int y = first + 1; y < last; ++y, at += m_stride) {
        QRgb &d = *reinterpret_cast<QRgb *>(at);
        d = ia == 0 ? c : c + rasterByteMul(d, ia);
    }
}

void RasterTarget::blendColumnCoverage(int x, int top, int count, const float *coverage, QRgb c)
{
    if (!m_image || x < m_clip.left() || x > m_clip.right() || c == 0)
        return;
    // Clipping moves only the loop's start; coverage is still indexed from the unclipped top.
    const int first = std::max(top, m_clip.top()), last = std::min(top + count, m_clip.bottom() + 1);
    uchar *at = reinterpret_cast<uchar *>(row(first) + x);
    for (int y = first; y < last; ++y, at += m_stride) {
        const int a = int(coverage[y - top] * 255 + 0.5f);
        if (a > 0)
            rasterBlend(*reinterpret_cast<QRgb *>(at), a >= 255 ? c : rasterByteMul(c, uint(a)));
    }
}

void RasterTarget::prefetch(const QRect &device) const
{
    const QRect r = device & m_clip;
    if (!m_image || r.isEmpty())
        return;
    // One hint per 16 pixels, started at a multiple of 16 (a left of 21 starts at 16). The mask
    // needs kLine to be a power of two. No pixel changes here.
    constexpr int kLine = 64 / sizeof(QRgb);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb *line = row(y);
        for (int x = r.left() & ~(kLine - 1); x <= r.right(); x += kLine)
            __builtin_prefetch(line + x, 1);
    }
}

void RasterTarget::blendImage(const QImage &source, const QPoint &at)
{
    if (!m_image || source.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const QRect r = QRect(at, source.size()) & m_clip;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Skips the source columns cut off by the clip: an image placed at x = -3 with the clip at
        // 0 starts at its pixel 3.
        const QRgb *from = reinterpret_cast<const QRgb *>(source.constScanLine(y - at.y())) + (r.left() - at.x());
        QRgb *line = row(y);
        for (int x = r.left(); x <= r.right(); ++x, ++from)
            if (*from)
                rasterBlend(line[x], *from);
    }
}

namespace {

// The part of a pixel row's span, from a ramp that starts u before it, that a stroke sweeping
// `width` rows covers (the integral of a ramp of that width).
double columnSpanRamp(double u, double width)
{
    if (u <= 0)
        return 0;
    // Tested before the division below, so a width of 0 returns u, a hard edge. With a width of 2,
    // u = 1 gives 0.25 and u = 3 gives 2.
    if (u >= width)
        return u - width / 2;
    return u * u / (2 * width);
}

} // namespace

void blendColumnCrossings(RasterTarget &target, const ColumnCrossing *columns, int left, int count, QRgb premultiplied, double width)
{
    const QRect clip = target.clip();
    if (!target.isValid() || clip.isEmpty() || count <= 0)
        return;
    thread_local std::vector<float> coverStore;
    // Kept per thread to reuse the allocation. Old contents do no harm, since each row's slot is
    // written before it is read.
    coverStore.resize(size_t(clip.height()) + 2);
    float *const cover = coverStore.data();
    for (int k = 0; k < count; ++k) {
        const ColumnCrossing &cell = columns[k];
        // The share of the pixel's width that was crossed; it scales the coverage, so a line
        // ending halfway through a column counts half there.
        const double part = std::min(cell.to - cell.from, 1.0);
        if (!(cell.hi >= cell.lo) || !(part > 0))
            continue;
        // The pen's height at the slope of the part crossed, swept over the rise.
        const double rise = cell.hi - cell.lo, slope = rise / part;
        const double height = width * std::sqrt(1 + slope * slope);
        // Held to the height so that the falling ramp, which starts one height after the rising
        // one, never begins before that one has finished.
        const double sweep = std::min(rise, height);
        const double mid = (cell.lo + cell.hi) / 2;
        const double rampUp = mid - height / 2 - sweep / 2, rampDown = mid + height / 2 - sweep / 2;
        const int r0 = std::max(int(std::floor(rampUp)), clip.top());
        const int r1 = std::min(int(std::ceil(rampDown + sweep)), clip.bottom() + 1);
        if (r1 <= r0)
            continue;
        // A row's coverage is the difference of the integral at its two edges, and each lower edge
        // is reused as the next upper one. A flat line at 10.5 with width 2 covers rows 9, 10 and
        // 11 by 0.5, 1 and 0.5.
        double before = columnSpanRamp(r0 - rampUp, sweep) - columnSpanRamp(r0 - rampDown, sweep);
        for (int r = r0; r < r1; ++r) {
            const double after = columnSpanRamp(r + 1 - rampUp, sweep) - columnSpanRamp(r + 1 - rampDown, sweep);
            cover[r - r0] = float((after - before) * part);
            before = after;
        }
        target.blendColumnCoverage(left + k, r0, r1 - r0, cover, premultiplied);
    }
}

void blendPolylineByColumn(RasterTarget &target, const QPointF *points, size_t count, QRgb premultiplied, double pen, bool caps)
{
    const QRect clip = target.clip();
    if (!target.isValid() || clip.isEmpty() || count < 2 || premultiplied == 0)
        return;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double width = pen * target.scale(), cap = caps ? width / 2 : 0;
    double minX = kInf, maxX = -kInf;
    for (size_t i = 0; i < count; ++i) {
        const double x = target.deviceX(points[i].x());
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    const int left = std::max(int(std::floor(minX - cap)), clip.left());
    const int right = std::min(int(std::floor(maxX + cap)), clip.right());
    if (right < left)
        return;
    thread_local std::vector<ColumnCrossing> cellStore;
    // Inverted infinities let the first min and max take any value; a column left untouched fails
    // the checks in blendColumnCrossings and is skipped.
    cellStore.assign(size_t(right - left + 1), ColumnCrossing{kInf, -kInf, kInf, -kInf});
    ColumnCrossing *const cells = cellStore.data();
    for (size_t j = 1; j < count; ++j) {
        double x0 = target.deviceX(points[j - 1].x()), y0 = target.deviceY(points[j - 1].y());
        double x1 = target.deviceX(points[j].x()), y1 = target.deviceY(points[j].y());
        // The column walk below runs left to right, so the ends are swapped when the line goes
        // back.
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0))
            continue;
        if (cap > 0) {
            const double ux = dx / length * cap, uy = dy / length * cap;
            // Tells which end is point j - 1 after the swap, so the cap lengthens the line's outer
            // end and not a joint. With a width of 4, a level line from 10 to 20 then runs from 8
            // to 22.
            const bool firstEnd = points[j - 1].x() <= points[j].x();
            if (j == 1) {
                if (firstEnd) { x0 -= ux; y0 -= uy; } else { x1 += ux; y1 += uy; }
            }
            if (j + 1 == count) {
                if (firstEnd) { x1 += ux; y1 += uy; } else { x0 -= ux; y0 -= uy; }
            }
        }
        const int c0 = std::max(int(std::floor(x0)), left);
        const int c1 = std::min(int(std::floor(x1)), right);
        const double slope = x1 > x0 ? (y1 - y0) / (x1 - x0) : 0;
        for (int c = c0; c <= c1; ++c) {
            // The piece of the segment inside column c. From (10.5, 0) to (12.5, 4) the slope is
            // 2, and columns 10, 11 and 12 get the y ranges 0 to 1, 1 to 3 and 3 to 4.
            const double a = std::max(x0, double(c)), b = std::min(x1, double(c + 1));
            const double ya = y0 + slope * (a - x0), yb = y0 + slope * (b - x0);
            ColumnCrossing &cell = cells[c - left];
            cell.lo = std::min(cell.lo, std::min(ya, yb));
            cell.hi = std::max(cell.hi, std::max(ya, yb));
            cell.from = std::min(cell.from, a);
            cell.to = std::max(cell.to, b);
        }
    }
    // Blending waits until all segments are merged, so a translucent colour does not darken where
    // two of them share a column.
    blendColumnCrossings(target, cells, left, right - left + 1, premultiplied, width);
}

} // namespace widget_kit
