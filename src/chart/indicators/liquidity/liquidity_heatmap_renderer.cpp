/*
 * Turns order book samples into a heatmap image away from the calling thread. refresh skips a
 * repeat of what was last drawn, otherwise takes a ticket and queues a job that works only on its
 * own captures. A future watcher brings the result back to accept, which compares the ticket with
 * newer refreshes, swaps image and raster together and then emits imageChanged.
 */
#include "chart/indicators/liquidity/liquidity_heatmap_renderer.h"

#include "core/background_pool.h"
#include "market_data/order_book_feed.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace indicators {

// Image and raster travel as one value, so the displayed pair comes from the same samples.
struct LiquidityHeatmapRenderer::Result {
    QImage image;
    LiquidityRaster raster;
};

LiquidityHeatmapRenderer::LiquidityHeatmapRenderer(QObject *parent) : QObject(parent) {}

LiquidityHeatmapRenderer::~LiquidityHeatmapRenderer() = default;

bool LiquidityHeatmapRenderer::refresh(const market::OrderBookLiquidityFeed &feed, LiquiditySettingsPtr settings)
{
    return refresh(feed.revision(), feed.samples(), std::move(settings));
}

bool LiquidityHeatmapRenderer::refresh(int revision, const QList<market::LiquiditySnapshot> &samples,
                                       LiquiditySettingsPtr settings)
{
    // The stored revision is optional, so the first refresh runs whatever its number is.
    if (m_drawnRevision == revision && settings == m_drawnSettings)
        return false;
    // Recorded when the job starts, so repeating the call while it runs does not queue it again.
    m_drawnRevision = revision;
    m_drawnSettings = settings;
    const ui::Generation::Ticket render = m_renders.next();
    // Done after m_drawnSettings took the null, so a second null refresh at the same revision
    // still matches.
    if (!settings)
        settings = defaultLiquiditySettings();

    // The list is shared, never changed in place: the copy is a reference the worker may read.
    auto work = [samples, settings]() -> std::optional<Result> {
        std::optional<LiquidityRaster> raster = rasterizeLiquidityHeatmap(
            std::span<const market::LiquiditySnapshot>(samples.constData(), size_t(samples.size())), *settings);
        if (!raster)
            return std::nullopt;
        QImage image = liquidityRasterImage(*raster);
        return Result{std::move(image), std::move(*raster)};
    };
    auto *watcher = new QFutureWatcher<std::optional<Result>>(this);
    // Connected before setFuture, so that the finish of a very quick job is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, render] {
        QFuture<std::optional<Result>> done = watcher->future();
        watcher->deleteLater();
        --m_running;
        // Taken out of the future, so a stale image goes when this handler returns.
        std::optional<Result> result = done.resultCount() > 0 ? done.takeResult() : std::nullopt;
        accept(render, std::move(result));
    });
    ++m_running;
    watcher->setFuture(QtConcurrent::run(core::backgroundPool(), std::move(work)));
    return true;
}

void LiquidityHeatmapRenderer::accept(const ui::Generation::Ticket &render, std::optional<Result> result)
{
    if (!render)
        return;
    if (!result) {
        // Nothing was displayed and nothing came, so listeners get no signal.
        if (m_image.isNull() && !m_raster)
            return;
        m_image = QImage();
        m_raster.reset();
    } else {
        m_image = std::move(result->image);
        m_raster = std::move(result->raster);
    }
    Q_EMIT imageChanged();
}

} // namespace indicators
