/*
 * Works out axis geometry without drawing. plotRectFor() subtracts from the widget the room that
 * reserved() reports for each side, which is 0 for a hidden one. niceInterval() and axisValues()
 * need no side: a step from the first can serve as the interval of the second, where 0 adds no
 * multiples.
 */
#include "plot/axis.h"

#include <algorithm>
#include <cmath>

namespace plot {

const AxisSide &AxisSet::side(Side s) const
{
    switch (s) {
    case Side::Left: return left;
    case Side::Top: return top;
    case Side::Right: return right;
    case Side::Bottom: break;
    }
    return bottom;
}

AxisSide &AxisSet::side(Side s)
{
    return const_cast<AxisSide &>(std::as_const(*this).side(s));
}

double AxisSet::reserved(Side s) const
{
    const AxisSide &a = side(s);
    return a.shown && a.reservedSize > 0 ? a.reservedSize : 0.0;
}

QRectF plotRectFor(const QSizeF &size, const AxisSet &axes)
{
    const double l = axes.reserved(Side::Left), t = axes.reserved(Side::Top);
    const double r = axes.reserved(Side::Right), b = axes.reserved(Side::Bottom);
    // Reserved room larger than the widget gives a rectangle of size 0, not a negative one.
    return QRectF(l, t, std::max(0.0, size.width() - l - r), std::max(0.0, size.height() - t - b));
}

double niceInterval(double rough)
{
    if (!(rough > 0) || !std::isfinite(rough))
        return 0;
    // The power of ten at or below `rough` is scaled through the nice steps: 30 gives power 10,
    // passes 10, 20 and 25, and returns 50.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // A little tolerance keeps 0.3 / 3 from stepping up to the next nice value.
        if (step * power >= rough * (1 - 1e-9))
            return step * power;
    }
    return 10 * power;
}

std::vector<double> axisValues(double min, double max, double visibleMin, double visibleMax, double interval,
                               bool withEnds, int limit)
{
    std::vector<double> out;
    if (!std::isfinite(min) || !std::isfinite(max) || !(max > min))
        return out;
    const double lo = std::max(min, visibleMin), hi = std::min(max, visibleMax);
    if (!(hi >= lo))
        return out;
    const double tolerance = (max - min) * 1e-9;
    if (withEnds && min >= lo - tolerance)
        out.push_back(min);
    if (interval > 0 && std::isfinite(interval)) {
        // Whole multiples are counted instead of steps added up, so rounding does not build up;
        // the slack keeps a multiple lying on a visible edge.
        const double k0 = std::ceil(lo / interval - 1e-9), k1 = std::floor(hi / interval + 1e-9);
        // A step too fine for the limit adds no multiples at all, rather than labelling only the
        // start of the axis.
        if (k1 - k0 < limit) {
            for (double k = k0; k <= k1; ++k) {
                double v = k * interval;
                if (std::abs(v) < interval * 1e-9)
                    v = 0;  // no "-0"
                if (v < min || v > max)
                    continue;
                if (!out.empty() && std::abs(v - out.back()) <= tolerance)
                    continue;
                out.push_back(v);
            }
        }
    }
    if (withEnds && max <= hi + tolerance) {
        // An interval value that is the maximum but for rounding gives way to the exact end.
        if (!out.empty() && std::abs(out.back() - max) <= tolerance)
            out.back() = max;
        else
            out.push_back(max);
    }
    if (int(out.size()) > limit)
        out.resize(size_t(limit));
    return out;
}

}  // namespace plot
