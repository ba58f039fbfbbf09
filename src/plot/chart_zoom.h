#pragma once
// The zoom of the chart's shared pan/zoom matrix by the mouse wheel, a trackpad pinch and a
// two-finger pinch, and the horizontal drag pan: pure functions of the matrix and the plot.
//
// w is the plot width (the price plot minus its left inset and the axis room), f the visible
// fraction: at scale 1 the candles fill the first f of the plot, so the right end of the newest
// candle's slot (the live edge) lies at x = tx + w x f x s. Every zoom installs the identity with
// the new scale on the diagonal and the new translation, with the scale kept within 1 and
// max(maxScale, 1).
#include "plot/matrix4.h"

#include <optional>

namespace plot {

// One wheel notch is dy = 100, negative for a step up (away from the user).
inline constexpr double kWheelNotchDelta = 100.0;
// A page that scrolls no further than this zooms on the plain wheel.
inline constexpr double kPageScrollSlackPx = 48.0;
// A wheel zoom keeps the live edge at least this fraction of the plot away from its left edge.
inline constexpr double kLiveEdgeMinFraction = 0.08;
inline constexpr double kLiveEdgeSlackPx = 0.5;

// Qt's angle delta (120 per notch, positive for a step up) as the wheel's dy.
double wheelDeltaFromAngle(int angleDeltaY);
// Whether the wheel zooms the chart (else the page around it scrolls): with Control or Meta held,
// or when there is no page or it cannot scroll more than 48 px.
bool wheelZoomsChart(bool modifierHeld, std::optional<double> pageScrollExtent);
// e^(-dy / 1000).
double wheelZoomFactor(double dy);

double liveEdgeX(const plot::Matrix4 &m, double w, double f);
// -0.5 <= live edge <= w + 0.5.
bool liveEdgeVisible(const plot::Matrix4 &m, double w, double f);

// The wheel zoom of m0 by dy with the pointer at pointerX (plot coordinates): about the live edge
// when it is visible, else the pointer clamped into the plot; tx kept within
// [min(max((1 - s1) w, (0.08 - f s1) w), 0), 0]. m0 unchanged without a plot width or a scale.
plot::Matrix4 wheelZoomMatrix(const plot::Matrix4 &m0, double dy, std::optional<double> w, double f, double maxScale,
                              double pointerX);

// A trackpad pinch's matrix: the start scale times the total scale since the start, the live edge
// kept at `anchor`; ty from the current matrix.
plot::Matrix4 trackpadZoomMatrix(const plot::Matrix4 &start, double totalScale, double anchor, double w, double f,
                                 double maxScale, double currentTy);

// One step of a two-finger pinch on m: the scale times r, the content under oldX moved under newX;
// tx within [min(w (1 - s1), 0), 0] and ty within [min(h (1 - s1), 0), 0]. m unchanged for a ratio
// or scale that is not finite and positive.
plot::Matrix4 pinchZoomMatrix(const plot::Matrix4 &m, double r, double oldX, double newX, double w, double h,
                              double maxScale);

// The drag pan: tx moved by dx within [min(w (1 - s), 0), 0].
plot::Matrix4 panMatrix(const plot::Matrix4 &m, double dx, double w);

} // namespace plot
