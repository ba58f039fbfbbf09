/*
 * Blends pixels directly into a QImage and compares the result with what a QPainter on that image
 * is set up to touch. The tests that read pixels call painter.end() first, then look just inside
 * and just outside the area that should have changed. The last test reads no pixels and only asks
 * whether a painter's state or device is accepted.
 */
#include "support/test_registry.h"

#include "widget_kit/charts/raster_target.h"

#include <QPainter>
#include <QPixmap>
#include <QTest>

using namespace widget_kit;

class RasterTargetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Logical pixels reach the device pixels the painter would paint, through its translation,
    // the image's pixel ratio and its clip.
    void reachesThePaintersPixels()
    {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(3, 4);
        painter.setClipRect(QRectF(0, 0, 10, 10));  // device 6..25, 8..27
        RasterTarget target(painter);
        QVERIFY(target.isValid());
        // The translation applies before the pixel ratio: x is (1 + 3) * 2 = 8 and y is (1 + 4) *
        // 2 = 10.
        QCOMPARE(target.deviceX(1), 8.0);
        QCOMPARE(target.deviceY(1), 10.0);
        QCOMPARE(target.clip(), QRect(6, 8, 20, 20));
        // The rectangle spans the whole image, so the clip alone decides where the red ends.
        target.blendRect(QRect(0, 0, 40, 40), qPremultiply(qRgba(255, 0, 0, 255)));
        painter.end();
        QCOMPARE(image.pixel(5, 10), qRgba(0, 0, 0, 0));
        QCOMPARE(image.pixel(6, 8), qRgba(255, 0, 0, 255));
        QCOMPARE(image.pixel(25, 27), qRgba(255, 0, 0, 255));
        QCOMPARE(image.pixel(26, 27), qRgba(0, 0, 0, 0));
    }

    // A span covers its end rows in part and blends over what is there.
    void columnSpanCoversItsEndsInPart()
    {
        QImage image(4, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        RasterTarget target(painter);
        // From 2.25 to 4.5 the span covers 0.75 of row 2, all of row 3 and 0.5 of row 4. Black
        // over white then leaves 255 * 0.25 = 64 and 255 * 0.5 = 128.
        target.blendColumnSpan(1, 2.25, 4.5, qRgb(0, 0, 0));
        target.blendRow(6, 0, 4, qPremultiply(qRgba(0, 0, 255, 128)));
        painter.end();
        QCOMPARE(qRed(image.pixel(1, 1)), 255);
        QVERIFY(std::abs(qRed(image.pixel(1, 2)) - 64) <= 1);   // three quarters covered
        QCOMPARE(qRed(image.pixel(1, 3)), 0);
        QVERIFY(std::abs(qRed(image.pixel(1, 4)) - 128) <= 1);  // half covered
        QCOMPARE(qRed(image.pixel(1, 5)), 255);
        QCOMPARE(qRed(image.pixel(0, 3)), 255);
        // Premultiplied, the blue is 128 at alpha 128, so white keeps 127/255 of itself: red ends
        // at 127, blue at 128 + 127 = 255.
        const QRgb blended = image.pixel(2, 6);
        QVERIFY(std::abs(qRed(blended) - 127) <= 1);
        QCOMPARE(qBlue(blended), 255);
    }

    // Painters whose pixels the loops cannot reach the same way paint through the painter.
    void refusesOtherPainters()
    {
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        {
            // An image takes one active painter at a time, so each case ends its painter with its
            // own scope.
            QPainter painter(&image);
            painter.rotate(30);
            QVERIFY(!RasterTarget(painter).isValid());
        }
        {
            QPainter painter(&image);
            painter.setOpacity(0.5);
            QVERIFY(!RasterTarget(painter).isValid());
        }
        {
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            QVERIFY(!RasterTarget(painter).isValid());
        }
        QImage indexed(10, 10, QImage::Format_Grayscale8);
        {
            QPainter painter(&indexed);
            QVERIFY(!RasterTarget(painter).isValid());
        }
        QPixmap pixmap(10, 10);
        {
            QPainter painter(&pixmap);
            QVERIFY(!RasterTarget(painter).isValid());
        }
    }
};

QV_TEST_CLASS(RasterTargetTest)
#include "raster_target_test.moc"
