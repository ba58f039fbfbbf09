#pragma once
// The price overlays drawn as lines or dots, as one set of plot layers over the candles: moving
// averages, EMA, BBI, Bollinger bands, the Donchian and Keltner channels, Ichimoku with its
// cloud, Supertrend runs with flip dots and SAR dots; and the TD Sequential count labels.
//
// buildOverlayLineChart gives the lines in drawing order (later lines over earlier ones) and the
// fills addressed by line index, so the order is testable on its own; overlayLineLayers turns
// them into plot layers (fills under the lines).
#include "chart/indicators/overlay_producers.h"
#include "plot/layer.h"
#include "plot/series.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

namespace plot {
class FillBetween;
class LineLayer;
}

namespace chart {

inline constexpr char kOverlayLineLayerPrefix[] = "price-overlay-line";
inline constexpr char kOverlayFillLayerPrefix[] = "price-overlay-fill";
inline constexpr char kTdCountLayer[] = "price-td-counts";

struct OverlayLine {
    QString id;  // the overlay's id with the line's part ("ma:0", "boll:upper", "supertrend:run")
    plot::Series values;
    QColor color;
    double width = 1;
    bool dashed = false;        // dashes of 4 with gaps of 3
    double dotRadius = 0;       // > 0: a dotted series (invisible stroke, a filled dot per point)
    std::vector<QRgb> dotColors;  // per candle, for dotted series
};

struct OverlayFill {
    int from = 0, to = 0;  // line indices
    QColor color;
};

struct OverlayLineChart {
    std::vector<OverlayLine> lines;
    std::vector<OverlayFill> fills;
};

// The rising and falling colours of the market colour scheme; role colours come from
// chartRoleColor with their defaults.
struct OverlayDirectionColors {
    QColor rising, falling;
};

// The lines and fills of the enabled overlays in `results` for `candleCount` candles.
OverlayLineChart buildOverlayLineChart(const indicators::PriceOverlayResults &results, double markerScale,
                                       int candleCount, const OverlayDirectionColors &colors);

// Dot radii: SAR clamp(1.2 x scale, 1.2, 2.6), Supertrend flips clamp(1.4 x scale, 1.6, 3.0).
double sarDotRadius(double markerScale);
double supertrendFlipDotRadius(double markerScale);

// The plot layers of a line chart: every fill (under the lines), then every line in order.
std::vector<plot::LayerPtr> overlayLineLayers(const OverlayLineChart &chart);

// The same layers by kind, with the fills that were made (a fill naming a missing line is left out).
struct OverlayLineLayerSet {
    std::vector<std::shared_ptr<plot::FillBetween>> fills;
    std::vector<OverlayFill> madeFills;
    std::vector<std::shared_ptr<plot::LineLayer>> lines;
};
OverlayLineLayerSet overlayLineLayerSet(const OverlayLineChart &chart);

// One TD count label: plot::ScatterPoint with the count as text, its colour, the label size in
// `size`, tag 1 for 9 and 13, and the offset of 0.6 x the label size (down for falling counts).
struct TdCountLabelInputs {
    const indicators::TdSequentialCounts *counts = nullptr;
    const plot::Series *highs = nullptr;
    const plot::Series *lows = nullptr;
    bool allShown = false;
    double smallFontSize = 11;
    double minY = 0, maxY = 0;
    OverlayDirectionColors colors;
};
plot::LayerPtr buildTdCountLayer(const TdCountLabelInputs &in);

} // namespace chart
