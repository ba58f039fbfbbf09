#pragma once
// Shared painting steps of the series layers: pen choice, pixel-column reduction, fills on the
// device pixel grid and snapping.
//
// Qt's raster engine strokes an antialiased pen wider than 1 px through its general stroker and
// fills the outline it makes; a 1 px (cosmetic) pen is drawn pixel by pixel at a fraction of
// that cost. Wide lines therefore go through the line rasterizer as separate segments (square
// caps, which cover a round join; dashes cut into pieces here, with flat ends), and only while
// few segments are visible: longer series are stroked 1 px antialiased. The limit is set from
// bench/plot_bench.cpp (BM_PlotLineStroke).
#include <QColor>
#include <QLineF>
#include <QRect>
#include <QPointF>
#include <QRgb>

#include <cmath>
#include <limits>
#include <vector>

class QPainter;

namespace plot::detail {

inline constexpr int kWideLineMaxSegments = 100;  // wider lines with more segments are stroked 1 px wide
inline constexpr double kMaxPixel = 1.0e5;        // coordinates are kept within this distance of the plot

struct StrokeStyle {
    QColor color;
    double width = 1;
    std::vector<double> dashes;  // dash and gap lengths in logical pixels
    bool roundCaps = true;  // closed joins and ends; false: flat ends
};

enum class StrokeMode { Thin, Lines };

// The pen that `style` gets for `segments` visible segments.
StrokeMode strokeModeFor(const StrokeStyle &style, int segments, double dpr);

// Strokes polylines: `points` holds one run after another, `runStarts` the first point of each.
void strokeRuns(QPainter &painter, const std::vector<QPointF> &points, const std::vector<int> &runStarts,
                const StrokeStyle &style, double dpr);
// The same with a chosen pen (for measuring the pens); dashes wholly left of `minX` or right of
// `maxX` are left out.
void strokeRunsAs(QPainter &painter, const std::vector<QPointF> &points, const std::vector<int> &runStarts,
                  const StrokeStyle &style, double dpr, StrokeMode mode,
                  double minX = -std::numeric_limits<double>::infinity(),
                  double maxX = std::numeric_limits<double>::infinity());

// The dash pieces of the runs under a dash and gap pattern (pixels) that starts again with
// every run; pieces wholly left of `minX` or right of `maxX` are left out (the pattern still
// runs through them).
void appendDashes(const std::vector<QPointF> &points, const std::vector<int> &runStarts,
                  const std::vector<double> &pattern, std::vector<QLineF> &out,
                  double minX = -std::numeric_limits<double>::infinity(),
                  double maxX = std::numeric_limits<double>::infinity());

// One straight line (grid, reference and crosshair lines); dashes wholly left of `minX` or right
// of `maxX` are left out.
void strokeLine(QPainter &painter, const QLineF &line, const StrokeStyle &style, double dpr,
                double minX = -std::numeric_limits<double>::infinity(),
                double maxX = std::numeric_limits<double>::infinity());

// Device pixel column of a logical x.
inline int columnOf(double x, double dpr);

// Indices of the column envelope of values[first..last] (all present) with x = ax + bx * i:
// for each device pixel column the index of its minimum and of its maximum, in index order
// (one index when both are the same point).
void appendColumnEnvelope(const double *values, int first, int last, double ax, double bx, double dpr,
                          std::vector<int> &out);

// A vertical span per device pixel column: the lowest and highest of `a`, `b` (when given) and
// `base` (when finite) over the indices first..last whose values are present.
struct ColumnSpan {
    int column = 0;
    double lo = 0, hi = 0;
};
void appendColumnSpans(const double *a, const double *b, double base, int first, int last, double ax, double bx,
                       double dpr, std::vector<ColumnSpan> &out);

// Candles or bars of one colour merged over one device pixel column: the wick from the lowest
// low to the highest high and the body from the lowest to the highest body end.
struct MergedColumn {
    int column = 0;
    QRgb color = 0;
    double wickLo = 0, wickHi = 0, bodyLo = 0, bodyHi = 0;
};
// open/close give the body, low/high the wick (null for bars, whose body runs from `base` to
// the value in `close`). Columns ascend; in a column the colours keep their first appearance.
void appendMergedColumns(const double *open, const double *high, const double *low, const double *close,
                         double base, const std::vector<QRgb> &colors, QRgb color, int first, int last, double ax,
                         double bx, double dpr, std::vector<MergedColumn> &out);

// Filling on the device pixel grid. Qt 6.4 hands a translucent fill of 96 rows or more to the
// global thread pool and waits for it, which costs far more than the fill itself (and waits for
// any long task in that pool); opaque rectangle fills and fills of single rows stay on the
// calling thread. So bands are filled as one rectangle per row run, and translucent rectangles
// in pieces of at most kFillChunkRows rows.
inline constexpr int kFillChunkRows = 64;

// Rows top .. bottom - 1 of one device pixel column.
struct ColumnInterval {
    int column = 0;
    int top = 0, bottom = 0;
};
// The row runs (rectangles one row high) covering the intervals, which ascend by column.
void appendBandRows(const std::vector<ColumnInterval> &columns, std::vector<QRect> &out);
// Fills rectangles given in device pixels (relative to the painter's logical origin) without
// antialiasing.
void fillDeviceRects(QPainter &painter, const std::vector<QRect> &rects, const QColor &color, double dpr);

// A coordinate on the device pixel grid: the centre of a pixel for odd device widths, its edge
// for even ones, so axis-parallel lines stay crisp.
double snapLine(double v, double width, double dpr);

// Keeps a far-off coordinate within kMaxPixel of the plot.
inline double clampPixel(double v, double lo, double hi)
{
    return v < lo - kMaxPixel ? lo - kMaxPixel : v > hi + kMaxPixel ? hi + kMaxPixel : v;
}

inline int columnOf(double x, double dpr)
{
    const double c = std::floor(x * dpr);
    return c < -2.0e9 ? -2000000000 : c > 2.0e9 ? 2000000000 : int(c);
}

}  // namespace plot::detail
