#pragma once
// Shared painting steps of the series layers: pen choice, pixel-column reduction and snapping.
//
// Qt's raster engine strokes an antialiased pen wider than 1 px through its general stroker,
// about 5 us a segment; a 1 px (cosmetic) pen costs a tenth of that. Series therefore keep
// their width only while few segments are visible: solid opaque lines up to 3 px wide go
// through the line rasterizer as square-capped segments (their caps cover a round join),
// other wide pens through the stroker with round caps, and longer series are stroked 1 px
// antialiased. The limits are set from bench/plot_bench.cpp (BM_PlotLineStroke).
#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRgb>

#include <cmath>
#include <vector>

class QPainter;

namespace plot::detail {

inline constexpr int kWideLineMaxSegments = 160;  // solid opaque lines up to 3 px through the line rasterizer
inline constexpr int kStrokerMaxSegments = 48;    // dashed, translucent or wider lines through the stroker
inline constexpr double kMaxPixel = 1.0e5;        // coordinates are kept within this distance of the plot

struct StrokeStyle {
    QColor color;
    double width = 1;
    std::vector<double> dashes;  // dash and gap lengths in logical pixels
    bool roundCaps = true;
};

enum class StrokeMode { Thin, Lines, Stroker };

// The pen that `style` gets for `segments` visible segments.
StrokeMode strokeModeFor(const StrokeStyle &style, int segments, double dpr);

// Strokes polylines: `points` holds one run after another, `runStarts` the first point of each.
void strokeRuns(QPainter &painter, const std::vector<QPointF> &points, const std::vector<int> &runStarts,
                const StrokeStyle &style, double dpr);

// One straight line (grid, reference and crosshair lines).
void strokeLine(QPainter &painter, const QLineF &line, const StrokeStyle &style, double dpr);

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
