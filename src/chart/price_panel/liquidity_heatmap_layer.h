#pragma once
// The order-book heatmap behind the candles. LiquidityHeatmapLayer listens to the chart's
// liquidity feed and has its samples rasterized (LiquidityHeatmapRenderer: off the UI thread,
// only the newest image kept, every other one released); paintLayer() gives the plot layer
// that draws the current image and the pulled-wall outlines. The layer paints with the plot's
// matrix at paint time, so a pan or zoom repaints with the new matrix while the candle anchor
// and the ranges stay those of the last chart build.
#include "chart/indicators/liquidity/liquidity_heatmap_raster.h"
#include "chart/indicators/liquidity/liquidity_settings.h"
#include "market_data/liquidity_snapshots.h"
#include "plot/layer.h"
#include "plot/matrix4.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>
#include <vector>

namespace indicators {
class LiquidityHeatmapRenderer;
}
namespace market {
class OrderBookLiquidityFeed;
}

namespace chart {

inline constexpr char kLiquidityHeatmapLayer[] = "price-liquidity-heatmap";
inline constexpr char kLiquidityHeatmapPaint[] = "liquidity-heatmap-paint";

// Where the newest candle stands in time.
struct CandleTimeBase {
    int lastIndex = 0;
    qint64 lastOpenTimeMs = 0;
    qint64 candleDurationMs = 0;
};

// What one painting of the heatmap draws.
struct LiquidityHeatmapPaint {
    double opacity = 0.6;
    QImage image;
    std::optional<indicators::LiquidityRaster> raster;
    std::vector<market::LiquidityEventPoint> events;
    double eventBucketSize = 0;  // the feed's price bucket: an outline is one bucket high
    CandleTimeBase time;
    double xMin = 0, xMax = 0, pMin = 0, pMax = 0;
};

// Columns first..last drawn as one stretch of even spacing.
struct HeatmapColumnRun {
    int first = 0, last = 0;
    friend bool operator==(const HeatmapColumnRun &, const HeatmapColumnRun &) = default;
};
// A run takes the next columns while their spacing differs from the run's first by at most half.
std::vector<HeatmapColumnRun> heatmapColumnRuns(const QList<qint64> &columnStartTimesMs, qint64 endTimeMs);

// The x of a time on a plot `width` wide under `matrix`.
double heatmapTimeToX(const LiquidityHeatmapPaint &paint, const plot::Matrix4 &matrix, double width, qint64 timeMs);
// The outlines of the pulled walls: one bucket tall with 2 px to spare, 40 px wide ending at the
// event; overlapping or touching (within 1 px) rectangles merged; events off the plot dropped.
std::vector<QRectF> pulledWallOutlines(const LiquidityHeatmapPaint &paint, const plot::Matrix4 &matrix, const QSizeF &size);
void paintLiquidityHeatmap(QPainter &painter, const QSizeF &size, const LiquidityHeatmapPaint &paint,
                           const plot::Matrix4 &matrix);

class LiquidityHeatmapLayer : public QObject {
    Q_OBJECT
public:
    explicit LiquidityHeatmapLayer(QObject *parent = nullptr);
    ~LiquidityHeatmapLayer() override;

    // The feed and settings of this build: the listener moves to a new feed; a render follows
    // (it does nothing when neither the feed's revision nor the settings object changed).
    void setFeed(market::OrderBookLiquidityFeed *feed, indicators::LiquiditySettingsPtr settings);
    market::OrderBookLiquidityFeed *feed() const;
    const indicators::LiquidityHeatmapRenderer &renderer() const { return *m_renderer; }

    // The plot layer for this build (the pulled-wall events only while `pulled` is on).
    plot::LayerPtr paintLayer(const CandleTimeBase &time, double xMin, double xMax, double pMin, double pMax) const;
    LiquidityHeatmapPaint paintFor(const CandleTimeBase &time, double xMin, double xMax, double pMin, double pMax) const;

Q_SIGNALS:
    // A new image arrived or the image was removed: the chart repaints the layer.
    void imageChanged();

private:
    void render();

    QPointer<market::OrderBookLiquidityFeed> m_feed;
    indicators::LiquiditySettingsPtr m_settings;
    QMetaObject::Connection m_listener;
    indicators::LiquidityHeatmapRenderer *m_renderer;
};

} // namespace chart
