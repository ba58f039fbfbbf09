/*
 * Turns wheel, trackpad, pinch and pan input into a new matrix that puts content x at translation
 * + scale * x. Each zoom limits the scale first, then derives a translation from its anchor and
 * clamps it so the content still spans the view. Wheel and trackpad zooms can anchor on the live
 * edge, at fraction f of the width; a pinch follows its focal point.
 */
#include "plot/chart_zoom.h"

#include <algorithm>
#include <cmath>

namespace plot {

namespace {

double chartZoomClampScale(double s, double maxScale) { return std::clamp(s, 1.0, std::max(maxScale, 1.0)); }

} // namespace

double wheelDeltaFromAngle(int angleDeltaY) { return -double(angleDeltaY) / 120.0 * kWheelNotchDelta; }

bool wheelZoomsChart(bool modifierHeld, std::optional<double> pageScrollExtent)
{
    return modifierHeld || !pageScrollExtent || !(*pageScrollExtent > kPageScrollSlackPx);
}

// Exponential, so steps multiply: -100 gives about 1.105 and a following +100 undoes it.
double wheelZoomFactor(double dy) { return std::exp(-dy / 1000.0); }

double liveEdgeX(const plot::Matrix4 &m, double w, double f) { return m.translateX() + w * f * m.scaleOf(); }

bool liveEdgeVisible(const plot::Matrix4 &m, double w, double f)
{
    const double x = liveEdgeX(m, w, f);
    return x >= -kLiveEdgeSlackPx && x <= w + kLiveEdgeSlackPx;
}

plot::Matrix4 wheelZoomMatrix(const plot::Matrix4 &m0, double dy, std::optional<double> w, double f, double maxScale,
                              double pointerX)
{
    const double s0 = m0.scaleOf();
    if (!w || !(*w > 0) || !(s0 > 0) || !std::isfinite(s0))
        return m0;
    const double width = *w;
    const double s1 = chartZoomClampScale(s0 * wheelZoomFactor(dy), maxScale);
    const double anchor = liveEdgeVisible(m0, width, f) ? liveEdgeX(m0, width, f) : std::clamp(pointerX, 0.0, width);
    const double tx0 = m0.translateX();
    double tx1 = anchor - (anchor - tx0) / s0 * s1;
    // The second term would put the live edge at kLiveEdgeMinFraction of the width, which limits
    // how far left it goes; the outer min keeps the bounds ordered for std::clamp.
    const double lower = std::min(std::max((1 - s1) * width, (kLiveEdgeMinFraction - f * s1) * width), 0.0);
    tx1 = std::clamp(tx1, lower, 0.0);
    return plot::Matrix4::scaleTranslate(s1, tx1, m0.translateY());
}

plot::Matrix4 trackpadZoomMatrix(const plot::Matrix4 &start, double totalScale, double anchor, double w, double f,
                                 double maxScale, double currentTy)
{
    const double s1 = chartZoomClampScale(start.scaleOf() * totalScale, maxScale);
    // Puts the live edge on the anchor: w 1000, f 0.8, anchor 800 and scale 2 give 800 - 1600 =
    // -800, within -1000..0.
    const double tx = std::clamp(anchor - f * w * s1, std::min(w * (1 - s1), 0.0), 0.0);
    return plot::Matrix4::scaleTranslate(s1, tx, currentTy);
}

plot::Matrix4 pinchZoomMatrix(const plot::Matrix4 &m, double r, double oldX, double newX, double w, double h,
                              double maxScale)
{
    const double s = m.scaleOf();
    if (!std::isfinite(r) || !(r > 0) || !(s > 0) || !std::isfinite(s))
        return m;
    const double s1 = chartZoomClampScale(r * s, maxScale);
    // The content under oldX moves to newX, so a pinch also pans: from scale 1 at 0, r 2 with 400
    // to 450 gives 450 - 800 = -350.
    const double tx1 = std::clamp(newX - (oldX - m.translateX()) / s * s1, std::min(w * (1 - s1), 0.0), 0.0);
    const double ty1 = std::clamp(m.translateY(), std::min(h * (1 - s1), 0.0), 0.0);
    return plot::Matrix4::scaleTranslate(s1, tx1, ty1);
}

plot::Matrix4 panMatrix(const plot::Matrix4 &m, double dx, double w)
{
    const double s = m.scaleOf();
    if (!(w > 0) || !std::isfinite(dx) || !(s > 0) || !std::isfinite(s))
        return m;
    // At scale 1 both bounds are 0, so the chart cannot be panned.
    const double tx = std::clamp(m.translateX() + dx, std::min(w * (1 - s), 0.0), 0.0);
    return plot::Matrix4::scaleTranslate(s, tx, m.translateY());
}

} // namespace plot
