/*
 * Checks the arithmetic between chart values, matrices and pixels, and what a view draws when that
 * arithmetic has no usable answer. Qt Test runs a slot once for each row that the slot of the same
 * name with `_data` has added, and QFETCH reads the row's cells by column name. The expected
 * pixels are written out as numbers in the rows, so they do not depend on the code under test. The
 * visible index range is computed by a free function and, where the input is usable, again through
 * a CoordinateMap, and both must agree.
 */
#include "support/test_registry.h"

#include "plot_test_support.h"

#include "plot/coordinate_map.h"
#include "plot/line_layer.h"
#include "plot/matrix4.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plot;

// QFETCH and addColumn carry cells as QVariant, so both types need a metatype declaration, and the
// macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(plot::Bounds)
Q_DECLARE_METATYPE(plot::Matrix4)

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// Sets the x and y of the first two matrix columns. Storage runs column by column, four numbers
// each, so the second column begins at index 4 and the horizontal translation sits at index 12.
Matrix4 columns(double x0, double y0, double x1, double y1)
{
    Matrix4 m;
    m[0] = x0;
    m[1] = y0;
    m[4] = x1;
    m[5] = y1;
    return m;
}
}  // namespace

class PlotCoordinateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matrixScale_data()
    {
        QTest::addColumn<Matrix4>("matrix");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("tx");
        QTest::newRow("identity") << Matrix4::identity() << 1.0 << 0.0;
        QTest::newRow("uniform zoom") << Matrix4::scaleTranslate(3, -40, 7) << 3.0 << -40.0;
        // The column lengths are 1 and 4, and the scale is the longer one even though it belongs
        // to the y column.
        QTest::newRow("second column longest") << columns(1, 0, 0, 4) << 4.0 << 0.0;
        // The first column has length sqrt(0.36 + 0.64) = 1, so the scale must come from the
        // length and not from the 0.6 at index 0.
        QTest::newRow("rotated column") << columns(0.6, 0.8, 0, 0.5) << 1.0 << 0.0;
    }
    void matrixScale()
    {
        QFETCH(Matrix4, matrix);
        QFETCH(double, scale);
        QCOMPARE(matrix.scaleOf(), scale);
        QTEST(matrix.translateX(), "tx");
        QCOMPARE(matrix[12], matrix.translateX());
    }

    void transformNotifiesOnlyOnChange()
    {
        ViewTransform t;
        int changes = 0;
        connect(&t, &ViewTransform::changed, this, [&] { ++changes; });
        // A new transform already holds the identity, so setting it again must emit nothing. Of
        // the two equal matrices that follow, just the first is a change.
        t.setMatrix(Matrix4::identity());
        QCOMPARE(changes, 0);
        t.setMatrix(Matrix4::scaleTranslate(2, -10));
        t.setMatrix(Matrix4::scaleTranslate(2, -10));
        QCOMPARE(changes, 1);
    }

    void mapsBothWays_data()
    {
        QTest::addColumn<QRectF>("plot");
        QTest::addColumn<Bounds>("bounds");
        QTest::addColumn<Matrix4>("matrix");
        QTest::addColumn<double>("chartX");
        QTest::addColumn<double>("chartY");
        QTest::addColumn<double>("px");
        QTest::addColumn<double>("py");
        // Ten units over 100 px give 10 px per unit, so x 5 lands on 50. Pixel rows grow downwards
        // from maxY: (100 - 25) / 100 * 50 = 37.5.
        QTest::newRow("plain") << QRectF(0, 0, 100, 50) << Bounds{0, 10, 0, 100} << Matrix4::identity() << 5.0
                               << 25.0 << 50.0 << 37.5;
        // The matrix acts on the position inside the plot and the plot's own offset comes last: (2
        // + 0.5) * 20 * 2 - 50 + 10 = 60. Vertically, (110 - 105) / 20 * 100 + 20 = 45.
        QTest::newRow("offset plot, zoom and pan")
            << QRectF(10, 20, 200, 100) << Bounds{-0.5, 9.5, 90, 110} << Matrix4::scaleTranslate(2, -50) << 2.0
            << 105.0 << 60.0 << 45.0;
        // The translation is 1536 - 1536 * 8 = -10752, which puts the chart's right end on the
        // plot's right edge. One unit is 1536 / 300 * 8 = 40.96 px, and 299.5 * 40.96 - 10752 =
        // 1515.52.
        QTest::newRow("newest candle at deep zoom")
            << QRectF(0, 0, 1536, 400) << Bounds{-0.5, 299.5, 99.2, 110.8} << Matrix4::scaleTranslate(8, -10752)
            << 299.0 << 105.0 << 1515.52 << 200.0;
        QTest::newRow("negative prices") << QRectF(0, 0, 80, 40) << Bounds{0, 4, -5, -1} << Matrix4::identity()
                                         << 1.0 << -2.0 << 20.0 << 10.0;
        // Neither the zoom of 2 nor the 30 reaches y: (10 - 2.5) / 10 * 100 = 75, while x is
        // doubled from 10 to 20.
        QTest::newRow("vertical scale ignored")
            << QRectF(0, 0, 100, 100) << Bounds{0, 10, 0, 10} << Matrix4::scaleTranslate(2, 0, 30) << 1.0 << 2.5
            << 20.0 << 75.0;
        // Values outside the bounds are mapped on in a straight line and are not clamped to the
        // plot.
        QTest::newRow("beyond the plot") << QRectF(0, 0, 100, 100) << Bounds{0, 10, 0, 10} << Matrix4::identity()
                                         << -5.0 << 20.0 << -50.0 << -100.0;
    }
    void mapsBothWays()
    {
        QFETCH(QRectF, plot);
        QFETCH(Bounds, bounds);
        QFETCH(Matrix4, matrix);
        QFETCH(double, chartX);
        QFETCH(double, chartY);
        QFETCH(double, px);
        QFETCH(double, py);
        const CoordinateMap map(plot, bounds, matrix);
        QVERIFY(map.isValid());
        QVERIFY(qAbs(map.x(chartX) - px) < 1e-9);
        QVERIFY(qAbs(map.y(chartY) - py) < 1e-9);
        QVERIFY(qAbs(map.chartX(px) - chartX) < 1e-9);
        QVERIFY(qAbs(map.chartY(py) - chartY) < 1e-9);
        // The zoom is part of pxPerX, so callers must not multiply by the scale again.
        QVERIFY(qAbs(map.pxPerX() - plot.width() * matrix.scaleOf() / (bounds.maxX - bounds.minX)) < 1e-9);
        QVERIFY(qAbs(map.x(chartX + 1) - map.x(chartX) - map.pxPerX()) < 1e-9);
    }

    // Each row spoils one input: the size, a bound or the matrix. One bad input is enough to make
    // the whole map invalid.
    void degenerateMapsDrawNothing_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Bounds>("bounds");
        QTest::addColumn<Matrix4>("matrix");
        QTest::newRow("no width") << QSize(0, 50) << Bounds{0, 10, 0, 10} << Matrix4::identity();
        QTest::newRow("no height") << QSize(60, 0) << Bounds{0, 10, 0, 10} << Matrix4::identity();
        QTest::newRow("empty x range") << QSize(60, 50) << Bounds{3, 3, 0, 10} << Matrix4::identity();
        QTest::newRow("inverted y range") << QSize(60, 50) << Bounds{0, 10, 5, 1} << Matrix4::identity();
        QTest::newRow("NaN bound") << QSize(60, 50) << Bounds{0, kNaN, 0, 10} << Matrix4::identity();
        QTest::newRow("infinite bound") << QSize(60, 50) << Bounds{0, 10, -kInf, 10} << Matrix4::identity();
        QTest::newRow("zero scale") << QSize(60, 50) << Bounds{0, 10, 0, 10} << Matrix4::scaleTranslate(0, 0);
        QTest::newRow("infinite translation") << QSize(60, 50) << Bounds{0, 10, 0, 10}
                                              << Matrix4::scaleTranslate(1, kInf);
    }
    void degenerateMapsDrawNothing()
    {
        QFETCH(QSize, size);
        QFETCH(Bounds, bounds);
        QFETCH(Matrix4, matrix);
        const CoordinateMap map(QRectF(QPointF(), QSizeF(size)), bounds, matrix);
        QVERIFY(!map.isValid());
        // An invalid map answers NaN in both directions, so a caller that skips isValid() gets no
        // plausible position.
        QVERIFY(std::isnan(map.x(1)));
        QVERIFY(std::isnan(map.chartY(1)));

        auto model = plottest::bareModel(bounds, Qt::white);
        // The line has five present values and is black on white, so a view that painted it
        // despite the invalid map would leave dark pixels.
        model->layers.push_back(std::make_shared<LineLayer>("line", Series{1, 5, 9, 2, 7}, Qt::black, 2));
        const QSize canvas(60, 50);
        PlotView view;
        view.resize(size);
        ViewTransform transform;
        transform.setMatrix(matrix);
        view.setTransform(&transform);
        view.setModel(model);
        QVERIFY(!view.coordinateMap().isValid());
        // A view without area has nothing to render, so those rows end with the validity check.
        // The remaining rows all have the size of the canvas.
        if (size.isEmpty())
            return;
        QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
        view.renderTo(image);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
    }

    void visibleRangeKeepsTwoSpares_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("minX");
        QTest::addColumn<double>("maxX");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("tx");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // An empty series gives 0 to -1, so a loop from first to last runs zero times.
        QTest::newRow("no values") << 0 << -0.5 << 299.5 << 1.0 << 0.0 << 1000.0 << 0 << -1;
        QTest::newRow("whole chart") << 300 << -0.5 << 299.5 << 1.0 << 0.0 << 1000.0 << 0 << 299;
        // One index is 1000 / 300 * 5 = 16.67 px wide. The left edge is at 4000 / 16.67 - 0.5 =
        // 239.5, rounded down to 239, less two spares is 237. The right end is held at the last
        // index.
        QTest::newRow("zoomed to the newest") << 300 << -0.5 << 299.5 << 5.0 << -4000.0 << 1000.0 << 237 << 299;
        QTest::newRow("zoomed into the middle") << 300 << -0.5 << 299.5 << 4.0 << -1500.0 << 1000.0 << 110 << 189;
        // An index is 20 px wide, so the right edge is at 500 / 20 - 0.5 = 24.5, rounded up to 25,
        // plus two is 27.
        QTest::newRow("panned past the oldest") << 100 << -0.5 << 99.5 << 2.0 << 500.0 << 1000.0 << 0 << 27;
        // With the data wholly off screen the range shrinks to the nearest index and not to
        // nothing.
        QTest::newRow("panned past the newest") << 100 << -0.5 << 99.5 << 1.0 << -2000.0 << 1000.0 << 99 << 99;
        // From here on the inputs give no usable scale, and the answer is the whole series.
        QTest::newRow("no width yet") << 50 << -0.5 << 49.5 << 1.0 << 0.0 << 0.0 << 0 << 49;
        QTest::newRow("unusable scale") << 50 << -0.5 << 49.5 << kNaN << 0.0 << 500.0 << 0 << 49;
        QTest::newRow("empty x range") << 50 << 2.0 << 2.0 << 1.0 << 0.0 << 500.0 << 0 << 49;
    }
    void visibleRangeKeepsTwoSpares()
    {
        QFETCH(int, count);
        QFETCH(double, minX);
        QFETCH(double, maxX);
        QFETCH(double, scale);
        QFETCH(double, tx);
        QFETCH(double, width);
        const IndexRange r = visibleRangeFor(count, minX, maxX, scale, tx, width);
        QTEST(r.first, "first");
        QTEST(r.last, "last");
        // NaN compares false with everything, so this condition also leaves out the row with the
        // unusable scale.
        if (width > 0 && maxX > minX && scale > 0) {
            // The plot starts at 30, 5 and not at the origin, to show that its offset has no
            // influence on the range.
            const CoordinateMap map(QRectF(30, 5, width, 100), Bounds{minX, maxX, 0, 1},
                                    Matrix4::scaleTranslate(scale, tx));
            QCOMPARE(map.visibleIndexRange(count), r);
        }
    }
};

QV_TEST_CLASS(PlotCoordinateTest)
#include "plot_coordinate_test.moc"
