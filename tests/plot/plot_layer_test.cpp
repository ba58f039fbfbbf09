#include "support/test_registry.h"

#include "plot_test_support.h"

#include "plot/bar_layers.h"
#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"

#include <QTest>

#include <cmath>

using namespace plot;
using plottest::near;

namespace {

// A 200 x 100 plot without axes, x 0 .. 10 and y 0 .. 10: 20 px per x unit, 10 px per y unit.
std::shared_ptr<PlotModel> tenByTen()
{
    return plottest::bareModel({0, 10, 0, 10}, Qt::white);
}

bool inked(const QImage &img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 128;
}

// Lengths of the inked and blank runs along row y, without the partial runs at both ends.
std::vector<std::pair<bool, int>> runsAlong(const QImage &img, int y, int from, int to)
{
    std::vector<std::pair<bool, int>> runs;
    for (int x = from; x < to; ++x) {
        const bool ink = inked(img, x, y);
        if (runs.empty() || runs.back().first != ink)
            runs.emplace_back(ink, 0);
        ++runs.back().second;
    }
    if (runs.size() > 2) {
        runs.erase(runs.begin());
        runs.pop_back();
    }
    return runs;
}

}  // namespace

class PlotLayerPaintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineBreaksAtAbsentValue_data()
    {
        QTest::addColumn<double>("width");
        QTest::newRow("1 px") << 1.0;
        QTest::newRow("wide") << 1.5;
        QTest::newRow("wider") << 2.5;
    }
    void lineBreaksAtAbsentValue()
    {
        QFETCH(double, width);
        auto m = tenByTen();
        Series values(11, 5.0);
        values[5] = kAbsent;
        m->layers.push_back(std::make_shared<LineLayer>("line", values, Qt::black, width));
        const QImage img = plottest::render(m, QSize(200, 100));
        QVERIFY(inked(img, 50, 50));   // between indices 2 and 3
        QVERIFY(inked(img, 150, 50));  // between 7 and 8
        for (int x : {88, 100, 112})   // between 4 and 6 nothing joins
            QVERIFY2(!inked(img, x, 50), qPrintable(QString::number(x)));
    }

    void isolatedValueShowsAsDot()
    {
        auto m = tenByTen();
        Series values(11, kAbsent);
        values[5] = 5;
        m->layers.push_back(std::make_shared<LineLayer>("line", values, Qt::black, 1.5));
        const QImage img = plottest::render(m, QSize(200, 100));
        QVERIFY(inked(img, 100, 50) || inked(img, 99, 49));
        QVERIFY(!inked(img, 106, 50));
        QVERIFY(!inked(img, 100, 56));
    }

    void stepsHoldUntilNextIndex()
    {
        auto m = tenByTen();
        Series values{2, 2, 2, 2, 2, 8, 8, 8, 8, 8, 8};
        auto line = std::make_shared<LineLayer>("steps", values, Qt::black, 1);
        line->steps = true;
        m->layers.push_back(line);
        const QImage img = plottest::render(m, QSize(200, 100));
        QVERIFY(inked(img, 90, 80));   // still at 2 just before index 5
        QVERIFY(!inked(img, 90, 50));  // no slope through the middle
        QVERIFY(inked(img, 100, 50));  // the rise at index 5
        QVERIFY(inked(img, 110, 20));
    }

    void dotsWithInvisibleStroke()
    {
        auto m = tenByTen();
        auto dots = std::make_shared<LineLayer>("dots", Series{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, Qt::black, 1);
        dots->stroke = false;
        dots->dotRadius = 3;
        dots->pointColors = std::vector<QRgb>(11, qRgb(255, 0, 0));
        dots->pointColors[4] = qRgb(0, 0, 255);
        m->layers.push_back(dots);
        const QImage img = plottest::render(m, QSize(200, 100));
        QVERIFY(near(img.pixelColor(60, 50), Qt::red));
        QVERIFY(near(img.pixelColor(80, 50), Qt::blue));
        QVERIFY(near(img.pixelColor(70, 50), Qt::white));  // no stroke between the dots
    }

    void dashesMeasuredInPixels_data()
    {
        QTest::addColumn<double>("width");
        QTest::newRow("1 px") << 1.0;
        QTest::newRow("1.5 px") << 1.5;
        QTest::newRow("2.5 px") << 2.5;
    }
    void dashesMeasuredInPixels()
    {
        QFETCH(double, width);
        auto m = tenByTen();
        auto line = std::make_shared<HLine>("level", 5, Qt::black, width);
        line->dashes = {4, 4};
        m->layers.push_back(line);
        const QImage img = plottest::render(m, QSize(200, 100));
        int row = -1;
        for (int y = 45; y <= 55 && row < 0; ++y)
            if (inked(img, 1, y))
                row = y;
        QVERIFY(row >= 0);
        const auto runs = runsAlong(img, row, 0, 200);
        QVERIFY(runs.size() > 20);
        for (const auto &[ink, length] : runs)
            QVERIFY2(qAbs(length - 4) <= 1, qPrintable(QStringLiteral("%1 run of %2").arg(ink ? "dash" : "gap").arg(length)));
        // The same pattern on a polyline, wide enough to go through the line rasterizer.
        auto m2 = tenByTen();
        auto poly = std::make_shared<LineLayer>("dashed", Series(11, 5.0), Qt::black, width);
        poly->dashes = {4, 4};
        m2->layers.push_back(poly);
        const QImage img2 = plottest::render(m2, QSize(200, 100));
        for (const auto &[ink, length] : runsAlong(img2, row, 0, 200))
            QVERIFY2(qAbs(length - 4) <= 1, qPrintable(QStringLiteral("%1 run of %2").arg(ink ? "dash" : "gap").arg(length)));
    }

    void areaCutColoursEitherSide()
    {
        auto m = plottest::bareModel({0, 20, 0, 100}, Qt::white);
        Series values;
        for (int i = 0; i <= 20; ++i)
            values.push_back(50 + 40 * std::sin(i * M_PI / 10));
        m->layers.push_back(std::make_shared<AreaCut>("cut", values, 50, Qt::red, Qt::blue));
        const QImage img = plottest::render(m, QSize(200, 100));
        QVERIFY(near(img.pixelColor(50, 30), Qt::red));     // between the level and a high value
        QVERIFY(near(img.pixelColor(50, 5), Qt::white));    // above the value
        QVERIFY(near(img.pixelColor(50, 70), Qt::white));   // nothing below the level there
        QVERIFY(near(img.pixelColor(150, 70), Qt::blue));   // between the level and a low value
        QVERIFY(near(img.pixelColor(150, 95), Qt::white));
        QVERIFY(near(img.pixelColor(150, 30), Qt::white));
    }

    void fillOnlyWhereBothExist()
    {
        auto m = tenByTen();
        Series upper(11, 8.0), lower(11, 2.0);
        lower[5] = kAbsent;
        m->layers.push_back(std::make_shared<FillBetween>("fill", upper, lower, Qt::green));
        const QImage img = plottest::render(m, QSize(200, 100));
        QVERIFY(near(img.pixelColor(50, 50), Qt::green));
        QVERIFY(near(img.pixelColor(100, 50), Qt::white));  // index 5 has no lower edge
        QVERIFY(near(img.pixelColor(150, 50), Qt::green));
        QVERIFY(near(img.pixelColor(50, 10), Qt::white));   // above the upper edge
    }

    void candlesColouredByDirection()
    {
        auto m = plottest::bareModel({-0.5, 2.5, 0, 30}, Qt::white);
        auto candles = std::make_shared<CandleLayer>("candles", Series{10, 20, 15}, Series{25, 25, 25}, Series{5, 5, 5},
                                                     Series{20, 10, 15});
        candles->colorByDirection(Qt::green, Qt::red);
        candles->bodyWidth = 20;
        candles->wickWidth = 2;
        m->layers.push_back(candles);
        const QImage img = plottest::render(m, QSize(300, 300));
        QVERIFY(near(img.pixelColor(50, 150), Qt::green));   // rising body
        QVERIFY(near(img.pixelColor(150, 150), Qt::red));    // falling body
        QVERIFY(near(img.pixelColor(250, 150), Qt::red));    // a doji takes the falling colour
        QVERIFY(near(img.pixelColor(50, 60), Qt::green));    // the wick above the body
        QVERIFY(near(img.pixelColor(58, 60), Qt::white));    // no wider than the wick
        QVERIFY(near(img.pixelColor(50, 20), Qt::white));    // nothing above the high
    }

    void barsFromBaseOneColourEach()
    {
        auto m = plottest::bareModel({-0.5, 3.5, -10, 10}, Qt::white);
        m->layers.push_back(BarLayer::histogram("histogram", Series{5, -5, kAbsent, 8}, Qt::green, Qt::red, 20));
        const QImage img = plottest::render(m, QSize(400, 200));
        QVERIFY(near(img.pixelColor(50, 80), Qt::green));    // up from 0
        QVERIFY(near(img.pixelColor(50, 120), Qt::white));
        QVERIFY(near(img.pixelColor(150, 120), Qt::red));    // down from 0
        QVERIFY(near(img.pixelColor(150, 80), Qt::white));
        QVERIFY(near(img.pixelColor(250, 90), Qt::white));   // an absent value has no bar
        QVERIFY(near(img.pixelColor(350, 30), Qt::green));
    }

    // Zoomed in, a layer visits the visible indices and two spares each side, nothing more.
    void paintsOnlyVisibleRange()
    {
        auto m = plottest::bareModel({-0.5, 999.5, 0, 10}, Qt::white);
        std::vector<int> painted;
        auto line = std::make_shared<LineLayer>("line", Series(1000, 5.0), Qt::black, 1);
        line->pointPainter = [&](QPainter &, const QPointF &, int index, double, const QColor &) { painted.push_back(index); };
        m->layers.push_back(line);
        // 200 px wide at scale 20: candles 950 .. 999 on screen (949 at the very edge).
        plottest::render(m, QSize(200, 100), Matrix4::scaleTranslate(20, -3800));
        QCOMPARE(int(painted.size()), 53);
        QCOMPARE(painted.front(), 947);
        QCOMPARE(painted.back(), 999);
    }

    // Painting follows the device pixel ratio: the same picture at twice the pixels.
    void followsPixelRatio()
    {
        auto m = tenByTen();
        m->layers.push_back(std::make_shared<HBand>("band", 2, 4, Qt::blue));
        m->layers.push_back(std::make_shared<VLine>("line", 5, Qt::red, 1));
        const QImage img = plottest::render(m, QSize(200, 100), Matrix4::identity(), 2.0);
        QCOMPARE(img.size(), QSize(400, 200));
        QVERIFY(near(img.pixelColor(20, 150), Qt::blue));   // rows 120 .. 160
        QVERIFY(near(img.pixelColor(20, 115), Qt::white));
        QVERIFY(near(img.pixelColor(20, 165), Qt::white));
        QVERIFY(near(img.pixelColor(200, 40), Qt::red, 40) || near(img.pixelColor(199, 40), Qt::red, 40));
        QVERIFY(near(img.pixelColor(203, 40), Qt::white));  // one logical pixel is two device pixels
    }

    // A translucent band taller than the rows Qt fills in one go still covers every row once.
    void translucentBandsBlendOnce()
    {
        auto m = plottest::bareModel({0, 10, 0, 100}, Qt::white);
        m->layers.push_back(std::make_shared<HBand>("band", 0, 100, QColor(0, 0, 0, 128)));
        m->layers.push_back(std::make_shared<VBand>("strip", 2, 4, QColor(0, 0, 0, 128)));
        const QImage img = plottest::render(m, QSize(100, 300));
        const int once = qGray(img.pixel(80, 10));
        QVERIFY(qAbs(once - 127) <= 2);
        for (int y = 0; y < 300; y += 7)
            QCOMPARE(qGray(img.pixel(80, y)), once);
        QVERIFY(qGray(img.pixel(30, 200)) < once - 40);  // where the two overlap
    }
};

QV_TEST_CLASS(PlotLayerPaintTest)
#include "plot_layer_test.moc"
