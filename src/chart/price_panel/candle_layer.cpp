/*
 * Works out how wide candle bodies and wicks are and assembles the grid and candle layers of the
 * price panel. The width functions only compute; buildCandlestickLayers takes finished widths from
 * its inputs, so they have to be worked out before it is called.
 */
#include "chart/price_panel/candle_layer.h"

#include "plot/bar_layers.h"
#include "plot/marker_layers.h"

#include <algorithm>

namespace chart {

namespace {

constexpr double kCandleMinBody = 2;
constexpr double kCandleMaxBody = 120;
constexpr double kCandleUnlaidBody = 6;
constexpr double kCandleGridOpacity = 0.3;

} // namespace

double candleBodyWidth(const ChartScreen &screen, std::optional<double> layerWidth, double renderedScale,
                       int candleCount, bool allTdCountsShown)
{
    const double fraction = allTdCountsShown ? (screen.wide ? 0.8 : 0.72) : (screen.wide ? 0.7 : 0.66);
    if (!layerWidth)
        return std::clamp(renderedScale * kCandleUnlaidBody, kCandleMinBody, kCandleMaxBody);
    // The span is at least 1 so that the division below stays valid with few or no candles. A 1000
    // px layer at scale 1 over a span of 100 with fraction 0.7 gives a body of 7 px.
    const double span = std::max(chartMaxX(screen, candleCount) - chartMinX(screen, candleCount), 1.0);
    return std::clamp(*layerWidth * renderedScale / span * fraction, kCandleMinBody, kCandleMaxBody);
}

double candleWickWidth(const ChartScreen &screen, double bodyWidth)
{
    // A 2 px body gives 0.6, raised to 0.7; a 6 px body gives 1.8, cut to 1.4 on a wide screen and
    // 1.15 otherwise.
    return std::clamp(0.3 * bodyWidth, 0.7, screen.wide ? 1.4 : 1.15);
}

std::vector<plot::LayerPtr> buildCandlestickLayers(const ChartScreen &screen, const CandleLayerInputs &in,
                                                   std::shared_ptr<plot::CandleLayer> *candlesOut)
{
    QColor grid = in.gridColor;
    // Scales the alpha the colour already has, so a half-transparent grid colour ends at 15 %.
    grid.setAlphaF(float(grid.alphaF() * kCandleGridOpacity));
    auto gridLayer = std::make_shared<plot::GridSpec>(QString::fromLatin1(kPriceGridLayer), grid, screen.wide ? 0.8 : 0.55);
    // Stands in for a price series that was not given.
    static const plot::Series kNone;
    auto candles = std::make_shared<plot::CandleLayer>(QString::fromLatin1(kPriceCandlesLayer), in.open ? *in.open : kNone,
                                                       in.high ? *in.high : kNone, in.low ? *in.low : kNone,
                                                       in.close ? *in.close : kNone);
    candles->colorByDirection(in.rising, in.falling);
    candles->bodyWidth = in.bodyWidth;
    candles->wickWidth = in.wickWidth;
    if (candlesOut)
        *candlesOut = candles;
    return {gridLayer, candles};
}

} // namespace chart
