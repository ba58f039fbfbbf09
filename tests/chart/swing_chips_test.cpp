// The swing chips and the visible high and low markers: clamping into the plot, the first free
// candidate or the least overlapping one, chips stepping around obstacle boxes, markers that
// switch sides near the right edge, markers outside the price range, and a rendered scene.
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/price_panel/price_overlay_painters.h"
#include "chart/price_panel/swing_chip_layer.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace chart;

namespace {

// Checks where swing chips and high and low markers land on a plot of fixed size. The helpers fix
// a scale with whole pixel numbers, restate the chip's size and turn pixel boxes into label
// placements, so that expected rectangles can be calculated apart from the layout. The first tests
// cover the clamping and choosing functions alone, and the next ones run layoutSwingChips on
// complete inputs. The scene widget paints the same layout for a screenshot. An identity matrix is
// used throughout, meaning no zoom or pan.
const QSizeF kChipPlot(800, 400);
const QColor kChipUp(0x4C, 0xAF, 0x50), kChipDown(0xEF, 0x53, 0x50);

// The two accessible texts are the part before the price: a marker at 108 reads "Highest visible
// candle price: 108.00".
SwingChipStyle chipStyle()
{
    SwingChipStyle s;
    s.chipFont = ui::theme().font(11, QFont::Bold);
    s.markerFont = ui::theme().font(12, QFont::Medium);
    s.text = Qt::white;
    s.surface = QColor(0x1E, 0x1F, 0x25);
    s.highAccessible = QStringLiteral("Highest visible candle price");
    s.lowAccessible = QStringLiteral("Lowest visible candle price");
    return s;
}

// Candles 0..100 over 800 px (8 px a slot) and prices 90..110 over 400 px (20 px a unit).
SwingChipInputs chipInputs()
{
    // Puts the highest marker at (160, 40) and the lowest at (240, 360), clear of the swing high
    // at (400, 100), so a chip is not pushed aside by them unnoticed.
    SwingChipInputs in;
    in.minX = 0;
    in.maxX = 100;
    in.minY = 90;
    in.maxY = 110;
    in.highestIndex = 20;
    in.highestPrice = 108;
    in.lowestIndex = 30;
    in.lowestPrice = 92;
    in.style = chipStyle();
    return in;
}

// A swing high at candle 50, price 105: x 400, y 100; its anchor runs from 388 to 468 and 100 to 112.
SwingChipLabel swingHighLabel() { return {kChipDown, true, QStringLiteral("Swing H"), 50, 105}; }

// Has to follow the padding of the layout, 0.8 and 0.24 of the font size, since the expected
// corners and sizes rest on it.
QSizeF chipSize(const SwingChipStyle &style, const QString &text)
{
    const QFontMetricsF m(style.chipFont);
    // QFont reports a pixel size of -1 when its size was set in points, so the point size is used
    // in that case.
    const double f = style.chipFont.pixelSize() > 0 ? style.chipFont.pixelSize() : style.chipFont.pointSizeF();
    return {m.horizontalAdvance(text) + 0.8 * f, m.height() + 0.24 * f};
}

// A box of w x h centred at plot pixel (x, y), given as a label at candle 50, price 105 with offsets.
indicators::PriceLabelPlacement obstacleAt(double x, double y, double w, double h)
{
    // The anchor of candle 50 and price 105 is pixel (400, 100), so the offsets are just the
    // distance from there: a box centred at x 425 gets offsetX 25.
    indicators::PriceLabelPlacement p;
    p.candleIndex = 50;
    p.price = 105;
    p.offsetX = x - 400;
    p.offsetY = y - 100;
    p.width = w;
    p.height = h;
    return p;
}

// Returns a pointer into the given vector, so the caller has to keep that vector alive. Null means
// that no label with this key was laid out.
const PlacedSwingLabel *labelOf(const std::vector<PlacedSwingLabel> &labels, const char *key)
{
    for (const PlacedSwingLabel &l : labels)
        if (l.key == QLatin1String(key))
            return &l;
    return nullptr;
}

// Repaints from its public inputs and keeps no layout of its own; the inputs have to be set before
// the widget is shown.
class SwingChipScene : public QWidget {
public:
    SwingChipInputs inputs;
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x12, 0x13, 0x18));
        const plot::Matrix4 identity;
        p.setPen(QColor(0x80, 0x80, 0x80));
        // Undoes obstacleAt with the same anchor (400, 100). Candle and price of the box are not
        // read, so obstacles made in another way would be outlined in the wrong place.
        for (const indicators::PriceLabelPlacement &o : inputs.obstacles)
            p.drawRect(QRectF(400 + o.offsetX - o.width / 2, 100 + o.offsetY - o.height / 2, o.width, o.height));
        std::vector<PriceLevelMarker> markers;
        for (const SwingChipLabel &l : inputs.swingLabels)
            markers.push_back({QPointF(l.index, l.price), l.color, l.text, l.isHigh});
        paintPriceLevelMarkers(p, size(), markers, OverlayMapping{identity, inputs.minX, inputs.maxX, inputs.minY, inputs.maxY});
        // Chips are painted last, on top of the level markers, and the layout uses the widget's
        // real size.
        paintSwingChips(p, layoutSwingChips(inputs, identity, size()), inputs.style);
    }
};

} // namespace

class SwingChipsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clampsIntoBounds_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("inside") << QRectF(10, 10, 20, 10) << QRectF(10, 10, 20, 10);
        // The right edge would be at 110, so the rectangle moves left by 10; its size stays as it
        // is.
        QTest::newRow("past the right") << QRectF(90, 10, 20, 10) << QRectF(80, 10, 20, 10);
        QTest::newRow("above the top") << QRectF(10, -5, 20, 10) << QRectF(10, 0, 20, 10);
        // When the rectangle cannot fit, the left edge wins over the right one, and the excess of
        // 50 px hangs over on the right.
        QTest::newRow("wider than the bounds keeps its left edge") << QRectF(-10, 10, 150, 10) << QRectF(0, 10, 150, 10);
        QTest::newRow("taller keeps its top") << QRectF(10, 40, 20, 80) << QRectF(10, 0, 20, 80);
    }
    void clampsIntoBounds()
    {
        QFETCH(QRectF, rect);
        QFETCH(QRectF, expected);
        QCOMPARE(clampRectIntoBounds(rect, QRectF(0, 0, 100, 50)), expected);
    }

    void picksFirstFreeElseLeastOverlap_data()
    {
        QTest::addColumn<QList<QRectF>>("candidates");
        QTest::addColumn<QList<QRectF>>("placed");
        QTest::addColumn<QRectF>("expected");
        // Candidates are given in order of preference; these three lie far enough apart for a box
        // to hit one without touching the others.
        const QRectF a(0, 0, 10, 10), b(50, 0, 10, 10), c(100, 0, 10, 10);
        QTest::newRow("first free") << QList<QRectF>{a, b} << QList<QRectF>{} << a;
        QTest::newRow("the first free after a collision") << QList<QRectF>{a, b} << QList<QRectF>{QRectF(0, 0, 4, 4)} << b;
        // a is hit over 10 x 10, b and c each over 10 x 1: b, the earlier.
        QTest::newRow("least overlap, earliest on a tie")
            << QList<QRectF>{a, b, c}
            << QList<QRectF>{QRectF(3, 3, 20, 20), QRectF(40, -3, 30, 1), QRectF(90, -3, 30, 1)} << b;
        // Only touching the 3 px margin still collides; exactly at the margin does not.
        QTest::newRow("edges that only meet are free") << QList<QRectF>{a} << QList<QRectF>{QRectF(13, 0, 5, 5)} << a;
    }
    void picksFirstFreeElseLeastOverlap()
    {
        QFETCH(QRectF, expected);
        QFETCH(QList<QRectF>, candidates);
        QFETCH(QList<QRectF>, placed);
        const std::vector<QRectF> c(candidates.begin(), candidates.end()), p(placed.begin(), placed.end());
        QCOMPARE(placeChipAvoiding(c, p, QRectF(0, 0, 400, 100)), expected);
    }

    void chipStepsAroundObstacles_data()
    {
        // The candidate (index into the candidate list of the chip) chosen for each set of boxes.
        QTest::addColumn<QList<QRectF>>("boxes");  // centre x, centre y as x, y; width and height
        QTest::addColumn<int>("candidate");
        const SwingChipStyle style = chipStyle();
        const QSizeF s = chipSize(style, QStringLiteral("Swing H"));
        // Boxes in the lower part of a row, so that the grown box stays clear of the row above it.
        const double nearMid = 100 - s.height() - 2 + 0.75 * s.height();
        const double farMid = 112 + 2 + s.height() / 2;
        QTest::newRow("free: above the level, left-aligned") << QList<QRectF>{} << 0;
        // The box covers x 394 to 396, or 391 to 399 once grown. It hits a chip starting at 388
        // but clears one that ends at 468, as long as the chip is no wider than 69 px.
        QTest::newRow("a TD label over the left: right-aligned") << QList<QRectF>{QRectF(395, nearMid, 2, 2)} << 1;
        QTest::newRow("the row above taken: the other side")
            << QList<QRectF>{QRectF(425, nearMid, 100, 2)} << 2;
        QTest::newRow("both rows taken: one row further out")
            << QList<QRectF>{QRectF(425, nearMid, 100, 2), QRectF(425, farMid, 100, 2)} << 4;
    }
    void chipStepsAroundObstacles()
    {
        QFETCH(int, candidate);
        QFETCH(QList<QRectF>, boxes);
        SwingChipInputs in = chipInputs();
        in.swingLabels = {swingHighLabel()};
        for (const QRectF &b : boxes)
            in.obstacles.push_back(obstacleAt(b.x(), b.y(), b.width(), b.height()));
        const std::vector<PlacedSwingLabel> labels = layoutSwingChips(in, plot::Matrix4(), kChipPlot);
        const PlacedSwingLabel *chip = labelOf(labels, kSwingChipHigh);
        QVERIFY(chip);
        const QSizeF s = chipSize(in.style, QStringLiteral("Swing H"));
        const double L = 388, R = 468, A = 100, B = 112, T = s.width(), H = s.height();
        // Each row keeps 2 px of distance. With a chip 20 px high the tops would be 78 above the
        // level, 114 below the anchor and 56 for the row further out.
        const double nearTop = A - H - 2, farTop = B + 2, out = nearTop - H - 2;
        // Listed in the order in which the layout tries them, left-aligned before right-aligned in
        // each row; the candidate column is an index into this array.
        const QPointF corners[] = {{L, nearTop}, {R - T, nearTop}, {L, farTop}, {R - T, farTop}, {L, out}, {R - T, out}};
        const QPointF expected = corners[candidate];
        // The corners are calculated here by a separate route, so tiny rounding differences are
        // allowed.
        QVERIFY2(std::fabs(chip->rect.left() - expected.x()) < 1e-9 && std::fabs(chip->rect.top() - expected.y()) < 1e-9,
                 qPrintable(QStringLiteral("at %1,%2").arg(chip->rect.left()).arg(chip->rect.top())));
        QCOMPARE(chip->rect.size(), s);
        QCOMPARE(chip->text, QStringLiteral("Swing H"));
    }

    void markersOfTheVisibleExtremes_data()
    {
        QTest::addColumn<int>("highIndex");
        QTest::addColumn<double>("highPrice");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("onRight");
        QTest::newRow("right of the candle") << 20 << 108.0 << true << true;
        // Candle 99 is at x 792, which leaves 8 px to the edge, too little for the text on the
        // right.
        QTest::newRow("near the right edge: left, price then arrow") << 99 << 108.0 << true << false;
        // A price of 111 is above the shown maximum of 110, so there is no marker, and the side
        // given in this row is not compared.
        QTest::newRow("above the shown range") << 20 << 111.0 << false << true;
    }
    void markersOfTheVisibleExtremes()
    {
        QFETCH(int, highIndex);
        QFETCH(double, highPrice);
        QFETCH(bool, shown);
        SwingChipInputs in = chipInputs();
        in.highestIndex = highIndex;
        in.highestPrice = highPrice;
        const std::vector<PlacedSwingLabel> labels = layoutSwingChips(in, plot::Matrix4(), kChipPlot);
        const PlacedSwingLabel *high = labelOf(labels, kVisibleHighMarker);
        QCOMPARE(bool(high), shown);
        // The low marker has to survive even when the high one is left out.
        QVERIFY(labelOf(labels, kVisibleLowMarker));
        if (!high)
            return;
        QFETCH(bool, onRight);
        QCOMPARE(high->onRight, onRight);
        // The arrow is on the side facing the candle, so arrow and price change places together
        // with the side.
        QCOMPARE(high->text, onRight ? QStringLiteral("\u2190 108.00") : QStringLiteral("108.00 \u2192"));
        QCOMPARE(high->accessibleText, QStringLiteral("Highest visible candle price: 108.00"));
        const double x = in.highestIndex * 8;
        QVERIFY(onRight ? high->rect.left() > x : high->rect.right() < x);
        // Above its level.
        QVERIFY(high->rect.bottom() <= (110 - 108.0) * 20);
    }

    void lowMarkerStepsAroundTheHigh()
    {
        // High and low one price apart at the same candle: the low moves away from the high's box.
        SwingChipInputs in = chipInputs();
        // Both levels are at x 320, and 0.2 of a price is only 4 px, so the two labels have to be
        // kept apart by the layout.
        in.highestIndex = in.lowestIndex = 40;
        in.highestPrice = 100.2;
        in.lowestPrice = 100;
        const std::vector<PlacedSwingLabel> labels = layoutSwingChips(in, plot::Matrix4(), kChipPlot);
        const PlacedSwingLabel *high = labelOf(labels, kVisibleHighMarker), *low = labelOf(labels, kVisibleLowMarker);
        QVERIFY(high && low);
        QVERIFY(!high->rect.intersects(low->rect));
        QCOMPARE(low->accessibleText, QStringLiteral("Lowest visible candle price: 100.00"));
        // Degenerate axes or an empty plot: nothing.
        in.maxX = in.minX;
        // Equal limits give the axis no width to divide by; the result is an empty list rather
        // than labels at meaningless positions.
        QVERIFY(layoutSwingChips(in, plot::Matrix4(), kChipPlot).empty());
        QVERIFY(layoutSwingChips(chipInputs(), plot::Matrix4(), QSizeF(0, 400)).empty());
    }

    void sceneWithObstacles()
    {
        SwingChipScene scene;
        scene.resize(kChipPlot.toSize());
        scene.inputs = chipInputs();
        // The swing low at candle 60 and price 95 is at pixel (480, 300), far enough from the high
        // chip for both to be seen separately.
        scene.inputs.swingLabels = {swingHighLabel(), {kChipUp, false, QStringLiteral("Swing L"), 60, 95}};
        const QSizeF s = chipSize(scene.inputs.style, QStringLiteral("Swing H"));
        // The first box lies across the middle of the row directly above the swing high, so the
        // picture shows the chip in another place. The second is a freestanding box between the
        // two levels.
        scene.inputs.obstacles = {obstacleAt(425, 100 - s.height() / 2 - 2, 100, 4), obstacleAt(500, 202, 40, 16)};
        const std::vector<PlacedSwingLabel> labels = layoutSwingChips(scene.inputs, plot::Matrix4(), kChipPlot);
        // Only checks that both chips exist; their exact places are covered by the tests above,
        // and the screenshot is there to be looked at.
        QVERIFY(labelOf(labels, kSwingChipHigh) && labelOf(labels, kSwingChipLow));
        scene.show();
        testsupport::saveScreenshot(&scene, QStringLiteral("chart_swing_chips_dark"));
    }
};

QV_TEST_CLASS(SwingChipsTest)
#include "swing_chips_test.moc"
