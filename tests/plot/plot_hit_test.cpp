/*
 * Checks how a plot turns pixels into data positions and how mouse and touch input becomes pointer
 * events. The first class calls hitTest directly on a small model whose geometry makes the
 * expected distances easy to work out by hand. The second shows a view with the same model, feeds
 * it simulated input and compares the events it emits, in order, with a list. Both depend on the
 * pixel positions hitModel sets up, so a change to its bounds or axis width shifts the expected
 * numbers.
 */
#include "support/test_registry.h"

#include "plot_test_support.h"

#include "plot/bar_layers.h"
#include "plot/line_layer.h"
#include "plot/marker_layers.h"

#include <QPointingDevice>
#include <QTest>

using namespace plot;
using Kind = PointerEvent::Kind;

// Lets the nested enum be a test data column, which Qt Test handles as a meta type.
Q_DECLARE_METATYPE(plot::PointerEvent::Kind)

namespace {

// 240 x 100 with a 40 px price axis: the plot is 200 x 100, index i sits at x = 20 i + 10 and
// a value v at y = 100 - v.
std::shared_ptr<PlotModel> hitModel()
{
    auto m = plottest::bareModel({-0.5, 9.5, 0, 100}, Qt::white);
    m->axes.right.shown = true;
    m->axes.right.reservedSize = 40;
    // Ten equal bars, 10 px wide: bar 3 covers x 65 .. 75 and y 50 .. 100.
    m->layers.push_back(std::make_shared<BarLayer>("volume", Series(10, 50.0), Qt::gray, 10));
    Series close;
    for (int i = 0; i < 10; ++i)
        close.push_back(10.0 * i);
    m->layers.push_back(std::make_shared<LineLayer>("close", close, Qt::black, 1));
    return m;
}

// What one emitted event carried, kept as plain values so the whole sequence can be compared after
// the gestures end.
struct Seen {
    Kind kind;
    PointerEvent::Device device;
    Qt::MouseButtons buttons;
    int id;
    int index;
};

}  // namespace

class PlotHitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hitRows_data()
    {
        QTest::addColumn<QPointF>("pixel");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("layers");
        QTest::addColumn<QList<double>>("distances");
        QTest::newRow("on a point inside a bar") << QPointF(70, 70) << 10.0 << true << 3
                                                 << QStringList{"volume", "close"} << QList<double>{0, 0};
        // The pointer is 10 px above the bar's top, exactly the threshold, so the limit is
        // inclusive. The line's point at (70, 70) is about 30 px off.
        QTest::newRow("only the bar is near") << QPointF(72, 40) << 10.0 << true << 3 << QStringList{"volume"}
                                              << QList<double>{10};
        QTest::newRow("a wider threshold") << QPointF(72, 40) << 40.0 << true << 3
                                           << QStringList{"volume", "close"} << QList<double>{10, std::hypot(2.0, 30.0)};
        // x is -0.5 + 78 / 20 = 3.4, so index 3. Bar 3 ends 3 px to the left but its top is 30 px
        // below, beyond the threshold.
        QTest::newRow("just below half way") << QPointF(78, 20) << 10.0 << true << 3 << QStringList{} << QList<double>{};
        // x is exactly 3.5 and goes to index 4, whose bar starts at pixel 85 and whose line point
        // is at (90, 60).
        QTest::newRow("half way rounds up") << QPointF(80, 60) << 10.0 << true << 4 << QStringList{"volume", "close"}
                                            << QList<double>{5, 10};
        // The line's point at (10, 100) is hypot(10, 1), about 10.05 px away, and just misses.
        QTest::newRow("left edge") << QPointF(0, 99) << 10.0 << true << 0 << QStringList{"volume"} << QList<double>{5};
        // x works out to 11, past the last value, so the index is held at 9.
        QTest::newRow("over the price axis") << QPointF(230, 10) << 10.0 << false << 9 << QStringList{}
                                             << QList<double>{};
        // A pixel outside the plot can still have near points: the line's last one at (190, 10) is
        // 15 px away.
        QTest::newRow("above the widget") << QPointF(190, -5) << 16.0 << false << 9 << QStringList{"close"}
                                          << QList<double>{15};
    }
    void hitRows()
    {
        QFETCH(QPointF, pixel);
        QFETCH(double, threshold);
        QFETCH(QStringList, layers);
        QFETCH(QList<double>, distances);
        PlotView view;
        view.resize(240, 100);
        view.setModel(hitModel());
        const HitResult hit = view.hitTest(pixel, threshold);
        QTEST(hit.inside, "inside");
        QTEST(hit.index, "index");
        // The data position is not clamped like the index: pixel 230 gives x = 11 with index 9.
        QVERIFY(qAbs(hit.x - (-0.5 + pixel.x() / 20)) < 1e-9);
        QVERIFY(qAbs(hit.y - (100 - pixel.y())) < 1e-9);
        // Must come before the loop, which indexes hit.points by the length of the expected list.
        QCOMPARE(int(hit.points.size()), layers.size());
        for (int k = 0; k < layers.size(); ++k) {
            const SeriesPoint &p = hit.points[size_t(k)];
            QCOMPARE(p.layer, layers[k]);
            QCOMPARE(p.index, hit.index);
            QVERIFY2(qAbs(p.distance - distances[k]) < 1e-9, qPrintable(QString::number(p.distance)));
        }
    }

    // An index needs values to snap to, so a view with no model and a model with no layers both
    // give -1, while inside can still be true.
    void noValuesNoIndex()
    {
        PlotView view;
        view.resize(100, 100);
        QCOMPARE(view.hitTest(QPointF(10, 10)).index, -1);  // no model
        view.setModel(plottest::bareModel({0, 1, 0, 1}));
        const HitResult hit = view.hitTest(QPointF(10, 10));
        QCOMPARE(hit.index, -1);
        QVERIFY(hit.inside);
    }
};

// Qt Test runs init and cleanup around each test function and data row, so a sequence starts on a
// fresh view with an empty record.
class PlotPointerTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PlotView> view;
    std::vector<Seen> seen;

private Q_SLOTS:
    void init()
    {
        seen.clear();
        view = std::make_unique<PlotView>();
        view->resize(240, 100);
        view->setModel(hitModel());
        connect(view.get(), &PlotView::pointer, this, [this](const PointerEvent &e, const HitResult &hit) {
            seen.push_back({e.kind, e.device, e.buttons, e.id, hit.index});
        });
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup() { view.reset(); }

    void continuesInteraction_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("continues");
        QTest::newRow("down") << Kind::Down << true;
        QTest::newRow("move") << Kind::Move << true;
        QTest::newRow("hover") << Kind::Hover << true;
        QTest::newRow("up") << Kind::Up << false;
        QTest::newRow("cancel") << Kind::Cancel << false;
        QTest::newRow("exit") << Kind::Exit << false;
        QTest::newRow("drag end") << Kind::DragEnd << false;
        QTest::newRow("long-press end") << Kind::LongPressEnd << false;
    }
    void continuesInteraction()
    {
        QFETCH(Kind, kind);
        PointerEvent e;
        e.kind = kind;
        QTEST(e.continuesInteraction(), "continues");
    }

    // Three gestures start at the same place and differ in how they end: 2 px of movement is still
    // a tap, 40 px is a drag, and no movement with a release after 600 ms is a long press. The
    // last argument of mouseRelease is that delay.
    void mouseTapDragAndLongPress()
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(70, 50));
        QTest::mouseMove(view.get(), QPoint(72, 50));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(72, 50), 20);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(70, 50));
        QTest::mouseMove(view.get(), QPoint(110, 50));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(110, 50), 20);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(70, 50));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(70, 50), 600);
        const std::vector<Kind> expected{Kind::Down, Kind::Move, Kind::Up, Kind::Down, Kind::Move, Kind::DragEnd,
                                         Kind::Down, Kind::LongPressEnd};
        QCOMPARE(seen.size(), expected.size());
        for (size_t k = 0; k < seen.size(); ++k) {
            QCOMPARE(seen[k].kind, expected[k]);
            QCOMPARE(seen[k].device, PointerEvent::Device::Mouse);
        }
        QVERIFY(seen[0].buttons & Qt::LeftButton);
        QCOMPARE(seen[0].index, 3);
        QCOMPARE(seen[4].index, 5);
    }

    void hoverAndExit()
    {
        // No button is down, so moves arrive as hovers; pixels 30 and 50 are indices 1 and 2.
        QTest::mouseMove(view.get(), QPoint(30, 50));
        QTest::mouseMove(view.get(), QPoint(50, 50));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view.get(), &leave);
        QCOMPARE(seen.size(), size_t(3));
        QCOMPARE(seen[0].kind, Kind::Hover);
        QCOMPARE(seen[0].index, 1);
        QCOMPARE(seen[1].index, 2);
        QCOMPARE(seen[2].kind, Kind::Exit);
    }

    void touchPoints()
    {
        QPointingDevice *touch = QTest::createTouchDevice();
        // Each temporary sequence sends its event when it is destroyed at the end of the
        // statement, so press, move and release are separate events.
        QTest::touchEvent(view.get(), touch).press(4, QPoint(30, 50));
        QTest::touchEvent(view.get(), touch).move(4, QPoint(31, 50));
        QTest::touchEvent(view.get(), touch).release(4, QPoint(31, 50));
        QTest::touchEvent(view.get(), touch).press(5, QPoint(30, 50));
        QTest::touchEvent(view.get(), touch).move(5, QPoint(90, 50));
        QTest::touchEvent(view.get(), touch).release(5, QPoint(90, 50));
        const std::vector<Kind> expected{Kind::Down, Kind::Move, Kind::Up, Kind::Down, Kind::Move, Kind::DragEnd};
        QCOMPARE(seen.size(), expected.size());
        for (size_t k = 0; k < seen.size(); ++k) {
            QCOMPARE(seen[k].kind, expected[k]);
            QCOMPARE(seen[k].device, PointerEvent::Device::Touch);
            QCOMPARE(seen[k].id, k < 3 ? 4 : 5);
        }
    }

    // Layers that take pointer input are asked first, the topmost first; a claimed press keeps
    // its layer until it ends.
    void layersClaimTopFirst()
    {
        struct Asked {
            QString layer;
            Kind kind;
            bool claimed;
        };
        std::vector<Asked> asked;
        auto m = std::make_shared<PlotModel>(*hitModel());
        // Claims the left half of the plot, x below 100, while the layer above it claims the upper
        // half.
        m->layers.push_back(std::make_shared<CustomLayer>("lower", nullptr, [&](const PointerEvent &e, const CoordinateMap &map) {
            const bool claim = e.position.x() < map.plotRect().center().x();
            asked.push_back({"lower", e.kind, claim});
            return claim;
        }));
        m->layers.push_back(std::make_shared<CustomLayer>("upper", nullptr, [&](const PointerEvent &e, const CoordinateMap &) {
            const bool claim = e.position.y() < 50;
            asked.push_back({"upper", e.kind, claim});
            return claim;
        }));
        view->setModel(m);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(40, 20));    // both would: the upper wins
        QTest::mouseMove(view.get(), QPoint(40, 80));                         // stays with the upper
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(40, 80), 20);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(40, 80));    // only the lower
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(40, 80), 20);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(150, 80));   // nobody: the plot reports it
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(150, 80), 20);
        // The first three entries are one drag: the upper layer keeps getting events although it
        // answers false at y = 80. It declines the second press, so it is not asked about the
        // release, which goes to the lower layer. When nobody claims the third press, both are
        // asked again on release.
        const std::vector<Asked> expected{
            {"upper", Kind::Down, true},  {"upper", Kind::Move, false}, {"upper", Kind::DragEnd, false},
            {"upper", Kind::Down, false}, {"lower", Kind::Down, true},  {"lower", Kind::Up, true},
            {"upper", Kind::Down, false}, {"lower", Kind::Down, false}, {"upper", Kind::Up, false},
            {"lower", Kind::Up, false}};
        QCOMPARE(asked.size(), expected.size());
        for (size_t k = 0; k < asked.size(); ++k) {
            QCOMPARE(asked[k].layer, expected[k].layer);
            QCOMPARE(asked[k].kind, expected[k].kind);
            QCOMPARE(asked[k].claimed, expected[k].claimed);
        }
        // Claimed gestures do not reach the pointer signal, so the view emits the third one alone.
        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(seen[0].kind, Kind::Down);
        QCOMPARE(seen[1].kind, Kind::Up);
        QCOMPARE(view->layerNames(), (QStringList{"volume", "close", "lower", "upper"}));
    }
};

QV_TEST_CLASS(PlotHitTest)
QV_TEST_CLASS(PlotPointerTest)
#include "plot_hit_test.moc"
