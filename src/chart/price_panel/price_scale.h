#pragma once
// The price panel's vertical scale: fitted to the visible candles, widened by the price overlays
// by at most a quarter of the candles' range, padded, given room for the TD count labels, and
// pinned by a frozen bound while a drag holds one.
#include "plot/coordinate_map.h"
#include "plot/series.h"

#include <optional>
#include <span>
#include <vector>

namespace chart {

struct PriceScaleInputs {
    std::span<const double> highs;
    std::span<const double> lows;
    plot::IndexRange visible;
    // The overlay lines that take part in the scale (MA, EMA, BBI, SAR, the DC, KC and BOLL bands,
    // Ichimoku); absent values are skipped.
    std::vector<const plot::Series *> overlays;
    // TD counts are shown and have a result: the scale leaves room for their labels.
    bool tdRoom = false;
    double panelHeight = 0;
    double timeAxisHeight = 22;
    double smallFontSize = 11;
    std::optional<double> frozenMin, frozenMax;
};

struct PriceScale {
    double minY = 0, maxY = 0;
    // The visible extremes of the candles (the oldest wins a tie) and where they are.
    double lo = 0, hi = 0;
    int loIndex = 0, hiIndex = 0;
};

// Nothing without a visible candle.
std::optional<PriceScale> computePriceScale(const PriceScaleInputs &in);

// The plot height that the TD room estimate assumes: the panel less its padding (22), the header
// row and its gap (52) and the time axis.
double pricePlotHeightEstimate(double panelHeight, double timeAxisHeight);

// A time label every max(1, ceil(visible / 5)) candles.
int timeLabelInterval(const plot::IndexRange &visible);

} // namespace chart
