#include "widget_kit/charts/raster_target.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace widget_kit {

namespace {

// x times a / 255 on each of the four bytes of x, rounded.
inline QRgb rasterByteMul(QRgb x, uint a)
{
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
        m_clip &= QRect(QPoint(int(std::round(d.left())), int(std::round(d.top()))),
                        QPoint(int(std::round(d.right())) - 1, int(std::round(d.bottom())) - 1));
    }
    m_image = image;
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
    top = std::max(top, double(m_clip.top()));
    bottom = std::min(bottom, double(m_clip.bottom() + 1));
    if (!(bottom > top))
        return;
    const int first = int(std::floor(top)), last = int(std::ceil(bottom)) - 1;
    auto partial = [&](int y, double covered) {
        const int a = int(covered * 255 + 0.5);
        if (a > 0)
            rasterBlend(row(y)[x], a >= 255 ? c : rasterByteMul(c, uint(a)));
    };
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
        const QRgb *from = reinterpret_cast<const QRgb *>(source.constScanLine(y - at.y())) + (r.left() - at.x());
        QRgb *line = row(y);
        for (int x = r.left(); x <= r.right(); ++x, ++from)
            if (*from)
                rasterBlend(line[x], *from);
    }
}

} // namespace widget_kit
