#include "support/test_registry.h"

#include "plot_test_support.h"

#include "plot/bar_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"
#include "plot/overlay.h"
#include "plot/paint_cache.h"
#include "plot/plot_renderer.h"
#include "plot/plot_stack.h"
#include "ui/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace plot;

Q_DECLARE_METATYPE(plot::Side)

class PlotOverlayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An overlay-only change blits the cached base; model, transform, size, pixel ratio and
    // theme paint the base again.
    void overlayChangeKeepsBase()
    {
        int basePaints = 0;
        auto model = plottest::bareModel({0, 10, 0, 10}, Qt::white);
        model->layers.push_back(std::make_shared<CustomLayer>("counter", [&](QPainter &, const CoordinateMap &) { ++basePaints; }));
        ViewTransform transform;
        PlotView view;
        view.resize(200, 100);
        view.setTransform(&transform);
        view.setModel(model);
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        view.renderTo(image);
        QCOMPARE(basePaints, 1);
        const QImage before = image;

        for (double x : {2.0, 5.0, 7.5}) {
            Overlay o;
            o.layers.push_back(std::make_shared<VLine>("crosshair", x, Qt::black, 1));
            Tag tag;
            tag.position = 5;
            tag.text = QStringLiteral("5.00");
            tag.background = Qt::blue;
            tag.textColor = Qt::white;
            tag.thickness = 40;
            o.tags.push_back(tag);
            view.setOverlay(o);
            view.renderTo(image);
        }
        QCOMPARE(basePaints, 1);
        QVERIFY(image != before);
        QCOMPARE(qGray(image.pixel(150, 50)), 0);  // the crosshair at 7.5
        QCOMPARE(image.pixel(100, 50), qRgb(255, 255, 255));  // the earlier ones are gone
        view.setOverlay({});
        view.renderTo(image);
        QCOMPARE(image, before);
        QCOMPARE(basePaints, 1);

        transform.setMatrix(Matrix4::scaleTranslate(2, -100));
        view.renderTo(image);
        QCOMPARE(basePaints, 2);
        view.setModel(std::make_shared<PlotModel>(*model));
        view.renderTo(image);
        QCOMPARE(basePaints, 3);
        QImage larger(240, 100, QImage::Format_ARGB32_Premultiplied);
        view.renderTo(larger);
        QCOMPARE(basePaints, 4);
        QImage dense(400, 200, QImage::Format_ARGB32_Premultiplied);
        dense.setDevicePixelRatio(2);
        view.renderTo(dense);
        QCOMPARE(basePaints, 5);
        view.renderTo(dense);
        QCOMPARE(basePaints, 5);
        const ui::ThemeMode mode = ui::theme().mode();
        ui::theme().setMode(mode == ui::ThemeMode::Dark ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        ui::theme().setMode(mode);
        view.renderTo(dense);
        QCOMPARE(basePaints, 6);
        QCOMPARE(view.baseRenderCount(), 6);
    }

    // A model whose axes label as before repaints only the columns its layers changed, and the
    // picture is the one a fresh plot paints; anything the layers cannot compare repaints whole.
    void modelWithSameAxesRepaintsItsChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("partial");
        QTest::addColumn<int>("whole");
        QTest::addColumn<int>("count");
        QTest::newRow("last candle") << "last" << 1 << 0 << 20;
        QTest::newRow("a middle candle") << "middle" << 1 << 0 << 20;
        QTest::newRow("a candle added") << "added" << 1 << 0 << 20;
        QTest::newRow("nothing") << "none" << 0 << 0 << 20;
        QTest::newRow("bounds moved") << "bounds" << 0 << 1 << 20;
        QTest::newRow("a custom layer") << "custom" << 0 << 1 << 20;
        QTest::newRow("a line's colour") << "colour" << 0 << 1 << 20;
        // Columns far from the change are left out of the strip's paint.
        QTest::newRow("last of 120 candles") << "last" << 1 << 0 << 120;
        QTest::newRow("a middle one of 120 candles") << "middle" << 1 << 0 << 120;
        QTest::newRow("last of 2,000 (several a pixel)") << "last" << 1 << 0 << 2000;
    }
    void modelWithSameAxesRepaintsItsChange()
    {
        QFETCH(QString, change);
        QFETCH(int, partial);
        QFETCH(int, whole);
        QFETCH(int, count);
        const auto modelOf = [&](Series values, const Bounds &bounds, QColor lineColor, bool custom) {
            auto m = plottest::bareModel(bounds, Qt::white);
            m->axes.right.shown = true;
            m->axes.right.reservedSize = 40;
            m->axes.right.labels = [](double v, const AxisInfo &) { return AxisLabel{QString::number(v), Qt::black, QFont()}; };
            m->layers.push_back(std::make_shared<GridSpec>("grid", Qt::lightGray, 1));
            Series open = values, close = values;
            for (double &v : close)
                v += 0.7;
            Series high = close, low = open;
            for (double &v : high)
                v += 0.5;
            for (double &v : low)
                v -= 0.5;
            auto candles = std::make_shared<CandleLayer>("candles", open, high, low, close);
            candles->bodyWidth = 5;
            m->layers.push_back(candles);
            m->layers.push_back(std::make_shared<BarLayer>("bars", values, QColor(0, 0, 255, 90), 4, 0));
            m->layers.push_back(std::make_shared<LineLayer>("line", values, lineColor, 2));
            auto thin = std::make_shared<LineLayer>("thin", values, Qt::darkCyan, 1);
            for (double &v : thin->values)
                v -= 1;
            m->layers.push_back(thin);
            m->layers.push_back(std::make_shared<HLine>("level", 5, Qt::darkGreen, 1));
            if (custom)
                m->layers.push_back(std::make_shared<CustomLayer>("free", [](QPainter &p, const CoordinateMap &map) {
                    p.fillRect(QRectF(map.point(2, 2), QSizeF(6, 6)), Qt::magenta);
                }));
            return m;
        };
        Series values;
        for (int i = 0; i < count; ++i)
            values.push_back(3 + 4 * std::sin(i * 0.7) * 0.5 + 2);
        const Bounds bounds{-0.5, count + 0.5, 0, 10};
        PlotView view;
        view.resize(200, 100);
        view.setModel(modelOf(values, bounds, Qt::red, change == "custom"));
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        view.renderTo(image);

        Series next = values;
        Bounds nextBounds = bounds;
        QColor color = Qt::red;
        if (change == "last")
            next.back() += 1.5;
        else if (change == "middle")
            next[size_t(count / 3)] -= 2;
        else if (change == "added")
            next.push_back(6);
        else if (change == "bounds")
            nextBounds.maxY = 12;
        else if (change == "colour")
            color = Qt::darkRed;
        const auto model = modelOf(next, nextBounds, color, change == "custom");
        const int partialBefore = view.partialBaseRenderCount(), wholeBefore = view.baseRenderCount();
        view.setModelWithSameAxes(model);
        view.renderTo(image);
        QCOMPARE(view.partialBaseRenderCount() - partialBefore, partial);
        QCOMPARE(view.baseRenderCount() - wholeBefore, whole);

        PlotView fresh;
        fresh.resize(200, 100);
        fresh.setModel(model);
        QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
        fresh.renderTo(expected);
        QCOMPARE(image, expected);
    }

    // Stacked plots share one transform and split the height by their stretch.
    // A shown plot repaints only around the overlay's old and new places; a layer that cannot say
    // where it draws repaints the whole plot.
    void overlayChangeRepaintsItsPlace()
    {
        struct PaintRegions : QObject {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } regions;
        QWidget window;
        window.resize(400, 200);
        auto *view = new PlotView(&window);
        view->setGeometry(0, 0, 400, 200);
        view->setModel(plottest::bareModel({0, 10, 0, 10}, Qt::white));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->installEventFilter(&regions);
        const auto crosshairAt = [](double x) {
            Overlay o;
            o.layers.push_back(std::make_shared<VLine>("crosshair", x, Qt::black, 1));
            return o;
        };
        const auto paintAfter = [&](Overlay o) {
            QCoreApplication::processEvents();
            regions.painted = QRegion();
            view->setOverlay(std::move(o));
            if (!QTest::qWaitFor([&] { return !regions.painted.isEmpty(); }, 5000))
                return QRect();
            return regions.painted.boundingRect();
        };
        paintAfter(crosshairAt(2));
        const QRect moved = paintAfter(crosshairAt(2.5));
        const double x2 = view->coordinateMap().x(2), x25 = view->coordinateMap().x(2.5);
        QVERIFY2(moved.left() <= x2 && moved.right() >= x25, qPrintable(QStringLiteral("%1..%2").arg(moved.left()).arg(moved.right())));
        QVERIFY(moved.width() < view->width() / 4);
        Overlay anywhere;
        anywhere.layers.push_back(std::make_shared<CustomLayer>("free", [](QPainter &, const CoordinateMap &) {}));
        QCOMPARE(paintAfter(anywhere), view->rect());
    }

    void stackedPlotsFollowOneTransform()
    {
        PlotStack stack;
        stack.resize(300, 400);
        auto a = plottest::bareModel({-0.5, 99.5, 0, 1});
        auto b = plottest::bareModel({-0.5, 99.5, -5, 5});
        PlotView *top = stack.addPlot(a, 3);
        PlotView *bottom = stack.addPlot(b, 1);
        QCOMPARE(top->geometry(), QRect(0, 0, 300, 300));
        QCOMPARE(bottom->geometry(), QRect(0, 300, 300, 100));
        QCOMPARE(top->transform(), stack.transform());
        stack.transform()->setMatrix(Matrix4::scaleTranslate(4, -600));
        QCOMPARE(top->coordinateMap().x(80), bottom->coordinateMap().x(80));
        QCOMPARE(top->coordinateMap().visibleIndexRange(100), (IndexRange{47, 77}));
        QImage image;
        stack.renderTo(image);
        QCOMPARE(image.size(), QSize(300, 400));
        QCOMPARE(image.pixel(10, 350), qRgb(255, 255, 255));
    }

    void tagPlacement_data()
    {
        QTest::addColumn<Side>("side");
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("inPixels");
        QTest::addColumn<QRectF>("rect");
        // A widget 400 x 300; axes: right 64 (a tag 56 wide), bottom 28; prices 99.2 to 110.8.
        QTest::newRow("last price") << Side::Right << 105.0 << false << QRectF(344, 126, 56, 20);
        QTest::newRow("pointer near the top") << Side::Right << 2.0 << true << QRectF(344, 0, 56, 20);
        QTest::newRow("pointer at the bottom") << Side::Right << 300.0 << true << QRectF(344, 280, 56, 20);
        QTest::newRow("time in the middle") << Side::Bottom << 150.0 << true << QRectF(84, 272, 132, 28);
        QTest::newRow("time near the left") << Side::Bottom << 20.0 << true << QRectF(0, 272, 132, 28);
        QTest::newRow("time near the right") << Side::Bottom << 330.0 << true << QRectF(204, 272, 132, 28);
        QTest::newRow("time of a candle") << Side::Bottom << 4.5 << false << QRectF(102, 272, 132, 28);
        QTest::newRow("unplaceable") << Side::Right << qQNaN() << false << QRectF();
    }
    void tagPlacement()
    {
        QFETCH(Side, side);
        QFETCH(double, position);
        QFETCH(bool, inPixels);
        AxisSet axes;
        axes.right.shown = true;
        axes.right.reservedSize = 64;
        axes.bottom.shown = true;
        axes.bottom.reservedSize = 28;
        const QSizeF size(400, 300);
        const CoordinateMap map(plotRectFor(size, axes), Bounds{-0.5, 9.5, 99.2, 110.8}, Matrix4::identity());
        Tag tag;
        tag.side = side;
        tag.position = position;
        tag.positionInPixels = inPixels;
        tag.text = QStringLiteral("105.00");
        tag.font.setPixelSize(12);
        if (side == Side::Right)
            tag.thickness = 56;
        else
            tag.length = 132;
        PaintCache cache;
        QTEST(tagRect(tag, map, axes, size, cache), "rect");
    }
};

QV_TEST_CLASS(PlotOverlayTest)
#include "plot_overlay_test.moc"
