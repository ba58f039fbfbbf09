/*
 * Paints a liquidity raster behind a price chart and outlines the walls that were pulled. A change
 * in the feed or a call to setFeed makes the renderer refresh its image, and imageChanged passes
 * the news on. paintLayer then freezes image, events and axis ranges into one value that its paint
 * callback owns. While painting, times and prices go through the same two mapping functions for
 * raster and outlines, so both stay aligned under pan and zoom.
 */
#include "chart/price_panel/liquidity_heatmap_layer.h"

#include "chart/indicators/liquidity/liquidity_heatmap_renderer.h"
#include "market_data/order_book_feed.h"
#include "plot/marker_layers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr double kOutlineWidthPx = 40;
constexpr double kOutlineSparePx = 2;
constexpr double kOutlineMergePx = 1;
constexpr double kOutlineDash = 3, kOutlineDashPeriod = 6;
constexpr double kOutlineStroke = 1.5;
const QColor kOutlineColor(0xF2, 0xC7, 0x66);

// Puts pMax at y 0 and pMin at the full height. The two must differ, which paintLiquidityHeatmap
// checks before drawing.
double heatmapPriceToY(const LiquidityHeatmapPaint &paint, double height, double price)
{
    return (paint.pMax - price) / (paint.pMax - paint.pMin) * height;
}

bool heatmapRectsTouch(const QRectF &a, const QRectF &b)
{
    // A gap is negative when the rectangles overlap on that axis. Both must be at most 1 px, so
    // boxes level in price but far apart in time stay separate.
    const double gapX = std::max(a.left(), b.left()) - std::min(a.right(), b.right());
    const double gapY = std::max(a.top(), b.top()) - std::min(a.bottom(), b.bottom());
    return gapX <= kOutlineMergePx && gapY <= kOutlineMergePx;
}

// Dashes of 3 px every 6 px from a to b.
void heatmapDashes(QPainter &p, const QPointF &a, const QPointF &b)
{
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // An infinite length would keep the loop below from ending, and a zero length has no direction
    // to divide by.
    if (!(length > 0) || !std::isfinite(length))
        return;
    const QPointF dir((b.x() - a.x()) / length, (b.y() - a.y()) / length);
    // The last dash is cut at the end point: a side of 8 px gets dashes 0 to 3 and 6 to 8.
    for (double t = 0; t < length; t += kOutlineDashPeriod)
        p.drawLine(a + dir * t, a + dir * std::min(t + kOutlineDash, length));
}

} // namespace

// Groups neighbouring columns of similar duration, so that each group can be drawn as one evenly
// stretched piece of the image. Starts 0, 10, 20, 50 and 80 with end 110 have widths 10, 10, 30,
// 30 and 30, giving the runs 0..1 and 2..4.
std::vector<HeatmapColumnRun> heatmapColumnRuns(const QList<qint64> &times, qint64 endTimeMs)
{
    std::vector<HeatmapColumnRun> runs;
    const int n = int(times.size());
    auto spacing = [&](int j) { return double(j + 1 < n ? times[j + 1] - times[j] : endTimeMs - times[j]); };
    int j = 0;
    while (j < n) {
        const double w = spacing(j);
        int k = j + 1;
        // Each width is compared with the first of the run, not with its neighbour, so slow drift
        // cannot build up inside one run.
        while (k < n && std::fabs(spacing(k) - w) <= w * 0.5)
            ++k;
        runs.push_back({j, k - 1});
        j = k;
    }
    return runs;
}

double heatmapTimeToX(const LiquidityHeatmapPaint &paint, const plot::Matrix4 &m, double width, qint64 timeMs)
{
    // Candle i is centred on x = i, so its open time lies half a unit to the left. With last index
    // 99, a time half a candle after its open gives 98.5 + 0.5 = 99. The lower bound of 1 ms
    // prevents a division by zero.
    const double i = paint.time.lastIndex - 0.5
                     + double(timeMs - paint.time.lastOpenTimeMs) / double(std::max<qint64>(paint.time.candleDurationMs, 1));
    return (i - paint.xMin) / (paint.xMax - paint.xMin) * width * m.scaleOf() + m.translateX();
}

std::vector<QRectF> pulledWallOutlines(const LiquidityHeatmapPaint &paint, const plot::Matrix4 &m, const QSizeF &size)
{
    std::vector<QRectF> rects;
    if (paint.events.empty() || !paint.raster)
        return rects;
    const double half = paint.eventBucketSize / 2;
    for (const market::LiquidityEventPoint &e : paint.events) {
        const double x = heatmapTimeToX(paint, m, size.width(), e.timeMs);
        // The box reaches 40 px to the left of x, so it is out of view once x is negative or its
        // left edge passes the right border.
        if (!std::isfinite(x) || x < 0 || x - kOutlineWidthPx > size.width())
            continue;
        const double top = heatmapPriceToY(paint, size.height(), e.price + half) - kOutlineSparePx;
        const double bottom = heatmapPriceToY(paint, size.height(), e.price - half) + kOutlineSparePx;
        rects.push_back(QRectF(QPointF(x - kOutlineWidthPx, top), QPointF(x, bottom)));
    }
    // Merge until no two overlap or touch.
    bool mergedAny = true;
    // Starts over after every merge, because the united box may now touch one that was compared
    // before. Each merge removes a rectangle, so the loop ends.
    while (mergedAny) {
        mergedAny = false;
        for (size_t a = 0; a < rects.size() && !mergedAny; ++a)
            for (size_t b = a + 1; b < rects.size(); ++b)
                if (heatmapRectsTouch(rects[a], rects[b])) {
                    rects[a] = rects[a].united(rects[b]);
                    rects.erase(rects.begin() + qsizetype(b));
                    mergedAny = true;
                    break;
                }
    }
    return rects;
}

void paintLiquidityHeatmap(QPainter &p, const QSizeF &size, const LiquidityHeatmapPaint &paint, const plot::Matrix4 &m)
{
    // These ranges and sizes are divisors or factors in the mapping; the negated form also turns
    // away NaN.
    if (!(paint.xMax > paint.xMin) || !(paint.pMax > paint.pMin) || !(size.width() > 0) || !(size.height() > 0))
        return;
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    if (!paint.image.isNull() && paint.raster && !paint.raster->columnStartTimesMs.isEmpty()) {
        const indicators::LiquidityRaster &r = *paint.raster;
        // Smoothing would blend neighbouring cells when the image is stretched; without it they
        // keep hard edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setOpacity(std::clamp(paint.opacity, 0.0, 1.0));
        const double yTop = heatmapPriceToY(paint, size.height(), r.topPrice());
        const double yBottom = heatmapPriceToY(paint, size.height(), r.bottomPrice());
        const int columns = int(r.columnStartTimesMs.size());
        for (const HeatmapColumnRun &run : heatmapColumnRuns(r.columnStartTimesMs, r.endTimeMs)) {
            const int k = run.last + 1;
            const double left = heatmapTimeToX(paint, m, size.width(), r.columnStartTimesMs[run.first]);
            // A run ends where the next one starts, or at the raster's end time after the last
            // column, so no gap opens between the pieces.
            const double right = heatmapTimeToX(paint, m, size.width(), k < columns ? r.columnStartTimesMs[k] : r.endTimeMs);
            if (!(right > 0) || !(left < size.width()))
                continue;
            // The source rectangle counts one image pixel per column: the run 2..4 takes x 2 with
            // width 3, over the full image height.
            p.drawImage(QRectF(QPointF(left, yTop), QPointF(right, yBottom)), paint.image,
                        QRectF(run.first, 0, k - run.first, paint.image.height()));
        }
        // The outlines are drawn at full strength whatever opacity the heatmap has.
        p.setOpacity(1);
    }
    const std::vector<QRectF> outlines = pulledWallOutlines(paint, m, size);
    if (!outlines.empty()) {
        p.setRenderHint(QPainter::Antialiasing, true);
        // Flat caps keep each dash at its 3 px; other cap styles would extend it into the gaps.
        p.setPen(QPen(kOutlineColor, kOutlineStroke, Qt::SolidLine, Qt::FlatCap));
        for (const QRectF &r : outlines) {
            heatmapDashes(p, r.topLeft(), r.topRight());
            heatmapDashes(p, r.topRight(), r.bottomRight());
            heatmapDashes(p, r.bottomRight(), r.bottomLeft());
            heatmapDashes(p, r.bottomLeft(), r.topLeft());
        }
    }
    p.restore();
}

// ---- The layer --------------------------------------------------------------------------------

LiquidityHeatmapLayer::LiquidityHeatmapLayer(QObject *parent)
    : QObject(parent), m_renderer(new indicators::LiquidityHeatmapRenderer(this))
{
    connect(m_renderer, &indicators::LiquidityHeatmapRenderer::imageChanged, this, &LiquidityHeatmapLayer::imageChanged);
}

LiquidityHeatmapLayer::~LiquidityHeatmapLayer()
{
    if (m_listener)
        disconnect(m_listener);
}

void LiquidityHeatmapLayer::setFeed(market::OrderBookLiquidityFeed *feed, indicators::LiquiditySettingsPtr settings)
{
    // Stored before anything else because render reads it, also when the feed is the same and only
    // the settings changed.
    m_settings = std::move(settings);
    if (feed != m_feed.data()) {
        // The old connection goes before the new one is made, so a replaced feed no longer
        // triggers refreshes here. An unchanged feed keeps its connection and is not connected
        // twice.
        if (m_listener)
            disconnect(m_listener);
        m_feed = feed;
        if (feed)
            m_listener = connect(feed, &market::OrderBookLiquidityFeed::changed, this, &LiquidityHeatmapLayer::render);
    }
    render();
}

market::OrderBookLiquidityFeed *LiquidityHeatmapLayer::feed() const { return m_feed.data(); }

void LiquidityHeatmapLayer::render()
{
    if (m_feed && m_settings)
        m_renderer->refresh(*m_feed, m_settings);
}

LiquidityHeatmapPaint LiquidityHeatmapLayer::paintFor(const CandleTimeBase &time, double xMin, double xMax, double pMin,
                                                      double pMax) const
{
    LiquidityHeatmapPaint paint;
    paint.opacity = m_settings ? m_settings->opacity : 0.6;
    paint.image = m_renderer->image();
    paint.raster = m_renderer->raster();
    // Missing settings count as showing pulled walls; only settings with the option off leave the
    // events empty.
    if (m_feed && (!m_settings || m_settings->pulled)) {
        const QList<market::LiquidityEventPoint> events = m_feed->liquidityEventPoints();
        paint.events.assign(events.begin(), events.end());
    }
    // The height of a wall comes from the feed's bucket, else from the raster's row step. With 0
    // an outline is just the 2 px spare on each side, 4 px in all.
    paint.eventBucketSize = m_feed && m_feed->bucketSize() ? *m_feed->bucketSize()
                            : paint.raster                  ? paint.raster->rowPriceStep
                                                            : 0;
    paint.time = time;
    paint.xMin = xMin;
    paint.xMax = xMax;
    paint.pMin = pMin;
    paint.pMax = pMax;
    return paint;
}

plot::LayerPtr LiquidityHeatmapLayer::paintLayer(const CandleTimeBase &time, double xMin, double xMax, double pMin,
                                                 double pMax) const
{
    return std::make_shared<plot::CustomLayer>(
        QString::fromLatin1(kLiquidityHeatmapLayer),
        [paint = paintFor(time, xMin, xMax, pMin, pMax)](QPainter &p, const plot::CoordinateMap &map) {
            const QRectF plotRect = map.plotRect();
            p.save();
            // paintLiquidityHeatmap works from a (0, 0) origin, so the painter is moved to the
            // plot's corner first.
            p.translate(plotRect.topLeft());
            paintLiquidityHeatmap(p, plotRect.size(), paint, map.matrix());
            p.restore();
        });
}

} // namespace chart
