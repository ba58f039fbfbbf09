/*
 * Stateless calculations that turn a scale and translation into candle indexes, build and rescale
 * zooms, and classify drags. The zoom and drag functions answer non-finite input with a neutral
 * result, such as the identity matrix, scale 1 or false, instead of passing it on to the
 * transform.
 */
#include "plot/view_transform_math.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace plot {

plot::IndexRange visibleRangeFromTransform(int count, double maxX, double minX, double scale, double translateX,
                                           double width)
{
    return plot::visibleRangeFor(count, minX, maxX, scale, translateX, width);
}

plot::Matrix4 zoomMatrixAround(std::optional<double> anchorWidth, double scale, double anchorFraction)
{
    if (!(scale > 1) || !std::isfinite(scale) || !anchorWidth || !(*anchorWidth > 0) || !std::isfinite(*anchorWidth))
        return plot::Matrix4::identity();
    const double f = std::isfinite(anchorFraction) ? std::clamp(anchorFraction, 0.0, 1.0) : 1.0;
    // With width 800, scale 2 and fraction 1 the translation is -800, so the point at 800 lands on
    // 800 * 2 - 800 = 800 again.
    return plot::Matrix4::scaleTranslate(scale, -*anchorWidth * f * (scale - 1));
}

double clampedZoomScale(int oldCount, int newCount, double scale, double extraSpan)
{
    const double result = std::isfinite(scale) ? std::clamp(scale, kMinZoomScale, kMaxZoomScale) : 1.0;
    const double a = oldCount - 1 + extraSpan;
    // A single old candle without extra span leaves nothing to divide by, so the scale is only
    // clamped.
    if (!(a > 0))
        return result;
    const double b = newCount - 1 + extraSpan;
    // From 101 to 201 candles the spans are 100 and 200, so scale 2 becomes 4.
    if (b > a)
        return std::clamp(result * b / a, kMinZoomScale, kMaxZoomScale);
    return result;
}

std::optional<double> renderedWidthOf(const QWidget *widget)
{
    // A widget neither shown nor resized still reports Qt's default size, which says nothing about
    // the layout.
    if (!widget || !(widget->isVisible() || widget->testAttribute(Qt::WA_Resized)))
        return std::nullopt;
    return double(widget->width());
}

bool shouldTriggerOlderLoad(double dragDistance, double translateX, double edgeDistance)
{
    if (!std::isfinite(translateX) || !std::isfinite(dragDistance) || !std::isfinite(edgeDistance) || edgeDistance < 0)
        return false;
    return std::fabs(translateX) <= edgeDistance && dragDistance >= kDragThresholdPx;
}

bool isDragPointerKind(plot::PointerEvent::Device device, Qt::MouseButtons buttons)
{
    switch (device) {
    case plot::PointerEvent::Device::Mouse: return buttons.testFlag(Qt::LeftButton);
    case plot::PointerEvent::Device::Touch:
    case plot::PointerEvent::Device::Stylus:
    case plot::PointerEvent::Device::InvertedStylus: return true;
    case plot::PointerEvent::Device::Trackpad: break;
    }
    return false;
}


} // namespace plot
