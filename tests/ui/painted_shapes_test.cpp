#include "support/test_registry.h"

#include "ui/kept_pixmap.h"
#include "ui/rounded_box.h"
#include "ui/theme.h"
#include "ui/widgets/tinted_banner.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QTest>

namespace {

QImage blankImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

class PaintedShapesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A border lands on whole pixels inside the rectangle; the corners stay clear; the fill
    // shows inside; the painter comes back as it was handed in.
    void boxStaysInsideItsRectangle_data()
    {
        QTest::addColumn<qreal>("borderWidth");
        QTest::addColumn<bool>("pill");
        QTest::newRow("1 px border") << qreal(1) << false;
        QTest::newRow("2 px border") << qreal(2) << false;
        QTest::newRow("pill") << qreal(1) << true;
    }
    void boxStaysInsideItsRectangle()
    {
        QFETCH(qreal, borderWidth);
        QFETCH(bool, pill);
        QImage image = blankImage(QSize(60, 24));
        const QColor fill(0, 0, 255);
        const QColor border(255, 0, 0);
        {
            QPainter p(&image);
            const QPen before(Qt::green, 3);
            p.setPen(before);
            if (pill)
                ui::paintPill(p, QRectF(image.rect()), fill, border);
            else
                ui::paintRoundedBox(p, QRectF(image.rect()), {fill, border, ui::kRadiusM, borderWidth});
            QCOMPARE(p.pen(), before);
            QVERIFY(!p.testRenderHint(QPainter::Antialiasing));
        }
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(QColor(image.pixel(30, 0)), border);
        QCOMPARE(QColor(image.pixel(30, 23)), border);
        QCOMPARE(QColor(image.pixel(30, 12)), fill);
        if (!pill)
            QCOMPARE(QColor(image.pixel(0, 12)), border);
    }

    void bannerTintsItsColour()
    {
        ui::TintedBanner banner(QColor(255, 0, 0), 0.10, 0.50);
        banner.resize(80, 30);
        QImage image = blankImage(banner.size());
        banner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(qAlpha(image.pixel(40, 15)), qRound(0.10 * 255));
        QCOMPARE(qAlpha(image.pixel(40, 0)), qRound(0.50 * 255));
        banner.setColor(QColor(0, 255, 0));
        QCOMPARE(banner.color(), QColor(0, 255, 0));
    }

    // A kept shape is painted once, then served from the cache until the theme changes.
    void keptShapesGoWithTheTheme()
    {
        int paints = 0;
        const auto paint = [&paints](QPainter &p) {
            ++paints;
            p.fillRect(QRect(0, 0, 4, 4), Qt::red);
        };
        const QString key = QStringLiteral("painted-shapes-test");
        ui::theme().setMode(ui::ThemeMode::Light);
        ui::keptPixmap(key, QSize(4, 4), 1, paint);
        ui::keptPixmap(key, QSize(4, 4), 1, paint);
        QCOMPARE(paints, 1);
        ui::theme().setMode(ui::ThemeMode::Dark);
        QPixmap kept;
        QVERIFY(!QPixmapCache::find(key, &kept));
        ui::keptPixmap(key, QSize(4, 4), 1, paint);
        QCOMPARE(paints, 2);
    }
};

QV_TEST_CLASS(PaintedShapesTest)
#include "painted_shapes_test.moc"
