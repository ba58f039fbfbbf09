/*
 * Turns the visible slice of highs and lows into the price range to draw. The candles' extremes
 * come first, overlay lines may then push the bounds out within a cap, and padding follows. The
 * label room is worked out from that padded range, and frozen bounds replace the result last, so
 * the order of the steps matters.
 */
#include "chart/price_panel/price_scale.h"

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr double kPriceScaleOverlayShare = 0.25;
constexpr double kPriceScaleMinPadShare = 0.001;
constexpr double kPriceScalePadShare = 0.08;
constexpr double kPriceScaleMinTdPlot = 120;
constexpr double kPriceScaleTdCap = 0.3;
constexpr double kPriceScaleTdExtra = 0.035;
constexpr int kPriceScaleTdPasses = 6;
constexpr double kPriceScalePanelPadding = 22;
constexpr double kPriceScaleHeaderRow = 52;
constexpr int kPriceScaleLabelsPerView = 5;

} // namespace

double pricePlotHeightEstimate(double panelHeight, double timeAxisHeight)
{
    return panelHeight - kPriceScalePanelPadding - kPriceScaleHeaderRow - timeAxisHeight;
}

std::optional<PriceScale> computePriceScale(const PriceScaleInputs &in)
{
    // The shorter span sets the count; with no data last becomes -1 and the result is empty.
    const int n = int(std::min(in.highs.size(), in.lows.size()));
    const int first = std::max(0, in.visible.first);
    const int last = std::min(n - 1, in.visible.last);
    if (last < first)
        return std::nullopt;
    PriceScale s;
    s.lo = in.lows[size_t(first)];
    s.hi = in.highs[size_t(first)];
    s.loIndex = s.hiIndex = first;
    for (int i = first; i <= last; ++i) {
        if (in.lows[size_t(i)] < s.lo) {
            s.lo = in.lows[size_t(i)];
            s.loIndex = i;
        }
        if (in.highs[size_t(i)] > s.hi) {
            s.hi = in.highs[size_t(i)];
            s.hiIndex = i;
        }
    }
    // Lows of 100 and highs of 120 give 5, so an overlay at 130 lifts the top only to 125 before
    // padding.
    const double pad0 = std::max(kPriceScaleOverlayShare * (s.hi - s.lo), kPriceScaleMinPadShare * std::fabs(s.hi));
    double minV = s.lo, maxV = s.hi;
    for (const plot::Series *series : in.overlays) {
        if (!series)
            continue;
        const int end = std::min(last, int(series->size()) - 1);
        for (int i = first; i <= end; ++i) {
            const double v = (*series)[size_t(i)];
            if (plot::isAbsent(v))
                continue;
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
    }
    const double lower = std::max(minV, s.lo - pad0);
    const double upper = std::min(maxV, s.hi + pad0);
    // A flat range at 50 has no height to take 8% of; this pads it by 1.5, giving 48.5 to 51.5.
    const double flat = upper == lower ? 0.01 * std::fabs(upper) + 1 : 0.0;
    const double pad1 = std::max(kPriceScalePadShare * (upper - lower), flat);
    s.minY = lower - pad1;
    s.maxY = upper + pad1;

    const double plotHeight = pricePlotHeightEstimate(in.panelHeight, in.timeAxisHeight);
    const double f = plotHeight >= kPriceScaleMinTdPlot && in.tdRoom
        ? std::min((1.5 * in.smallFontSize + 24) / plotHeight, kPriceScaleTdCap)
        : 0.0;
    // Each widening also enlarges the range that the share is taken from, so one pass would leave
    // too little room; repeating it closes in on the wanted share.
    if (f > 0)
        for (int pass = 0; pass < kPriceScaleTdPasses; ++pass) {
            const double a = (s.maxY - s.minY) * (f + kPriceScaleTdExtra);
            s.minY = std::min(s.minY, s.lo - a);
            s.maxY = std::max(s.maxY, s.hi + a);
        }
    if (in.frozenMin)
        s.minY = *in.frozenMin;
    if (in.frozenMax)
        s.maxY = *in.frozenMax;
    return s;
}

int timeLabelInterval(const plot::IndexRange &visible)
{
    // Both ends count: 12 visible candles give a label every 3, and an empty range still gives 1.
    const int count = visible.last - visible.first + 1;
    return std::max(1, int(std::ceil(double(count) / kPriceScaleLabelsPerView)));
}

} // namespace chart
