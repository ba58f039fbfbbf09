#pragma once
// Points with painters of their own, reference lines and bands, the horizontal grid and
// layers that paint themselves.
#include "plot/layer.h"

#include <QColor>
#include <QFont>
#include <QPen>

#include <functional>

namespace plot {

// A text on a line: plain, or in a box when the background is not transparent.
struct LineLabel {
    QString text;
    QColor color;
    QFont font;
    QColor background = Qt::transparent;
    double paddingX = 6, paddingY = 3;  // around the text inside the box
    double radius = 0;                  // of the box's corners
};

struct ScatterPoint {
    double x = 0;  // chart coordinates
    double y = 0;
    QString text;
    QColor color;
    QPointF offset;   // from the point to the centre of what is drawn, in logical pixels
    double size = 0;  // free for the painter (a label box, a radius)
    int tag = 0;      // free for the painter
};

// Paints one point whose chart position lies at `pixel`.
using ScatterPainter = std::function<void(QPainter &painter, const ScatterPoint &point, const QPointF &pixel)>;

class ScatterLayer : public Layer {
public:
    explicit ScatterLayer(QString name, std::vector<ScatterPoint> points = {});

    std::vector<ScatterPoint> points;
    // Without a painter every point draws its text centred at pixel + offset in its colour.
    ScatterPainter painter;
    QFont font;
    // How far beyond the plot's visible x range (in chart units) a point is still painted.
    double margin = 2;

    void paint(QPainter &painter, const PaintContext &context) const override;
    int count() const override;
    void collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                       std::vector<SeriesPoint> &out) const override;
};

// A horizontal line at a chart y across the plot; its label stands above the line, or below
// it while the line is in the top 20 % of the plot. Its dashes keep their places on the chart's
// x, so that they move with a pan.
class HLine : public Layer {
public:
    HLine(QString name, double value, QColor color, double width = 1);

    double value = 0;
    QColor color;
    double width = 1;
    std::vector<double> dashes;  // logical pixels
    LineLabel label;
    Qt::Alignment labelAlignment = Qt::AlignRight;  // left or right end of the line
    double labelInset = 4;                          // from that end of the plot

    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
    std::optional<QRectF> paintedBounds(const PaintContext &context) const override;
};

// A vertical line at a chart x down the plot; its label is boxed at the line's bottom, centred
// on the line and kept inside the plot.
class VLine : public Layer {
public:
    VLine(QString name, double value, QColor color, double width = 1);

    double value = 0;
    QColor color;
    double width = 1;
    std::vector<double> dashes;
    LineLabel label;

    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
    std::optional<QRectF> paintedBounds(const PaintContext &context) const override;
};

// The plot's full width between two chart y values.
class HBand : public Layer {
public:
    HBand(QString name, double from, double to, QColor color);
    double from = 0, to = 0;
    QColor color;
    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
};

// The plot's full height between two chart x values.
class VBand : public Layer {
public:
    VBand(QString name, double from, double to, QColor color);
    double from = 0, to = 0;
    QColor color;
    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
};

// Horizontal lines at the vertical axis' interval values, with a pen per value.
class GridSpec : public Layer {
public:
    explicit GridSpec(QString name, QColor color = Qt::gray, double width = 1);

    QColor color;
    double width = 1;
    std::function<QPen(double value)> penFor;  // overrides colour and width when set

    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
};

// A layer that paints itself with the plot's coordinate map and may take pointer input before
// the plot does (the topmost layer is asked first).
class CustomLayer : public Layer {
public:
    using Painter = std::function<void(QPainter &painter, const CoordinateMap &map)>;
    using PointerHandler = std::function<bool(const PointerEvent &event, const CoordinateMap &map)>;

    CustomLayer(QString name, Painter painter, PointerHandler pointer = {});

    Painter painter;
    PointerHandler pointerHandler;  // true: the event is claimed
    bool clipToPlot = true;

    void paint(QPainter &painter, const PaintContext &context) const override;
    bool clipsToPlot() const override { return clipToPlot; }
    bool handlesPointer() const override { return bool(pointerHandler); }
    bool pointer(const PointerEvent &event, const CoordinateMap &map) const override;
};

}  // namespace plot
