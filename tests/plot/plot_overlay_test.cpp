/*
 * Checks that caching does not show in a plot's picture: after a change of overlay, model or
 * transform the pixels must match a full paint, while counters and paint regions show how little
 * was redrawn. The tests run a long-lived view through changes and compare it with its earlier
 * picture, a fresh view or a forced repaint. The base picture holds the model's layers and axes,
 * and the overlay is drawn over it, so a change of overlay leaves the base counters alone. The
 * last tests cover stacked plots that share a transform and the placement of axis tags.
 */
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

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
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
        // Counts paints of the base picture, since the layer that raises it belongs to the model
        // and not to an overlay.
        int basePaints = 0;
        auto model = plottest::bareModel({0, 10, 0, 10}, Qt::white);
        model->layers.push_back(std::make_shared<CustomLayer>("counter", [&](QPainter &, const CoordinateMap &) { ++basePaints; }));
        // The view is given this object's address, so it is declared first and destroyed after the
        // view.
        ViewTransform transform;
        PlotView view;
        view.resize(200, 100);
        view.setTransform(&transform);
        view.setModel(model);
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        view.renderTo(image);
        QCOMPARE(basePaints, 1);
        // QImage shares its pixels until one copy is painted on, so this keeps the first picture
        // while image is painted again.
        const QImage before = image;

        // Each overlay replaces the one before it. The image is not cleared in between, so a mark
        // left behind would show in the checks below.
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
        // 10 units over 200 px: x = 7.5 is column 150, and x = 5 is column 100.
        QCOMPARE(qGray(image.pixel(150, 50)), 0);  // the crosshair at 7.5
        QCOMPARE(image.pixel(100, 50), qRgb(255, 255, 255));  // the earlier ones are gone
        view.setOverlay({});
        view.renderTo(image);
        QCOMPARE(image, before);
        QCOMPARE(basePaints, 1);

        // From here each change touches one thing the base depends on and expects the count to
        // rise by one.
        transform.setMatrix(Matrix4::scaleTranslate(2, -100));
        view.renderTo(image);
        QCOMPARE(basePaints, 2);
        // An equal copy still counts as a new model: setModel paints again even when the contents
        // match, unlike setModelWithSameAxes below.
        view.setModel(std::make_shared<PlotModel>(*model));
        view.renderTo(image);
        QCOMPARE(basePaints, 3);
        QImage larger(240, 100, QImage::Format_ARGB32_Premultiplied);
        view.renderTo(larger);
        QCOMPARE(basePaints, 4);
        // 400 x 200 pixels at ratio 2 are the same logical 200 x 100, but need a denser base.
        QImage dense(400, 200, QImage::Format_ARGB32_Premultiplied);
        dense.setDevicePixelRatio(2);
        view.renderTo(dense);
        QCOMPARE(basePaints, 5);
        view.renderTo(dense);
        QCOMPARE(basePaints, 5);
        // Switching away and back leaves the theme as it was for other tests, and the two switches
        // together cost one base paint.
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
        // partial and whole are the expected increases of the two render counters, so a row with 0
        // and 0 expects no base paint of either kind.
        QTest::addColumn<int>("partial");
        QTest::addColumn<int>("whole");
        QTest::addColumn<int>("count");
        QTest::newRow("last candle") << "last" << 1 << 0 << 20;
        QTest::newRow("a middle candle") << "middle" << 1 << 0 << 20;
        QTest::newRow("a candle added") << "added" << 1 << 0 << 20;
        QTest::newRow("nothing") << "none" << 0 << 0 << 20;
        QTest::newRow("bounds moved") << "bounds" << 0 << 1 << 20;
        // The custom layer draws the same in both models and no value changes; the base is painted
        // whole because a paint function cannot be compared.
        QTest::newRow("a custom layer") << "custom" << 0 << 1 << 20;
        QTest::newRow("a line's colour") << "colour" << 0 << 1 << 20;
        // Columns far from the change are left out of the strip's paint.
        QTest::newRow("last of 120 candles") << "last" << 1 << 0 << 120;
        QTest::newRow("a middle one of 120 candles") << "middle" << 1 << 0 << 120;
        // 2001 index steps over 160 px are about 12.5 candles a pixel, so the changed candle
        // shares its column with unchanged ones.
        QTest::newRow("last of 2,000 (several a pixel)") << "last" << 1 << 0 << 2000;
    }
    void modelWithSameAxesRepaintsItsChange()
    {
        QFETCH(QString, change);
        QFETCH(int, partial);
        QFETCH(int, whole);
        QFETCH(int, count);
        // Builds new layer objects on each call, so layers count as unchanged by their contents
        // and not by their pointers.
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
            // The bars are translucent, so a column blended twice without being cleared would come
            // out stronger and fail the comparison.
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
        // The formula is 5 + 2 sin(0.7 i), between 3 and 7. That leaves room for the changes
        // below: a last value of up to 8.5 puts its candle's high at 9.7 at most, still under the
        // bound of 10.
        for (int i = 0; i < count; ++i)
            values.push_back(3 + 4 * std::sin(i * 0.7) * 0.5 + 2);
        // The upper bound keeps one slot free: with 20 values, indices 0 .. 19, the range ends at
        // 20.5, so the added candle at index 20 fits without moving the bounds.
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

        // A view with nothing cached gives the reference. It uses the same model object, so a
        // difference points at the partial paint.
        PlotView fresh;
        fresh.resize(200, 100);
        fresh.setModel(model);
        QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
        fresh.renderTo(expected);
        QCOMPARE(image, expected);
    }

    // A pan moves the cached picture and paints only what it brings in; the picture is the one a
    // fresh plot paints under the new transform, whichever way it moves, at either pixel ratio,
    // with dashes and a segment crossing the place where the moved picture meets the new columns,
    // and when the price range changes on the way (the picture is then painted whole).
    void panMovesThePictureAsAFreshPaint_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("step");  // logical pixels a step
        QTest::addColumn<int>("rescaleAt");  // the step that changes the bounds (-1: none)
        QTest::addColumn<bool>("custom");    // a layer that cannot tell what a pan changes
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("left, ratio 1") << 1.0 << -7.0 << -1 << false << true;
        QTest::newRow("right, ratio 1") << 1.0 << 5.0 << -1 << false << true;
        QTest::newRow("one pixel left, ratio 1") << 1.0 << -1.0 << -1 << false << true;
        // 3.5 logical pixels are 7 device pixels; the picture can be moved when the step is a
        // whole number of device pixels.
        QTest::newRow("left, ratio 2") << 2.0 << -3.5 << -1 << false << true;
        QTest::newRow("right, ratio 2") << 2.0 << 6.0 << -1 << false << true;
        QTest::newRow("one device pixel right, ratio 2") << 2.0 << 0.5 << -1 << false << true;
        QTest::newRow("across a rescale, ratio 1") << 1.0 << -6.0 << 2 << false << true;
        QTest::newRow("across a rescale, ratio 2") << 2.0 << 4.5 << 1 << false << true;
        // The moved picture would fall between pixels, so no step of this row scrolls.
        QTest::newRow("part of a pixel (painted whole)") << 1.0 << 2.3 << -1 << false << false;
        QTest::newRow("a layer that cannot tell (painted whole)") << 1.0 << -6.0 << -1 << true << false;
    }
    void panMovesThePictureAsAFreshPaint()
    {
        QFETCH(double, dpr);
        QFETCH(double, step);
        QFETCH(int, rescaleAt);
        QFETCH(bool, custom);
        QFETCH(bool, scrolls);
        constexpr int kCount = 400;
        const auto modelOf = [&](double maxY) {
            auto m = plottest::bareModel({-0.5, kCount - 0.5, 0, maxY}, Qt::white);
            const auto label = [](double v, const AxisInfo &) { return AxisLabel{QString::number(v), Qt::black, QFont()}; };
            m->axes.right.shown = true;
            m->axes.right.reservedSize = 44;
            m->axes.right.labels = label;
            m->axes.bottom.shown = true;
            m->axes.bottom.reservedSize = 18;
            m->axes.bottom.labels = label;
            m->layers.push_back(std::make_shared<GridSpec>("grid", Qt::lightGray, 1));
            Series open, close, high, low, values;
            for (int i = 0; i < kCount; ++i) {
                const double v = 5 + 3 * std::sin(i * 0.21) + std::cos(i * 1.3);
                values.push_back(v);
                open.push_back(v - 0.4);
                close.push_back(v + (i % 3 == 0 ? -0.6 : 0.6));
                high.push_back(v + 1.1);
                low.push_back(v - 1.2);
            }
            auto candles = std::make_shared<CandleLayer>("candles", open, high, low, close);
            candles->bodyWidth = 4;
            m->layers.push_back(candles);
            m->layers.push_back(std::make_shared<BarLayer>("bars", values, QColor(0, 0, 255, 90), 3, 0));
            m->layers.push_back(std::make_shared<LineLayer>("line", values, Qt::red, 2));
            auto thin = std::make_shared<LineLayer>("thin", values, Qt::darkCyan, 1);
            for (double &v : thin->values)
                v -= 1.5;
            m->layers.push_back(thin);
            auto dashed = std::make_shared<LineLayer>("dashed", values, Qt::darkMagenta, 1.5);
            dashed->dashes = {5, 3};
            for (double &v : dashed->values)
                v += 1.5;
            m->layers.push_back(dashed);
            // A straight segment over many candles, as a trend line drawn on the chart.
            auto segment = std::make_shared<LineLayer>("segment", Series(kCount, std::nan("")), Qt::darkGreen, 1.5);
            // Absent outside 40 .. 360 and rising from 1 to 9, the segment reaches past both edges
            // of the view, so a strip painted by a pan has to join the line in the kept picture.
            for (int i = 40; i <= 360; ++i)
                segment->values[size_t(i)] = 1 + 8.0 * (i - 40) / 320;
            m->layers.push_back(segment);
            // A horizontal line stays put during a pan, so its dashes and label have to come out
            // in place although the columns under them move.
            auto level = std::make_shared<HLine>("level", 6.5, Qt::darkBlue, 1);
            level->dashes = {4, 4};
            level->label = LineLabel{QStringLiteral("6.50"), Qt::white, QFont(), Qt::darkBlue};
            m->layers.push_back(level);
            if (custom)
                m->layers.push_back(std::make_shared<CustomLayer>("free", [](QPainter &p, const CoordinateMap &map) {
                    p.fillRect(QRectF(map.point(200, 2), QSizeF(6, 6)), Qt::magenta);
                }));
            return m;
        };
        const QSize size(320, 160);
        // About 4 pixels a candle, the view in the middle of the candles.
        const auto matrixAt = [&](double tx) { return Matrix4::scaleTranslate(5, tx); };
        // A plot of 276 px at scale 5 spreads 400 candles over 1380 px. Moved by -640, it shows
        // indices 185 to 265.
        double tx = -2 * 320;
        ViewTransform transform;
        transform.setMatrix(matrixAt(tx));
        PlotView view;
        view.resize(size);
        view.setTransform(&transform);
        double maxY = 10;
        view.setModel(modelOf(maxY));
        // Returns a view's picture by one of two routes: grab() goes through the widget's paint
        // event, renderTo paints straight into an image. grab() uses the widget's own pixel ratio,
        // so the rows for ratio 2 use renderTo.
        const auto shown = [&](PlotView &v, bool grabbed) {
            if (grabbed)
                return v.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            v.renderTo(image);
            return image;
        };
        // At ratio 1 the steps are painted as the window paints them (the moved columns kept
        // where they were stored), with a copy of the whole picture now and then.
        const bool grabbed = dpr == 1.0;
        shown(view, grabbed);
        // Read after the first paint, which fills the cache and must not be counted.
        const int wholeBefore = view.baseRenderCount(), scrolledBefore = view.scrolledBaseRenderCount();
        constexpr int kSteps = 6;
        for (int k = 0; k < kSteps; ++k) {
            tx += step;
            transform.setMatrix(matrixAt(tx));
            // The new price range arrives together with this step's pan, so the old picture cannot
            // be reused.
            if (k == rescaleAt) {
                maxY = 12;
                view.setModelWithSameAxes(modelOf(maxY));
            }
            const QImage image = shown(view, grabbed && k != 3);
            ViewTransform freshTransform;
            freshTransform.setMatrix(matrixAt(tx));
            PlotView fresh;
            fresh.resize(size);
            fresh.setTransform(&freshTransform);
            fresh.setModel(modelOf(maxY));
            // Taken by the same route as the picture it is compared with, so that a difference
            // comes from the cache and not from grab() or renderTo.
            const QImage expected = shown(fresh, grabbed && k != 3);
            QVERIFY2(image == expected, qPrintable(QStringLiteral("step %1").arg(k)));
        }
        // With a rescale, five of the six steps scroll and one is painted whole; a row that cannot
        // scroll paints whole six times.
        const int rescales = rescaleAt >= 0 ? 1 : 0;
        QCOMPARE(view.scrolledBaseRenderCount() - scrolledBefore, scrolls ? kSteps - rescales : 0);
        QCOMPARE(view.baseRenderCount() - wholeBefore, scrolls ? rescales : kSteps);
    }

    // Stacked plots share one transform and split the height by their stretch.
    // A shown plot repaints only around the overlay's old and new places; a layer that cannot say
    // where it draws repaints the whole plot.
    void overlayChangeRepaintsItsPlace()
    {
        // Collects the area of paint events sent to the watched widget. It returns false, so the
        // event goes on to the widget and is painted as usual.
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
        // Sets an overlay and returns the bounds of what was repainted for it. Pending events are
        // handled first, so earlier paints do not count; after 5 s without a paint the result is
        // an empty rectangle, which fails the checks that use it.
        const auto paintAfter = [&](Overlay o) {
            QCoreApplication::processEvents();
            regions.painted = QRegion();
            view->setOverlay(std::move(o));
            if (!QTest::qWaitFor([&] { return !regions.painted.isEmpty(); }, 5000))
                return QRect();
            return regions.painted.boundingRect();
        };
        paintAfter(crosshairAt(2));
        // At 40 px a unit the line goes from pixel 80 to 100. Both places must be in the region,
        // which has to stay under 100 px wide.
        const QRect moved = paintAfter(crosshairAt(2.5));
        const double x2 = view->coordinateMap().x(2), x25 = view->coordinateMap().x(2.5);
        QVERIFY2(moved.left() <= x2 && moved.right() >= x25, qPrintable(QStringLiteral("%1..%2").arg(moved.left()).arg(moved.right())));
        QVERIFY(moved.width() < view->width() / 4);
        // The layer draws nothing, yet the whole view is repainted: what counts is that a custom
        // layer cannot state its extent.
        Overlay anywhere;
        anywhere.layers.push_back(std::make_shared<CustomLayer>("free", [](QPainter &, const CoordinateMap &) {}));
        QCOMPARE(paintAfter(anywhere), view->rect());
    }

    // A crosshair move repaints only what moved: a dashed line or tag that paints as before is
    // left out of the repainted region (the parts of it that lie in the region are drawn anew),
    // and what the window shows is what a whole paint shows.
    void overlayRepaintsOnlyWhatMoved_data()
    {
        QTest::addColumn<double>("fromX");
        QTest::addColumn<double>("toX");
        QTest::addColumn<double>("fromY");
        QTest::addColumn<double>("toY");
        QTest::newRow("a new candle, the same price") << 2.0 << 6.0 << 4.0 << 4.0;
        QTest::newRow("the same candle, a new price") << 5.0 << 5.0 << 3.0 << 7.5;
        QTest::newRow("both") << 1.0 << 8.0 << 2.0 << 6.0;
        QTest::newRow("nothing") << 3.0 << 3.0 << 5.0 << 5.0;
    }
    void overlayRepaintsOnlyWhatMoved()
    {
        QFETCH(double, fromX);
        QFETCH(double, toX);
        QFETCH(double, fromY);
        QFETCH(double, toY);
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("reads the offscreen backing store");
        struct PaintRegions : QObject {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } regions;
        const auto model = [] {
            auto m = plottest::bareModel({0, 10, 0, 10}, Qt::white);
            m->axes.right.shown = true;
            m->axes.right.reservedSize = 40;
            m->layers.push_back(std::make_shared<GridSpec>("grid", Qt::lightGray, 1));
            m->layers.push_back(std::make_shared<BarLayer>("bars", Series{2, 5, 3, 8, 4, 6, 7, 2, 9, 5}, QColor(0, 0, 255, 90), 12, 0));
            return m;
        };
        // x moves the vertical line, y moves the pointer line and its tag, and the line at 6.5 is
        // the same in every overlay. The layers are new objects each time, so leaving one out of
        // the repaint depends on comparing how it paints.
        const auto overlayAt = [](double x, double y) {
            Overlay o;
            auto vertical = std::make_shared<VLine>("crosshair", x, QColor(40, 40, 40, 180), 1);
            vertical->dashes = {4, 4};
            o.layers.push_back(vertical);
            auto level = std::make_shared<HLine>("current", 6.5, QColor(0, 128, 0, 200), 1);
            level->dashes = {4, 4};
            o.layers.push_back(level);
            auto pointer = std::make_shared<HLine>("pointer", y, QColor(40, 40, 40, 180), 1);
            pointer->dashes = {4, 4};
            o.layers.push_back(pointer);
            Tag tag;
            tag.position = y;
            tag.text = QString::number(y, 'f', 2);
            tag.background = Qt::blue;
            tag.textColor = Qt::white;
            o.tags.push_back(tag);
            return o;
        };
        QWidget window;
        window.resize(400, 200);
        auto *view = new PlotView(&window);
        view->setGeometry(0, 0, 400, 200);
        view->setModel(model());
        view->setOverlay(overlayAt(fromX, fromY));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // Installed once the window has settled with the first overlay, so the regions hold the
        // change alone.
        view->installEventFilter(&regions);
        view->setOverlay(overlayAt(toX, toY));
        // The row without a change must not wait, as it expects no paint at all.
        if (fromX != toX || fromY != toY)
            QTRY_VERIFY(!regions.painted.isEmpty());
        QCoreApplication::processEvents();
        const CoordinateMap map = view->coordinateMap();
        // The line at 6.5 stays: only where a moved part crosses it is it painted again.
        const int levelY = int(std::lround(map.y(6.5)));
        // The rectangles of a QRegion do not overlap, so their areas add up to the exact pixel
        // count; a bounding rectangle would also count untouched pixels between moved parts.
        const auto pixelsIn = [&](const QRect &r) {
            int n = 0;
            for (const QRect &piece : regions.painted & r)
                n += piece.width() * piece.height();
            return n;
        };
        // The line is at row 70 of 200, and fewer than 133 of its 400 pixels may be repainted.
        QVERIFY(pixelsIn(QRect(0, levelY, view->width(), 1)) < view->width() / 3);
        // So does the crosshair's line when the pointer stays on its candle.
        if (fromX == toX)
            QVERIFY(pixelsIn(QRect(int(map.x(toX)), 0, 1, view->height())) < view->height() / 2);
        if (fromX == toX && fromY == toY)
            QVERIFY(regions.painted.isEmpty());
        // Reads what the window holds after the partial repaint. view->grab() would paint the view
        // anew and hide stale pixels.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(view->geometry());
        view->invalidate();
        window.repaint();
        const QImage whole = window.screen()->grabWindow(window.winId()).toImage().copy(view->geometry());
        QCOMPARE(shown, whole);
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
        // The view starts at 600 / 4 = 150 of 300 px, index 49.5, and ends at 225 px, index 74.5.
        // Rounded outwards that is 49 .. 75, and two spares on each side make 47 .. 77.
        QCOMPARE(top->coordinateMap().visibleIndexRange(100), (IndexRange{47, 77}));
        QImage image;
        stack.renderTo(image);
        QCOMPARE(image.size(), QSize(300, 400));
        // Row 350 lies in the lower plot, so this shows that it was painted at its offset.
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
        // Centred on 2 the tag would start at -8, so it is moved down to 0. The next row stops at
        // 280, against the widget's bottom edge and not the plot's at 272.
        QTest::newRow("pointer near the top") << Side::Right << 2.0 << true << QRectF(344, 0, 56, 20);
        QTest::newRow("pointer at the bottom") << Side::Right << 300.0 << true << QRectF(344, 280, 56, 20);
        // On the time axis a tag is centred, 150 - 66 = 84, and kept within the plot's width: at
        // 330 it would start at 264 but is held at 336 - 132 = 204.
        QTest::newRow("time in the middle") << Side::Bottom << 150.0 << true << QRectF(84, 272, 132, 28);
        QTest::newRow("time near the left") << Side::Bottom << 20.0 << true << QRectF(0, 272, 132, 28);
        QTest::newRow("time near the right") << Side::Bottom << 330.0 << true << QRectF(204, 272, 132, 28);
        // In data units, 4.5 is the middle of -0.5 .. 9.5: pixel 168, less 66, is 102.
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
        // The axes leave a plot of 336 x 272. Price 105 is the middle of its range, y = 136, so a
        // tag 20 high starts at 126.
        const CoordinateMap map(plotRectFor(size, axes), Bounds{-0.5, 9.5, 99.2, 110.8}, Matrix4::identity());
        Tag tag;
        tag.side = side;
        tag.position = position;
        tag.positionInPixels = inPixels;
        tag.text = QStringLiteral("105.00");
        tag.font.setPixelSize(12);
        // The fixed extent lies across the right axis and along the bottom one, which keeps both
        // expected widths independent of the font.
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
