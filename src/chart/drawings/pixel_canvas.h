#pragma once
// The plain shapes of the drawing layer (straight lines, axis-aligned rectangles, convex bands)
// blended straight into the pixels of a premultiplied ARGB32 image, source-over, in one pass per
// pixel. The raster engine spends most of a frame of many long lines on per-span set-up and clip
// tests; here each pixel costs a few operations and a run of whole pixels is blended four at a
// time. Coverage is the area of the pixel the shape covers, as the raster engine's antialiasing
// gives it; pens of at most one device pixel are drawn one pixel thick, as the raster engine's
// cosmetic lines are.
#include <QPen>
#include <QPolygonF>
#include <QPointF>
#include <QRect>
#include <QRgb>

#include <array>
#include <vector>

class QImage;
class QTransform;

namespace drawings {

class PixelCanvas {
public:
    // `image` is Format_ARGB32_Premultiplied and not shared while the canvas is used; `toDevice`
    // (a scale and a translation) maps the caller's coordinates to its pixels; nothing is drawn
    // outside `clip` (in the caller's coordinates, rounded to whole pixels).
    PixelCanvas(QImage &image, const QTransform &toDevice, const QRectF &clip);
    ~PixelCanvas();
    PixelCanvas(const PixelCanvas &) = delete;
    PixelCanvas &operator=(const PixelCanvas &) = delete;

    // The shapes wait until flush() (or the end of the canvas); a painter on the same image
    // flushes the rows it paints on before it paints there (flushRows, its bounds in the
    // caller's coordinates), so that the shapes and its own strokes keep their order.
    // A solid line in the pen's colour and width, with its cap (round caps as the flat line
    // lengthened by the cap's area).
    void strokeLine(QPointF from, QPointF to, const QPen &pen);
    void fillRect(const QRectF &rect, const QColor &colour);
    // The pixels whose centres lie inside the convex polygon, as an aliased fill gives them.
    void fillConvexPolygon(const QPolygonF &polygon, const QColor &colour);
    void flush();
    void flushRows(const QRectF &bounds);

private:
    struct Op {
        enum Kind { Line, Rect, Polygon } kind = Line;
        QPointF a, b;  // device pixels
        QPolygonF polygon;
        double width = 1.0;
        bool onePixel = true;
        double extension = 0.0;
        quint32 colour = 0;
        double top = 0.0, bottom = 0.0;  // the rows the shape may touch
    };
    QPointF toDevice(QPointF p) const;
    void add(Op op);
    void flushBands(int first, int last);
    void line(QPointF a, QPointF b, double width, bool onePixel, double extension, quint32 colour);
    template <bool Transposed>
    void lineAlongMajor(double u0, double v0, double u1, double v1, double halfThickness, double extension,
                        quint32 colour);
    void rect(QPointF a, QPointF b, quint32 colour);
    void polygon(const QPolygonF &points, quint32 colour);

    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    QRect m_panelClip;  // device pixels
    QRect m_clip;       // the panel's, or the band of rows being flushed
    double m_sx = 1.0, m_sy = 1.0, m_dx = 0.0, m_dy = 0.0;
    std::vector<Op> m_pending;
    std::vector<std::size_t> m_bandsDone;  // per band of rows: the shapes already blended there
    std::array<quint32, 256> m_shades{};
    quint32 m_shadeColour = 0;
    bool m_hasShades = false;
};

} // namespace drawings
