// The depth ladder: its rows and bars, label placement and the quantity texts; and pictures of
// the heatmap behind candles with the ladder beside them.
#include "chart/indicators/liquidity/compact_quantity.h"
#include "chart/indicators/liquidity/liquidity_heatmap_raster.h"
#include "chart/indicators/liquidity/liquidity_ladder_painter.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

using namespace indicators;
using market::LiquiditySnapshot;

namespace {

// Element k of either list belongs to bucket firstBucket + k: with firstBucket 100 and size 1.0,
// bids[5] starts at price 105. The time is fixed, so two calls with the same arguments give equal
// samples in separate storage, which the repaint test relies on.
LiquiditySnapshot ladderSnap(qint64 firstBucket, QList<float> bids, QList<float> asks, double bucketSize, double mid)
{
    LiquiditySnapshot s;
    s.timeMs = 1000;
    s.firstBucket = firstBucket;
    s.bucketSize = bucketSize;
    s.midPrice = mid;
    s.bids = std::move(bids);
    s.asks = std::move(asks);
    return s;
}

// Wraps the settings in a new shared pointer on each call, so painters from two calls do not share
// a settings object even when the values are equal.
LiquidityLadderPainter ladderFor(LiquiditySnapshot sample, LiquiditySettings settings, double priceMin, double priceMax)
{
    LiquidityLadderPainter p;
    p.sample = std::move(sample);
    p.settings = std::make_shared<const LiquiditySettings>(std::move(settings));
    p.priceMin = priceMin;
    p.priceMax = priceMax;
    p.labelFont = QFont();
    p.labelFont.setPixelSize(10);
    p.labelColor = QColor(200, 200, 200);
    p.lineColor = QColor(200, 200, 200, 128);
    return p;
}

QImage ladderImage(const LiquidityLadderPainter &p, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts uninitialised. Clearing it also lets tests take a nonzero
    // alpha as proof that the ladder painted there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    p.paint(painter, QSizeF(size));
    return image;
}

int countPixels(const QImage &image, const std::function<bool(QColor)> &match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

class LiquidityLadderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compactQuantities_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("text");
        // The rows pin both suffix and decimals: 9999 stays whole while 15300 becomes 15.3K, and
        // below a thousand the decimals grow as the quantity shrinks, from none at 250 to three at
        // 0.01234.
        QTest::newRow("millions") << 2500000.0 << "2.5M";
        QTest::newRow("tens of thousands") << 15300.0 << "15.3K";
        QTest::newRow("just below ten thousand") << 9999.0 << "9999";
        QTest::newRow("a thousand") << 1000.0 << "1000";
        QTest::newRow("hundreds") << 250.0 << "250";
        QTest::newRow("tens") << 12.34 << "12.3";
        QTest::newRow("a half") << 0.5 << "0.50";
        QTest::newRow("small") << 0.01234 << "0.012";
        // 0.125 is exact in binary, so this is a true tie: rounding half to even would give 0.12.
        QTest::newRow("tie rounds away from zero") << 0.125 << "0.13";
    }
    void compactQuantities()
    {
        QFETCH(double, quantity);
        QFETCH(QString, text);
        QCOMPARE(formatCompactQuantity(quantity), text);
    }

    void rowsFollowTheBandAndTheVisibleRange()
    {
        // Buckets 100..105 of 1.0: with band 5, 100..104 are row 20 and 105 is row 21.
        LiquidityLadderPainter p = ladderFor(ladderSnap(100, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}, 1.0, 106),
                                             defaultLiquiditySettings()->copyWith({.band = 5}), 90, 120);
        QList<LiquidityLadderEntry> e = p.entries();
        QCOMPARE(e.size(), 2);
        // Row numbers are absolute, bucket index divided by band: 100 / 5 = 20 and 105 / 5 = 21.
        // They do not count from the first bucket of the sample.
        QCOMPARE(e[0].row, 20);
        // Buckets in one row are summed: 1 + 2 + 3 + 4 + 5. The zero asks add no entries, hence a
        // size of two.
        QCOMPARE(e[0].depth, 15.0);
        QCOMPARE(e[1].row, 21);
        QCOMPARE(e[1].depth, 6.0);
        // Row 21 spans 105..110: partly visible below 107 is drawn, row 20 entirely below 106 is not.
        p.priceMin = 106;
        p.priceMax = 107;
        e = p.entries();
        QCOMPARE(e.size(), 1);
        QCOMPARE(e[0].row, 21);
        // Bids first in ascending rows, then asks.
        p = ladderFor(ladderSnap(0, {3, 0, 1}, {0, 2, 5}, 1.0, 1.5), *defaultLiquiditySettings(), 0, 3);
        e = p.entries();
        // Zero quantities give no entry: the bid at bucket 1 and the ask at bucket 0 drop out,
        // leaving 2 + 2. Bucket 2 has both sides and yields two entries with the same row.
        QCOMPARE(e.size(), 4);
        QVERIFY(e[0].isBid && e[0].row == 0 && e[1].isBid && e[1].row == 2);
        QVERIFY(!e[2].isBid && e[2].row == 1 && !e[3].isBid && e[3].row == 2);
        // Indices too far out for the row arithmetic: nothing.
        p = ladderFor(ladderSnap(std::numeric_limits<qint64>::max() - 1, {3, 1}, {0, 0}, 1.0, 1.5), *defaultLiquiditySettings(), 0, 1e30);
        // The second bucket has the largest qint64 index, so one past it overflows. The upper
        // price of 1e30 lies far above, so it is not the visible range that empties the list.
        QVERIFY(p.entries().isEmpty());
    }

    void asksOnlyWithAsksOffDrawsNothing()
    {
        const LiquidityLadderPainter p = ladderFor(ladderSnap(0, {0, 0, 0}, {4, 5, 6}, 1.0, 1.5),
                                                   defaultLiquiditySettings()->copyWith({.asks = false}), 0, 3);
        const QImage image = ladderImage(p, QSize(120, 300));
        // Not even the mid-price line is drawn, although 1.5 lies inside the range 0 to 3: with no
        // entries left the panel stays empty.
        QCOMPARE(countPixels(image, [](QColor c) { return c.alpha() > 0; }), 0);
        // With asks on, bars, labels and the mid-price line appear.
        const LiquidityLadderPainter on = ladderFor(ladderSnap(0, {0, 0, 0}, {4, 5, 6}, 1.0, 1.5), *defaultLiquiditySettings(), 0, 3);
        QVERIFY(countPixels(ladderImage(on, QSize(120, 300)), [](QColor c) { return c.alpha() > 0; }) > 100);
    }

    // Bars get the panel width less 34 px kept for labels. A 30 px panel has nothing left for
    // them, while the labels are still drawn.
    void aNarrowPanelHasNoBarsButLabels()
    {
        const LiquidityLadderPainter p = ladderFor(ladderSnap(0, {10, 20, 30}, {0, 0, 0}, 1.0, 3), *defaultLiquiditySettings(), 0, 4);
        const QImage image = ladderImage(p, QSize(30, 200));
        const QColor bid = QColor::fromRgba(defaultLiquiditySettings()->bidColor);
        const auto isBid = [&](QColor c) {
            return c.alpha() > 150 && std::abs(c.red() - bid.red()) < 20 && std::abs(c.blue() - bid.blue()) < 20
                && std::abs(c.green() - bid.green()) < 20;
        };
        QCOMPARE(countPixels(image, isBid), 0);
        QVERIFY(countPixels(image, [](QColor c) { return c.alpha() > 150 && c.red() < 20 && c.green() < 20; }) > 20);
        // A wide panel: the largest bar fills the room left of the 34 px reserve.
        const QImage wide = ladderImage(p, QSize(134, 200));
        // 134 - 34 leaves 100 px for the largest bid, 30, so x = 90 is inside its bar and x = 110
        // past it. Prices 0 to 4 over 200 px give 50 px per row; row 2 covers y 50 to 100, with 75
        // in the middle.
        QVERIFY(isBid(wide.pixelColor(90, 75)));
        QVERIFY(!isBid(wide.pixelColor(110, 75)));
    }

    void placesLabels_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QList<QRectF>>("placed");
        QTest::addColumn<bool>("largest");
        QTest::addColumn<bool>("moveUp");
        QTest::addColumn<QRectF>("expected");  // empty: dropped
        // This obstacle covers y 50 to 62. A gap of 1 px to it is accepted, as the box at 63
        // shows, but a box that has to move is put 2 px away: 62 + 2 = 64 going down, 50 - 2 - 12
        // = 36 going up.
        const QList<QRectF> one{QRectF(0, 50, 40, 12)};
        QTest::newRow("free") << QRectF(0, 100, 40, 12) << one << false << false << QRectF(0, 100, 40, 12);
        QTest::newRow("touching the margin does not collide") << QRectF(0, 63, 40, 12) << one << false << false << QRectF(0, 63, 40, 12);
        QTest::newRow("colliding, not largest: dropped") << QRectF(0, 55, 40, 12) << one << false << false << QRectF();
        QTest::newRow("largest bid pushed down") << QRectF(0, 55, 40, 12) << one << true << false << QRectF(0, 64, 40, 12);
        QTest::newRow("largest ask pushed up") << QRectF(0, 55, 40, 12) << one << true << true << QRectF(0, 36, 40, 12);
        // A moved label is checked again: 55 goes to 64, which hits the second box, and then to 64
        // + 12 + 2 = 78.
        QTest::newRow("pushed past several") << QRectF(0, 55, 40, 12) << QList<QRectF>{QRectF(0, 50, 40, 12), QRectF(0, 64, 40, 12)}
                                             << true << false << QRectF(0, 78, 40, 12);
        // Moving down gives 197 + 2 = 199, which would leave the 200 px panel. The clamp to 200 -
        // 12 = 188 wins, even though the label then overlaps its neighbour.
        QTest::newRow("kept inside the panel") << QRectF(0, 190, 40, 12) << QList<QRectF>{QRectF(0, 185, 40, 12)} << true
                                               << false << QRectF(0, 188, 40, 12);
        // Boxes 12 px high and 13 px apart leave gaps of 1 px, too small for a label, so a
        // downward search hits box after box: 10, 24, 37 and so on.
        QList<QRectF> stack;
        for (int i = 0; i < 30; ++i)
            stack << QRectF(0, 10 + i * 13, 40, 12);
        // Each move lands 2 px below the next box (13 px further), twenty times, then it stops
        // however much it still collides.
        QTest::newRow("at most twenty moves") << QRectF(0, 10, 40, 12) << stack << true << false << QRectF(0, 11 + 20 * 13, 40, 12);
    }
    void placesLabels()
    {
        QFETCH(QRectF, box);
        QFETCH(QList<QRectF>, placed);
        QFETCH(bool, largest);
        QFETCH(bool, moveUp);
        QFETCH(QRectF, expected);
        // The panel is 200 px high, except for the row that expects 271, where 1200 px keep the
        // bottom clamp from hiding the limit on moves.
        const std::optional<QRectF> at = placeLabel(box, placed, largest, moveUp, 200 + (expected.top() > 200 ? 1000 : 0));
        if (expected.isNull()) {
            QVERIFY(!at);
            return;
        }
        QVERIFY(at);
        QCOMPARE(*at, expected);
    }

    // Sample and settings count as changed when the object differs, even if the values are equal.
    // To avoid a repaint, a caller has to pass on the same sample and the same settings pointer,
    // as a plain copy of the painter does.
    void repaintsOnANewSampleSettingsOrRange()
    {
        const LiquidityLadderPainter p = ladderFor(ladderSnap(0, {1}, {0}, 1.0, 0.5), *defaultLiquiditySettings(), 0, 3);
        LiquidityLadderPainter same = p;
        QVERIFY(!same.shouldRepaint(p));
        same.priceMax = 4;
        QVERIFY(same.shouldRepaint(p));
        LiquidityLadderPainter copied = p;
        copied.sample = ladderSnap(0, {1}, {0}, 1.0, 0.5);  // equal, but another sample
        QVERIFY(copied.shouldRepaint(p));
        LiquidityLadderPainter settings = p;
        settings.settings = std::make_shared<const LiquiditySettings>(*p.settings);
        QVERIFY(settings.shouldRepaint(p));
    }
};

namespace {

struct ScreenshotCandle {
    double open, high, low, close;
};

// A three-hour feed of 5 s samples around a random-walk price, with a few walls that come and go.
QList<LiquiditySnapshot> screenshotFeed(QList<ScreenshotCandle> &candles)
{
    QRandomGenerator rng(35);
    QList<LiquiditySnapshot> samples;
    double mid = 100.0;
    const double bucket = 0.05;
    for (int j = 0; j < 2160; ++j) {
        mid += (rng.generateDouble() - 0.5) * 0.08;
        LiquiditySnapshot s;
        s.timeMs = qint64(j) * 5000;
        s.midPrice = mid;
        s.bucketSize = bucket;
        // The bucket that holds the mid price: 100.0 / 0.05 gives 2000. The window starts 100
        // buckets lower and moves with the price; buckets from this one upwards are asks.
        const qint64 centre = qint64(std::floor(mid / bucket));
        s.firstBucket = centre - 100;
        s.bids = QList<float>(200, 0.0f);
        s.asks = QList<float>(200, 0.0f);
        for (int k = 0; k < 200; ++k) {
            const float base = float(2 + rng.generateDouble() * 6 + std::abs(k - 100) * 0.05);
            const qint64 index = s.firstBucket + k;
            // Walls are tied to absolute bucket indices, so they stay at one price while the
            // window moves: 1990 * 0.05 = 99.5. The last one exists for three samples, 101 to 103,
            // which is 15 seconds.
            const bool wall = (index == 1990 && j > 300 && j < 1500) || (index == 2012 && j > 900) || (index == 1984 && j > 1200 && j < 1300)
                || (index == 2006 && j > 100 && j < 104);
            (index < centre ? s.bids : s.asks)[k] = wall ? base * 25 : base;
        }
        samples << s;
        // True at j = 0, which gives back() below a candle to refer to. The feed adds 2160 / 24 =
        // 90 candles of two minutes.
        if (j % 24 == 0)
            candles << ScreenshotCandle{mid, mid, mid, mid};
        ScreenshotCandle &c = candles.back();
        c.high = std::max(c.high, mid);
        c.low = std::min(c.low, mid);
        c.close = mid;
    }
    return samples;
}

} // namespace

// Writes one picture per palette for viewing; no stored image is compared. The checks are that a
// raster came out and that the file could be saved.
class LiquidityHeatmapScreenshotsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void heatmapBehindCandlesWithTheLadder_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QList<quint32>>("custom");
        QTest::newRow("glow") << "glow" << QList<quint32>{};
        QTest::newRow("heat") << "heat" << QList<quint32>{};
        QTest::newRow("custom") << "custom" << QList<quint32>{0xFF101018, 0xFF5B2A86, 0xFFE0457B, 0xFFFFD166};
    }
    void heatmapBehindCandlesWithTheLadder()
    {
        QFETCH(QString, scale);
        QFETCH(QList<quint32>, custom);
        QList<ScreenshotCandle> candles;
        const QList<LiquiditySnapshot> samples = screenshotFeed(candles);
        const LiquiditySettings settings = defaultLiquiditySettings()->copyWith({.scale = scale, .customColors = custom});
        const std::optional<LiquidityRaster> raster =
            rasterizeLiquidityHeatmap(std::span<const LiquiditySnapshot>(samples.constData(), size_t(samples.size())), settings);
        QVERIFY(raster);
        const QImage heat = liquidityRasterImage(*raster);

        const QSize size(1600, 900);
        const int ladderWidth = 120;
        const QRectF plot(0, 0, size.width() - ladderWidth, size.height());
        double lo = 1e9, hi = -1e9;
        for (const ScreenshotCandle &c : candles) {
            lo = std::min(lo, c.low);
            hi = std::max(hi, c.high);
        }
        const double pad = (hi - lo) * 0.15;
        const double priceMin = lo - pad, priceMax = hi + pad;
        // Screen y grows downwards: priceMax maps to 0 and priceMin to the plot height. Heatmap,
        // candles and ladder share this range, which is what lines them up.
        const auto yOf = [&](double price) { return (priceMax - price) / (priceMax - priceMin) * plot.height(); };
        const double t0 = double(raster->columnStartTimesMs.front()), t1 = double(raster->endTimeMs);

        QImage frame(size, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(0x0E, 0x11, 0x16));
        QPainter p(&frame);
        // The opacity setting is for the heatmap alone; it is put back to 1 before the candles,
        // which would otherwise fade too.
        p.setOpacity(settings.opacity);
        p.drawImage(QRectF(plot.left(), yOf(raster->topPrice()), plot.width(), yOf(raster->bottomPrice()) - yOf(raster->topPrice())),
                    heat);
        p.setOpacity(1);
        const double step = plot.width() / candles.size();
        for (int i = 0; i < candles.size(); ++i) {
            const ScreenshotCandle &c = candles[i];
            const QColor colour = c.close >= c.open ? QColor(0x26, 0xA6, 0x9A) : QColor(0xEF, 0x53, 0x50);
            const double x = plot.left() + (i + 0.5) * step;
            p.setPen(QPen(colour, 1));
            p.drawLine(QPointF(x, yOf(c.high)), QPointF(x, yOf(c.low)));
            const double top = yOf(std::max(c.open, c.close)), bottom = yOf(std::min(c.open, c.close));
            p.fillRect(QRectF(x - step * 0.35, top, step * 0.7, std::max(1.0, bottom - top)), colour);
        }
        Q_UNUSED(t0);
        Q_UNUSED(t1);
        LiquidityLadderPainter ladder = ladderFor(samples.back(), settings, priceMin, priceMax);
        ladder.labelColor = QColor(0xB0, 0xB8, 0xC4);
        ladder.lineColor = QColor(0xB0, 0xB8, 0xC4, 128);
        // The ladder paints from its own origin, so the painter is shifted to the strip right of
        // the plot.
        p.translate(plot.right(), 0);
        ladder.paint(p, QSizeF(ladderWidth, size.height()));
        p.end();
        const QString dir = QStringLiteral(QV_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        QVERIFY(frame.save(dir + QStringLiteral("/liquidity_heatmap_") + scale + QStringLiteral(".png")));
    }
};

QV_TEST_CLASS(LiquidityLadderTest)
QV_TEST_CLASS(LiquidityHeatmapScreenshotsTest)
#include "liquidity_ladder_test.moc"
