#pragma once
// Filled areas: between two series where both have values, and between a series and a level
// with one colour above the level and another below it.
#include "plot/layer.h"
#include "plot/series.h"

#include <QColor>

namespace plot {

class FillBetween : public Layer {
public:
    FillBetween(QString name, Series first, Series second, QColor color);

    Series first, second;
    QColor color;

    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
    int count() const override { return int(std::min(first.size(), second.size())); }
};

class AreaCut : public Layer {
public:
    AreaCut(QString name, Series values, double cut, QColor above, QColor below);

    Series values;
    double cut = 0;
    QColor above, below;

    void paint(QPainter &painter, const PaintContext &context) const override;
    std::optional<int> changedFrom(const Layer &previous) const override;
    bool panDamage(const PaintContext &before, const PaintContext &now, std::vector<QRectF> &damage) const override;
    int count() const override { return int(values.size()); }
    void collectPoints(int index, const QPointF &pixel, const CoordinateMap &map,
                       std::vector<SeriesPoint> &out) const override;
};

}  // namespace plot
