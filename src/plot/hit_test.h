#pragma once
// What lies under a pixel of a plot.
#include <QPointF>
#include <QString>

#include <vector>

namespace plot {

inline constexpr double kHitThreshold = 10.0;  // logical pixels

// A series' point at the hit index.
struct SeriesPoint {
    QString layer;    // the layer's name
    int series = 0;   // which series of the layer (a layer with several series counts from 0)
    int index = 0;
    double value = 0;
    QPointF pixel;    // where the point is drawn
    double distance = 0;  // from the pointer, in logical pixels (0 inside a bar or a candle)
};

struct HitResult {
    double x = 0;         // chart coordinates of the pixel (NaN when the plot places nothing)
    double y = 0;
    bool inside = false;  // the pixel lies in the plot rectangle
    int index = -1;       // nearest index (rounded, clamped to the values), -1 without values
    // The points at `index` within the threshold, nearest first.
    std::vector<SeriesPoint> points;
};

}  // namespace plot
