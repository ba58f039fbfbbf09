#pragma once
// Between the chart's pan/zoom matrix and candle indexes: the visible candle range of a matrix, a
// zoom matrix about an anchor, the zoom rescaled when the candle count grows, a panel's laid-out
// width, and the two tests that decide when reaching the left edge asks for older candles.
#include "plot/coordinate_map.h"
#include "plot/matrix4.h"
#include "plot/pointer_event.h"

#include <optional>

class QWidget;

namespace plot {

inline constexpr double kMinZoomScale = 1.0;
inline constexpr double kMaxZoomScale = 256.0;
inline constexpr int kVisibleRangeMargin = 2;
inline constexpr double kDragThresholdPx = 8.0;
inline constexpr double kEdgeTolerancePx = 1.0;
inline constexpr qint64 kOlderLoadThrottleMs = 1000;

// The candles under a plot `width` wide with the matrix's `scale` and `translateX`, plus 2 on each
// side: (0, -1) without candles, every candle when the inputs cannot place anything. Bounds are
// clamped as doubles before they become integers, so extreme translations cannot overflow.
plot::IndexRange visibleRangeFromTransform(int count, double maxX, double minX, double scale, double translateX,
                                           double width);

// A uniform scale by `scale` that keeps the screen point anchorWidth x anchorFraction where it was
// at scale 1; the identity for a scale not above 1 or without a positive anchor width.
plot::Matrix4 zoomMatrixAround(std::optional<double> anchorWidth, double scale, double anchorFraction = 1.0);

// `scale` (clamped to 1..256, 1 when not finite) carried from oldCount to newCount candles so that
// the candles keep their width: grown by (newCount - 1 + extraSpan) / (oldCount - 1 + extraSpan);
// a count that does not grow never zooms out.
double clampedZoomScale(int oldCount, int newCount, double scale, double extraSpan = 0.0);

// The laid-out width of a widget; nothing without one, or before it was first laid out (shown or
// given a size).
std::optional<double> renderedWidthOf(const QWidget *widget);

// A drag at the left edge (|translateX| at most edgeDistance) that has pulled at least 8 px
// towards older candles.
bool shouldTriggerOlderLoad(double dragDistance, double translateX, double edgeDistance = kEdgeTolerancePx);

// A mouse with the primary button down, touch, stylus or inverted stylus.
bool isDragPointerKind(plot::PointerEvent::Device device, Qt::MouseButtons buttons);

} // namespace plot
