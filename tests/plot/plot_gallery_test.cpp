/*
 * Renders the sample chart in the dark and the light theme at a narrow and a wide size, saves each
 * picture through the test support code and checks what is read back from the file.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "plot_gallery.h"

#include "plot/plot_view.h"
#include "ui/theme.h"

#include <QTest>

class PlotGalleryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The theme is shared by the whole process and the last row leaves it light, so later test
    // classes would otherwise start in that mode.
    void cleanupTestCase() { ui::theme().setMode(ui::ThemeMode::Dark); }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("name");
        QTest::newRow("dark 420") << true << QSize(420, 800) << 60 << "plot_gallery_dark_420";
        QTest::newRow("light 420") << false << QSize(420, 800) << 60 << "plot_gallery_light_420";
        QTest::newRow("dark 1600") << true << QSize(1600, 900) << 120 << "plot_gallery_dark_1600";
        QTest::newRow("light 1600") << false << QSize(1600, 900) << 120 << "plot_gallery_light_1600";
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(int, visible);
        QFETCH(QString, name);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        plottest::Gallery g = plottest::buildGallery(size, visible);
        const QString path = testsupport::saveScreenshot(g.stack.get(), name);
        const QImage shot(path);
        // A file that cannot be loaded gives a null image with an empty size and fails here,
        // before pixels are read.
        QCOMPARE(shot.size(), size);
        // Every plot painted its background in the theme's surface colour.
        for (plot::PlotView *view : g.stack->plots())
            QCOMPARE(shot.pixelColor(view->geometry().topLeft() + QPoint(1, 1)), ui::theme().colors().surface);
    }
};

QV_TEST_CLASS(PlotGalleryTest)
#include "plot_gallery_test.moc"
