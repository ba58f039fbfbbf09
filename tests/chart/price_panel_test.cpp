// The price panel: the scale of the visible candles with the overlays, TD room and frozen bounds,
// the time-label interval, candle body and wick widths, the overlay painters on rendered images,
// and the panel in the chart page over a payload from the fake backend.
#include "chart_state_rig.h"
#include "plot_model_compare.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_layer.h"
#include "chart/page/price_chart_page.h"
#include "chart/indicators/trend_overlays.h"
#include "chart/model/candle_list.h"
#include "chart/price_panel/candle_layer.h"
#include "chart/price_panel/price_overlay_painters.h"
#include "chart/price_panel/price_panel.h"
#include "chart/price_panel/price_scale.h"
#include "chart/price_panel/swing_chip_layer.h"
#include "plot/bar_layers.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "settings/app_theme.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace chart;
using namespace charttest;

namespace {

// Pixels that something was painted on.
int paintedPixels(const QImage &image, QRect area = {})
{
    // A default QRect is null and stands for the whole image. An area that is passed in has to lie
    // inside the image, because QImage::pixel needs valid coordinates.
    if (area.isNull())
        area = image.rect();
    int n = 0;
    // QRect's bottom() and right() name the last row and column inside the area, so both loops run
    // up to and including them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++n;
    return n;
}

// A new QImage has undefined pixels, so it is filled before use. The transparent background lets
// the tests tell painted pixels by their alpha alone.
QImage blankImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// One colour is mainly green and the other mainly red, so a test can tell which was used by
// comparing two channels, even after blending.
const QColor kUp(0x4C, 0xAF, 0x50), kDown(0xEF, 0x53, 0x50);

// Everything one build of the price plot reads, for 40 hourly candles with two moving averages
// (3 and 5 closes) and the candles from 10 on in view; the highest visible candle is the 25th,
// the lowest near the 19th, and the last one falls.
struct TickBuildInputs {
    // Shared with the build: the tests compare this pointer to see which candle list a build was
    // made from.
    CandleListPtr candles;
    plot::Series open, high, low, close;
    indicators::SeriesList ma;
    // Holds raw pointers to the fields above. A copied or moved object would still point into the
    // one it came from, so the tests construct these in place and keep them alive while `in` is
    // used.
    PricePanelInputs in;

    // The records are moved into the list first and then read back from it, so the series and the
    // list agree value for value.
    explicit TickBuildInputs(std::vector<CandleRecord> records)
    {
        candles = std::make_shared<const CandleList>(std::move(records));
        for (const CandleRecord &r : candles->records()) {
            open.push_back(r.open);
            high.push_back(r.high);
            low.push_back(r.low);
            close.push_back(r.close);
        }
        for (const int span : {3, 5}) {
            // Starts out absent everywhere, so the places before the first full window stay empty:
            // with a span of 3, the first average is at index 2, from closes 0 to 2.
            plot::Series line(close.size(), plot::kAbsent);
            for (size_t i = size_t(span - 1); i < close.size(); ++i) {
                double sum = 0;
                // Adding 1 before subtracting the span keeps the unsigned index from passing below
                // zero: i = 2 with a span of 3 starts at 0.
                for (size_t k = i + 1 - size_t(span); k <= i; ++k)
                    sum += close[k];
                line[i] = sum / span;
            }
            ma.push_back(std::move(line));
        }
        in.candles = candles;
        in.timeframeMinutes = 60;
        in.open = &open;
        in.high = &high;
        in.low = &low;
        in.close = &close;
        in.results.ma = &ma;
        // The addresses are taken after both lines are in `ma`, because a later push_back could
        // move the vector's elements and leave them dangling.
        for (const plot::Series &line : ma)
            in.overlays.push_back(&line);
        // Both ends are included. With 40 candles the view is 10 to 39, and with a 41st it runs on
        // to 40, so a new candle changes the view as well as the data.
        in.visible = {10, candles->size() - 1};
    }
};

// Opens follow a sine wave around 100 and each third candle falls, including the last (39). Its
// prices are about 99.04 open, 98.44 close, 99.54 high and 97.94 low, which lies inside the
// visible extremes and leaves room for small ticks.
std::vector<CandleRecord> tickCandles()
{
    std::vector<CandleRecord> records;
    for (int i = 0; i < 40; ++i) {
        CandleRecord r;
        r.openTimeMs = 1700000000000LL + qint64(i) * 3600000;
        r.timestamp = QDateTime::fromMSecsSinceEpoch(r.openTimeMs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        r.open = 100 + 3 * std::sin(i / 4.0);
        r.close = r.open + (i % 3 == 0 ? -0.6 : 0.8);
        // The extra 6 on candle 25 lifts its high to about 106.7, so one candle clearly sets the
        // top of the scale.
        r.high = std::max(r.open, r.close) + (i == 25 ? 6 : 0.5);
        // The lowest low comes out at candle 18: it opens near 97.07, closes 0.6 lower, and its
        // low is 0.5 below that, about 95.97.
        r.low = std::min(r.open, r.close) - 0.5;
        r.volume = 10 + i;
        records.push_back(r);
    }
    return records;
}

// The colours differ from one another, so a part painted in the wrong one would show when two
// pictures are compared.
PricePanelStyle tickStyle()
{
    PricePanelStyle style;
    style.rising = kUp;
    style.falling = kDown;
    style.grid = QColor(0x40, 0x40, 0x40);
    style.axisLabels = QColor(0x90, 0x90, 0x90);
    style.text = Qt::white;
    style.surface = Qt::black;
    return style;
}

// The first three change the last candle without moving the scale. The other four move the scale,
// the number of candles or an older candle, and rule out an update in place.
enum class TickKind { CloseUp, CloseAboveOpen, HighInsideTheScale, HighPastTheScale, LowPastTheScale, NewCandle, EarlierCandle };

} // namespace

class PricePanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitsTheScaleToTheVisibleCandles_data()
    {
        QTest::addColumn<QVector<double>>("lows");
        QTest::addColumn<QVector<double>>("highs");
        QTest::addColumn<QVector<double>>("overlay");
        QTest::addColumn<bool>("td");
        QTest::addColumn<double>("plotHeight");
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("maxY");
        const double nan = plot::kAbsent;
        // The span is 110 - 100 = 10, and 8 percent of it, 0.8, is added on both sides.
        QTest::newRow("candles alone") << QVector<double>{100, 104} << QVector<double>{106, 110} << QVector<double>{}
                                       << false << 100.0 << 99.2 << 110.8;
        // The line reaches 95, but it may lower the bottom by 2.5 at most here, to 97.5. The span
        // is then 12.5 and its 8 percent is 1.0, giving 96.5 and 111.0. The absent second value is
        // passed over.
        QTest::newRow("an MA line widens by at most pad0")
            << QVector<double>{100, 104} << QVector<double>{106, 110} << QVector<double>{95, nan} << false << 100.0
            << 96.5 << 111.0;
        // Eight percent of a zero span would be no height at all, and prices could not be mapped
        // to pixels. A flat range therefore gets a margin of its own, and the row at price 0 shows
        // that it does not rest on the price alone.
        QTest::newRow("one flat candle") << QVector<double>{50} << QVector<double>{50} << QVector<double>{} << false
                                         << 100.0 << 48.5 << 51.5;
        QTest::newRow("a flat price of 0") << QVector<double>{0} << QVector<double>{0} << QVector<double>{} << false
                                           << 100.0 << -1.0 << 1.0;
        // The room is the same above and below: the middle stays at 105 and each edge lies 7.573
        // away, against 5.8 without the room.
        QTest::newRow("TD room in six passes") << QVector<double>{100, 104} << QVector<double>{106, 110}
                                               << QVector<double>{} << true << 300.0 << 97.427 << 112.573;
        // The same candles with the room asked for, but at a height of 119 the result is that of
        // the first row.
        QTest::newRow("no TD room on a short plot") << QVector<double>{100, 104} << QVector<double>{106, 110}
                                                    << QVector<double>{} << true << 119.0 << 99.2 << 110.8;
    }
    void fitsTheScaleToTheVisibleCandles()
    {
        QFETCH(QVector<double>, lows);
        QFETCH(QVector<double>, highs);
        QFETCH(QVector<double>, overlay);
        QFETCH(bool, td);
        QFETCH(double, plotHeight);
        QFETCH(double, minY);
        QFETCH(double, maxY);
        // The scale inputs keep a pointer to this series and spans over the lists, so these locals
        // must live until computePriceScale has returned.
        const plot::Series series(overlay.begin(), overlay.end());
        PriceScaleInputs in;
        in.lows = std::span<const double>(lows.data(), size_t(lows.size()));
        in.highs = std::span<const double>(highs.data(), size_t(highs.size()));
        in.visible = {0, int(lows.size()) - 1};
        if (!series.empty())
            in.overlays.push_back(&series);
        in.tdRoom = td;
        in.timeAxisHeight = 22;
        in.smallFontSize = 11;
        // Works backwards from the wanted plot height to the panel height, 100 becoming 196. The
        // comparison after it confirms that the estimate undoes this sum; if it did not, the
        // expected bounds would belong to another height.
        in.panelHeight = plotHeight + 22 + 52 + 22;
        QCOMPARE(pricePlotHeightEstimate(in.panelHeight, 22), plotHeight);
        const std::optional<PriceScale> s = computePriceScale(in);
        QVERIFY(s);
        // The tolerance matches the table, where the results with TD room are given to three
        // decimals. On a failure the computed value is printed with six.
        QVERIFY2(std::fabs(s->minY - minY) < 5e-4, qPrintable(QString::number(s->minY, 'f', 6)));
        QVERIFY2(std::fabs(s->maxY - maxY) < 5e-4, qPrintable(QString::number(s->maxY, 'f', 6)));
    }

    // Checks what a bounds test cannot show: which candle is named as the extreme, what one frozen
    // edge does to the other, and what an empty view gives.
    void scaleEdgesFollowTheOldestExtremeAndFrozenBounds()
    {
        const std::vector<double> lows{100, 102, 100, 103};
        const std::vector<double> highs{108, 110, 109, 110};
        PriceScaleInputs in;
        in.lows = lows;
        in.highs = highs;
        in.visible = {0, 3};
        in.panelHeight = 100;
        std::optional<PriceScale> s = computePriceScale(in);
        QVERIFY(s);
        QCOMPARE(s->loIndex, 0);  // two equal lows: the older candle
        // Candles 1 and 3 share the high of 110, and the older one wins as it does for the lows.
        QCOMPARE(s->hiIndex, 1);
        // A frozen maximum alone keeps the top while the bottom follows the candles.
        in.frozenMax = 130.0;
        // Candles 2 and 3 still span 100 to 110. The bottom's padding comes from that span, 0.8,
        // and not from the distance to the frozen 130, which would give 2.4 and a bottom of 97.6.
        in.visible = {2, 3};
        s = computePriceScale(in);
        QCOMPARE(s->maxY, 130.0);
        QVERIFY(std::fabs(s->minY - (100 - 0.08 * 10)) < 1e-9);
        // Only the visible range counts; nothing without a visible candle.
        in.visible = {4, 3};
        QVERIFY(!computePriceScale(in));
    }

    void labelsAboutFiveTimesAcrossTheView_data()
    {
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("every");
        // 17 / 5 is 3.4 and goes up to 4. Rounding up also keeps short views at an interval of 1,
        // where rounding down would give 0.
        QTest::newRow("17 candles") << 17 << 4;
        QTest::newRow("3 candles") << 3 << 1;
        QTest::newRow("300 candles") << 300 << 60;
        QTest::newRow("1 candle") << 1 << 1;
    }
    void labelsAboutFiveTimesAcrossTheView()
    {
        QFETCH(int, visible);
        QFETCH(int, every);
        // The range starts at 10 and includes both ends, so the rows also show that the interval
        // depends on how many candles are visible and not on where they begin.
        QCOMPARE(timeLabelInterval({10, 10 + visible - 1}), every);
    }

    // Widths come from a fixed base before the first layout and from the real pixel width
    // afterwards; the rows check both ways with their limits.
    void sizesCandleBodiesByThePresentScale_data()
    {
        QTest::addColumn<double>("layerWidth");  // below 0: not laid out yet
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("allTd");
        QTest::addColumn<double>("body");
        QTest::addColumn<double>("wick");
        QTest::newRow("not laid out, zoom 1") << -1.0 << 1.0 << false << 6.0 << 1.4;
        // Without a layout the base of 6 is multiplied by the zoom: 6 * 30 = 180, which is held at
        // 120.
        QTest::newRow("not laid out, zoom 30 caps") << -1.0 << 30.0 << false << 120.0 << 1.4;
        // 1000 / 400.2667 * 0.7 is about 1.75, below the smallest body, so 2.0 is expected. The
        // wick gets thinner along with it.
        QTest::newRow("1000 px, 300 candles") << 1000.0 << 1.0 << false << 2.0 << 0.7;
        // At zoom 8 the slot is about 19.99 px and the body takes 0.7 of it, about 13.99. With the
        // full TD counts in the next row the share is 0.8, about 15.99.
        QTest::newRow("the same at zoom 8") << 1000.0 << 8.0 << false << 8000 / 400.2667 * 0.7 << 1.4;
        QTest::newRow("every TD count shown") << 1000.0 << 8.0 << true << 8000 / 400.2667 * 0.8 << 1.4;
    }
    void sizesCandleBodiesByThePresentScale()
    {
        QFETCH(double, layerWidth);
        QFETCH(double, scale);
        QFETCH(bool, allTd);
        QFETCH(double, body);
        QFETCH(double, wick);
        const ChartScreen wide = ChartScreen::of(QSize(1600, 900));
        // A negative width in the table stands for "not laid out yet" and is passed as an empty
        // optional, so that no real width has to carry that meaning.
        const double b = candleBodyWidth(wide, layerWidth < 0 ? std::nullopt : std::optional<double>(layerWidth), scale, 300, allTd);
        QVERIFY2(std::fabs(b - body) < 1e-3, qPrintable(QString::number(b, 'f', 4)));
        QVERIFY(std::fabs(candleWickWidth(wide, b) - wick) < 1e-9);
        // Narrow screens cap the wick at 1.15.
        QCOMPARE(candleWickWidth(ChartScreen::of(QSize(420, 860)), 120), 1.15);
    }

    // The three candles are a rise, one with close equal to open, and a fall. The middle one must
    // take the falling colour, since a close has to be above the open to count as rising.
    void candlesFallOnADojiAndGridIsFaint()
    {
        const plot::Series open{10, 10, 12}, close{11, 10, 11}, high{12, 11, 13}, low{9, 9, 10};
        // The series go in as open, high, low, close although they are declared in another order
        // above. They are passed by address and must outlive the call.
        CandleLayerInputs in{&open, &high, &low, &close, kUp, kDown, QColor(0x40, 0x40, 0x40), 5, 1};
        const std::vector<plot::LayerPtr> layers = buildCandlestickLayers(ChartScreen::of(QSize(420, 860)), in);
        // The grid comes before the candles in the list; the later checks index the layers by that
        // order.
        QCOMPARE(layers.size(), size_t(2));
        QCOMPARE(layers[0]->name(), QString::fromLatin1(kPriceGridLayer));
        const auto *grid = dynamic_cast<const plot::GridSpec *>(layers[0].get());
        QVERIFY(grid);
        QCOMPARE(grid->width, 0.55);
        QVERIFY(std::fabs(grid->color.alphaF() - 0.3) < 0.01);
        const auto *candles = dynamic_cast<const plot::CandleLayer *>(layers[1].get());
        QVERIFY(candles);
        QCOMPARE(candles->colors[0], kUp.rgba());
        QCOMPARE(candles->colors[1], kDown.rgba());  // close equal to open
        QCOMPARE(candles->colors[2], kDown.rgba());
        QCOMPARE(candles->bodyWidth, 5.0);
    }

    // A band gets denser with more touches: alpha 26 for one, 36 for two and 46 for nine. A zone
    // wholly outside the price range paints nothing, while one that is partly inside is still
    // drawn.
    void paintsZonesByTouchesAndSkipsThoseOffThePlot_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("touches");
        QTest::addColumn<bool>("isAbove");
        QTest::addColumn<int>("alpha");  // in the band's middle; -1: nothing drawn
        QTest::newRow("support touched 9 times") << 40.0 << 60.0 << 9 << false << 46;
        QTest::newRow("support touched once") << 40.0 << 60.0 << 1 << false << 26;
        QTest::newRow("resistance above the prices") << 120.0 << 130.0 << 2 << true << -1;
        QTest::newRow("resistance straddling the top") << 90.0 << 130.0 << 2 << true << 36;
    }
    void paintsZonesByTouchesAndSkipsThoseOffThePlot()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, touches);
        QFETCH(bool, isAbove);
        QFETCH(int, alpha);
        QImage image = blankImage(QSize(200, 100));
        {
            // The painter lives in its own block so that it is destroyed, and has finished with
            // the image, before pixels are read. The other painting tests do the same.
            QPainter p(&image);
            indicators::TestedZone zone{low, high, touches, isAbove, 1};
            paintSrZones(p, image.size(), {zone}, 0, 100, SrZonesStyle{kUp, kDown, QFont()});
        }
        if (alpha < 0) {
            QCOMPARE(paintedPixels(image), 0);
            return;
        }
        // The image is 100 px high for prices 0 to 100, so y is 100 minus the price. The zone 90
        // to 130 is cut at 100, its visible middle is 95 and the sample row is 5; 40 to 60 gives
        // row 50.
        const int mid = int((100 - (low + std::min(high, 100.0)) / 2));
        const QRgb px = image.pixel(150, std::clamp(mid, 1, 98));
        // The alpha may be off by 2, to allow for rounding when an opacity becomes an 8-bit value.
        QVERIFY2(std::abs(qAlpha(px) - alpha) <= 2, qPrintable(QString::number(qAlpha(px))));
        QCOMPARE(qGreen(px) > qRed(px), !isAbove);  // green support, red resistance
    }

    void paintsDivergencesOnlyWithAPointOnScreen()
    {
        // The identity matrix means no zoom or pan. On the 200 x 100 image one index step is 2 px
        // and one price unit is 1 px, with y running down from price 100.
        const OverlayMapping mapping{plot::Matrix4(), 0, 100, 0, 100};
        const RsiDivergenceStyle style{kUp, kDown, Qt::black, QFont()};
        const RsiDivergenceTexts texts{"Up-type", "Down-type", "Up-type (forming)", "Down-type (forming)"};
        QImage offLeft = blankImage(QSize(200, 100));
        {
            QPainter p(&offLeft);
            // Both points, -20 and -5, lie left of the plot, so nothing may be painted, not even a
            // label.
            paintRsiDivergences(p, offLeft.size(), {indicators::RsiDivergence{false, indicators::RsiDivergenceKind::up, -20, -5, 40, 30}},
                                mapping, style, texts);
        }
        QCOMPARE(paintedPixels(offLeft), 0);

        // A forming down divergence at half opacity, its label above the second high, and its line
        // running off the left edge from the one point on screen.
        QImage forming = blankImage(QSize(200, 100));
        {
            QPainter p(&forming);
            // The second point is index 50 at price 50, which maps to x 100 and y 50. The first,
            // at index -21, is off the left edge, yet the divergence is drawn because one point is
            // in view.
            paintRsiDivergences(p, forming.size(), {indicators::RsiDivergence{true, indicators::RsiDivergenceKind::down, -21, 50, 50, 50}},
                                mapping, style, texts);
        }
        const QRgb dot = forming.pixel(100, 44);  // the second point, 6 px above its high
        // Half of 255 is 127, which is the opacity of a divergence still forming; the tolerance
        // allows for blending and antialiasing.
        QVERIFY2(std::abs(qAlpha(dot) - 127) <= 3, qPrintable(QString::number(qAlpha(dot))));
        QVERIFY(qRed(dot) > qGreen(dot));
        QVERIFY(paintedPixels(forming, QRect(0, 0, 200, 40)) > 0);   // the label above
        QCOMPARE(paintedPixels(forming, QRect(0, 52, 200, 48)), 0);  // nothing below the high
        // Both highs are equal, so the line is level at y 44 and crosses rows 42 to 45 at the left
        // edge.
        QVERIFY(paintedPixels(forming, QRect(0, 42, 6, 4)) > 0);     // the line reaches the left edge
    }

    // The rows place the same kind of level at different slot widths and positions. Each expected
    // band is worked out from the slot width in pixels, 1000 divided by xMax.
    void anchorsSwingLevelBands_data()
    {
        QTest::addColumn<double>("xMax");
        QTest::addColumn<double>("index");
        QTest::addColumn<bool>("isHigh");
        QTest::addColumn<QRectF>("band");
        // 1000 x 200 px over prices 0 to 100; the level at price 50 sits at y 100.
        QTest::newRow("slot 20: 30 left, 170 right") << 50.0 << 10.0 << true << QRectF(170, 100, 200, 12);
        // Slots of 2 px put index 100 at x 200 as well, but the band shrinks to 196 to 244. For a
        // low it lies above the level, from y 88 to 100.
        QTest::newRow("slot 2: 4 left, 44 right") << 500.0 << 100.0 << false << QRectF(196, 88, 48, 12);
        // Index 49 is at x 980, so the band would reach from 950 to 1150. It is shifted left at
        // its full width of 200 to end at the plot's edge, not cut off.
        QTest::newRow("moved in from the right edge") << 50.0 << 49.0 << true << QRectF(800, 100, 200, 12);
        // Index 51 maps to x 1020, outside the plot, so the level gets no band. The null rectangle
        // stands for that result.
        QTest::newRow("beyond the right edge") << 50.0 << 51.0 << true << QRectF();
    }
    void anchorsSwingLevelBands()
    {
        QFETCH(double, xMax);
        QFETCH(double, index);
        QFETCH(bool, isHigh);
        QFETCH(QRectF, band);
        const std::optional<QRectF> r =
            swingLevelAnchor(QPointF(index, 50), isHigh, plot::Matrix4(), QSizeF(1000, 200), xMax, 100, 0, 0);
        if (band.isNull()) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QVERIFY2(std::fabs(r->left() - band.left()) < 1e-9 && std::fabs(r->right() - band.right()) < 1e-9,
                 qPrintable(QStringLiteral("%1..%2").arg(r->left()).arg(r->right())));
        QCOMPARE(r->top(), band.top());
        QCOMPARE(r->height(), band.height());
        // Price 150 is above the range of 0 to 100, so the level is dropped for its height even
        // where its index is in view.
        QVERIFY(!swingLevelAnchor(QPointF(index, 150), isHigh, plot::Matrix4(), QSizeF(1000, 200), xMax, 100, 0, 0));
    }

    void dashesThePriceRule()
    {
        QImage image = blankImage(QSize(12, 10));
        {
            QPainter p(&image);
            // The rule runs through the middle of the 10 px height and may land on row 4 or 5
            // depending on how the pen falls, so the checks accept either row.
            paintPriceLine(p, image.size(), kUp);
        }
        QVERIFY(qAlpha(image.pixel(0, 5)) > 0 || qAlpha(image.pixel(0, 4)) > 0);
        QCOMPARE(qAlpha(image.pixel(3, 5)) + qAlpha(image.pixel(3, 4)), 0);  // the gap after a 2 px dash
        QVERIFY(qAlpha(image.pixel(5, 5)) > 0 || qAlpha(image.pixel(5, 4)) > 0);
        // Rows 0 to 2 stay empty, so the rule is a thin line and does not spread over the image.
        QCOMPARE(paintedPixels(image, QRect(0, 0, 12, 3)), 0);
    }

    // An update in place is possible while the last candle alone changes and the bounds hold. A
    // new extreme would shift the whole picture, and the other rows change the number of points or
    // an older value.
    void lastCandleTickUpdatesInPlaceAsAFreshBuild_data()
    {
        QTest::addColumn<TickKind>("kind");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("the close rises") << TickKind::CloseUp << true;
        QTest::newRow("the close rises above the open") << TickKind::CloseAboveOpen << true;
        QTest::newRow("the high rises inside the scale") << TickKind::HighInsideTheScale << true;
        QTest::newRow("the high rises past the visible high") << TickKind::HighPastTheScale << false;
        QTest::newRow("the low falls past the visible low") << TickKind::LowPastTheScale << false;
        QTest::newRow("a new candle") << TickKind::NewCandle << false;
        QTest::newRow("an earlier candle changed") << TickKind::EarlierCandle << false;
    }
    // Builds the plot from the old candles, offers it the new ones, and compares the outcome with
    // a build made from scratch. Accepted updates must match the new build bit for bit; refused
    // ones must leave the old build as it was.
    void lastCandleTickUpdatesInPlaceAsAFreshBuild()
    {
        QFETCH(TickKind, kind);
        QFETCH(bool, inPlace);
        const std::vector<CandleRecord> before = tickCandles();
        std::vector<CandleRecord> after = before;
        // Refers to an element of `after`, so it is valid only until the vector grows; the
        // new-candle case copies it before the push_back and does not use it again.
        CandleRecord &last = after.back();
        switch (kind) {
        // The close goes from 0.6 to 0.4 below the open, so the candle is still falling and keeps
        // its colour. The next case takes it 0.4 above the open, still under the high, which
        // changes the colour too.
        case TickKind::CloseUp: last.close += 0.2; break;
        case TickKind::CloseAboveOpen: last.close = last.open + 0.4; break;
        case TickKind::HighInsideTheScale: last.high += 0.2; break;
        // The high becomes about 119.5, past the visible 106.7. The close is raised by less, so it
        // stays below the high and the candle remains consistent.
        case TickKind::HighPastTheScale: last.high += 20; last.close += 12; break;
        case TickKind::LowPastTheScale: last.low -= 20; break;
        case TickKind::NewCandle: {
            CandleRecord next = last;
            next.openTimeMs += 3600000;
            next.timestamp = QDateTime::fromMSecsSinceEpoch(next.openTimeMs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            after.push_back(next);
            break;
        }
        // The close of the last candle but one rises from 0.8 to 1.1 above its open, still below
        // its high. The scale does not change, so the refusal has to come from the older candle
        // itself.
        case TickKind::EarlierCandle: after[after.size() - 2].close += 0.3; break;
        }
        const TickBuildInputs a(before), b(after);
        const PricePanelStyle style = tickStyle();
        std::optional<PricePanelBuild> build = buildPricePanelPlot(a.in, style);
        QVERIFY(build && build->tail);
        plot::PlotView view;
        view.resize(420, 300);
        view.setModel(build->model);
        // Painting once fills the view's cached base, which the partial repaint at the end needs,
        // and keeps the old picture to compare with.
        const QImage first = shownPicture(view);

        QCOMPARE(updatePricePanelLastCandle(*build, b.in, style), inPlace);
        if (!inPlace) {
            // Left as it was: the whole build follows.
            QCOMPARE(modelDifference(*build->model, *buildPricePanelPlot(a.in, style)->model), QString());
            QCOMPARE(build->candles, a.candles);
            return;
        }
        const std::optional<PricePanelBuild> fresh = buildPricePanelPlot(b.in, style);
        QVERIFY(fresh);
        QCOMPARE(modelDifference(*build->model, *fresh->model), QString());
        // Compares the pointers: after an accepted update the build must refer to the new list, or
        // the next tick would be compared with old candles.
        QCOMPARE(build->candles, b.candles);
        QCOMPARE(build->scale.maxY, fresh->scale.maxY);
        QCOMPARE(build->scale.hiIndex, fresh->scale.hiIndex);
        // The model paints as the fresh one, and the plot paints only the last candle's columns again.
        QVERIFY(freshPicture(build->model, view.size()) == freshPicture(fresh->model, view.size()));
        const int wholeBefore = view.baseRenderCount(), partBefore = view.partialBaseRenderCount();
        // The view still shows the same model object and cannot tell that its numbers changed, so
        // it has to be told which points did. Here that is one index, given as both ends of the
        // range.
        view.pointsChangedInPlace(b.candles->size() - 1, b.candles->size() - 1);
        // This comparison also does the repaint that the two counters below measure, so it has to
        // come before them.
        QVERIFY(shownPicture(view) != first);
        QCOMPARE(view.baseRenderCount(), wholeBefore);
        QCOMPARE(view.partialBaseRenderCount(), partBefore + 1);
    }

    // Runs the whole way from the fake backend to the plot in a real page, then checks the layers,
    // the bounds, the sizes, the requests and the readout toggle against the state.
    void pageLoadsCandlesIntoThePricePlot()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        settings::applyAppThemes();
        QWidget window;
        window.resize(1600, 900);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the page gets the full window size, so the screen class follows from
        // 1600 x 900.
        layout->setContentsMargins(0, 0, 0, 0);
        PriceChartScreenParams params;
        params.workspace = true;
        auto *page = new PriceChartScreen(rig.services(), params);
        layout->addWidget(page);
        window.show();
        PriceChartState &state = page->state();
        // The payload may still be null, so a missing one counts as 0. Waiting for 420 covers the
        // later request for older candles as well as the first reply.
        QTRY_COMPARE(state.payload() ? state.payload()->candleCount() : 0, 420);
        QTRY_VERIFY(page->pricePanel()->lastBuild().has_value());
        testsupport::pump(50);

        plot::PlotView *plotView = page->pricePanel()->plot();
        QCOMPARE(plotView->objectName(), QString::fromLatin1(PricePanel::kPlot));
        // Grid and candles first; the layers of the enabled overlays follow, the drawings once loaded,
        // the swing chips on top.
        QTRY_VERIFY(plotView->layerNames().contains(QString::fromLatin1(drawings::DrawingLayer::kLayerName)));
        const QStringList layerNames = plotView->layerNames();
        QCOMPARE(layerNames.mid(0, 2), (QStringList{kPriceGridLayer, kPriceCandlesLayer}));
        QCOMPARE(layerNames.last(), QString::fromLatin1(kSwingChipLayer));
        const int n = 420;
        const ChartScreen screen = state.screen();
        const plot::Bounds bounds = plotView->model()->bounds;
        QCOMPARE(bounds.minX, chartMinX(screen, n));
        QCOMPARE(bounds.maxX, chartMaxX(screen, n));
        // The state keeps its last price range as optionals, so the plain bounds are wrapped to
        // compare them; an unset value would fail here instead of being read.
        QCOMPARE(std::optional<double>(bounds.minY), state.lastPriceMin());
        QCOMPARE(std::optional<double>(bounds.maxY), state.lastPriceMax());
        // The newest candles are in view, and the scale fits them: candle i spans 99 + i to 101 + i
        // (the older page's candles come first).
        const plot::IndexRange visible = state.visibleCandleRange(n);
        QCOMPARE(visible.last, n - 1);
        // The view ends at the newest candle and begins after the first, so the scale check below
        // runs on a real part of the data.
        QVERIFY(visible.first > 0 && visible.size() < n);
        QCOMPARE(page->pricePanel()->lastBuild()->visible, visible);
        const std::vector<CandleRecord> &records = state.parseCandlePayloadData();
        // The extremes are worked out again here from the records, independently of the panel, by
        // walking the visible candles with both ends included.
        double lo = records[size_t(visible.first)].low, hi = records[size_t(visible.first)].high;
        for (int i = visible.first; i <= visible.last; ++i) {
            lo = std::min(lo, records[size_t(i)].low);
            hi = std::max(hi, records[size_t(i)].high);
        }
        const double pad1 = 0.08 * (hi - lo);
        // The match is exact apart from rounding, so it also shows that no enabled overlay has
        // widened the range of the candles.
        QVERIFY(std::fabs(bounds.minY - (lo - pad1)) < 1e-9);
        QVERIFY(std::fabs(bounds.maxY - (hi + pad1)) < 1e-9);
        QCOMPARE(page->pricePanel()->lastBuild()->labelInterval, timeLabelInterval(visible));
        // The body width follows the laid-out candle layer.
        QCOMPARE(page->pricePanel()->lastBuild()->bodyWidth,
                 candleBodyWidth(screen, double(plotView->width()), state.renderedScale(), n, false));
        // The first request carried the user's time zone, the next one the older boundary.
        const auto requests = rig.backend.requestsTo(kCandlesPath);
        QVERIFY(requests.size() >= 2);
        // The zone name contains a slash that may be percent-encoded in the query, so the value is
        // read fully decoded.
        QCOMPARE(requests[0].query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), QStringLiteral("Asia/Kuala_Lumpur"));
        QVERIFY(requests[1].query.hasQueryItem(QStringLiteral("before_time_ms")));
        // The drawings of this user, symbol and timeframe are loaded for the panel.
        QTRY_COMPARE(state.drawingController().storageKey(), QStringLiteral("price_drawings_v2_trader@example.com_BTCUSDT"));
        QVERIFY(!state.drawingController().isLoading());
        // The values toggle flips the readout and says what a press does next.
        auto *toggle = testsupport::require<QToolButton>(&window, QString::fromLatin1(PricePanel::kValuesToggle));
        QCOMPARE(toggle->size(), QSize(48, 48));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide price and indicator values"));
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QTRY_COMPARE(toggle->toolTip(), QStringLiteral("Show price and indicator values"));
        QVERIFY(!state.showReadout());
        // The settings control exists while hidden, so it can be looked up, and what is tested is
        // its visibility.
        QVERIFY(!testsupport::findOrNull<QWidget>(&window, QString::fromLatin1(PricePanel::kLiquiditySettings))->isVisible());
        // Holding the liquidity feed makes the control appear at once: the next line checks it
        // without waiting for events.
        page->pricePanel()->setLiquidityFeedHeld(true);
        QVERIFY(testsupport::require<QWidget>(&window, QString::fromLatin1(PricePanel::kLiquiditySettings))->isVisible());
    }
};

QV_TEST_CLASS(PricePanelTest)
#include "price_panel_test.moc"
