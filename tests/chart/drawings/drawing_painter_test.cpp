// The drawing painter and the plan and measuring painters: line clipping and dashes, the label
// texts and their number forms, culling, handles and where the measure box goes; frames painted
// from the layer's cache match frames painted directly.
#include "drawing_test_fixtures.h"
#include "support/test_registry.h"

#include "chart/drawings/drawing_painter.h"
#include "chart/drawings/pixel_canvas.h"
#include "l10n/catalogue.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace drawingtest;
using namespace drawings;

namespace {


// 100 hourly candles over a 1000 x 500 panel showing prices 0 to 200.
ChartPointMapper panelMapper(int candles = 100)
{
    ChartPointMapper m;
    // Times rise by one hour from 1.7e12, by the same formula as candleTime, so whole indices
    // passed there hit a candle exactly.
    for (int i = 0; i < candles; ++i)
        m.candleTimes.push_back(1.7e12 + i * drawingtest::kHourMs);
    m.width = 1000.0;
    m.height = 500.0;
    m.bottomPrice = 0.0;
    // 200 price units over 500 px make 2.5 px per unit, with rows counted from the top: price 160
    // lies at row 100, price 100 at row 250. The tests below rely on this scale for their pixel
    // positions.
    m.topPrice = 200.0;
    return m;
}

// The catalogue pointer is a static local, made on the first call. That keeps the returned
// reference valid after the call, which matters where a test stores its address in the painter's
// inputs.
const l10n::AppLocalizations &english()
{
    static const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(u"en");
    return *catalogue;
}

// Builds a drawing in opaque red, the colour isRedAt looks for. The points are taken as given,
// without the reader's anchor checks, so callers have to pass the number and order of anchors that
// the tool needs.
ChartDrawing drawingOf(DrawingTool tool, std::vector<DrawingPoint> points, QString id = QStringLiteral("d1"))
{
    ChartDrawing d;
    d.id = std::move(id);
    d.tool = tool;
    d.points = std::move(points);
    d.color = 0xFFFF0000;
    return d;
}

// The index may be fractional or lie outside the candles: 0.5 is half way between the first two,
// and -2 is two hours before the first.
double candleTime(double index) { return 1.7e12 + index * drawingtest::kHourMs; }

// Paints one frame without a cache onto black, one image pixel per panel unit.
QImage paintScene(DrawingPainterInputs in)
{
    QImage image(int(in.mapper.width), int(in.mapper.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Copied before the inputs are moved into the painter, because the panel size is still needed
    // in the same statement.
    const ChartPointMapper mapper = in.mapper;
    QPainter p(&image);
    DrawingPainter(std::move(in)).paint(p, QSizeF(mapper.width, mapper.height));
    // The painter has to be finished before its image is handed out.
    p.end();
    return image;
}

// The largest difference of one colour channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int out = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading rows as QRgb requires 32 bits per pixel, which the premultiplied format used in
        // these tests has. The second image is read with the first one's size, so it must not be
        // smaller.
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The channels are compared as stored, that is premultiplied, and alpha counts like a
            // colour.
            out = std::max({out, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                            std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return out;
}

// One drawing of each kind that carries lines, fills or labels, some reaching the panel edges.
std::vector<ChartDrawing> cacheScene()
{
    // The order is part of the contract with cachedFramesMatchDirectOnes: it selects the trend
    // line by its id t and drags the entry at index 2, which has two drawings below and five above
    // it. Inserting a drawing near the front changes what that test moves.
    std::vector<ChartDrawing> out;
    out.push_back(drawingOf(DrawingTool::TrendLine, {{candleTime(5), 20.0}, {candleTime(30), 150.0}}, QStringLiteral("t")));
    out.push_back(drawingOf(DrawingTool::Channel, {{candleTime(10), 40.0}, {candleTime(70), 90.0}, {candleTime(20), 80.0}},
                            QStringLiteral("c")));
    ChartDrawing fib = drawingOf(DrawingTool::Fibonacci, {{candleTime(40), 180.0}, {candleTime(60), 120.0}}, QStringLiteral("f"));
    // The options are an optional and have to exist before the background can be switched on.
    fib.fib = FibSettings{};
    fib.fib->background = true;
    out.push_back(fib);
    out.push_back(drawingOf(DrawingTool::Measure, {{candleTime(50), 60.0}, {candleTime(65), 30.0}}, QStringLiteral("m")));
    // Entry 100, target 130 and stop 85, in the order and on the sides a long position needs.
    out.push_back(drawingOf(DrawingTool::LongPosition, {{candleTime(75), 100.0}, {candleTime(90), 130.0}, {candleTime(75), 85.0}},
                            QStringLiteral("p")));
    out.push_back(drawingOf(DrawingTool::Horizontal, {{candleTime(1), 110.0}}, QStringLiteral("h")));
    ChartDrawing text = drawingOf(DrawingTool::Text, {{candleTime(80), 190.0}}, QStringLiteral("x"));
    text.text = QStringLiteral("Breakout");
    out.push_back(text);
    out.push_back(drawingOf(DrawingTool::AngleRuler, {{candleTime(2), 170.0}, {candleTime(12), 195.0}}, QStringLiteral("a")));
    return out;
}

bool isRedAt(const QImage &image, QPointF at)
{
    // The bounds leave room for smoothed edges: full red at 60% coverage on black still gives 153.
    // The green limit keeps white and other light colours from passing as red.
    const QColor c = image.pixelColor(at.toPoint());
    return c.red() > 150 && c.green() < 80;
}

} // namespace

// The tests work in three ways. Some paint the same scene along two paths and compare the images,
// some probe single pixels for the red of drawingOf, and the rest call the text and geometry
// functions directly. The mapper from panelMapper gives them a known scale, so expected positions
// can be worked out by hand.
class DrawingPainterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pixel canvas puts a shape where the raster engine does, with the same coverage: no
    // pixel far off, the same ink in all, nothing outside the clip; lines cross many bands of
    // rows and the panel's edges.
    void pixelCanvasMatchesTheRasterEngine_data()
    {
        QTest::addColumn<int>("shape");  // 0 line, 1 rectangle, 2 convex band (aliased)
        QTest::addColumn<QPolygonF>("points");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("cap");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("alpha");  // the colour's
        const auto line = [](QPointF a, QPointF b) { return QPolygonF({a, b}); };
        // An alpha of 230 keeps the colour translucent, so a pixel covered twice by one shape
        // would come out too strong. The rows with 255 cover the opaque case.
        QTest::newRow("flat 1.25 px across the panel") << 0 << line({0, 310.4}, {400, 120.7}) << 1.25 << int(Qt::FlatCap) << 1.0 << 230;
        QTest::newRow("round 1.25 px, steep") << 0 << line({50.3, 20.2}, {90.8, 280.6}) << 1.25 << int(Qt::RoundCap) << 1.0 << 230;
        QTest::newRow("one pixel, level") << 0 << line({-20, 100.3}, {420, 100.3}) << 1.0 << int(Qt::FlatCap) << 1.0 << 230;
        QTest::newRow("one pixel, sloped, square caps") << 0 << line({10.5, 200.2}, {300.2, 150.9}) << 0.8 << int(Qt::SquareCap) << 1.0 << 230;
        // The end at 900 lies far below the 300 rows of the panel, so the stroke has to be cut by
        // the clip.
        QTest::newRow("vertical, out through the bottom") << 0 << line({200.5, 10}, {200.5, 900}) << 1.25 << int(Qt::FlatCap) << 1.0 << 230;
        QTest::newRow("sloped at device pixel ratio 2") << 0 << line({5, 20}, {190, 140.3}) << 1.25 << int(Qt::RoundCap) << 2.0 << 230;
        QTest::newRow("rectangle at fractional edges") << 1 << QPolygonF({QPointF(20.3, 30.6), QPointF(250.7, 180.2)}) << 0.0 << 0 << 1.0 << 230;
        QTest::newRow("rectangle past the edges") << 1 << QPolygonF({QPointF(-40, 250.5), QPointF(500, 400)}) << 0.0 << 0 << 1.0 << 230;
        QTest::newRow("opaque 2.5 px, sloped") << 0 << line({0, 280.4}, {400, 60.7}) << 2.5 << int(Qt::FlatCap) << 1.0 << 255;
        QTest::newRow("opaque 2.5 px, steep") << 0 << line({120.3, 0}, {190.8, 300}) << 2.5 << int(Qt::FlatCap) << 1.0 << 255;
        // The corners go round the band in order, which makes the polygon convex, as
        // fillConvexPolygon requires.
        QTest::newRow("band across the panel") << 2
            << QPolygonF({QPointF(0, 250.3), QPointF(400, 40.7), QPointF(400, 90.2), QPointF(0, 295.9)}) << 0.0 << 0 << 1.0 << 230;
    }
    void pixelCanvasMatchesTheRasterEngine()
    {
        QFETCH(int, shape);
        QFETCH(QPolygonF, points);
        QFETCH(double, width);
        QFETCH(int, cap);
        QFETCH(double, scale);
        QFETCH(int, alpha);
        // The image is sized in device pixels, while the clip and the points stay in panel units.
        // At scale 2 it is 800 x 600 for a panel of 400 x 300.
        const QSize size(int(400 * scale), int(300 * scale));
        const QRectF clip(0, 0, 400, 300);
        const QColor colour(41, 98, 255, alpha);
        QPen pen(colour, width);
        pen.setCapStyle(Qt::PenCapStyle(cap));
        QImage expected(size, QImage::Format_ARGB32_Premultiplied), actual(expected);
        expected.fill(Qt::transparent);
        actual.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.scale(scale, scale);
            p.setClipRect(clip);
            // The band is the one shape drawn without smoothing, so the reference must not smooth
            // it either.
            p.setRenderHint(QPainter::Antialiasing, shape != 2);
            // A polygon would otherwise get an outline in addition to its fill and cover more
            // pixels than the canvas fills.
            p.setPen(shape == 0 ? pen : QPen(Qt::NoPen));
            p.setBrush(colour);
            if (shape == 0)
                p.drawLine(points[0], points[1]);
            else if (shape == 1)
                p.fillRect(QRectF(points[0], points[1]), colour);
            else
                p.drawPolygon(points);
        }
        {
            // The block ends the canvas before the image is read. No flush is called here, unlike
            // in partialFlushesKeepTheOrder, so the shapes have to be in the image when the block
            // is left.
            PixelCanvas pixels(actual, QTransform::fromScale(scale, scale), clip);
            if (shape == 0)
                pixels.strokeLine(points[0], points[1], pen);
            else if (shape == 1)
                pixels.fillRect(QRectF(points[0], points[1]), colour);
            else
                pixels.fillConvexPolygon(points, colour);
        }
        // Ink is the sum of alpha over the image. It tells whether the two paths laid down the
        // same amount of colour, while the second count tells whether it landed in the same
        // places.
        double inkExpected = 0.0, inkActual = 0.0;
        int far = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int a = qAlpha(expected.pixel(x, y)), b = qAlpha(actual.pixel(x, y));
                inkExpected += a;
                inkActual += b;
                // A pixel is far off when its alpha differs by more than half of the full range,
                // which small differences in smoothing do not reach.
                far += std::abs(a - b) > 128 ? 1 : 0;
            }
        // Two empty images would pass the comparisons below, so the reference must have painted
        // something.
        QVERIFY(inkExpected > 0.0);
        // The allowance is 4% of the ink plus two full pixels. For an expected ink of 23000 that
        // is 920 + 510 = 1430. The fixed part keeps short shapes from failing on a few edge
        // pixels.
        QVERIFY2(std::abs(inkActual - inkExpected) <= 0.04 * inkExpected + 2 * 255,
                 qPrintable(QStringLiteral("%1 against %2").arg(inkActual).arg(inkExpected)));
        // Two stray pixels are allowed, and one more per 100 fully covered ones. An ink of 255000
        // equals 1000 full pixels and so allows 12.
        QVERIFY2(far <= 2 + int(inkExpected / 255 / 100), qPrintable(QString::number(far)));
        // The colour is the pen's where the shape covers a pixel whole.
        const QPoint middle = ((points[0] + points[points.size() > 2 ? 2 : 1]) / 2.0 * scale).toPoint();
        // The middle of a thin line may be covered only in part, where the two paths can differ
        // slightly. The colours are therefore compared exactly only if the reference has the full
        // alpha there.
        if (qAlpha(expected.pixel(middle)) == colour.alpha())
            QCOMPARE(actual.pixel(middle), expected.pixel(middle));
    }

    void aTallBandFilledInStripsMatchesOneFill()
    {
        const QSizeF panel(400, 300);
        // The band falls by about 230 rows across the panel, while it is only about 40 rows high
        // at any one column.
        const QPolygonF band({QPointF(0, 20.3), QPointF(400, 250.7), QPointF(400, 290.2), QPointF(0, 61.9)});
        QImage one(400, 300, QImage::Format_ARGB32_Premultiplied), strips(one);
        // Both images get the same background, brush and painter state, so the way of filling is
        // the sole difference.
        for (QImage *image : {&one, &strips}) {
            image->fill(Qt::white);
            QPainter p(image);
            p.setPen(Qt::NoPen);
            // With an alpha of 26, a row filled by two strips would come out darker and a row
            // missed between strips would stay white. Either breaks the exact comparison below.
            p.setBrush(QColor(38, 166, 154, 26));
            if (image == &one)
                p.drawPolygon(band);
            else
                fillPolygonInStrips(p, band, panel);
        }
        QCOMPARE(strips, one);
    }

    // Shapes flushed only under what the canvas paints next (the rest of them later, band by band)
    // give the pixels of shapes flushed whole before each stroke of the canvas.
    void partialFlushesKeepTheOrder()
    {
        const QRectF clip(0, 0, 400, 300);
        // The scene is painted twice with the same calls; the flag changes only how much is
        // flushed before the painter draws.
        const auto scene = [&](bool partial) {
            QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x12, 0x16, 0x1c));
            PixelCanvas pixels(image, QTransform(), clip);
            // The painter and the canvas are open on the same image at once. The canvas holds its
            // shapes back until a flush, so the order on screen depends on flushing before the
            // painter draws over them.
            QPainter p(&image);
            const auto flushUnder = [&](const QRectF &bounds) {
                if (partial)
                    pixels.flushRows(bounds);
                else
                    pixels.flush();
            };
            QPen pen(QColor(41, 98, 255), 1.25);
            // The band and the stroke after it are queued first and pass under the label. The
            // stroke crosses the label's rows 140 to 158 between about x = 188 and x = 215.
            pixels.fillConvexPolygon(QPolygonF({QPointF(0, 250), QPointF(400, 40), QPointF(400, 90), QPointF(0, 296)}),
                                     QColor(38, 166, 154, 40));
            pixels.strokeLine(QPointF(0, 280), QPointF(400, 20), pen);
            const QRectF label(150, 140, 90, 18);
            // Without this flush the band and the stroke would reach the image later and cover the
            // label instead of lying under it.
            flushUnder(label);
            p.fillRect(label, QColor(200, 60, 60));
            // Queued after the label and covering it completely, so this translucent rectangle has
            // to appear on top of it. The level line at 150.5 runs through the label as well.
            pixels.fillRect(QRectF(120.5, 100.3, 200, 80), QColor(255, 255, 255, 60));
            pixels.strokeLine(QPointF(0, 150.5), QPointF(400, 150.5), QPen(QColor(255, 200, 0), 1.0));
            // The dot takes rows 20 to 50, while the rectangle above starts at row 100. A partial
            // flush for the dot can therefore leave older shapes pending, and they must still come
            // out in their order.
            const QRectF dot(180, 20, 30, 30);
            flushUnder(dot);
            p.setBrush(Qt::white);
            p.drawEllipse(dot);
            // The last stroke crosses the rows of everything before it and must end up above
            // shapes that are still waiting from earlier calls.
            pixels.strokeLine(QPointF(10, 10), QPointF(390, 290), pen);
            p.end();
            // The remaining shapes have to be written before the return, since local objects are
            // destroyed only after the returned image has been made.
            pixels.flush();
            return image;
        };
        QCOMPARE(scene(true), scene(false));
    }

    void styledLinePieces_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("style");
        QTest::addColumn<QList<double>>("lengths");
        // A dash is 7 px and the gap 5 px, so dashes start at 0, 12 and 24 along the line. The
        // line is 30 px long, which leaves 6 px for the third.
        QTest::newRow("dashed, last dash cut") << QPointF(10, 10) << QPointF(40, 10) << int(FibLineStyle::Dashed)
                                               << QList<double>{7, 7, 6};
        QTest::newRow("dotted") << QPointF(10, 10) << QPointF(21, 10) << int(FibLineStyle::Dotted) << QList<double>{1, 1, 1};
        // The pattern starts anew at the panel's edge, not at the line's own start. The visible
        // part runs from 0 to 20 and holds dashes at 0 to 7 and 12 to 19. Counted from -20, the
        // second visible dash would begin at 16 and be cut to 4 px.
        QTest::newRow("dashed, clipped at the left edge") << QPointF(-20, 10) << QPointF(20, 10)
                                                          << int(FibLineStyle::Dashed) << QList<double>{7, 7};
        QTest::newRow("zero length") << QPointF(5, 5) << QPointF(5, 5) << int(FibLineStyle::Dashed) << QList<double>{};
        QTest::newRow("outside the panel") << QPointF(-20, -5) << QPointF(20, -5) << int(FibLineStyle::Dotted)
                                           << QList<double>{};
        // An endless line gives no pieces at all; stepping along it dash by dash would never
        // finish.
        QTest::newRow("infinite") << QPointF(0, 5) << QPointF(qInf(), 5) << int(FibLineStyle::Dashed) << QList<double>{};
    }
    void styledLinePieces()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, style);
        QFETCH(QList<double>, lengths);
        // The namespace has to be written out, because inside the class the name alone means this
        // test method.
        const auto pieces = drawings::styledLinePieces(from, to, FibLineStyle(style), QSizeF(100, 100));
        QList<double> got;
        for (const auto &[a, b] : pieces) {
            // Rounded to a thousandth of a pixel, so that floating-point error in the clipped ends
            // does not decide the comparison.
            got << std::round(std::hypot(b.x() - a.x(), b.y() - a.y()) * 1000.0) / 1000.0;
            // The lines in the table run from left to right, so checking the start against 0 and
            // the end against 100 is enough to show that a piece stays within the panel's width.
            QVERIFY(a.x() >= 0.0 && b.x() <= 100.0);
        }
        QCOMPARE(got, lengths);
    }

    void extendLineClips_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<bool>("some");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        // The two points give only the direction. The result runs from edge to edge, from x = 0 to
        // x = 100, not just between the points.
        QTest::newRow("horizontal reaches both edges") << QPointF(10, 50) << QPointF(20, 50) << true << QPointF(0, 50) << QPointF(100, 50);
        QTest::newRow("diagonal corner to corner") << QPointF(10, 10) << QPointF(20, 20) << true << QPointF(0, 0) << QPointF(100, 100);
        // A vertical line left of the panel never meets it, and two equal points have no
        // direction. Both give no line, not an empty one at the origin.
        QTest::newRow("vertical outside") << QPointF(-5, 10) << QPointF(-5, 20) << false << QPointF() << QPointF();
        QTest::newRow("coinciding points") << QPointF(5, 5) << QPointF(5, 5) << false << QPointF() << QPointF();
    }
    void extendLineClips()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(bool, some);
        const auto line = extendLine(a, b, 100, 100);
        QCOMPARE(line.has_value(), some);
        // The expected ends are read only for rows that have a line; the others carry placeholder
        // points.
        if (some) {
            QFETCH(QPointF, start);
            QFETCH(QPointF, end);
            QCOMPARE(line->first, start);
            QCOMPARE(line->second, end);
        }
    }

    void fibonacciLabels_data()
    {
        QTest::addColumn<bool>("percent");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("price");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("label");
        // The parts come as percent, ratio and price. The price is put in brackets when something
        // stands before it and goes bare when it is alone, as the next row shows.
        QTest::newRow("all three") << true << true << true << 0.618 << QStringLiteral("61.8% 0.618(123.46)");
        QTest::newRow("price alone") << false << false << true << 0.618 << QStringLiteral("123.46");
        QTest::newRow("none") << false << false << false << 0.618 << QString();
        // A whole ratio keeps one decimal, while others are written with just the digits they
        // need, such as 0.786.
        QTest::newRow("whole ratio with .0") << false << true << false << 1.0 << QStringLiteral("1.0");
        QTest::newRow("shortest form") << true << true << false << 0.786 << QStringLiteral("78.6% 0.786");
    }
    void fibonacciLabels()
    {
        QFETCH(bool, percent);
        QFETCH(bool, decimal);
        QFETCH(bool, price);
        QFETCH(double, ratio);
        FibSettings fib;
        fib.percent = percent;
        fib.decimal = decimal;
        fib.price = price;
        QFETCH(QString, label);
        // The price 123.456 is passed to check its rounding to two decimals, 123.46.
        QCOMPARE(fibLevelLabel(fib, ratio, 123.456), label);
    }

    void rangeLabels_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<double>("startIndex");
        QTest::addColumn<double>("startPrice");
        QTest::addColumn<double>("endIndex");
        QTest::addColumn<double>("endPrice");
        QTest::addColumn<QString>("label");
        // The percentage refers to the start price: 10 of 100 is +10.00%. The same distance
        // downwards from 110 is 10 / 110, hence -9.09% in the next row.
        QTest::newRow("price range up") << int(DrawingTool::PriceRange) << 2.0 << 100.0 << 5.0 << 110.0
                                        << QStringLiteral("+10.00 (+10.00%)");
        QTest::newRow("price range down") << int(DrawingTool::PriceRange) << 2.0 << 110.0 << 5.0 << 100.0
                                          << QStringLiteral("-10.00 (-9.09%)");
        // Bars are counted as steps between the ends, so index 10 to 16 gives 6, not 7, and
        // matches the six hours beside it.
        QTest::newRow("date range of six candles") << int(DrawingTool::DateRange) << 10.0 << 100.0 << 16.0 << 100.0
                                                   << QStringLiteral("6 bars \u00B7 0d 6h 0m 0s");
        // A change from price 0 has no percentage, so a dash takes its place and the absolute
        // change is still shown.
        QTest::newRow("from a zero price") << int(DrawingTool::DatePriceRange) << 1.0 << 0.0 << 2.0 << 5.0
                                           << QStringLiteral("+5.00 (\u2014) \u00B7 1 bars \u00B7 0d 1h 0m 0s");
        QTest::newRow("half a candle rounds away from zero") << int(DrawingTool::DateRange) << 0.5 << 1.0 << 2.5 << 1.0
                                                             << QStringLiteral("2 bars \u00B7 0d 2h 0m 0s");
    }
    void rangeLabels()
    {
        QFETCH(int, tool);
        QFETCH(double, startIndex);
        QFETCH(double, startPrice);
        QFETCH(double, endIndex);
        QFETCH(double, endPrice);
        const ChartPointMapper mapper = panelMapper();
        // The mapper is needed as well as the two points, since the number of bars depends on
        // where the times fall among the candles.
        const auto m = RangeMeasurement::of({candleTime(startIndex), startPrice}, {candleTime(endIndex), endPrice}, mapper);
        QFETCH(QString, label);
        // The angle argument is 0 here because the labels of these tools do not show one;
        // angleRuler covers it.
        QCOMPARE(rangeLabelText(DrawingTool(tool), m, 0.0, english()), label);
    }

    void measureVolumes_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("volume");
        // Both ends are the same candle, whose volume 1234565 is shown as 1.23M. Adding it for
        // each end would give 2.47M.
        QTest::newRow("one candle counted once") << 3.0 << 3.0 << QStringLiteral("1.23M");
        // Both end candles belong to the span: 1 + 1234565 + 1 = 1234567, again 1.23M.
        QTest::newRow("span of three") << 2.0 << 4.0 << QStringLiteral("1.23M");
        // Index 5 holds a NaN. One unknown volume makes the whole sum unknown, so a dash is shown
        // instead of a total that is too small.
        QTest::newRow("a candle without volume") << 4.0 << 6.0 << QStringLiteral("\u2014");
        // The span reaches beyond the candles, which end at index 9. Volumes of the part that does
        // exist are not shown as if they were the total.
        QTest::newRow("past the last candle") << 7.0 << 12.0 << QStringLiteral("\u2014");
        QTest::newRow("before the first candle") << -2.0 << 1.0 << QStringLiteral("\u2014");
    }
    void measureVolumes()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QString, volume);
        // Ten candles, to match the ten volumes below; the two lists are read by the same index.
        const ChartPointMapper mapper = panelMapper(10);
        const std::vector<double> volumes{1, 1, 1, 1234565, 1, qQNaN(), 1, 1, 1, 1};
        const auto m = RangeMeasurement::of({candleTime(from), 10.0}, {candleTime(to), 10.0}, mapper, &volumes);
        const QString label = rangeLabelText(DrawingTool::Measure, m, 0.0, english());
        QVERIFY2(label.endsWith(QStringLiteral("Candle volume: ") + volume), qPrintable(label));
        // Two line breaks mean three lines, with the volume on the last one, as the check before
        // this requires.
        QCOMPARE(label.count(QLatin1Char('\n')), 2);
    }

    void angleRuler_data()
    {
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QString>("degrees");
        // Screen rows grow downwards, so the smaller y is up and has to give a positive angle. The
        // sign of the vertical distance must therefore be turned round.
        QTest::newRow("straight up") << QPointF(100, 50) << QStringLiteral("90.0");
        QTest::newRow("straight down") << QPointF(100, 150) << QStringLiteral("-90.0");
        // Straight left lies where the angle jumps between 180 and -180; the positive form is
        // expected.
        QTest::newRow("to the left") << QPointF(50, 100) << QStringLiteral("180.0");
        QTest::newRow("up and right") << QPointF(150, 50) << QStringLiteral("45.0");
    }
    void angleRuler()
    {
        QFETCH(QPointF, end);
        QFETCH(QString, degrees);
        // Filled by hand, without points or a mapper, to keep the price part of the label constant
        // while the angle varies.
        RangeMeasurement m;
        m.priceChange = 2.0;
        m.percentChange = 2.0;
        // The angle is measured between screen positions, in pixels, so it describes the line as
        // seen and not a ratio of price to time.
        const QString label = rangeLabelText(DrawingTool::AngleRuler, m, screenAngleDegrees(QPointF(100, 100), end), english());
        QCOMPARE(label, degrees + QStringLiteral("\u00B0 \u00B7 +2.00 (+2.00%)"));
    }

    void positionPlans_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("stop");
        QTest::addColumn<QString>("targetText");
        QTest::addColumn<QString>("stopText");
        // The percentages are distances from the entry at 100 and carry no sign: 10 to the target,
        // 5 to the stop. That gives R/R = 10 / 5 = 2.00. The short mirrors the prices and ends
        // with the same figures.
        QTest::newRow("long") << int(DrawingTool::LongPosition) << 110.0 << 95.0 << QStringLiteral("Target: 110.00 (10.00%)")
                              << QStringLiteral("Stop: 95.00 (5.00%)");
        QTest::newRow("short") << int(DrawingTool::ShortPosition) << 90.0 << 105.0 << QStringLiteral("Target: 90.00 (10.00%)")
                               << QStringLiteral("Stop: 105.00 (5.00%)");
    }
    void positionPlans()
    {
        QFETCH(int, tool);
        QFETCH(double, target);
        QFETCH(double, stop);
        // The anchors have to stand in the order entry, target, stop; positions are told apart by
        // index.
        const ChartDrawing plan = drawingOf(DrawingTool(tool), {{candleTime(10), 100.0}, {candleTime(20), target}, {candleTime(10), stop}});
        const PositionPlanTexts texts = positionPlanTexts(plan, english());
        QFETCH(QString, targetText);
        QFETCH(QString, stopText);
        QCOMPARE(texts.target, targetText);
        QCOMPARE(texts.entry, QStringLiteral("Entry: 100.00  \u00B7  R/R: 2.00"));
        QCOMPARE(texts.stop, stopText);
    }

    void cullingSparesDrawingsThatCrossThePanel_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<double>("leftX");
        QTest::addColumn<double>("rightX");
        QTest::addColumn<bool>("drawn");
        // Neither anchor is on the panel, but the line between them crosses it. Culling by the
        // anchors alone would lose it.
        QTest::newRow("crossing trend line") << int(DrawingTool::TrendLine) << -50.0 << 5000.0 << true;
        QTest::newRow("trend line left of the panel") << int(DrawingTool::TrendLine) << -50.0 << -10.0 << false;
        // All anchors lie left of the panel, yet the channel shows at x = 500, because its lines
        // run on past the anchors. The box around the anchors therefore must not be used to cull
        // this tool.
        QTest::newRow("channel left of the panel still drawn") << int(DrawingTool::Channel) << -50.0 << -10.0 << true;
    }
    void cullingSparesDrawingsThatCrossThePanel()
    {
        QFETCH(int, tool);
        QFETCH(double, leftX);
        QFETCH(double, rightX);
        QFETCH(bool, drawn);
        DrawingPainterInputs in;
        in.mapper = panelMapper();
        // x = (index + 0.6) / 100.2 * 1000: invert for the wanted screen x.
        const auto timeAt = [&](double x) { return candleTime(x / 1000.0 * 100.2 - 0.6); };
        // Both anchors get price 100, so the line is level and crosses the middle row whatever the
        // x values are. For x = 500 the function above gives index 49.5.
        std::vector<DrawingPoint> points{{timeAt(leftX), 100.0}, {timeAt(rightX), 100.0}};
        if (DrawingTool(tool) == DrawingTool::Channel)
            points.push_back({timeAt(leftX), 120.0});
        in.drawings.push_back(drawingOf(DrawingTool(tool), points));
        const QImage image = paintScene(in);
        QCOMPARE(isRedAt(image, QPointF(500, 250)), drawn);  // price 100 is the panel's middle row
    }

    void handlesOfTheSelectedDrawing_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("handles");
        QTest::newRow("trend line") << int(DrawingTool::TrendLine) << 2;
        QTest::newRow("channel") << int(DrawingTool::Channel) << 3;
        // A pen shows a single handle however many points it has; the three points here would
        // otherwise give three.
        QTest::newRow("pen") << int(DrawingTool::Pen) << 1;
    }
    void handlesOfTheSelectedDrawing()
    {
        QFETCH(int, tool);
        QFETCH(int, handles);
        DrawingPainterInputs in;
        in.mapper = panelMapper();
        // Anchors on a falling line; a handle shows 4 px beside its anchor, off the 1.25 px stroke.
        const std::vector<DrawingPoint> points{{candleTime(20), 160.0}, {candleTime(40), 120.0}, {candleTime(60), 80.0}};
        // The trend line takes the first two points, but all three are probed below. The third
        // must then stay dark, which also catches a handle drawn where no anchor is.
        ChartDrawing d = drawingOf(DrawingTool(tool), DrawingTool(tool) == DrawingTool::TrendLine
                                                          ? std::vector<DrawingPoint>(points.begin(), points.begin() + 2)
                                                          : points);
        in.drawings.push_back(d);
        // The unselected pass comes first as a control: it shows that the probed pixels are not
        // red from the drawing itself.
        for (const bool selected : {false, true}) {
            // Both branches have to be of one type, since a QString and nullopt have none in
            // common.
            in.selectedId = selected ? std::optional<QString>(d.id) : std::nullopt;
            const QImage image = paintScene(in);
            int shown = 0;
            // The line falls by 100 px over about 200, so a point 4 px above an anchor is about
            // 3.6 px from the stroke's middle and clear of its half width of 0.6 px.
            for (const DrawingPoint &p : points)
                shown += isRedAt(image, in.mapper.toScreen(p) + QPointF(0, -4)) ? 1 : 0;
            if (DrawingTool(tool) == DrawingTool::Channel && !selected)
                continue;  // the channel's band and lines run through its anchors
            QCOMPARE(shown, selected ? handles : 0);
        }
    }

    void measureBoxStaysInsideThePanel_data()
    {
        QTest::addColumn<double>("topPrice");
        QTest::addColumn<double>("bottomPrice");
        QTest::addColumn<bool>("below");
        // Price 140 is at row 150, so the box starts at row 158, 8 px below the measured
        // rectangle.
        QTest::newRow("room below") << 160.0 << 140.0 << true;
        // Price 2 is at row 495, and the box would start at 503, beyond the panel's 500 rows. It
        // has to go elsewhere.
        QTest::newRow("at the bottom edge: above") << 10.0 << 2.0 << false;
        // The rectangle fills rows 2.5 to 497.5, leaving no room above or below, so the box has to
        // overlap it to stay inside.
        QTest::newRow("full height: clamped") << 199.0 << 1.0 << false;
    }
    void measureBoxStaysInsideThePanel()
    {
        QFETCH(double, topPrice);
        QFETCH(double, bottomPrice);
        QFETCH(bool, below);
        const ChartPointMapper mapper = panelMapper();
        // The image is not filled, because no pixel of it is read. It exists so that there is a
        // painter to construct the measuring painter with.
        QImage image(1000, 500, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        const std::vector<double> volumes(100, 5.0);
        // The function passed last returns its argument unchanged, so positions are not altered
        // before they are compared.
        MeasuringPainter painter(p, QSizeF(1000, 500), mapper, english(), volumes, [](double s) { return s; });
        const ChartDrawing d = drawingOf(DrawingTool::Measure, {{candleTime(0), topPrice}, {candleTime(1), bottomPrice}});
        const QRectF box = painter.measureBoxRect(d);
        // The time 0 is of no importance, since only the row is used and that depends on the
        // price.
        const double rectBottom = mapper.toScreen({0, bottomPrice}).y();
        QVERIFY(box.left() >= 0.0 && box.top() >= 0.0 && box.bottom() <= 500.0);
        // The position is compared in both directions: exactly 8 px below the rectangle where
        // there is room, and not there in the other rows.
        QCOMPARE(box.top() == rectBottom + 8.0, below);
        // The colour moves 55% of the way to opaque black, alpha included. Red goes from 255 to
        // 255 x 0.45 = 114.75, rounded to 115, and alpha from 128 to 128 + 127 x 0.55 = 197.85,
        // rounded to 198.
        QCOMPARE(towardsBlack(QColor::fromRgba(0x80FF0000), 0.55).rgba(), QColor(115, 0, 0, 198).rgba());
    }

    // Frames painted from the layer's cache (at rest, and during a drag of the drawing in the
    // middle) match frames painted directly, on a panel placed at a fractional offset and at a
    // device pixel ratio of 2; the images are painted once for a still view and a drag.
    void cachedFramesMatchDirectOnes_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QPointF>("origin");
        QTest::newRow("at the corner") << 1.0 << QPointF(0, 0);
        QTest::newRow("fractional offset") << 1.0 << QPointF(10.5, 7.25);
        QTest::newRow("device pixel ratio 2") << 2.0 << QPointF(3, 4);
    }
    void cachedFramesMatchDirectOnes()
    {
        QFETCH(double, dpr);
        QFETCH(QPointF, origin);
        // One cache serves all frames of a row and starts empty for the next row, so the counts
        // checked below begin at zero.
        DrawingPaintCache cache;
        // The inputs are taken by value, so setting the cache changes only this frame's copy and
        // the direct frames stay without one.
        const auto frame = [&](DrawingPainterInputs in, bool cached) {
            // The image is 40 units larger than the panel in both directions, which leaves the
            // panel whole at the largest offset of 10.5 and 7.25.
            QImage image(int(1040 * dpr), int(540 * dpr), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(QColor(0x12, 0x16, 0x1c));
            if (cached)
                in.cache = &cache;
            QPainter p(&image);
            // The offset is applied to the painter and not to the mapper, so the cache has to find
            // the panel's place on the device from the painter's transform.
            p.translate(origin);
            DrawingPainter(std::move(in)).paint(p, QSizeF(1000, 500));
            p.end();
            return image;
        };
        DrawingPainterInputs in;
        in.mapper = panelMapper();
        in.texts = &english();
        in.candleVolumes = std::vector<double>(100, 3.0);
        in.drawings = cacheScene();
        in.selectedId = QStringLiteral("t");
        for (int i = 0; i < 3; ++i) {
            // A difference of 2 per channel is allowed, because translucent colours are rounded
            // once more when they go through an intermediate image.
            const int difference = largestDifference(frame(in, true), frame(in, false));
            QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
        }
        QCOMPARE(cache.cachedFrames(), 3);  // the first frame of a view paints the images
        // The count after the still frames is the base for the checks below. It is 1 because
        // nothing moves and all drawings fit into one image.
        const int still = cache.imagePaints();
        QCOMPARE(still, 1);
        for (int i = 0; i < 3; ++i)
            QVERIFY(largestDifference(frame(in, true), frame(in, false)) <= 2);
        QCOMPARE(cache.imagePaints(), still);  // at rest nothing is painted again

        // A drag: the fibonacci drawing (third of eight) moves frame by frame.
        for (int step = 1; step <= 4; ++step) {
            // Only one anchor's price changes, so the number and order of drawings stay the same
            // and the cache can tell which one is moving.
            in.drawings[2].points[0].price = 180.0 - step;
            QVERIFY2(largestDifference(frame(in, true), frame(in, false)) <= 2, qPrintable(QString::number(step)));
        }
        // The images are split around the moving drawing to keep the painting order: indices 0 and
        // 1 under it, 3 to 7 over it. Four steps cost two images, not eight, since neither group
        // changes during the drag.
        QCOMPARE(cache.imagePaints(), still + 2);  // the drawings below and above it, once
        // The view moves: the drawings go into one image, once.
        in.mapper.offset = 35.0;
        for (int i = 0; i < 3; ++i)
            QVERIFY(largestDifference(frame(in, true), frame(in, false)) <= 2);
        // Together with the first image and the two of the drag this makes four. A cache that
        // repainted on each frame of the moved view would add three here instead of one.
        QCOMPARE(cache.imagePaints(), still + 3);
    }

    void rangePreviewReplacesTheDots()
    {
        DrawingPainterInputs in;
        in.mapper = panelMapper();
        in.activeTool = DrawingTool::Measure;
        in.defaultColor = 0xFFFF0000;
        in.candleVolumes = std::vector<double>(100, 1.0);
        // Both points of the measurement are placed, so the preview is painted without a hover
        // point.
        in.placedPoints = {{candleTime(30), 150.0}, {candleTime(60), 100.0}};
        const QImage preview = paintScene(in);
        // The preview's filled rectangle covers its middle.
        const QPointF middle = (in.mapper.toScreen(in.placedPoints[0]) + in.mapper.toScreen(in.placedPoints[1])) / 2.0;
        // The fill is translucent, so on black it leaves only a weak red. The limit is therefore
        // far below the one in isRedAt, which is meant for solid strokes.
        QVERIFY(preview.pixelColor(middle.toPoint()).red() > 20);

        in.activeTool = DrawingTool::TrendLine;
        in.placedPoints = {{candleTime(30), 150.0}};
        // With one point placed, the pointer's position stands in for the second anchor. Both have
        // price 150, so the line lies level at row 125, from about x = 305 to x = 605.
        in.hoverPoint = DrawingPoint{candleTime(60), 150.0};
        const QImage rubber = paintScene(in);
        const QPointF a = in.mapper.toScreen(in.placedPoints[0]), b = in.mapper.toScreen(*in.hoverPoint);
        QVERIFY(isRedAt(rubber, (a + b) / 2.0));
        // Three pixels above the line is outside its stroke, so red at this place can come only
        // from the dot.
        QVERIFY(isRedAt(rubber, b + QPointF(0, -3)));  // the dot at the pointer end
    }
};

// As Q_OBJECT stands in a source file, the matching .moc has to be included after the class
// definition, at the end.
QV_TEST_CLASS(DrawingPainterTest)
#include "drawing_painter_test.moc"
