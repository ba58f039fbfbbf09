/*
 * Renders the painted UI pieces (boxes, pills, banners, kept pixmaps and chips) into memory and
 * compares single pixels, image areas or paint counts with what is expected. The drawing helpers
 * get a painter on a transparent image, while widgets are rendered into one without being shown.
 * The kept-pixmap test works through the shared theme and the global pixmap cache, so it sets the
 * theme mode itself before counting.
 */
#include "support/test_registry.h"

#include "ui/kept_pixmap.h"
#include "ui/rounded_box.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/tinted_banner.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmapCache>
#include <QTest>

namespace {

// A new QImage holds undefined pixels, so it has to be cleared before any alpha value can be
// checked.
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
            // An unusual pen, so that a helper which leaves its own pen behind is noticed.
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
        // Column 30 is the middle of the 60 px width, far from the rounded corners. The exact
        // match fails if the border straddles two pixel rows, since its colour would then be
        // blended.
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
        // Without DrawWindowBackground the widget's background stays out of the image, so the
        // alpha values come from the banner's own painting alone.
        banner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(qAlpha(image.pixel(40, 15)), qRound(0.10 * 255));
        // The border, with the half of the fill that reaches under it.
        const int edge = qAlpha(image.pixel(40, 0));
        // From 128 (the border alone) to 153 (border and fill alphas simply added). The range
        // leaves room for how far the fill reaches under the border.
        QVERIFY2(edge >= qRound(0.50 * 255) && edge <= qRound(0.60 * 255), qPrintable(QString::number(edge)));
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
        // Set explicitly so that the later switch to Dark is a real change, whatever mode was
        // active before.
        ui::theme().setMode(ui::ThemeMode::Light);
        ui::keptPixmap(key, QSize(4, 4), 1, paint);
        // Same key, size and scale as the call before, so the stored pixmap is returned and the
        // paint function does not run.
        ui::keptPixmap(key, QSize(4, 4), 1, paint);
        QCOMPARE(paints, 1);
        ui::theme().setMode(ui::ThemeMode::Dark);
        QPixmap kept;
        QVERIFY(!QPixmapCache::find(key, &kept));
        ui::keptPixmap(key, QSize(4, 4), 1, paint);
        QCOMPARE(paints, 2);
    }

    // A chip paints its leading icon itself, where the icon's label stood: at the left padding,
    // centred in the height, the text after the icon's gap; without an icon the text moves back.
    void chipPaintsItsLeadingIcon()
    {
        const QColor color(0, 150, 136);
        ui::InfoChip chip(QStringLiteral("Price: 42"), color);
        chip.setIcon(QStringLiteral("paid"));
        chip.layout()->activate();
        chip.resize(chip.sizeHint());
        // Activated again after the resize, so that the text part has its final position without
        // waiting for the event loop.
        chip.layout()->activate();
        QVERIFY(chip.findChildren<QLabel *>().isEmpty());
        const ui::ChipMetrics m = ui::chipMetrics(ui::AppChipSize::Regular);
        QCOMPARE(chip.textPart()->x(), m.paddingH + m.iconSize + m.gapAfterIcon);
        const QRect iconBox(m.paddingH, (chip.height() - m.iconSize) / 2, m.iconSize, m.iconSize);
        const auto rendered = [&chip] {
            QImage image = blankImage(chip.size());
            chip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // Starts from the chip's own pill, because the icon's soft edges blend with the colour
        // beneath. Both images need the same format for the comparison.
        QImage expected = ui::chipPillPixmap(chip.size(), 1, color).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&expected);
            p.drawPixmap(iconBox.topLeft(), ui::materialIcon(QStringLiteral("paid"), color, m.iconSize).pixmap(m.iconSize, m.iconSize));
        }
        // Only the icon's square is compared, which keeps the text and its font rendering out of
        // the result.
        QCOMPARE(rendered().copy(iconBox), expected.copy(iconBox));
        chip.setIcon(QString());
        chip.layout()->activate();
        QCOMPARE(chip.textPart()->x(), m.paddingH);
    }
};

QV_TEST_CLASS(PaintedShapesTest)
#include "painted_shapes_test.moc"
