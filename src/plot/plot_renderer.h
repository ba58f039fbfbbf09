#pragma once
// Painting a plot model: the base picture (background, layers, axis labels and titles), the
// overlay over it and hit tests. PlotView keeps the base picture between frames.
#include "plot/coordinate_map.h"
#include "plot/hit_test.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace plot {

class PaintCache;
struct Overlay;
struct PlotModel;
struct AxisSide;

// The coordinate map of `model` in a widget of `size` under `matrix`.
CoordinateMap coordinateMapFor(const PlotModel &model, const Matrix4 &matrix, const QSizeF &size);

// The label values of a side and the interval applied to them.
struct AxisValues {
    std::vector<double> values;
    double interval = 0;
};
AxisValues verticalAxisValues(const AxisSide &side, const CoordinateMap &map);
AxisValues horizontalAxisValues(const AxisSide &side, const CoordinateMap &map);

// Paints the layers and the axes; with `within`, what reaches that rectangle (widget pixels),
// clipped to whole columns a margin wider (what is painted beside it is not kept).
void paintBase(QPainter &painter, const PlotModel &model, const CoordinateMap &map, const QSizeF &size, double dpr,
               PaintCache &cache, const std::optional<QRectF> &within = std::nullopt);
// Paints the overlay; with `within`, only inside that rectangle (widget pixels), leaving out the
// layers and tags that paint outside it.
void paintOverlay(QPainter &painter, const PlotModel &model, const CoordinateMap &map, const Overlay &overlay,
                  const QSizeF &size, double dpr, PaintCache &cache, const std::optional<QRectF> &within = std::nullopt);

HitResult hitTestModel(const PlotModel &model, const CoordinateMap &map, const QPointF &pixel, double threshold);

}  // namespace plot
