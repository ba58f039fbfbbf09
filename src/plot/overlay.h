#pragma once
// What a plot paints over its cached base picture on every frame: crosshair and pointer lines
// (any layers) and tags on the axis sides.
#include "plot/axis.h"
#include "plot/layer.h"

#include <QColor>
#include <QFont>
#include <QSizeF>

#include <vector>

namespace plot {

class PaintCache;

// A boxed text on an axis side at a position along that axis (price tags on the right, time
// tags at the bottom). A side tag lies against the widget's outer edge and is kept inside the
// widget's height; a top or bottom tag is kept inside the plot's width.
struct Tag {
    Side side = Side::Right;
    double position = 0;            // chart value along the axis
    bool positionInPixels = false;  // position is a widget pixel coordinate instead
    QString text;                   // centred on one line, cut off when too long
    QColor background;
    QColor textColor;
    QFont font;
    double length = 0;     // along the axis; 0: the font's pixel size + 8 (sides) or the text width + 12
    double thickness = 0;  // across the axis; 0: the side's reserved size
    double radius = 2;
};

struct Overlay {
    std::vector<LayerPtr> layers;  // painted inside the plot over the base layers
    std::vector<Tag> tags;

    bool isEmpty() const { return layers.empty() && tags.empty(); }
};

// Where a tag goes in a widget of `size`; empty when its position cannot be placed.
QRectF tagRect(const Tag &tag, const CoordinateMap &map, const AxisSet &axes, const QSizeF &size, PaintCache &cache);

}  // namespace plot
