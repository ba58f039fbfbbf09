#pragma once
// The mapping between chart coordinates (time, price) and the price panel's screen, and the hit
// tests of the drawing layer on top of it. All distances are logical pixels.
#include "chart/drawings/chart_drawing.h"

#include <QPointF>

#include <optional>
#include <utility>
#include <vector>

namespace drawings {

struct ChartPointMapper {
    std::vector<double> candleTimes;  // open times, ascending
    double width = 0.0;
    double height = 0.0;
    double bottomPrice = 0.0;
    double topPrice = 1.0;
    double scale = 1.0;   // the pan and zoom transform
    double offset = 0.0;

    // The fractional candle index of a time, extrapolated along the first or last interval
    // outside the loaded candles. Without candles every time maps to index 0.
    double timeToIndex(double time) const;
    QPointF toScreen(const DrawingPoint &point) const;

    bool operator==(const ChartPointMapper &) const = default;
};

using ScreenSegment = std::pair<QPointF, QPointF>;

// The part of the infinite line through a and b inside the panel; none when the points nearly
// coincide or the line misses the panel.
std::optional<ScreenSegment> extendLine(QPointF a, QPointF b, double width, double height);
// The screen segments the hit tests use (and the painter strokes for the line tools).
std::vector<ScreenSegment> segmentsOf(const ChartDrawing &drawing, const ChartPointMapper &mapper);
double distanceToSegment(QPointF position, const ScreenSegment &segment);

// What the hit tests look at: the drawings shown (document order), the active tool, the
// selection and the mapper.
struct HitScene {
    const std::vector<ChartDrawing> &drawings;
    DrawingTool tool;
    std::optional<QString> selectedId;
    const ChartPointMapper &mapper;
};

QPointF handlePosition(const ChartDrawing &drawing, int index, const ChartPointMapper &mapper);
std::optional<int> handleAt(const ChartDrawing &drawing, QPointF position, const ChartPointMapper &mapper);
// The topmost drawing at the position.
std::optional<ChartDrawing> drawingAt(const HitScene &scene, QPointF position);
// The selected, unlocked Fibonacci drawing when a handle or its trend line is at the position
// (only with the cross, the cursor or the Fibonacci tool).
std::optional<ChartDrawing> fibTargetAt(const HitScene &scene, QPointF position);
// Whether the drawing layer takes a pointer that goes down at the position.
bool claimsPointer(const HitScene &scene, QPointF position);

} // namespace drawings
