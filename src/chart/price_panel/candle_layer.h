#pragma once
// The candlestick layer of the price panel: one candle per record on the candle x axis, rising or
// falling in the market colours (a doji falls), with the horizontal grid under it. Its body width
// is also the bar width of the sub-panels, so that bars and candles line up.
#include "chart/model/chart_viewport.h"
#include "plot/layer.h"
#include "plot/series.h"

#include <QColor>

#include <memory>
#include <optional>
#include <vector>

namespace plot {
class CandleLayer;
}

namespace chart {

// Layer names other code finds them by.
inline constexpr char kPriceGridLayer[] = "price-grid";
inline constexpr char kPriceCandlesLayer[] = "price-candles";

// The body width in pixels for the candle layer's laid-out width (axis included; nothing before
// the first layout) at the transform's present scale.
double candleBodyWidth(const ChartScreen &screen, std::optional<double> layerWidth, double renderedScale,
                       int candleCount, bool allTdCountsShown);
double candleWickWidth(const ChartScreen &screen, double bodyWidth);

struct CandleLayerInputs {
    const plot::Series *open = nullptr;
    const plot::Series *high = nullptr;
    const plot::Series *low = nullptr;
    const plot::Series *close = nullptr;
    QColor rising, falling;
    QColor gridColor;  // outline-variant; drawn at 30 %
    double bodyWidth = 6;
    double wickWidth = 1;
};

// The grid and the candles, bottom first; the candle layer also in `candles` when given.
std::vector<plot::LayerPtr> buildCandlestickLayers(const ChartScreen &screen, const CandleLayerInputs &in,
                                                   std::shared_ptr<plot::CandleLayer> *candles = nullptr);

} // namespace chart
