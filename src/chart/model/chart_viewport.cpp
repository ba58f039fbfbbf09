/*
 * Turns the window size into layout flags and metrics, and fits a number of candles into the plot
 * that is left beside the price axis. The fit takes its plot width from plotWidthOf, its scale
 * from the candle count and the wanted visible count, and its index range from the axis limits
 * chartMinX and chartMaxX. The later helpers read a stored range or scale back defensively, since
 * it may no longer match the candles.
 */
#include "chart/model/chart_viewport.h"

#include "plot/view_transform_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

ChartScreen ChartScreen::of(QSize window)
{
    // The flags are independent: an 800 x 500 window is both wide and compact. A window that is
    // not wide is always compact, as its width alone is below 600.
    return ChartScreen{window.width() >= 600, std::min(window.width(), window.height()) < 600};
}

double layoutScaled(const ChartScreen &screen, double size) { return screen.compact ? size : size * 14.0 / 11.0; }

int minVisibleCandles(const ChartScreen &screen) { return screen.wide ? 80 : 40; }
int defaultVisibleCandles(const ChartScreen &screen) { return screen.wide ? 300 : 60; }
double chartSidePadding(const ChartScreen &screen) { return screen.wide ? 24 : 8; }
double priceAxisWidth(const ChartScreen &screen) { return layoutScaled(screen, screen.wide ? 46 : 38); }
double chartVisibleFraction(const ChartScreen &screen) { return screen.wide && !screen.compact ? 0.75 : 0.98; }
double plotInsetWidth(const ChartScreen &screen) { return priceAxisWidth(screen) + chartSidePadding(screen); }

double maxZoomForCount(int candleCount) { return std::clamp(candleCount / 12.0, plot::kMinZoomScale, plot::kMaxZoomScale); }

// The candles take up only the visible fraction of the axis, which leaves room to the right of the
// newest one: 300 candles at 0.75 end at about x = 399.7.
double chartMaxX(const ChartScreen &screen, int candleCount) { return (candleCount + 0.2) / chartVisibleFraction(screen) - 0.6; }

double chartMinX(const ChartScreen &screen, int candleCount)
{
    // Axis units lacking to reach the minimum span. Ten candles at 0.98 span about 10.4, so on a
    // narrow screen 29.6 are added on the left and the axis is 40 long.
    const double missing = minVisibleCandles(screen) - (candleCount + 0.2) / chartVisibleFraction(screen);
    if (std::isnan(missing))
        return std::numeric_limits<double>::quiet_NaN();
    return -0.6 - std::max(0.0, missing);
}

double rangeRemainder(double inset, double panelWidth)
{
    if (!std::isfinite(panelWidth) || !(panelWidth > 0))
        return 0;
    if (!std::isfinite(inset))
        return panelWidth;
    return panelWidth - std::clamp(inset, 0.0, panelWidth);
}

double plotWidthOf(const ChartScreen &screen, std::optional<double> panelWidth)
{
    return panelWidth ? rangeRemainder(plotInsetWidth(screen), *panelWidth) : 0.0;
}

ChartViewport computeInitialViewport(const ChartScreen &screen, int candleCount, std::optional<double> panelWidth,
                                     std::optional<double> carriedVisible)
{
    ChartViewport fit;
    const double w = plotWidthOf(screen, panelWidth);
    // Without candles or a plot width there is nothing to fit; fitted stays false and the
    // transform keeps its default.
    if (candleCount <= 0 || !panelWidth || !(w > 0)) {
        fit.lastVisibleIndex = candleCount - 1;
        fit.maxScale = kUnfittedMaxScale;
        return fit;
    }
    const double n = candleCount;
    // The base scale follows the default count even when a visible count is carried over, so zoom
    // ratios keep the same reference.
    fit.baseScale = std::max(1.0, n / defaultVisibleCandles(screen));
    fit.maxScale = maxZoomForCount(candleCount);
    const double v = carriedVisible ? *carriedVisible : double(defaultVisibleCandles(screen));
    // 1200 candles with 100 carried give scale 12. A carried count of 0 divides to infinity and
    // falls back to 1, the whole list.
    double scale = n / v;
    scale = std::isfinite(scale) ? std::clamp(scale, 1.0, fit.maxScale) : 1.0;
    fit.transform = plot::zoomMatrixAround(w, scale, chartVisibleFraction(screen));
    const plot::IndexRange range = plot::visibleRangeFromTransform(candleCount, chartMaxX(screen, candleCount),
                                                             chartMinX(screen, candleCount), scale,
                                                             fit.transform.translateX(), w);
    fit.firstVisibleIndex = range.first;
    fit.lastVisibleIndex = range.last;
    fit.fitted = true;
    return fit;
}

plot::IndexRange visibleCandleRange(int count, int firstVisibleIndex, int lastVisibleIndex)
{
    if (count < 1)
        return {0, -1};
    const int first = std::clamp(firstVisibleIndex, 0, count - 1);
    // A last index before the first means "to the end": 100 candles with a stored 90 and 20 give
    // 90..99.
    const int last = lastVisibleIndex >= first ? std::clamp(lastVisibleIndex, first, count - 1) : count - 1;
    return {first, last};
}

int readoutCandleIndex(int count, std::optional<int> crosshairIndex, int firstVisibleIndex, int lastVisibleIndex)
{
    if (count < 1)
        return -1;
    if (crosshairIndex && *crosshairIndex >= 0 && *crosshairIndex <= count - 1)
        return *crosshairIndex;
    return std::clamp(visibleCandleRange(count, firstVisibleIndex, lastVisibleIndex).last, 0, count - 1);
}

double safeScaleRatio(double a, double b)
{
    if (!std::isfinite(a) || !(a > 0))
        return 1;
    if (std::isfinite(b) && b > 0)
        return a / b;
    return a;
}

double chartSmallFontSize(const ChartScreen &screen, double textScale) { return (screen.compact ? 10 : 11) * textScale; }

double timeAxisHeight(const ChartScreen &screen) { return layoutScaled(screen, 22); }

bool showAllTdCounts(const TdCountInputs &in)
{
    if (in.screenWidth >= 900)
        return in.zoomRatio >= 3;
    if (in.zoomRatio < 1.1)
        return false;
    if (in.candleCount <= 0 || !in.plotWidth || !(in.axisSpan > 0))
        return false;
    // Pixels per candle: a 300 px plot at scale 3 over a span of 60 gives 15, enough for a font
    // size of 10, which needs 13.5.
    const double slot = *in.plotWidth * in.scale / in.axisSpan;
    return slot >= 1.35 * in.smallFontSize;
}

double chartMarkerScale(const ChartScreen &screen) { return screen.wide ? 1.2 : 0.9; }

} // namespace chart
