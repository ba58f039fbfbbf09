// The liquidity heatmap layer: columns drawn in runs of even spacing (a gap stretched by the
// column before it), placement by the raster's rows and column times, opacity clamped, pulled-wall
// outlines merged and culled, the listener moved with the feed, only the newest render shown,
// disposal while a render runs, and the heatmap with outlines rendered at 1600 x 900.
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/indicators/liquidity/liquidity_heatmap_renderer.h"
#include "chart/price_panel/liquidity_heatmap_layer.h"
#include "market_data/order_book_feed.h"

#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace chart;

namespace {

constexpr qint64 kHeatOpen = 1700000000000LL;
constexpr qint64 kHeatMinute = 60000;

// 100 candle slots over 100 px: candle 99 opens at kHeatOpen, one minute a candle; prices 0 to 40 over 400 px.
LiquidityHeatmapPaint heatPaint()
{
    LiquidityHeatmapPaint p;
    p.opacity = 1;
    p.time = {99, kHeatOpen, kHeatMinute};
    p.xMin = 0;
    p.xMax = 100;
    p.pMin = 0;
    p.pMax = 40;
    p.eventBucketSize = 1;
    return p;
}

// A raster of solid red columns at the given times, rows 22 down to 18 (topRow 10, step 2).
void giveHeatRaster(LiquidityHeatmapPaint &p, const QList<qint64> &times, qint64 end)
{
    indicators::LiquidityRaster r;
    r.width = int(times.size());
    r.height = 2;
    r.topRow = 10;
    r.rowPriceStep = 2;
    r.columnStartTimesMs = times;
    r.endTimeMs = end;
    p.raster = r;
    p.image = QImage(r.width, r.height, QImage::Format_ARGB32_Premultiplied);
    p.image.fill(Qt::red);
}

QImage heatCanvas(QSize size = QSize(100, 400))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

market::LiquiditySnapshot heatSample(qint64 timeMs, float depth)
{
    market::LiquiditySnapshot s;
    s.timeMs = timeMs;
    s.bucketSize = 1;
    s.firstBucket = 100;
    s.bids = {depth, depth * 2, 0, 0};
    s.asks = {0, 0, depth * 3, depth};
    s.midPrice = 102;
    return s;
}

QList<market::LiquiditySnapshot> heatSamples(int count, qint64 from)
{
    QList<market::LiquiditySnapshot> out;
    for (int i = 0; i < count; ++i)
        out << heatSample(from + i * 5000, float(10 + (i % 7)));
    return out;
}

} // namespace

class HeatmapLayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnRuns_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QList<int>>("runs");  // first, last pairs
        QTest::newRow("5 s columns after 60 s ones") << QList<qint64>{0, 60, 120, 180, 185, 190, 195} << qint64(200)
                                                     << QList<int>{0, 2, 3, 6};
        QTest::newRow("a 10-minute gap") << QList<qint64>{0, 5, 10, 610, 615} << qint64(620) << QList<int>{0, 1, 2, 2, 3, 4};
        QTest::newRow("within half the spacing") << QList<qint64>{0, 10, 24, 30} << qint64(40) << QList<int>{0, 3};
        QTest::newRow("no columns") << QList<qint64>{} << qint64(0) << QList<int>{};
    }
    void columnRuns()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(qint64, end);
        QFETCH(QList<int>, runs);
        QList<int> got;
        for (const HeatmapColumnRun &r : heatmapColumnRuns(times, end))
            got << r.first << r.last;
        QCOMPARE(got, runs);
    }

    void placesTheImageByRowsAndTimes()
    {
        LiquidityHeatmapPaint p = heatPaint();
        // Columns at the open of candles 80 and 81 and, after a gap, 90; the raster ends at candle 91.
        giveHeatRaster(p, {kHeatOpen - 19 * kHeatMinute, kHeatOpen - 18 * kHeatMinute, kHeatOpen - 9 * kHeatMinute},
                       kHeatOpen - 8 * kHeatMinute);
        QImage canvas = heatCanvas();
        QPainter painter(&canvas);
        paintLiquidityHeatmap(painter, canvas.size(), p, plot::Matrix4());
        painter.end();
        // Time of candle i's open lies at x = i - 0.5; rows from price 22 (y 180) to 18 (y 220).
        QVERIFY(qAlpha(canvas.pixel(85, 200)) == 255);  // the gap painted by the column before it
        QVERIFY(qAlpha(canvas.pixel(80, 200)) == 255);
        QVERIFY(qAlpha(canvas.pixel(78, 200)) == 0);
        QVERIFY(qAlpha(canvas.pixel(91, 200)) == 0);
        QVERIFY(qAlpha(canvas.pixel(85, 178)) == 0);
        QVERIFY(qAlpha(canvas.pixel(85, 222)) == 0);
    }

    void opacityIsClamped_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("alpha");
        QTest::newRow("1.5 draws opaque") << 1.5 << 255;
        QTest::newRow("-1 is invisible") << -1.0 << 0;
        QTest::newRow("0.6") << 0.6 << 153;
    }
    void opacityIsClamped()
    {
        QFETCH(double, opacity);
        QFETCH(int, alpha);
        LiquidityHeatmapPaint p = heatPaint();
        p.opacity = opacity;
        giveHeatRaster(p, {kHeatOpen - 10 * kHeatMinute}, kHeatOpen);
        QImage canvas = heatCanvas();
        QPainter painter(&canvas);
        paintLiquidityHeatmap(painter, canvas.size(), p, plot::Matrix4());
        painter.end();
        QVERIFY(std::abs(qAlpha(canvas.pixel(95, 200)) - alpha) <= 1);
    }

    void outlinesMergedAndCulled()
    {
        LiquidityHeatmapPaint p = heatPaint();
        giveHeatRaster(p, {kHeatOpen}, kHeatOpen + 5000);
        const QSizeF size(100, 400);
        // Two events 10 s apart at neighbouring buckets overlap: one outline.
        p.events = {{kHeatOpen, 20}, {kHeatOpen + 10000, 21}};
        std::vector<QRectF> outlines = pulledWallOutlines(p, plot::Matrix4(), size);
        QCOMPARE(outlines.size(), size_t(1));
        const double x = 98.5 + 10000.0 / kHeatMinute;
        QVERIFY(std::fabs(outlines[0].right() - x) < 1e-9);
        QVERIFY(std::fabs(outlines[0].top() - ((40 - 21.5) * 10 - 2)) < 1e-9);
        QVERIFY(std::fabs(outlines[0].bottom() - ((40 - 19.5) * 10 + 2)) < 1e-9);
        // Within 1 px on both axes still merges; far apart stays two.
        p.events = {{kHeatOpen, 20}, {kHeatOpen, 25}};
        QCOMPARE(pulledWallOutlines(p, plot::Matrix4(), size).size(), size_t(2));
        // Left of the plot, and starting beyond its right edge: not outlined.
        p.events = {{kHeatOpen - 120 * kHeatMinute, 20}, {kHeatOpen + 45 * kHeatMinute, 20}, {kHeatOpen, 30}};
        outlines = pulledWallOutlines(p, plot::Matrix4(), size);
        QCOMPARE(outlines.size(), size_t(1));
        // No raster yet: no outlines.
        p.raster.reset();
        QVERIFY(pulledWallOutlines(p, plot::Matrix4(), size).empty());
    }

    void onlyTheNewestRenderShows()
    {
        market::OrderBookLiquidityFeed feed(QStringLiteral("BTCUSDT"));
        feed.prependLiquidityHistory(heatSamples(10, kHeatOpen));
        LiquidityHeatmapLayer layer;
        QSignalSpy images(&layer, &LiquidityHeatmapLayer::imageChanged);
        layer.setFeed(&feed, indicators::defaultLiquiditySettings());
        // A second render starts before the first comes back.
        feed.prependLiquidityHistory(heatSamples(30, kHeatOpen - 200 * 5000));
        QCOMPARE(layer.renderer().generation(), 2);
        QTRY_COMPARE(layer.renderer().runningCount(), 0);
        QVERIFY(layer.renderer().hasImage());
        QCOMPARE(images.count(), 1);
        QVERIFY(layer.renderer().raster()->columnStartTimesMs.size() > 10);
        // The same revision and settings object again renders nothing.
        layer.setFeed(&feed, indicators::defaultLiquiditySettings());
        QCOMPARE(layer.renderer().generation(), 2);
        // The painter gets the image, the feed's bucket and, with pulled off, no events.
        const LiquidityHeatmapPaint paint = layer.paintFor({0, kHeatOpen, kHeatMinute}, 0, 10, 90, 110);
        QVERIFY(!paint.image.isNull());
        QCOMPARE(paint.eventBucketSize, 1.0);
        const auto noPulled = std::make_shared<const indicators::LiquiditySettings>(
            indicators::defaultLiquiditySettings()->copyWith({.pulled = false}));
        layer.setFeed(&feed, noPulled);
        QVERIFY(layer.paintFor({0, kHeatOpen, kHeatMinute}, 0, 10, 90, 110).events.empty());
    }

    void listenerMovesWithTheFeed()
    {
        market::OrderBookLiquidityFeed first(QStringLiteral("BTCUSDT")), second(QStringLiteral("ETHUSDT"));
        first.prependLiquidityHistory(heatSamples(5, kHeatOpen));
        second.prependLiquidityHistory(heatSamples(5, kHeatOpen));
        LiquidityHeatmapLayer layer;
        layer.setFeed(&first, indicators::defaultLiquiditySettings());
        QTRY_COMPARE(layer.renderer().runningCount(), 0);
        layer.setFeed(&second, indicators::defaultLiquiditySettings());
        QTRY_COMPARE(layer.renderer().runningCount(), 0);
        // The image stays until the next render replaces it.
        QVERIFY(layer.renderer().hasImage());
        const int generation = layer.renderer().generation();
        first.prependLiquidityHistory(heatSamples(5, kHeatOpen - 100 * 5000));
        QCOMPARE(layer.renderer().generation(), generation);
        second.prependLiquidityHistory(heatSamples(5, kHeatOpen - 100 * 5000));
        QCOMPARE(layer.renderer().generation(), generation + 1);
        QTRY_COMPARE(layer.renderer().runningCount(), 0);
    }

    void disposedWhileARenderRuns()
    {
        market::OrderBookLiquidityFeed feed(QStringLiteral("BTCUSDT"));
        feed.prependLiquidityHistory(heatSamples(400, kHeatOpen));
        QPointer<LiquidityHeatmapLayer> layer = new LiquidityHeatmapLayer;
        layer->setFeed(&feed, indicators::defaultLiquiditySettings());
        QCOMPARE(layer->renderer().runningCount(), 1);
        delete layer.data();
        // The result that arrives later finds nobody; the feed no longer reaches the layer.
        testsupport::pump(300);
        feed.prependLiquidityHistory(heatSamples(5, kHeatOpen - 1000 * 5000));
        QVERIFY(layer.isNull());
    }

    void heatmapWithOutlinesScreenshot()
    {
        QList<market::LiquiditySnapshot> samples;
        for (int i = 0; i < 600; ++i) {
            market::LiquiditySnapshot s;
            s.timeMs = kHeatOpen - 600 * 5000 + i * 5000;
            s.bucketSize = 10;
            s.firstBucket = 3000;
            s.midPrice = 30100 + 40 * std::sin(i / 40.0);
            for (int b = 0; b < 20; ++b) {
                const double price = (3000 + b + 0.5) * 10;
                const float depth = float(5 + 40 * std::exp(-std::pow((price - 30100) / 50, 2)) + ((b * 7 + i / 30) % 11));
                s.bids << (price < s.midPrice ? depth : 0.0f);
                s.asks << (price >= s.midPrice ? depth : 0.0f);
            }
            samples << s;
        }
        const indicators::LiquiditySettingsPtr settings = indicators::defaultLiquiditySettings();
        LiquidityHeatmapPaint p;
        p.opacity = settings->opacity;
        p.raster = indicators::rasterizeLiquidityHeatmap(std::span<const market::LiquiditySnapshot>(samples.constData(), size_t(samples.size())),
                                                         *settings);
        QVERIFY(p.raster);
        p.image = indicators::liquidityRasterImage(*p.raster);
        p.events = {{kHeatOpen - 200 * 5000, 30145}, {kHeatOpen - 198 * 5000, 30155}, {kHeatOpen - 80 * 5000, 30045}};
        p.eventBucketSize = 10;
        p.time = {59, kHeatOpen, kHeatMinute};
        p.xMin = -0.5;
        p.xMax = 60;
        p.pMin = 30000;
        p.pMax = 30200;
        struct Scene : QWidget {
            LiquidityHeatmapPaint paint;
            void paintEvent(QPaintEvent *) override
            {
                QPainter painter(this);
                painter.fillRect(rect(), QColor(0x12, 0x13, 0x18));
                paintLiquidityHeatmap(painter, size(), paint, plot::Matrix4());
            }
        } scene;
        scene.paint = p;
        scene.resize(1600, 900);
        scene.show();
        QCOMPARE(pulledWallOutlines(p, plot::Matrix4(), QSizeF(1600, 900)).size(), size_t(2));
        testsupport::saveScreenshot(&scene, QStringLiteral("chart_heatmap_dark_1600"));
    }
};

QV_TEST_CLASS(HeatmapLayerTest)
#include "heatmap_layer_test.moc"
