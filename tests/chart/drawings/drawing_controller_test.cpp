// The drawing controller: edits refused while loading, visibility per timeframe, the undo history,
// the per-timeframe and per-document limits, recolouring, new drawings and their ids; the mapper
// between chart and screen, the hit-test distances, and the price panel's pointers.
#include "drawing_test_fixtures.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/chart_point_mapper.h"
#include "chart/drawings/drawing_change_channel.h"
#include "chart/drawings/drawing_controller.h"
#include "platform/preferences.h"

#include <QTest>

using namespace drawingtest;
using namespace drawings;

namespace {


// Exercises the drawing controller, the mapping from candle times and prices to pixels, and the
// pointer handling between them. Controller tests start from a document loaded on an in-memory
// store, apply edits and then look at the drawings, the undo depth or the encoded text. Loading is
// asynchronous, so a test that changes key or timeframe must pump events until isLoading() is
// false before it reads or edits. The mapper tests share one layout in which positions can be
// worked out by hand, and the pointer test records what the controller asks of its host.
ChartDrawing controllerLine(const QString &id, std::optional<QString> timeframe, double price = 100.0)
{
    ChartDrawing d;
    d.id = id;
    d.tool = DrawingTool::Horizontal;
    d.points = {{kT0, price}};
    d.timeframe = std::move(timeframe);
    return d;
}

// A controller loaded on an empty document.
struct LoadedController {
    platform::MemoryPreferenceStore store;
    DrawingChangeChannel changes;
    DrawingController controller{store, changes};
    qint64 micros = qint64(kT0) * 1000;

    explicit LoadedController(const QString &timeframe = QStringLiteral("15m"))
    {
        // Reads `micros` through `this` at every call, so a test can move the clock later by
        // changing the field. It also means the object must stay where it was built.
        controller.setClock([this] { return micros; });
        // The task is kept in a local while events are pumped; the constructor returns once the
        // document is ready for edits.
        QCoro::Task<void> load = controller.loadDrawings(QStringLiteral("price_drawings_v2_BTCUSDT"), std::nullopt, timeframe, std::nullopt);
        while (controller.isLoading())
            QCoreApplication::processEvents();
    }
};

// A mapper over candles at 0, 60 000 and 180 000 ms on a 300 x 200 panel from 0 to 200.
ChartPointMapper mapper()
{
    ChartPointMapper m;
    // Candles a minute apart at indexes 0 to 3, which puts them at x = 60, 160, 260 and 360.
    m.candleTimes = {kT0, kT0 + 60000, kT0 + 120000, kT0 + 180000};
    m.width = 420;   // 100 px per candle: x = (index + 0.6) * 100
    m.height = 200;
    m.bottomPrice = 0;
    m.topPrice = 200;  // 1 px per price unit: y = 200 - price
    return m;
}

// The chart side of the price panel's pointers, recorded.
struct FakePanelHost : PricePanelPointerHost {
    drawings::PanelPointerState state;
    double translation = 0.0;
    QStringList calls;
    drawings::PanelPointerState &panelPointerState() override { return state; }
    double horizontalTranslation() const override { return translation; }
    void freezePriceRange() override { calls << QStringLiteral("freeze"); }
    void scheduleChartSettle() override { calls << QStringLiteral("settle"); }
    void resetChartDragState() override
    {
        calls << QStringLiteral("reset");
        // Clears the fields as well as logging, so the next pointer in a test does not begin with
        // the last drag's pointer or distance.
        state.panPointer.reset();
        state.panDistance = 0;
    }
    void maybeLoadOlderOnPan() override { calls << QStringLiteral("older"); }
};

} // namespace

class DrawingControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newControllerRefusesEditsUntilLoaded()
    {
        platform::MemoryPreferenceStore store;
        DrawingChangeChannel changes;
        DrawingController controller(store, changes);
        QCOMPARE(controller.tool(), DrawingTool::Cross);
        QCOMPARE(controller.defaultColor(), 0xFF26A69Au);
        // A controller counts as loading from construction, before any load is asked for. That
        // closes the gap in which an edit could be made and then be overwritten by the stored
        // document.
        QVERIFY(controller.isLoading());
        QVERIFY(!controller.addDrawing(controllerLine(QStringLiteral("1"), std::nullopt)));
        // This call has no result to check, so the refusal shows in the empty document and the
        // missing undo step.
        controller.replaceDrawings({controllerLine(QStringLiteral("1"), std::nullopt)});
        QVERIFY(controller.drawings().empty());
        QVERIFY(!controller.canUndo());
    }

    // A drawing without a timeframe shows on all the timeframes tried here, and one with a
    // timeframe on that one alone. For a shared Fibonacci the groups decide instead: "f" belongs
    // to 1h, yet shows on 15m and 5m through the group "m" and not on 1h itself.
    void visibilityPerTimeframe()
    {
        LoadedController rig(QStringLiteral("15m"));
        DrawingController &c = rig.controller;
        ChartDrawing shared;
        shared.id = QStringLiteral("f");
        shared.tool = DrawingTool::Fibonacci;
        shared.points = {{kT0, 1}, {kT0 + 1, 2}};
        FibSettings fib;
        fib.shared = true;
        fib.groups = {QStringLiteral("m")};
        shared.fib = fib;
        shared.timeframe = QStringLiteral("1h");
        c.replaceDrawings({controllerLine(QStringLiteral("a"), QStringLiteral("15m")), controllerLine(QStringLiteral("b"), std::nullopt), shared});
        const auto ids = [&](const QString &timeframe) {
            // Loads the same key under another timeframe, which changes what is visible and leaves
            // the document's three drawings in place.
            QCoro::Task<void> load = c.loadDrawings(c.storageKey(), std::nullopt, timeframe, std::nullopt);
            while (c.isLoading())
                QCoreApplication::processEvents();
            QStringList out;
            for (const ChartDrawing &d : c.visibleDrawings())
                out << d.id;
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(ids(QStringLiteral("15m")), QStringLiteral("a,b,f"));
        QCOMPARE(ids(QStringLiteral("5m")), QStringLiteral("b,f"));
        QCOMPARE(ids(QStringLiteral("1h")), QStringLiteral("b"));
    }

    void undoHistory()
    {
        LoadedController rig;
        DrawingController &c = rig.controller;
        for (int i = 0; i < 51; ++i)
            QVERIFY(c.addDrawing(controllerLine(QString::number(i), std::nullopt, 10.0 + i)));
        // 51 edits were made and the history holds 50 steps, so the oldest was dropped. The
        // drawings themselves are not limited by this.
        QCOMPARE(c.undoDepth(), 50);
        c.undo();
        c.undo();
        // 51 drawings less the two undone; the redo below brings it to 50.
        QCOMPARE(c.drawings().size(), std::size_t(49));
        QCOMPARE(c.redoDepth(), 2);
        c.redo();
        QCOMPARE(c.drawings().size(), std::size_t(50));
        QVERIFY(c.addDrawing(controllerLine(QStringLiteral("new"), std::nullopt)));
        // A new edit discards the redo branch: the undone drawing can no longer be brought back on
        // top of it.
        QVERIFY(!c.canRedo());

        // Deleting with nothing selected changes nothing and records no step.
        c.selectDrawing(std::nullopt);
        const int depth = c.undoDepth();
        c.deleteSelected();
        QCOMPARE(c.undoDepth(), depth);
        c.selectDrawing(QStringLiteral("new"));
        c.deleteSelected();
        // 50 after the redo, 51 with "new", and 50 again once it is deleted. The selection goes
        // with it, so no id of a missing drawing is left behind.
        QCOMPARE(c.drawings().size(), std::size_t(50));
        QVERIFY(!c.selectedId());
    }

    void limitsPerTimeframeAndDocument()
    {
        LoadedController rig(QStringLiteral("15m"));
        DrawingController &c = rig.controller;
        std::vector<ChartDrawing> many;
        for (int i = 0; i < 250; ++i)
            many.push_back(controllerLine(QString::number(i), QStringLiteral("15m")));
        c.replaceDrawings(many);
        // All 250 belong to the timeframe shown, which is the limit. Under 1h below, the same
        // document still accepts a drawing because none of the 250 counts there.
        QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::Horizontal, {{kT0, 5}})), DrawingController::CommitResult::LimitReached);
        QCoro::Task<void> load = c.loadDrawings(c.storageKey(), std::nullopt, QStringLiteral("1h"), std::nullopt);
        while (c.isLoading())
            QCoreApplication::processEvents();
        QCOMPARE(c.drawings().size(), std::size_t(250));
        QVERIFY(c.addDrawing(controllerLine(QStringLiteral("h"), std::nullopt)));

        // Fills the document to 10000 with 4h drawings, far above 250 for one timeframe.
        // replaceDrawings takes them as they are, so the per-timeframe limit applies to adding and
        // not to loading a whole list.
        for (int i = int(many.size()); i < 10000; ++i)
            many.push_back(controllerLine(QStringLiteral("x") + QString::number(i), QStringLiteral("4h")));
        c.replaceDrawings(many);
        QCOMPARE(c.drawings().size(), std::size_t(10000));
        // Few drawings count for the 1h timeframe on screen, so this refusal comes from the
        // document limit.
        QVERIFY(!c.addDrawing(controllerLine(QStringLiteral("over"), std::nullopt)));
    }

    void colourAndNewDrawings()
    {
        LoadedController rig;
        DrawingController &c = rig.controller;
        c.setColour(0xFFEF5350);  // nothing selected: only the colour for new drawings
        QVERIFY(!c.canUndo());
        QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::Fibonacci, {{kT0, 10}, {kT0 + 60000, 20}})),
                 DrawingController::CommitResult::Added);
        // A copy, not a reference: the colour change and the later commits alter the list, and the
        // original id is still needed below.
        const ChartDrawing fib = c.drawings().back();
        QCOMPARE(fib.color, 0xFFEF5350u);
        QCOMPARE(fib.timeframe, std::optional<QString>(QStringLiteral("15m")));
        QVERIFY(fib.fib && !fib.fib->oneColor);
        // After a commit the tool returns to the cursor and the new drawing is selected, which is
        // why the next setColour acts on it rather than just on future drawings.
        QCOMPARE(c.tool(), DrawingTool::Cursor);
        QCOMPARE(c.selectedId(), std::optional<QString>(fib.id));
        c.setColour(0xFF42A5F5);
        QCOMPARE(c.drawings().back().color, 0xFF42A5F5u);
        // Recolouring a Fibonacci by hand also switches it to a single colour; when first created
        // it had the colour but not this flag.
        QVERIFY(c.drawings().back().fib->oneColor);

        // Invalid anchors are reported; a new id is never one the document holds, whatever the clock.
        QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::LongPosition, {{kT0, 100}, {kT0, 90}, {kT0, 110}})),
                 DrawingController::CommitResult::InvalidAnchors);
        // Moves the clock backwards to show that a repeated or earlier time cannot bring back an
        // existing id.
        rig.micros -= 5;
        // The first two draws repeat the id already present and have to be rejected, the third is
        // free. The empty list at the end proves that exactly three were taken.
        QList<quint64> draws{fib.id.toULongLong(), fib.id.toULongLong(), 77};
        c.setIdSource([&draws] { return draws.takeFirst(); });
        QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::Horizontal, {{kT0, 5}})), DrawingController::CommitResult::Added);
        QCOMPARE(c.drawings().back().id, QStringLiteral("77"));
        QVERIFY(draws.isEmpty());
    }

    // New ids are random decimal integers that fit a JSON number exactly, checked against every
    // entry of the document whatever its length; two entries of one document never share an id.
    void idsNeverCollide_data()
    {
        QTest::addColumn<QStringList>("present");
        // These ids are larger than 2^53, about 9.007e15, so neighbouring values cannot all be
        // told apart once they pass through a double. Comparing ids as text avoids that.
        QTest::newRow("the 18-digit neighbour") << QStringList{"999999999999999999"};
        QTest::newRow("19 digits next to it") << QStringList{"999999999999999999", "1000000000000000000"};
        QTest::newRow("clock ids of two devices") << QStringList{"1700000000000001", "1700000000600001"};
    }
    void idsNeverCollide()
    {
        QFETCH(QStringList, present);
        LoadedController rig;
        DrawingController &c = rig.controller;
        std::vector<ChartDrawing> list;
        for (const QString &id : present)
            list.push_back(controllerLine(id, std::nullopt));
        c.replaceDrawings(list);
        QSet<QString> ids(present.begin(), present.end());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::Horizontal, {{kT0, 5.0 + i}})),
                     DrawingController::CommitResult::Added);
            const QString id = c.drawings().back().id;
            bool ok = false;
            const quint64 n = id.toULongLong(&ok);
            // Below 2^53 a double holds every integer exactly, so the id survives a JSON reader
            // that stores numbers as doubles.
            QVERIFY(ok && n >= 1 && n < (quint64(1) << 53));
            // The round trip rules out leading zeros, signs and spaces, so one number has one
            // spelling.
            QCOMPARE(QString::number(n), id);
            QVERIFY2(!ids.contains(id), qPrintable(id));
            ids.insert(id);
        }
        // A duplicate given in keeps the document's ids apart; deleting one deletes one.
        QVERIFY(c.addDrawing(controllerLine(present.front(), std::nullopt, 42.0)));
        // The given entries, the three commits and the renamed duplicate.
        QCOMPARE(c.drawings().size(), std::size_t(present.size() + 4));
        QVERIFY(c.drawings().back().id != present.front());
        c.selectDrawing(present.front());
        c.deleteSelected();
        QCOMPARE(c.drawings().size(), std::size_t(present.size() + 3));
        // Price 42 marks the renamed drawing. It is still last, so the deletion hit the original
        // that owned the id.
        QCOMPARE(c.drawings().back().points.front().price, 42.0);
    }

    void textDrawingsAskForTheirText()
    {
        LoadedController rig;
        DrawingController &c = rig.controller;
        // Builds a prompt that answers at once. `text` is held by the returned lambda and not by
        // the coroutine it starts, so the lambda has to stay alive until the answer has been read.
        const auto answer = [](std::optional<QString> text) {
            return [text]() -> QCoro::Task<std::optional<QString>> { co_return text; };
        };
        QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::Text, {{kT0, 5}}, answer(std::nullopt))),
                 DrawingController::CommitResult::Dropped);
        QVERIFY(c.drawings().empty());
        // A text was given, but the last argument is a condition that answers false, and that
        // alone drops the drawing.
        QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::Text, {{kT0, 5}}, answer(QStringLiteral("Top")), [] { return false; })),
                 DrawingController::CommitResult::Dropped);
        // The user switched symbol while the dialog was open.
        DrawingController::TextPrompt switching = [&c]() -> QCoro::Task<std::optional<QString>> {
            QCoro::Task<void> load = c.loadDrawings(QStringLiteral("price_drawings_v2_ETHUSDT"), std::nullopt, QStringLiteral("15m"), std::nullopt);
            co_return QStringLiteral("Top");
        };
        QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::Text, {{kT0, 5}}, switching)), DrawingController::CommitResult::Dropped);
        // The load begun by the prompt may still be running, and an edit made during it would be
        // refused.
        while (c.isLoading())
            QCoreApplication::processEvents();
        QCOMPARE(testsupport::run(c.commitNewDrawing(DrawingTool::Text, {{kT0, 5}}, answer(QStringLiteral("Top")))),
                 DrawingController::CommitResult::Added);
        QCOMPARE(c.drawings().back().text, QStringLiteral("Top"));
    }

    // Encodes before an edit, after it and after the undo, so an encoded text kept from an earlier
    // state would show up as a mismatch.
    void encodedTextFollowsEveryChange()
    {
        LoadedController rig;
        DrawingController &c = rig.controller;
        QCOMPARE(c.encodeDrawingsJson(), QStringLiteral("[]"));
        QVERIFY(c.addDrawing(controllerLine(QStringLiteral("1"), std::nullopt)));
        QVERIFY(c.encodeDrawingsJson().contains(QStringLiteral("\"id\":\"1\"")));
        c.undo();
        QCOMPARE(c.encodeDrawingsJson(), QStringLiteral("[]"));
    }
};

// Covers the geometry under the drawings: time to candle index, index and price to pixels, then
// hits and handles in pixels, and last the pointer events of the price panel.
class ChartPointMapperTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Between candles the index is interpolated; outside them the nearest gap is extended. After
    // the last, (240000 - 180000) / 120000 adds 0.5 to index 2; before the first, -30000 / 60000
    // gives -0.5. A single candle has no gap and one minute is used: (121000 - 1000) / 60000 = 2.
    // Equal times must give 0 and not divide by zero.
    void timeToIndex_data()
    {
        QTest::addColumn<QList<double>>("candles");
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("index");
        QTest::newRow("single candle") << QList<double>{1000.0} << 121000.0 << 2.0;
        QTest::newRow("between") << QList<double>{0.0, 60000.0, 180000.0} << 120000.0 << 1.5;
        QTest::newRow("after the last") << QList<double>{0.0, 60000.0, 180000.0} << 240000.0 << 2.5;
        QTest::newRow("before the first") << QList<double>{0.0, 60000.0, 180000.0} << -30000.0 << -0.5;
        QTest::newRow("on a candle") << QList<double>{0.0, 60000.0, 180000.0} << 60000.0 << 1.0;
        QTest::newRow("equal times") << QList<double>{0.0, 0.0} << 50.0 << 0.0;
    }
    void timeToIndex()
    {
        QFETCH(QList<double>, candles);
        QFETCH(double, time);
        QFETCH(double, index);
        ChartPointMapper m;
        m.candleTimes.assign(candles.begin(), candles.end());
        QCOMPARE(m.timeToIndex(time), index);
    }

    void toScreen()
    {
        ChartPointMapper m = mapper();
        QCOMPARE(m.toScreen({kT0 + 60000, 150}), QPointF(160, 50));
        m.scale = 2;
        m.offset = -10;
        // Scale widens the candle step to 200 px and the offset is added afterwards: 0.6 * 200 -
        // 10 = 110. The price axis is unaffected.
        QCOMPARE(m.toScreen({kT0, 0}), QPointF(110, 200));
    }

    // Reach differs by kind of drawing. Lines and range edges allow about 10 px, text boxes allow
    // none outside, and a selected Fibonacci handle reaches 20 px where a trend line's does not.
    // With the cross active, an unselected drawing lets the pointer through so the chart can pan,
    // while a drawing tool claims any click, even with nothing drawn.
    void hitDistances_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QList<QPointF>>("anchors");  // (candle index, price)
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("mode");  // the active tool
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<bool>("found");
        const QList<QPointF> box{{0, 150}, {2, 100}};  // x 60..260, y 50..100
        const int cursor = int(DrawingTool::Cursor);
        const int cross = int(DrawingTool::Cross);
        QTest::newRow("price range: 9 px outside an edge") << QStringLiteral("priceRange") << box << false << cursor << QPointF(160, 109) << true;
        QTest::newRow("price range: 11 px outside") << QStringLiteral("priceRange") << box << false << cursor << QPointF(160, 111) << false;
        QTest::newRow("text: inside its box") << QStringLiteral("text") << QList<QPointF>{{0, 150}} << false << cursor << QPointF(239, 119) << true;
        QTest::newRow("text: 9 px right of its box") << QStringLiteral("text") << QList<QPointF>{{0, 150}} << false << cursor << QPointF(249, 60) << false;
        QTest::newRow("fibonacci handle at 20 px") << QStringLiteral("fibonacci") << box << true << cursor << QPointF(80, 50) << true;
        QTest::newRow("trend line handle at 20 px") << QStringLiteral("trendLine") << QList<QPointF>{{0, 150}, {2, 150}} << true << cursor
                                                     << QPointF(60, 70) << false;
        QTest::newRow("trend line within 10 px") << QStringLiteral("trendLine") << QList<QPointF>{{0, 150}, {2, 150}} << false << cursor
                                                  << QPointF(160, 59) << true;
        QTest::newRow("date range: any height") << QStringLiteral("dateRange") << box << false << cursor << QPointF(265, 190) << true;
        QTest::newRow("cross: unselected drawing") << QStringLiteral("trendLine") << QList<QPointF>{{0, 150}, {2, 150}} << false << cross
                                                    << QPointF(160, 50) << false;
        QTest::newRow("cross: selected fibonacci handle") << QStringLiteral("fibonacci") << box << true << cross << QPointF(70, 55) << true;
        // The trend runs from (60, 50) to (260, 100) and passes (160, 75), so this click is 4 px
        // below it.
        QTest::newRow("cross: selected fibonacci trend") << QStringLiteral("fibonacci") << box << true << cross << QPointF(160, 79) << true;
        QTest::newRow("drawing tool: always") << QStringLiteral("trendLine") << QList<QPointF>{} << false << int(DrawingTool::TrendLine)
                                               << QPointF(5, 5) << true;
    }
    void hitDistances()
    {
        QFETCH(QString, tool);
        QFETCH(QList<QPointF>, anchors);
        QFETCH(bool, selected);
        QFETCH(int, mode);
        QFETCH(QPointF, click);
        QFETCH(bool, found);
        ChartDrawing d;
        d.id = QStringLiteral("d");
        // The name has to be a known tool, since the result is dereferenced unchecked.
        d.tool = *toolFromName(tool);
        for (const QPointF &a : anchors)
            d.points.push_back({kT0 + a.x() * 60000, a.y()});
        if (d.tool == DrawingTool::Fibonacci)
            d.fib = FibSettings{};
        const ChartPointMapper m = mapper();
        std::vector<ChartDrawing> shown;
        // A row without anchors stands for an empty scene.
        if (!anchors.isEmpty())
            shown.push_back(d);
        const HitScene scene{shown, DrawingTool(mode), selected ? std::optional<QString>(d.id) : std::nullopt, m};
        QCOMPARE(claimsPointer(scene, click), found);
    }

    void handles()
    {
        const ChartPointMapper m = mapper();
        ChartDrawing plan;
        plan.tool = DrawingTool::LongPosition;
        plan.points = {{kT0, 100}, {kT0 + 120000, 150}, {kT0 + 120000, 80}};  // E (60,100), T (260,50), S (260,120)
        // Handles 1 and 2 take their height from their own anchor but their x from the first one,
        // so both sit on the left edge; handle 3 is on the right edge at the first anchor's price.
        // A caller must therefore not assume that a handle lies on the anchor of the same number.
        QCOMPARE(handlePosition(plan, 1, m), QPointF(60, 50));
        QCOMPARE(handlePosition(plan, 2, m), QPointF(60, 120));
        QCOMPARE(handlePosition(plan, 3, m), QPointF(260, 100));
        QCOMPARE(handleAt(plan, QPointF(255, 103), m), std::optional<int>(3));
        ChartDrawing pen;
        pen.tool = DrawingTool::Pen;
        pen.points = {{kT0, 100}, {kT0 + 60000, 100}};
        QCOMPARE(handleAt(pen, QPointF(160, 100), m), std::nullopt);  // only the first point is a handle
        QCOMPARE(handleAt(pen, QPointF(62, 100), m), std::optional<int>(0));
        // Overlapping handles: the nearer wins.
        ChartDrawing line;
        line.tool = DrawingTool::TrendLine;
        line.points = {{kT0, 100}, {kT0 + 6000, 100}};  // 10 px apart
        // 6000 ms is a tenth of a candle, so the handles are at x = 60 and 70. The click is 8 px
        // from the first and 2 px from the second, and taking the first one in reach would return
        // 0.
        QCOMPARE(handleAt(line, QPointF(68, 100), m), std::optional<int>(1));
    }

    void pricePanelPointers()
    {
        platform::MemoryPreferenceStore store;
        DrawingChangeChannel changes;
        DrawingController c(store, changes);
        FakePanelHost host;
        // The cross pans: the pan pointer, the range frozen; moves add up and trigger older history once.
        c.onPricePanelPointerDown(host, {1, true, 0});
        QCOMPARE(host.state.panPointer, std::optional<int>(1));
        // Armed by hand, since in this test nothing else does it. The controller disarms it when
        // it asks for older candles, which limits one drag to one request.
        host.state.olderLoadArmed = true;
        c.onPricePanelPointerMove(host, {1, true, 5});
        c.onPricePanelPointerMove(host, {2, true, 50});  // another pointer
        c.onPricePanelPointerMove(host, {1, true, 4});
        c.onPricePanelPointerMove(host, {1, true, 4});
        // 5 + 4 + 4; the 50 from pointer 2 is ignored because pointer 1 owns the pan.
        QCOMPARE(host.state.panDistance, 13.0);
        QCOMPARE(host.calls, (QStringList{"freeze", "older"}));
        QVERIFY(!host.state.olderLoadArmed);
        c.onPricePanelPointerUp(host, {1, true, 0});
        QCOMPARE(host.calls.last(), QStringLiteral("reset"));

        // While the layer owns the pointer the chart neither pans nor rescales; lifting settles.
        host.calls.clear();
        c.setPointerCaptured(true);
        c.onPricePanelPointerDown(host, {3, true, 0});
        c.onPricePanelPointerMove(host, {3, true, 40});
        QCOMPARE(host.state.drawingPointer, std::optional<int>(3));
        QCOMPARE(host.state.panPointer, std::nullopt);
        c.onPricePanelPointerUp(host, {3, true, 0});
        // The range is still frozen on press, so the scale cannot jump while a drawing is being
        // dragged. Lifting ends with "settle" and not "reset", because no pan took place, and the
        // 40 px move leaves no call behind.
        QCOMPARE(host.calls, (QStringList{"freeze", "settle"}));
        QCOMPARE(host.state.drawingPointer, std::nullopt);

        // A mouse without its button, or a drawing tool: no pan.
        c.setPointerCaptured(false);
        c.onPricePanelPointerDown(host, {4, false, 0});
        QCOMPARE(host.state.panPointer, std::nullopt);
        c.setTool(DrawingTool::TrendLine);
        c.onPricePanelPointerDown(host, {5, true, 0});
        QCOMPARE(host.state.panPointer, std::nullopt);
    }
};

// The generated .moc text has to follow both classes, which are declared in this source file.
QV_TEST_CLASS(DrawingControllerTest)
QV_TEST_CLASS(ChartPointMapperTest)
#include "drawing_controller_test.moc"
