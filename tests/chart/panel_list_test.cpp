// The panel list: the band of panels that are built around the scroll viewport, the background
// behind the panels, the touch pointers and their two-finger rule, and the reorder of the shown
// panels while locked ones are left out.
#include "chart_page_rig.h"
#include "chart_state_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/model/chart_preferences.h"
#include "chart/page/price_chart_page.h"
#include "chart/panels/panel_list.h"
#include "plot/pointer_event.h"
#include "settings/app_theme.h"
#include "ui/theme.h"

#include <QTest>

using namespace chart;
using namespace charttest;

namespace {

// Only a mouse event carries a pressed button; a touch is told by its device and id alone. The
// remaining fields keep their defaults, as these tests look at which pointers are down.
plot::PointerEvent panelListPointer(plot::PointerEvent::Device device, int id)
{
    plot::PointerEvent e;
    e.device = device;
    e.id = id;
    e.buttons = device == plot::PointerEvent::Device::Mouse ? Qt::LeftButton : Qt::NoButton;
    return e;
}

} // namespace

// The band and background tests call plain functions. The gesture test drives a chart state
// without a page, while the reorder test needs a whole page, because the shown panels depend on
// the stored preferences and on being signed in.
class PanelListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this slot once, before the first test of the class.
    void initTestCase() { settings::applyAppThemes(); }

    // The band reaches 300 past each end of the viewport: 1000 - 300 = 700 and 1000 + 600 + 300 =
    // 1900. Both edges count as inside, so a panel from 450 to 700 is built and so is one starting
    // at 1900, but not one starting at 1901.
    void panelsNearTheViewportAreBuilt_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("built");
        // Viewport 600 high at offset 1000: the band runs from 700 to 1900.
        QTest::newRow("300 to 650: above the band") << 300.0 << 350.0 << false;
        QTest::newRow("500 to 750: reaches into it") << 500.0 << 250.0 << true;
        QTest::newRow("ends at 700") << 450.0 << 250.0 << true;
        QTest::newRow("starts at 1900") << 1900.0 << 200.0 << true;
        QTest::newRow("starts at 1901") << 1901.0 << 200.0 << false;
    }
    void panelsNearTheViewportAreBuilt()
    {
        QFETCH(double, top);
        QFETCH(double, height);
        QFETCH(bool, built);
        // A slot lists its height first, then the id and the top. The second panel, from 1200 to
        // 1380, lies inside the viewport in each row and must always be built.
        const std::vector<PanelSlot> panelSlotList{{height, QStringLiteral("macd"), top}, {180, QStringLiteral("rsi"), 1200}};
        const QSet<QString> near = visiblePanelIds(panelSlotList, PanelScrollMetrics{1000, 600});
        QCOMPARE(near.contains(QStringLiteral("macd")), built);
        QVERIFY(near.contains(QStringLiteral("rsi")));
        // Before the first layout every panel is built.
        QCOMPARE(visiblePanelIds(panelSlotList, std::nullopt), (QSet<QString>{QStringLiteral("macd"), QStringLiteral("rsi")}));
    }

    void backgroundIsBlackOnlyInTheDarkTheme()
    {
        QCOMPARE(chartPanelsBackground(ui::Brightness::Dark), QColor(Qt::black));
        // In the light theme the background is fully transparent, so only its alpha is checked and
        // not its colour.
        QCOMPARE(chartPanelsBackground(ui::Brightness::Light).alpha(), 0);
    }

    void twoFingersMakeAGestureUntilTheLastIsLifted()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &state = rig.makeChart();
        // The state must have its candles before the gestures start, as the crosshair is put on
        // candle 40 below.
        QTRY_VERIFY(state.payload() && state.payload()->candleCount() >= 300);
        testsupport::ManualTimer *settle = rig.timers[ChartTimer::Settle];
        using Device = plot::PointerEvent::Device;

        // A mouse click changes no touch pointer.
        state.onPanelsPointerDown(panelListPointer(Device::Mouse, 0));
        QVERIFY(state.touchPointers().empty());
        state.onPanelsPointerUp(panelListPointer(Device::Mouse, 0));
        QVERIFY(!state.isInteracting());

        // Set beforehand to show the difference: the first finger leaves the crosshair alone, and
        // the second one starts the gesture and clears it.
        state.setCrosshairIndex(40);
        state.onPanelsPointerDown(panelListPointer(Device::Touch, 1));
        QVERIFY(!state.isInteracting());
        QCOMPARE(state.crosshairIndex(), std::optional<int>(40));
        state.onPanelsPointerDown(panelListPointer(Device::Touch, 2));
        QVERIFY(state.isInteracting());
        QVERIFY(!state.crosshairIndex());
        QCOMPARE(state.touchPointers(), (std::set<int>{1, 2}));

        // Lifting one finger keeps the gesture, also against the area's end callback.
        state.onPanelsPointerUp(panelListPointer(Device::Touch, 1));
        state.onChartPointersReleased();
        QVERIFY(state.isInteracting());
        QVERIFY(!settle->isActive());
        // An id that is not there changes nothing.
        state.onPanelsPointerUp(panelListPointer(Device::Touch, 9));
        QVERIFY(state.isInteracting());
        // The last one ends it and re-arms the settle.
        state.onPanelsPointerUp(panelListPointer(Device::Touch, 2));
        QVERIFY(!state.isInteracting());
        QVERIFY(!state.olderLoadArmed());
        QVERIFY(settle->isActive());
        // The deadline counts from the moment the last finger is lifted, which is the rig's
        // current time.
        QCOMPARE(settle->deadline(), rig.now + 180);
    }

    // Both indices count the shown panels only. For 2 to 0, the shown list volume, macd, rsi
    // becomes rsi, volume, macd, and these fill the stored places 0, 2 and 3 around taker flow at
    // 1. The target is the panel's final index, so 0 to 1 swaps the first two. A target of 9 is
    // clamped to 2, but a source of 3 does not exist and changes nothing.
    void reorderMovesShownPanelsAroundALockedOne_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        const QStringList original{QStringLiteral("volume"), QStringLiteral("takerFlow"), QStringLiteral("macd"),
                                   QStringLiteral("rsi")};
        // Signed out the list shows volume, macd, rsi; taker flow is locked and keeps its place.
        QTest::newRow("last to first") << 2 << 0
                                       << QStringList{QStringLiteral("rsi"), QStringLiteral("takerFlow"),
                                                      QStringLiteral("volume"), QStringLiteral("macd")};
        QTest::newRow("first to second") << 0 << 1
                                         << QStringList{QStringLiteral("macd"), QStringLiteral("takerFlow"),
                                                        QStringLiteral("volume"), QStringLiteral("rsi")};
        QTest::newRow("new index clamped") << 0 << 9
                                           << QStringList{QStringLiteral("macd"), QStringLiteral("takerFlow"),
                                                          QStringLiteral("rsi"), QStringLiteral("volume")};
        QTest::newRow("old index outside: nothing") << 3 << 0 << original;
        QTest::newRow("same place: nothing") << 1 << 1 << original;
    }
    void reorderMovesShownPanelsAroundALockedOne()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        ChartRig rig;
        QVERIFY(rig.start());
        const QStringList panels{QStringLiteral("volume"), QStringLiteral("takerFlow"), QStringLiteral("macd"),
                                 QStringLiteral("rsi")};
        // Both lists are stored before the page is created, so that it loads them at its start.
        // One says which panels are on, the other in which order.
        rig.doubles.preferences->setStringList(QString::fromLatin1(prefkey::kIndicators), panels);
        rig.doubles.preferences->setStringList(QString::fromLatin1(prefkey::kPanelOrder), panels);
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PageWindow w(rig, QSize(1600, 900), true);
        PriceChartState &state = w.page->state();
        QTRY_VERIFY(state.preferencesLoaded());
        QCOMPARE(w.page->enabledPanelIds(),
                 (QStringList{QStringLiteral("volume"), QStringLiteral("macd"), QStringLiteral("rsi")}));
        // The list's item at an index is the slot of the shown panel there.
        QTRY_VERIFY(w.page->panelListItem(1));
        QCOMPARE(w.page->panelListItem(1)->objectName(), PriceChartScreen::panelSlotKey(QStringLiteral("macd")));
        // Four panels are stored but only three are shown, so index 3 has no item.
        QVERIFY(!w.page->panelListItem(3));

        w.page->onReorderPanels(from, to);
        QCOMPARE(state.panelOrder(), order);
        // The new order reaches the preferences some time after the state, so this waits for it.
        // Where nothing moved, the stored list already equals the expected one and waiting would
        // prove nothing.
        if (order != panels)
            QTRY_COMPARE(rig.doubles.preferences->getStringList(QString::fromLatin1(prefkey::kPanelOrder)).value_or(QStringList()), order);
    }
};

QV_TEST_CLASS(PanelListTest)
#include "panel_list_test.moc"
