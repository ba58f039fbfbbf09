#pragma once
// The pixels under a painter that paints straight onto a 32-bit image (premultiplied ARGB or
// opaque RGB) with at most a scale and a translation, source-over at full opacity: a chart layer
// that puts down thousands of small pieces (a span per pixel column of a long line, the dashes of
// many lines, the same label many times) blends them here in plain loops instead of sending each
// through the painter. Invalid for any other painter; the layer then paints through the painter.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstddef>

class QPainter;

namespace widget_kit {

class RasterTarget {
public:
    explicit RasterTarget(QPainter &painter);
    bool isValid() const { return m_image != nullptr; }

    // Logical to device pixels.
    double deviceX(double x) const { return x * m_sx + m_tx; }
    double deviceY(double y) const { return y * m_sy + m_ty; }
    double scale() const { return m_sx; }
    // Where the painter may paint, in device pixels.
    const QRect &clip() const { return m_clip; }

    // Blends the premultiplied colour, times coverage (0..255), over row y from column x0 up to x1.
    void blendRow(int y, int x0, int x1, QRgb premultiplied, int coverage = 255);
    // Blends the colour over a rectangle of device pixels.
    void blendRect(const QRect &device, QRgb premultiplied);
    // Blends the colour over column x from `top` to `bottom` (fractional device rows; the rows at
    // the ends take the part of them the span covers).
    void blendColumnSpan(int x, double top, double bottom, QRgb premultiplied);
    // Blends the colour over column x from row `top` down `count` rows, each row times its
    // coverage (0..1).
    void blendColumnCoverage(int x, int top, int count, const float *coverage, QRgb premultiplied);
    // Fetches the pixels of a rectangle into the processor's cache ahead of a pass over them in
    // columns (which the processor does not foresee as it does a pass along rows).
    void prefetch(const QRect &device) const;
    // Blends a premultiplied image with its top left at a device pixel.
    void blendImage(const QImage &premultiplied, const QPoint &topLeft);

private:
    QRgb *row(int y) const { return reinterpret_cast<QRgb *>(m_bits + qsizetype(y) * m_stride); }
    QImage *m_image = nullptr;
    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    double m_sx = 1, m_sy = 1, m_tx = 0, m_ty = 0;
    QRect m_clip;
};

// Where a stroke's centreline crosses one device pixel column: over rows [lo, hi], along the part
// [from, to] of the column's width.
struct ColumnCrossing {
    double lo, hi;
    double from, to;
};
// Blends `count` columns from device column `left`: in each, a stroke `width` device pixels high at
// the slope of the part crossed, swept over the rise (full in the middle, ramps of the rise's
// length at the ends), times the part of the column crossed. A column never crossed is skipped.
void blendColumnCrossings(RasterTarget &target, const ColumnCrossing *columns, int left, int count, QRgb premultiplied, double width);

// Blends a polyline of one colour, `pen` logical pixels wide, straight into the image: a span per
// device pixel column (in a column the centreline runs over rows [lo, hi]; the pen's height at the
// column's slope is swept over them: full in the middle, ramps at the ends). With `caps` both ends
// are lengthened by half the pen, as square caps are. For a target whose scale is the same along
// both axes; the points run left to right.
void blendPolylineByColumn(RasterTarget &target, const QPointF *points, size_t count, QRgb premultiplied, double pen, bool caps);

} // namespace widget_kit
