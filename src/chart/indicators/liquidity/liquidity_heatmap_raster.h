#pragma once
// The liquidity heatmap's picture: the order-book samples of the last hours turned into one small
// RGBA image, one pixel per time column and price row, with large resting orders ("walls")
// emphasised. A pure function over the samples' flat depth arrays; it keeps nothing between calls
// and runs on a worker (LiquidityHeatmapRenderer).
#include "chart/indicators/liquidity/liquidity_settings.h"
#include "market_data/liquidity_snapshots.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <span>

class QImage;

namespace indicators {

inline constexpr int kLiquidityMaxRows = 600;
inline constexpr int kLiquidityMaxColumns = 2048;
inline constexpr qint64 kLiquidityIsolationMs = 30000;
inline constexpr qint64 kLiquidityColumnTailMs = 5000;

struct LiquidityRaster {
    // Row-major RGBA, 8 bits a channel, colour premultiplied by alpha; row 0 is the highest price
    // row, column 0 the oldest time column; pixels without depth are all zero.
    QByteArray pixels;
    int width = 0;
    int height = 0;
    // Row index of pixel row 0: pixel row r covers prices from (topRow − r) × rowPriceStep up to
    // (topRow − r + 1) × rowPriceStep.
    qint64 topRow = 0;
    double rowPriceStep = 0;  // bucket size × the effective band
    QList<qint64> columnStartTimesMs;  // the time of each column's first sample
    qint64 endTimeMs = 0;              // the last sample's time + 5 s

    double topPrice() const { return double(topRow + 1) * rowPriceStep; }
    double bottomPrice() const { return double(topRow - height + 1) * rowPriceStep; }
};

// Nothing when no sample is usable, when bids and asks are both off, or when no cell has depth.
// Samples with a price or bucket size that is not a positive finite number are skipped, as are
// those whose bucket indices lie too far out to be counted; a depth that is not finite counts as 0.
std::optional<LiquidityRaster> rasterizeLiquidityHeatmap(std::span<const market::LiquiditySnapshot> samples,
                                                          const LiquiditySettings &settings);

// The raster's pixels as an image in the format the raster paint engine draws fastest
// (ARGB32, premultiplied). Safe on any thread.
QImage liquidityRasterImage(const LiquidityRaster &raster);

} // namespace indicators
