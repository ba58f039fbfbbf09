#pragma once
// The heatmap layer's render step. Each refresh with a new feed revision or a new settings object
// copies the samples, rasterizes them on the background pool and builds the image there; only the
// newest refresh's result is ever shown, a stale one is freed as soon as it arrives, and nothing
// comes back to a renderer that is gone. The heatmap layer owns one and paints image() placed by
// raster() (its topPrice()/bottomPrice() and column times).
#include "chart/indicators/liquidity/liquidity_heatmap_raster.h"
#include "ui/generation.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <optional>

namespace market {
class OrderBookLiquidityFeed;
}

namespace indicators {

class LiquidityHeatmapRenderer : public QObject {
    Q_OBJECT
public:
    explicit LiquidityHeatmapRenderer(QObject *parent = nullptr);
    ~LiquidityHeatmapRenderer() override;

    // Does nothing and returns false when the revision equals the one last drawn and `settings`
    // is the very object last drawn; otherwise starts a rasterization and returns true.
    bool refresh(int revision, const QList<market::LiquiditySnapshot> &samples, LiquiditySettingsPtr settings);
    bool refresh(const market::OrderBookLiquidityFeed &feed, LiquiditySettingsPtr settings);

    // The newest result: an image of raster()->width × raster()->height pixels, or none.
    const QImage &image() const { return m_image; }
    const std::optional<LiquidityRaster> &raster() const { return m_raster; }
    bool hasImage() const { return !m_image.isNull(); }
    // Rasterizations started so far.
    int generation() const { return int(m_renders.value()); }
    // Rasterizations still running (the newest and any stale ones).
    int runningCount() const { return m_running; }

Q_SIGNALS:
    // The image was replaced or removed.
    void imageChanged();

private:
    struct Result;
    void accept(const ui::Generation::Ticket &render, std::optional<Result> result);

    std::optional<int> m_drawnRevision;
    LiquiditySettingsPtr m_drawnSettings;
    ui::Generation m_renders;  // a newer refresh makes a running one stale
    int m_running = 0;
    QImage m_image;
    std::optional<LiquidityRaster> m_raster;
};

} // namespace indicators
