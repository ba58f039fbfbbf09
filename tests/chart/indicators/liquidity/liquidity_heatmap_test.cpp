// The heatmap raster from order-book samples (rows, columns, isolation, walls, persistence,
// defensive input) and the render step that runs it on a worker and keeps only the newest image.
#include "chart/indicators/liquidity/liquidity_heatmap_raster.h"
#include "chart/indicators/liquidity/liquidity_heatmap_renderer.h"

#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace indicators;
using market::LiquiditySnapshot;

namespace {

LiquiditySnapshot heatSnap(qint64 timeMs, qint64 firstBucket, QList<float> bids, QList<float> asks = {},
                           double bucketSize = 1.0, double price = -1)
{
    LiquiditySnapshot s;
    s.timeMs = timeMs;
    s.bucketSize = bucketSize;
    s.firstBucket = firstBucket;
    if (asks.isEmpty())
        asks = QList<float>(bids.size(), 0.0f);
    s.bids = std::move(bids);
    s.asks = std::move(asks);
    s.midPrice = price > 0 ? price : (double(firstBucket) + double(s.bids.size()) / 2) * bucketSize;
    return s;
}

std::optional<LiquidityRaster> heatRaster(const QList<LiquiditySnapshot> &samples,
                                          const LiquiditySettings &settings = *defaultLiquiditySettings())
{
    return rasterizeLiquidityHeatmap(std::span<const LiquiditySnapshot>(samples.constData(), size_t(samples.size())),
                                     settings);
}

// The four bytes (r, g, b, a) of the cell of a bucket row and a column.
QList<int> heatPixel(const LiquidityRaster &r, qint64 row, int column)
{
    const qsizetype at = (qsizetype(r.topRow - row) * r.width + column) * 4;
    const auto *p = reinterpret_cast<const uchar *>(r.pixels.constData()) + at;
    return {p[0], p[1], p[2], p[3]};
}

int heatAlpha(const LiquidityRaster &r, qint64 row, int column) { return heatPixel(r, row, column)[3]; }

// One sample: depth 1 in buckets 0..20 except `target` at bucket 10, depth 100 in 30..40 and `lone`
// alone at bucket 60. The interior distribution is then 18 ones, the target and nine hundreds, so
// the typical depth and the low reference are 1 and the top of the scale is 100.
LiquiditySnapshot strengthFixture(float target, float lone = 50)
{
    QList<float> bids(61, 0.0f);
    for (int i = 0; i <= 20; ++i)
        bids[i] = 1;
    bids[10] = target;
    for (int i = 30; i <= 40; ++i)
        bids[i] = 100;
    bids[60] = lone;
    return heatSnap(0, 0, bids);
}

int expectedAlphaByte(double position, double wall)
{
    const double base = 0.2 * position;
    return int(std::lround((base + (1 - base) * wall) * 255));
}

} // namespace

class LiquidityRasterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingToDraw()
    {
        QVERIFY(!heatRaster({}));
        const QList<LiquiditySnapshot> one{heatSnap(0, 0, {1, 2, 3})};
        QVERIFY(!heatRaster(one, defaultLiquiditySettings()->copyWith({.bids = false, .asks = false})));
        QVERIFY(!heatRaster({heatSnap(0, 0, {0, 0, 0}), heatSnap(5000, 0, {0, -1, 0})}));
        // Only asks in the book with asks off.
        QVERIFY(!heatRaster({heatSnap(0, 0, {0, 0}, {4, 5})}, defaultLiquiditySettings()->copyWith({.asks = false})));
    }

    void oneSampleIsOneColumn()
    {
        const std::optional<LiquidityRaster> r = heatRaster({heatSnap(1000, 100, {1, 2, 3, 4}, {}, 0.5)});
        QVERIFY(r);
        QCOMPARE(r->width, 1);
        QCOMPARE(r->height, 4);
        QCOMPARE(r->topRow, 103);
        QCOMPARE(r->rowPriceStep, 0.5);
        QCOMPARE(r->columnStartTimesMs, (QList<qint64>{1000}));
        QCOMPARE(r->endTimeMs, 6000);
        QCOMPARE(r->pixels.size(), 16);
        QCOMPARE(r->topPrice(), 52.0);
        QCOMPARE(r->bottomPrice(), 50.0);
    }

    void isolatedSamplesLimitTheRowsToTheirReach_data()
    {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<int>("height");
        QTest::newRow("5 s apart: full spans") << qint64(5000) << 100;
        QTest::newRow("60 s apart: the reach of the depth") << qint64(60000) << 11;
    }
    void isolatedSamplesLimitTheRowsToTheirReach()
    {
        QFETCH(qint64, gap);
        QFETCH(int, height);
        // Buckets 0..99, depth only in 45..55; the centre bucket is 50.
        QList<float> bids(100, 0.0f);
        for (int i = 45; i <= 55; ++i)
            bids[i] = 2;
        QList<LiquiditySnapshot> samples;
        for (int j = 0; j < 3; ++j)
            samples << heatSnap(j * gap, 0, bids, {}, 1.0, 50.5);
        const std::optional<LiquidityRaster> r = heatRaster(samples);
        QVERIFY(r);
        QCOMPARE(r->height, height);
        QCOMPARE(r->width, 3);
    }

    void isolatedColumnsAreAveragedWithIsolatedNeighbours()
    {
        // Three samples; bucket 5 holds 1, 4 and 1, buckets 1 and 11 hold 1000 (the top of the
        // scale), the rest 1. Once the samples are isolated the outer cells of bucket 5 are drawn
        // at the position of (2 × 1 + 4) / 3 = 2 instead of 1 (the bottom of the scale).
        const auto build = [](qint64 gap) {
            QList<LiquiditySnapshot> samples;
            const float middle[] = {1, 4, 1};
            for (int j = 0; j < 3; ++j) {
                QList<float> bids(13, 1.0f);
                bids[1] = bids[11] = 1000;
                bids[5] = middle[j];
                samples << heatSnap(j * gap, 0, bids, {}, 1.0, 6.5);
            }
            return *heatRaster(samples);
        };
        const LiquidityRaster near = build(5000);
        const LiquidityRaster isolated = build(60000);
        QCOMPARE(isolated.height, 13);
        QCOMPARE(near.height, 13);
        QCOMPARE(heatAlpha(near, 5, 0), 0);
        QCOMPARE(heatAlpha(isolated, 5, 0), expectedAlphaByte(std::log(2.0) / std::log(1000.0), 0));
        QCOMPARE(heatAlpha(isolated, 5, 2), heatAlpha(isolated, 5, 0));
    }

    void manyRowsDoubleTheBand()
    {
        // Buckets 100..2100: 2001 rows at band 1, 1001 at band 2, 501 at band 4.
        const std::optional<LiquidityRaster> r = heatRaster({heatSnap(0, 100, QList<float>(2001, 1.0f), {}, 0.25)});
        QVERIFY(r);
        QCOMPARE(r->height, 501);
        QCOMPARE(r->topRow, 525);
        QCOMPARE(r->rowPriceStep, 1.0);
        const std::optional<LiquidityRaster> banded =
            heatRaster({heatSnap(0, 100, QList<float>(10, 1.0f))}, defaultLiquiditySettings()->copyWith({.band = 5}));
        QCOMPARE(banded->height, 2);  // rows 20 and 21
        QCOMPARE(banded->rowPriceStep, 5.0);
    }

    void manySamplesShareColumns_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perColumn");
        QTest::newRow("2048") << 2048 << 2048 << 1;
        QTest::newRow("4096") << 4096 << 2048 << 2;
        QTest::newRow("4097") << 4097 << 1366 << 3;
    }
    void manySamplesShareColumns()
    {
        QFETCH(int, samples);
        QFETCH(int, width);
        QFETCH(int, perColumn);
        QList<LiquiditySnapshot> list;
        for (int j = 0; j < samples; ++j)
            list << heatSnap(qint64(j) * 5000, 0, {1, 2});
        const std::optional<LiquidityRaster> r = heatRaster(list);
        QVERIFY(r);
        QCOMPARE(r->width, width);
        QCOMPARE(r->columnStartTimesMs.size(), width);
        QCOMPARE(r->columnStartTimesMs[1], qint64(perColumn) * 5000);
        QCOMPARE(r->columnStartTimesMs.back(), qint64(width - 1) * perColumn * 5000);
        QCOMPARE(r->endTimeMs, qint64(samples - 1) * 5000 + 5000);
    }

    void onlyTheLastBucketSizeCounts()
    {
        const std::optional<LiquidityRaster> r =
            heatRaster({heatSnap(0, 0, QList<float>(50, 9.0f), {}, 1.0), heatSnap(5000, 10, {1, 2, 3}, {}, 0.5)});
        QVERIFY(r);
        QCOMPARE(r->width, 1);
        QCOMPARE(r->height, 3);
        QCOMPARE(r->rowPriceStep, 0.5);
        QCOMPARE(r->columnStartTimesMs, (QList<qint64>{5000}));
    }

    void equalDepthsDrawTheMiddleColour_data()
    {
        QTest::addColumn<double>("minLevel");
        QTest::newRow("all") << 0.0;
        QTest::newRow("below 1x typical hidden") << 1.0;
    }
    void equalDepthsDrawTheMiddleColour()
    {
        QFETCH(double, minLevel);
        const std::optional<LiquidityRaster> r =
            heatRaster({heatSnap(0, 0, {3, 3, 3, 3}), heatSnap(5000, 0, {3, 0, 3, 3})},
                       defaultLiquiditySettings()->copyWith({.minLevel = minLevel}));
        QVERIFY(r);
        // #1FA7C4 at full alpha.
        for (qint64 row : {0, 1, 2, 3})
            QCOMPARE(heatPixel(*r, row, 0), (QList<int>{0x1F, 0xA7, 0xC4, 255}));
        QCOMPARE(heatPixel(*r, 1, 1), (QList<int>{0, 0, 0, 0}));
    }

    void wallStrength_data()
    {
        QTest::addColumn<float>("target");
        QTest::addColumn<double>("score");
        QTest::newRow("2x: score 0") << 2.0f << 0.0;
        QTest::newRow("5x: score 1") << 5.0f << 1.0;
        QTest::newRow("3.16x: about half") << float(std::sqrt(10.0)) << 0.5;
        QTest::newRow("1.5x: no wall") << 1.5f << 0.0;
    }
    void wallStrength()
    {
        QFETCH(float, target);
        QFETCH(double, score);
        const std::optional<LiquidityRaster> r = heatRaster({strengthFixture(target)});
        QVERIFY(r);
        const double position = std::log(double(target)) / std::log(100.0);
        const double expectedScore = target > 2 ? std::clamp(std::log(double(target) / 2) / std::log(2.5), 0.0, 1.0) : 0.0;
        QVERIFY(std::abs(expectedScore - score) < 0.001);
        QCOMPARE(heatAlpha(*r, 10, 0), expectedAlphaByte(position, expectedScore));
        // The top of the scale is a wall by position alone; a lone cell has no neighbours and so
        // infinite strength: a full wall.
        QCOMPARE(heatAlpha(*r, 35, 0), 255);
        QCOMPARE(heatAlpha(*r, 60, 0), 255);
        // Colour of a cell without emphasis: the palette at its position, premultiplied.
        QCOMPARE(heatAlpha(*r, 5, 0), 0);
    }

    void minLevelHidesThinCells()
    {
        const std::optional<LiquidityRaster> r =
            heatRaster({strengthFixture(5)}, defaultLiquiditySettings()->copyWith({.minLevel = 2.0}));
        QVERIFY(r);
        QCOMPARE(heatPixel(*r, 5, 0), (QList<int>{0, 0, 0, 0}));
        QCOMPARE(heatAlpha(*r, 10, 0), 255);
        QCOMPARE(heatAlpha(*r, 35, 0), 255);
    }

    void shortWallsLoseTheirEmphasisUnlessTheyReachTheNewestColumn()
    {
        // Ten samples 5 s apart (50 s in all). Depth 1 to 4, 100 in bucket 5 for columns 3
        // and 4 only, and in bucket 30 for columns 8 and 9 (the newest).
        QList<LiquiditySnapshot> samples;
        for (int j = 0; j < 10; ++j) {
            QList<float> bids(36, 1.0f);
            for (int i = 0; i < bids.size(); ++i)
                bids[i] = float(1 + i % 4);
            if (j == 3 || j == 4)
                bids[5] = 100;
            if (j >= 8)
                bids[30] = 100;
            samples << heatSnap(qint64(j) * 5000, 0, bids);
        }
        const std::optional<LiquidityRaster> r = heatRaster(samples);
        QVERIFY(r);
        QCOMPARE(r->width, 10);
        QCOMPARE(heatAlpha(*r, 5, 3), 51);  // base alpha 0.2 at the top of the scale
        QCOMPARE(heatAlpha(*r, 5, 4), 51);
        QCOMPARE(heatAlpha(*r, 30, 8), 255);
        QCOMPARE(heatAlpha(*r, 30, 9), 255);
        // Fewer than three columns: no persistence rule.
        const std::optional<LiquidityRaster> two = heatRaster({samples[3], samples[4]});
        QCOMPARE(heatAlpha(*two, 5, 0), 255);
    }

    void aColumnKeepsTheLargestRowTotalOfItsSamples()
    {
        // 2050 samples: two per column. With band 2, row 10 (buckets 20, 21) totals 1 + 1 in the
        // first sample of each column and 1.5 + 1.5 in the second: the cell holds 3. Row 12
        // (buckets 24, 25) holds 2.5 in both. So row 10 stands above row 12.
        QList<LiquiditySnapshot> samples;
        for (int j = 0; j < 2050; ++j) {
            QList<float> bids(60, 0.0f);
            for (int i = 0; i < 40; ++i)
                bids[i] = 2.4f + float(i % 7) * 0.1f;
            bids[20] = bids[21] = j % 2 == 0 ? 1.0f : 1.5f;
            bids[24] = 2.5f;
            bids[25] = 0;
            bids[58] = bids[59] = 10;
            samples << heatSnap(qint64(j) * 5000, 0, bids);
        }
        const std::optional<LiquidityRaster> r = heatRaster(samples, defaultLiquiditySettings()->copyWith({.band = 2}));
        QVERIFY(r);
        QCOMPARE(r->width, 1025);
        QVERIFY(heatAlpha(*r, 10, 0) > heatAlpha(*r, 12, 0));
        QCOMPARE(heatAlpha(*r, 10, 0), heatAlpha(*r, 10, 1024));
    }

    void badSamplesAreSkipped()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const float fnan = std::numeric_limits<float>::quiet_NaN();
        LiquiditySnapshot negativePrice = heatSnap(3, 0, {1, 2});
        negativePrice.midPrice = -5;
        QList<LiquiditySnapshot> samples{heatSnap(0, 0, {1, 2}, {}, nan), heatSnap(1, 0, {1, 2}, {}, -1),
                                         heatSnap(2, 0, {1, 2}, {}, 1.0, inf), negativePrice,
                                         heatSnap(4, std::numeric_limits<qint64>::max() - 1, {1, 2}),
                                         heatSnap(5, std::numeric_limits<qint64>::min(), {1, 2}, {}, 1.0, 1.0)};
        QVERIFY(!heatRaster(samples));
        samples << heatSnap(6, 10, {fnan, 3, float(inf)}, {2, fnan, 1});
        samples << heatSnap(7, std::numeric_limits<qint64>::max() - 1, {1, 2});  // skipped: last usable counts
        const std::optional<LiquidityRaster> r = heatRaster(samples);
        QVERIFY(r);
        QCOMPARE(r->width, 1);
        QCOMPARE(r->height, 3);
        QCOMPARE(r->columnStartTimesMs, (QList<qint64>{6}));
        QCOMPARE(heatAlpha(*r, 10, 0) > 0, true);
        // Far apart spans: the band doubles until the rows fit, and stops.
        QList<float> wide(4, 1.0f);
        const std::optional<LiquidityRaster> far =
            heatRaster({heatSnap(0, -(qint64(1) << 50), wide, {}, 1.0, 1e-300 + 1.0), heatSnap(5000, qint64(1) << 50, wide)});
        QVERIFY(far);
        QVERIFY(far->height <= kLiquidityMaxRows);
    }

    void imageHoldsThePremultipliedPixels()
    {
        const std::optional<LiquidityRaster> r = heatRaster({strengthFixture(5)});
        const QImage image = liquidityRasterImage(*r);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(image.size(), QSize(r->width, r->height));
        const QList<int> px = heatPixel(*r, 10, 0);
        const QRgb rgb = image.pixel(0, int(r->topRow - 10));
        QCOMPARE((QList<int>{qRed(rgb), qGreen(rgb), qBlue(rgb), qAlpha(rgb)}), px);
    }
};

class LiquidityHeatmapRendererTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rasterizesOnlyForANewRevisionOrSettingsObject()
    {
        LiquidityHeatmapRenderer renderer;
        QSignalSpy changed(&renderer, &LiquidityHeatmapRenderer::imageChanged);
        const QList<LiquiditySnapshot> samples{heatSnap(0, 0, {1, 2, 3})};
        LiquiditySettingsPtr settings = defaultLiquiditySettings();
        QVERIFY(renderer.refresh(1, samples, settings));
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(renderer.hasImage());
        QCOMPARE(renderer.image().size(), QSize(1, 3));
        QCOMPARE(renderer.raster()->height, 3);

        QVERIFY(!renderer.refresh(1, samples, settings));
        QCOMPARE(renderer.generation(), 1);
        // An equal value in a new object draws again.
        QVERIFY(renderer.refresh(1, samples, std::make_shared<const LiquiditySettings>(*settings)));
        QCOMPARE(renderer.generation(), 2);
        QTRY_COMPARE(renderer.runningCount(), 0);
        QVERIFY(renderer.refresh(2, samples, settings));
        QTRY_COMPARE(renderer.runningCount(), 0);
        QCOMPARE(renderer.generation(), 3);

        // Nothing to draw removes the image.
        QVERIFY(renderer.refresh(3, {}, settings));
        QTRY_VERIFY(!renderer.hasImage());
        QVERIFY(!renderer.raster());
    }

    void onlyTheNewestOfOverlappingRunsIsShown()
    {
        LiquidityHeatmapRenderer renderer;
        QSignalSpy changed(&renderer, &LiquidityHeatmapRenderer::imageChanged);
        QList<LiquiditySnapshot> big;
        for (int j = 0; j < 2160; ++j)
            big << heatSnap(qint64(j) * 5000, 1000 + j % 50, QList<float>(200, 1.0f + float(j % 9)));
        QVERIFY(renderer.refresh(1, big, defaultLiquiditySettings()));
        QVERIFY(renderer.refresh(2, {heatSnap(0, 0, {1, 2})}, defaultLiquiditySettings()));
        QCOMPARE(renderer.runningCount(), 2);
        QTRY_COMPARE(renderer.runningCount(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(renderer.image().size(), QSize(1, 2));
    }

    void aResultForARendererThatIsGoneIsDropped()
    {
        QList<LiquiditySnapshot> big;
        for (int j = 0; j < 2160; ++j)
            big << heatSnap(qint64(j) * 5000, 1000, QList<float>(200, 2.0f));
        {
            LiquidityHeatmapRenderer renderer;
            QVERIFY(renderer.refresh(1, big, defaultLiquiditySettings()));
        }
        // The worker finishes into nothing; the event loop keeps running.
        QTest::qWait(50);
    }
};

QV_TEST_CLASS(LiquidityRasterTest)
QV_TEST_CLASS(LiquidityHeatmapRendererTest)
#include "liquidity_heatmap_test.moc"
