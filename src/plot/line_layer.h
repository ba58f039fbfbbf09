#pragma once
// A series drawn as a line: breaks at absent values, steps, dashes in pixels, a dot where a
// value stands alone, and optionally a dot or a painter at every point (with the stroke made
// invisible for dotted series).
#include "plot/layer.h"
#include "plot/series.h"

#include <QColor>
#include <QRgb>

#include <functional>

namespace plot {

// Paints one point of a series at `pixel`; `color` is the point's colour.
using PointPainter = std::function<void(QPainter &painter, const QPointF &pixel, int index, double value,
                                        const QColor &color)>;

class LineLayer : public Layer {
public:
    explicit LineLayer(QString name, Series values = {}, QColor color = Qt::black, double width = 1);

    Series values;
    QColor color;
    double width = 1;
    std::vector<double> dashes;  // dash and gap lengths in logical pixels, at any width
    bool roundCaps = true;       // round ends and joins (square caps where segments are drawn apart)
    bool steps = false;          // each value holds until the next index
    bool stroke = true;          // false: an invisible stroke (only dots or the point painter show)
    bool isolatedDots = true;    // a dot where a present value has no present neighbour
    double dotRadius = 0;        // > 0: a filled dot at every point
    std::vector<QRgb> pointColors;  // per point, for dots and the point painter; `color` beyond it
    PointPainter pointPainter;

    QColor colorAt(int index) const;

    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
    int count() const override { return int(values.size()); }
    void collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                       std::vector<SeriesPoint> &out) const override;
};

}  // namespace plot
