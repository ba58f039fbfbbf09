#pragma once
// Paints the drawings of the price panel, the drawing being placed and the handles of the
// selected one, on the drawing layer's canvas. A painter is built from the layer's current state
// for one frame and keeps nothing between frames.
#include "chart/drawings/measuring_painter.h"

#include <QPen>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;
class QPolygonF;

namespace drawings {

struct DrawingPainterInputs {
    std::vector<ChartDrawing> drawings;     // shown on this timeframe, live copies in place
    std::vector<DrawingPoint> placedPoints; // pending anchors (or the pen stroke in progress)
    std::optional<DrawingPoint> hoverPoint;
    DrawingTool activeTool = DrawingTool::Cursor;
    quint32 defaultColor = kDefaultDrawingColor;
    std::optional<QString> selectedId;
    ChartPointMapper mapper;
    const l10n::AppLocalizations *texts = nullptr;  // null: the current catalogue
    std::vector<double> candleVolumes;
    FontSizeFunction fontSize;                      // empty: sizes as given
};

class DrawingPainter {
public:
    explicit DrawingPainter(DrawingPainterInputs inputs);
    void paint(QPainter &canvas, QSizeF size) const;

private:
    void paintDrawing(QPainter &canvas, QSizeF size, const ChartDrawing &d, bool withHandles) const;
    void paintFibonacci(QPainter &canvas, QSizeF size, const ChartDrawing &d) const;
    void paintPending(QPainter &canvas, QSizeF size) const;
    void paintTextLabel(QPainter &canvas, QSizeF size, QPointF at, const QString &text, quint32 colour) const;
    const l10n::AppLocalizations &texts() const;
    double fontSize(double base) const;

    DrawingPainterInputs m_in;
};

// The pieces a styled line is drawn as: one segment for solid; dashes of 7 px every 12 px or dots
// of 1 px every 5 px along the part of from-to inside the panel, the last one cut at the end.
std::vector<ScreenSegment> styledLinePieces(QPointF from, QPointF to, FibLineStyle style, QSizeF panel);
void drawStyledLine(QPainter &canvas, QPointF from, QPointF to, const QPen &pen, FibLineStyle style, QSizeF panel);

// Draws `polygon` with the painter's pen and brush in bands of at most 64 rows; aliased, the
// pixels are those of one drawPolygon (a row belongs to the band holding its pixel centres).
void fillPolygonInStrips(QPainter &canvas, const QPolygonF &polygon, QSizeF panel);

// A ratio in its shortest form that reads back as the same number, whole numbers with ".0".
QString shortestRatioText(double ratio);
// The label of a Fibonacci level: "61.8% 0.618(price)" by the options; empty when all are off.
QString fibLevelLabel(const FibSettings &fib, double ratio, double price);

} // namespace drawings
