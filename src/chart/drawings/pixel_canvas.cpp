/*
 * Blends lines, rectangles and convex polygons straight into the 32-bit premultiplied pixels of an
 * image. The public calls map a shape to device pixels and queue it; the pixels change only in
 * flush, flushRows or the destructor. flushBands then goes through bands of 16 rows, narrows
 * m_clip to each one and replays the queue in order, and a counter per band tells which shapes it
 * already holds. Lines and rectangles are antialiased by the area they cover, polygons are filled
 * by pixel centres. Whoever else paints on the image has to flush first, or the waiting shapes
 * land on top.
 */
#include "chart/drawings/pixel_canvas.h"

#include <QImage>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// x86-64 processors all have SSE2, so this path needs no test at run time.
#define QV_PIXEL_CANVAS_SSE2 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// AVX2 is not present on every x86-64 processor. It needs the compiler's per-function target
// attribute and a test at run time, hence the narrower condition.
#define QV_PIXEL_CANVAS_AVX2 1
#endif

namespace drawings {

namespace {

// Each channel of the premultiplied pixel x times a / 255, rounded as the raster engine does.
inline quint32 byteMul(quint32 x, quint32 a)
{
    // Two channels are handled in one multiplication, each in its own 16 bits; 255 * 255 = 65025
    // still fits, so nothing spills into the neighbour. For 200 times 128: 25600 + 100 + 128 =
    // 25828, and shifted by 8 that is 100.
    quint32 t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    // The other two channels are moved down for the multiplication. Their results already stand in
    // the upper bytes, so they are masked and not shifted back.
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// The rows of one band of a flush.
constexpr int kBandRows = 16;

// Turns an area of 0 to 1 into 0 to 255, rounded: 0.5 gives 128. Areas outside that range are not
// caught here but by the callers.
inline int coverageOf(double area) { return int(area * 255.0 + 0.5); }

// floor() for values well inside the int range, without a library call.
inline int floorToInt(double v)
{
    // The cast cuts towards zero, so negative fractions need one less: -1.5 becomes -1, then -2.
    // The code below also writes -floorToInt(-v) for rounding up, 2.3 to 3.
    const int i = int(v);
    return i - (v < double(i) ? 1 : 0);
}

inline quint32 *pixelRow(uchar *bits, qsizetype stride, int y) { return reinterpret_cast<quint32 *>(bits + y * stride); }

inline void blendInto(quint32 &pixel, quint32 colour, int coverage)
{
    if (coverage <= 0)
        return;
    // With premultiplied colours, coverage scales alpha and channels together, and the pixel
    // beneath keeps the share the scaled alpha leaves.
    const quint32 s = coverage >= 255 ? colour : byteMul(colour, quint32(coverage));
    pixel = s + byteMul(pixel, 255u - qAlpha(s));
}

#ifdef QV_PIXEL_CANVAS_AVX2
// Eight pixels at a time; x advanced past the pixels done.
__attribute__((target("avx2"))) void blendSpanAvx2(quint32 *p, int &x, int x1, quint32 colour, quint32 inverse)
{
    const __m256i source = _mm256_set1_epi32(int(colour));
    const __m256i factor = _mm256_set1_epi16(short(inverse));
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i by257 = _mm256_set1_epi16(257);
    const __m256i zero = _mm256_setzero_si256();
    // (t + 128) * 257 >> 16 is (t + 128 + ((t + 128) >> 8)) >> 8: x * factor / 255, rounded.
    const auto scale = [&](__m256i v) __attribute__((target("avx2"))) {
        return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(v, factor), half), by257);
    };
    for (; x + 8 <= x1; x += 8) {
        __m256i *at = reinterpret_cast<__m256i *>(p + x);
        const __m256i d = _mm256_loadu_si256(at);
        // Unpacking widens bytes to 16 bits within each 128-bit half, and packing works by the
        // same halves, so the pixels come back in their order.
        const __m256i low = scale(_mm256_unpacklo_epi8(d, zero));
        const __m256i high = scale(_mm256_unpackhi_epi8(d, zero));
        // The byte addition cannot wrap: a premultiplied channel is at most its alpha, and the
        // scaled pixel at most 255 minus that alpha.
        _mm256_storeu_si256(at, _mm256_add_epi8(_mm256_packus_epi16(low, high), source));
    }
}

// Runs during static initialisation, so the processor data is set up explicitly before it is
// asked.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Source-over of one colour onto [x0, x1) of a row.
void blendSpan(quint32 *p, int x0, int x1, quint32 colour)
{
    if (x0 >= x1)
        return;
    const quint32 inverse = 255u - qAlpha(colour);
    // An opaque colour leaves nothing of the pixels beneath, so they are overwritten without being
    // read.
    if (inverse == 0) {
        std::fill(p + x0, p + x1, colour);
        return;
    }
    // The loops share x, each going on where the one before stopped: of 21 pixels the AVX2 loop
    // takes 16 and the later loops the other 5.
    int x = x0;
#ifdef QV_PIXEL_CANVAS_AVX2
    if (kHasAvx2)
        blendSpanAvx2(p, x, x1, colour, inverse);
#endif
#ifdef QV_PIXEL_CANVAS_SSE2
    const __m128i source = _mm_set1_epi32(int(colour));
    const __m128i factor = _mm_set1_epi16(short(inverse));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i zero = _mm_setzero_si128();
    const auto scale = [&](__m128i v) {
        const __m128i t = _mm_mullo_epi16(v, factor);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    // Up to a 16-byte boundary one by one, then four pixels at a time.
    for (; x < x1 && (reinterpret_cast<quintptr>(p + x) & 15) != 0; ++x)
        p[x] = colour + byteMul(p[x], inverse);
    for (; x + 4 <= x1; x += 4) {
        __m128i *at = reinterpret_cast<__m128i *>(p + x);
        // This load and the store below need an address divisible by 16, which is why the loop
        // above steps up to one first.
        const __m128i d = _mm_load_si128(at);
        const __m128i low = scale(_mm_unpacklo_epi8(d, zero));
        const __m128i high = scale(_mm_unpackhi_epi8(d, zero));
        _mm_store_si128(at, _mm_add_epi8(_mm_packus_epi16(low, high), source));
    }
#endif
    for (; x < x1; ++x)
        p[x] = colour + byteMul(p[x], inverse);
}

quint32 premultiplied(const QColor &colour) { return qPremultiply(colour.rgba()); }

} // namespace

// Keeps a raw pointer to the pixels, so the image has to stay alive and keep its buffer as long as
// this object. Only scale and offset are taken from the transform; a rotation or shear would be
// lost. The pixels are treated as premultiplied ARGB of 32 bits.
PixelCanvas::PixelCanvas(QImage &image, const QTransform &toDevice, const QRectF &clip)
    : m_bits(image.bits()), m_stride(image.bytesPerLine()), m_sx(toDevice.m11()), m_sy(toDevice.m22()),
      m_dx(toDevice.dx()), m_dy(toDevice.dy())
{
    // Cutting the clip to the image keeps every write inside its buffer, since the drawing methods
    // limit their rows and columns by it alone.
    m_clip = toDevice.mapRect(clip).toRect() & image.rect();
    m_panelClip = m_clip;
    // The band count is rounded up: 100 rows make 7 bands, the last with 4 rows.
    if (!m_panelClip.isEmpty())
        m_bandsDone.assign(std::size_t((m_panelClip.height() + kBandRows - 1) / kBandRows), 0);
}

// Shapes still waiting are painted now, so the image must outlive this object.
PixelCanvas::~PixelCanvas() { flush(); }

QPointF PixelCanvas::toDevice(QPointF p) const { return {p.x() * m_sx + m_dx, p.y() * m_sy + m_dy}; }

void PixelCanvas::strokeLine(QPointF from, QPointF to, const QPen &pen)
{
    if (pen.style() == Qt::NoPen)
        return;
    quint32 colour = premultiplied(pen.color());
    const double penWidth = pen.widthF();
    // Width 0 means one device pixel, a cosmetic pen is already in device pixels, and other pens
    // grow with the horizontal scale: 0.9 at a scale of 2 becomes 1.8.
    const double width = penWidth == 0.0 ? 1.0 : pen.isCosmetic() ? penWidth : penWidth * m_sx;
    // The raster engine draws pens of up to one device pixel as one-pixel lines, as opaque as the
    // pen is wide.
    const bool onePixel = width <= 1.0;
    if (onePixel && width < 1.0)
        colour = byteMul(colour, quint32(coverageOf(width)));
    if (qAlpha(colour) == 0)
        return;
    // How far the caps lengthen the line at each end. A round cap becomes a flat piece of the same
    // area: a half disc of radius r covers as much as a strip 2r wide and r * pi / 4 long, so a
    // width of 4 adds 1.57. A flat cap adds nothing.
    double extension = 0.0;
    if (pen.capStyle() == Qt::SquareCap)
        extension = onePixel ? 0.5 : width / 2.0;
    else if (pen.capStyle() == Qt::RoundCap)
        extension = onePixel ? 0.5 : width / 2.0 * std::numbers::pi / 4.0;
    Op op;
    op.kind = Op::Line;
    op.a = toDevice(from);
    op.b = toDevice(to);
    if (!std::isfinite(op.a.x()) || !std::isfinite(op.a.y()) || !std::isfinite(op.b.x()) || !std::isfinite(op.b.y()))
        return;
    op.width = width;
    op.onePixel = onePixel;
    op.extension = extension;
    op.colour = colour;
    // top and bottom decide which bands see the shape, so they may be too wide but not too narrow,
    // or the line would be cut off at a band's edge. The width more than covers half the thickness
    // of a slanted line.
    const double margin = width + extension + 2.0;
    op.top = std::min(op.a.y(), op.b.y()) - margin;
    op.bottom = std::max(op.a.y(), op.b.y()) + margin;
    add(std::move(op));
}

void PixelCanvas::fillRect(const QRectF &rect, const QColor &c)
{
    const quint32 colour = premultiplied(c);
    if (qAlpha(colour) == 0)
        return;
    Op op;
    op.kind = Op::Rect;
    op.a = toDevice(rect.topLeft());
    op.b = toDevice(rect.bottomRight());
    if (!std::isfinite(op.a.x()) || !std::isfinite(op.a.y()) || !std::isfinite(op.b.x()) || !std::isfinite(op.b.y()))
        return;
    op.colour = colour;
    op.top = std::min(op.a.y(), op.b.y()) - 1.0;
    op.bottom = std::max(op.a.y(), op.b.y()) + 1.0;
    add(std::move(op));
}

// Convexity is not tested. polygon() fills each row from the leftmost to the rightmost crossing,
// so a notch in the outline would be filled too.
void PixelCanvas::fillConvexPolygon(const QPolygonF &polygon, const QColor &c)
{
    const quint32 colour = premultiplied(c);
    if (qAlpha(colour) == 0 || polygon.size() < 3)
        return;
    Op op;
    op.kind = Op::Polygon;
    op.colour = colour;
    op.top = INFINITY;
    op.bottom = -INFINITY;
    op.polygon.reserve(polygon.size());
    for (const QPointF &q : polygon) {
        const QPointF d = toDevice(q);
        // One corner that is not finite drops the whole shape, since its bounds and crossings
        // could not be worked out.
        if (!std::isfinite(d.x()) || !std::isfinite(d.y()))
            return;
        op.polygon << d;
        op.top = std::min(op.top, d.y() - 1.0);
        op.bottom = std::max(op.bottom, d.y() + 1.0);
    }
    add(std::move(op));
}

// Drops shapes above or below the panel. It also drops everything when the panel is empty, so the
// queue never fills while there are no bands. Left and right are not tested; the drawing methods
// clip those.
void PixelCanvas::add(Op op)
{
    if (m_panelClip.isEmpty() || op.bottom < m_panelClip.top() || op.top > m_panelClip.bottom() + 1)
        return;
    m_pending.push_back(std::move(op));
}

// The shapes waiting, band by band of rows: a band of the image stays in the processor's cache
// while every shape crossing it is blended in.
void PixelCanvas::flush()
{
    if (!m_pending.empty())
        flushBands(0, int(m_bandsDone.size()));
    m_pending.clear();
    // The counters are positions in the queue, so they have to go back to 0 when it is emptied;
    // otherwise a band would take the next shapes for ones it had already painted.
    std::fill(m_bandsDone.begin(), m_bandsDone.end(), 0);
}

// Only the bands under `bounds` (the caller's coordinates, and a margin for antialiasing): what
// the canvas paints there next goes over the shapes before it, and the shapes elsewhere wait on,
// in their order, for fewer passes over the image.
void PixelCanvas::flushRows(const QRectF &bounds)
{
    if (m_pending.empty() || m_panelClip.isEmpty())
        return;
    const double top = std::min(bounds.top() * m_sy + m_dy, bounds.bottom() * m_sy + m_dy) - 2.0;
    const double bottom = std::max(bounds.top() * m_sy + m_dy, bounds.bottom() * m_sy + m_dy) + 2.0;
    // Written as a negation so that NaN bounds end up here too; then everything is flushed, as the
    // rows are unknown.
    if (!(top <= bottom)) {
        flush();
        return;
    }
    const double panelTop = m_panelClip.top();
    const double count = double(m_bandsDone.size());
    // With the panel's top at 10 and a scale of 1, bounds from 50 to 70 widen to 48 and 72: 38 /
    // 16 gives band 2, and 62 / 16 plus one gives the end 4, so bands 2 and 3 are painted.
    // Clamping before the cast keeps huge bounds out of the integer conversion.
    const int first = int(std::clamp(std::floor((top - panelTop) / kBandRows), 0.0, count));
    const int last = int(std::clamp(std::floor((bottom - panelTop) / kBandRows) + 1.0, 0.0, count));
    flushBands(first, last);
}

void PixelCanvas::flushBands(int first, int last)
{
    for (int band = first; band < last; ++band) {
        // The position of the first shape this band has not yet taken. After a flush at 5 shapes,
        // two more in the queue mean that only numbers 5 and 6 are painted next time; blending a
        // translucent shape twice would darken it.
        std::size_t &done = m_bandsDone[std::size_t(band)];
        if (done >= m_pending.size())
            continue;
        const int y = m_panelClip.top() + band * kBandRows;
        const int bandEnd = std::min(y + kBandRows, m_panelClip.bottom() + 1);
        // The drawing methods limit themselves to m_clip, so narrowing it is what keeps each shape
        // inside the band. It is set back to the panel after the loop.
        m_clip = QRect(m_panelClip.left(), y, m_panelClip.width(), bandEnd - y);
        for (std::size_t i = done; i < m_pending.size(); ++i) {
            const Op &op = m_pending[i];
            if (op.bottom < y || op.top > bandEnd)
                continue;
            switch (op.kind) {
            case Op::Line: line(op.a, op.b, op.width, op.onePixel, op.extension, op.colour); break;
            case Op::Rect: rect(op.a, op.b, op.colour); break;
            case Op::Polygon: polygon(op.polygon, op.colour); break;
            }
        }
        done = m_pending.size();
    }
    m_clip = m_panelClip;
}

void PixelCanvas::line(QPointF a, QPointF b, double width, bool onePixel, double extension, quint32 colour)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0) || !std::isfinite(length) || m_clip.isEmpty())
        return;
    // Stepping along the longer axis keeps the slope within -1 and 1 and the divisor u1 - u0 above
    // zero. A line of no length has been turned away before, so it shows nothing, not even its
    // caps.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    double u0 = xMajor ? a.x() : a.y(), v0 = xMajor ? a.y() : a.x();
    double u1 = xMajor ? b.x() : b.y(), v1 = xMajor ? b.y() : b.x();
    if (u0 > u1) {
        std::swap(u0, u1);
        std::swap(v0, v1);
    }
    const double slope = (v1 - v0) / (u1 - u0);
    // The band's thickness across the major axis.
    const double half = onePixel ? 0.5 : width * 0.5 * std::sqrt(1.0 + slope * slope);
    const double extensionAlong = extension * (u1 - u0) / length;
    if (xMajor)
        lineAlongMajor<false>(u0, v0, u1, v1, half, extensionAlong, colour);
    else
        lineAlongMajor<true>(u0, v0, u1, v1, half, extensionAlong, colour);
}

// The line from (u0, v0) to (u1, v1), u0 < u1, |slope| <= 1, in the axes where u is the major
// one (x, or y when Transposed): each column of pixels takes the part of the band between
// v - half and v + half at the column's middle, times the part of the column the line spans.
template <bool Transposed>
void PixelCanvas::lineAlongMajor(double u0, double v0, double u1, double v1, double half, double extension,
                                 quint32 colour)
{
    const double slope = (v1 - v0) / (u1 - u0);
    const int clipU0 = Transposed ? m_clip.top() : m_clip.left();
    const int clipU1 = Transposed ? m_clip.bottom() + 1 : m_clip.right() + 1;
    const int clipV0 = Transposed ? m_clip.left() : m_clip.top();
    const int clipV1 = Transposed ? m_clip.right() + 1 : m_clip.bottom() + 1;
    // The line's extent along u (its caps included), and the columns to visit: those whose band
    // reaches the clip's rows.
    const double e0 = std::max(u0 - extension, double(clipU0)), e1 = std::min(u1 + extension, double(clipU1));
    if (!(e0 < e1))
        return;
    double w0 = e0, w1 = e1;
    if (slope != 0.0) {
        // Where the line enters and leaves the clip's rows, with a column to spare on either side.
        // At slope 0.5 from the origin, half 0.5 and rows 16 to 32, that is 31 to 65, so columns
        // 30 to 66 are visited. Without it, each band would walk the whole line.
        double ua = u0 + (clipV0 - half - v0) / slope;
        double ub = u0 + (clipV1 + half - v0) / slope;
        if (ua > ub)
            std::swap(ua, ub);
        w0 = std::max(w0, ua - 1.0);
        w1 = std::min(w1, ub + 1.0);
    } else if (v0 + half <= clipV0 || v0 - half >= clipV1) {
        return;
    }
    if (!(w0 < w1))
        return;
    const int first = floorToInt(w0), last = -floorToInt(-w1);
    // The columns the line spans completely. An extent from 2.3 to 7.6 has whole columns 3 to 6,
    // while 2 and 7 are covered by 0.7 and 0.6 and go through `partial`.
    const int whole0 = std::max(first, -floorToInt(-e0)), whole1 = std::min(last, floorToInt(e1));
    quint32 *const bits = reinterpret_cast<quint32 *>(m_bits);
    const qsizetype stride = m_stride / qsizetype(sizeof(quint32));
    const auto plot = [&](int i, int r, quint32 c) {
        quint32 &pixel = Transposed ? bits[i * stride + r] : bits[r * stride + i];
        pixel = c + byteMul(pixel, 255u - qAlpha(c));
    };
    // The colour at each coverage, kept while lines of one colour follow each other.
    if (m_shadeColour != colour || !m_hasShades) {
        for (quint32 c = 0; c < 256; ++c)
            m_shades[c] = byteMul(colour, c);
        m_shadeColour = colour;
        // The colour alone cannot tell a filled table from a fresh one, hence the flag.
        m_hasShades = true;
    }
    const std::array<quint32, 256> &shades = m_shades;
    const auto shade = [&](int coverage) { return shades[std::size_t(std::clamp(coverage, 0, 255))]; };
    // A column the line covers in part (or any column, exactly): by areas.
    const auto partial = [&](int i) {
        const double a = std::max(double(i), e0), b = std::min(i + 1.0, e1);
        if (!(b > a))
            return;
        // The band's middle is taken at the centre of the covered part of the column, not of the
        // whole column, so slanted ends stay in line.
        const double centre = v0 + ((a + b) * 0.5 - u0) * slope;
        const double top = centre - half, bottom = centre + half;
        const int r0 = std::max(floorToInt(top), clipV0);
        const int r1 = std::min(floorToInt(bottom), clipV1 - 1);
        for (int r = r0; r <= r1; ++r) {
            const int coverage = coverageOf((std::min(bottom, r + 1.0) - std::max(top, double(r))) * (b - a));
            if (coverage > 0)
                plot(i, r, shade(coverage));
        }
    };
    if (whole0 >= whole1) {
        for (int i = first; i < last; ++i)
            partial(i);
        return;
    }
    for (int i = first; i < whole0; ++i)
        partial(i);
    // Only a line along a row has its pixels side by side in memory, as blendSpan needs; an
    // upright line takes the path below.
    if (slope == 0.0 && !Transposed) {
        // Along a row: each row's coverage is the same for every whole column.
        const double top = v0 - half, bottom = v0 + half;
        const int r0 = std::max(floorToInt(top), clipV0), r1 = std::min(floorToInt(bottom), clipV1 - 1);
        for (int r = r0; r <= r1; ++r) {
            // A one-pixel line at 10.25 reaches from 9.75 to 10.75: row 9 gets 0.25, or 64, and
            // row 10 gets 0.75, or 191.
            const int coverage = coverageOf(std::min(bottom, r + 1.0) - std::max(top, double(r)));
            if (coverage > 0)
                blendSpan(bits + r * stride, whole0, whole1, shade(coverage));
        }
    } else {
        // The whole columns in 16.16 fixed point, stepping the band's top by the slope.
        constexpr double kOne = 65536.0;
        qint64 top = qint64(std::llround((v0 + ((whole0 + 0.5) - u0) * slope - half) * kOne));
        const qint64 step = qint64(std::llround(slope * kOne));
        const qint64 thickness = qint64(std::llround(2.0 * half * kOne));
        const auto coverage = [](qint64 area) { return int((area * 255 + 32768) >> 16); };
        // When the band lies inside a single row, its coverage is its thickness wherever it sits,
        // so one shade serves all such columns.
        const quint32 single = shade(coverage(thickness));
        for (int i = whole0; i < whole1; ++i, top += step) {
            const qint64 bottom = top + thickness;
            // The 1 taken off the bottom keeps a band that ends exactly on a row's edge from
            // claiming the next row. The shift rounds down for negative positions as well.
            const int r0 = int(top >> 16), r1 = int((bottom - 1) >> 16);
            if (r0 == r1) {
                if (r0 >= clipV0 && r0 < clipV1)
                    plot(i, r0, single);
                continue;
            }
            if (r0 >= clipV0 && r0 < clipV1)
                plot(i, r0, shade(coverage((qint64(r0 + 1) << 16) - top)));
            for (int r = std::max(r0 + 1, clipV0); r < std::min(r1, clipV1); ++r)
                plot(i, r, colour);
            if (r1 >= clipV0 && r1 < clipV1)
                plot(i, r1, shade(coverage(bottom - (qint64(r1) << 16))));
        }
    }
    for (int i = whole1; i < last; ++i)
        partial(i);
}

void PixelCanvas::rect(QPointF a, QPointF b, quint32 colour)
{
    const QRectF r = QRectF(a, b).normalized();
    const double left = std::max(r.left(), double(m_clip.left()));
    const double right = std::min(r.right(), double(m_clip.right() + 1));
    const double top = std::max(r.top(), double(m_clip.top()));
    const double bottom = std::min(r.bottom(), double(m_clip.bottom() + 1));
    if (!(left < right && top < bottom))
        return;
    const int x0 = floorToInt(left), x1 = -floorToInt(-right);
    const int y0 = floorToInt(top), y1 = -floorToInt(-bottom);
    // The rectangle's own edges give the parts of its first and last columns and rows.
    const double rl = std::max(r.left(), double(m_panelClip.left())), rr = std::min(r.right(), double(m_panelClip.right() + 1));
    const double rt = std::max(r.top(), double(m_panelClip.top())), rb = std::min(r.bottom(), double(m_panelClip.bottom() + 1));
    // A rectangle from 2.25 to 5.5 spans columns 2 to 5: the first is covered by 0.75, the last by
    // 0.5, and the two between are full.
    const double leftPart = std::min(x0 + 1.0, rr) - rl;
    const double rightPart = rr - std::max(x1 - 1.0, rl);
    for (int y = y0; y < y1; ++y) {
        const double rowPart = std::min(rb, y + 1.0) - std::max(rt, double(y));
        quint32 *row = pixelRow(m_bits, m_stride, y);
        // Both edges lie in the same column, so its coverage is the rectangle's width; handling
        // the first and last column separately would blend this pixel twice.
        if (x1 - x0 == 1) {
            blendInto(row[x0], colour, coverageOf((rr - rl) * rowPart));
            continue;
        }
        blendInto(row[x0], colour, coverageOf(leftPart * rowPart));
        const int rowCoverage = coverageOf(rowPart);
        if (rowCoverage > 0)
            blendSpan(row, x0 + 1, x1 - 1, rowCoverage >= 255 ? colour : byteMul(colour, quint32(rowCoverage)));
        blendInto(row[x1 - 1], colour, coverageOf(rightPart * rowPart));
    }
}

void PixelCanvas::polygon(const QPolygonF &p, quint32 colour)
{
    const double minY = std::accumulate(p.begin(), p.end(), INFINITY, [](double m, QPointF q) { return std::min(m, q.y()); });
    const double maxY = std::accumulate(p.begin(), p.end(), -INFINITY, [](double m, QPointF q) { return std::max(m, q.y()); });
    const double clipTop = m_clip.top(), clipBottom = m_clip.bottom() + 1;
    // A row belongs to the shape when its centre does. From 3.2 to 6.5 these are rows 3 to 5,
    // because the centre 6.5 of row 6 lies on the bottom edge, which no longer counts.
    const int y0 = int(std::ceil(std::clamp(minY - 0.5, clipTop, clipBottom)));
    const int y1 = int(std::ceil(std::clamp(maxY - 0.5, clipTop, clipBottom)));
    const qsizetype n = p.size();
    const double clipLeft = m_clip.left(), clipRight = m_clip.right() + 1;
    for (int y = y0; y < y1; ++y) {
        const double centre = y + 0.5;
        double left = INFINITY, right = -INFINITY;
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF e0 = p.at(i);
            const QPointF e1 = p.at((i + 1) % n);
            // Each edge takes in its upper end but not its lower one, so a corner exactly on the
            // centre line is not missed. A level edge never passes this test, which also keeps the
            // division below from dividing by zero.
            if ((e0.y() <= centre && centre < e1.y()) || (e1.y() <= centre && centre < e0.y())) {
                const double x = e0.x() + (centre - e0.y()) * (e1.x() - e0.x()) / (e1.y() - e0.y());
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        // A row without crossings still has its infinite start values and is skipped here, before
        // they could reach the integer conversion.
        if (!(left < right))
            continue;
        const int x0 = int(std::ceil(std::clamp(left - 0.5, clipLeft, clipRight)));
        const int x1 = int(std::ceil(std::clamp(right - 0.5, clipLeft, clipRight)));
        blendSpan(pixelRow(m_bits, m_stride, y), x0, x1, colour);
    }
}

} // namespace drawings
