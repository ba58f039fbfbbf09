#pragma once
// What one plot shows: its bounds, its axis set, a background and its layers from bottom to
// top. A model is replaced as a whole; plots hold it as a shared constant.
#include "plot/axis.h"
#include "plot/coordinate_map.h"
#include "plot/layer.h"

#include <QColor>
#include <QStringList>

#include <memory>
#include <vector>

namespace plot {

struct PlotModel {
    Bounds bounds;
    AxisSet axes;
    QColor background = Qt::transparent;
    std::vector<LayerPtr> layers;

    // The layers' names, bottom first.
    QStringList layerNames() const;
    // The topmost layer of that name, or null.
    LayerPtr layer(const QString &name) const;
    // The number of indices that the layers' series cover (the longest).
    int indexCount() const;
};

using PlotModelPtr = std::shared_ptr<const PlotModel>;

}  // namespace plot
