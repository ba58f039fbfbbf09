// The chart and its drawings: the document of the symbol and timeframe shown is loaded once per
// change, synchronised after the load, and found again by the next chart on the same store.
#include "../chart_state_rig.h"
#include "support/fake_ui_preference.h"
#include "support/test_registry.h"

#include "chart/drawings/drawing_controller.h"

#include <QTest>

using namespace chart;
using namespace charttest;

// Follows one chart from its first load of drawings through an edit and a symbol switch to its
// destruction, against a fake preference server and an in-memory set of doubles. Candles are
// served for two symbols so that the switch has real data to load. The order matters: sign-in
// comes before the chart because the storage key contains the account, and the payload must have
// arrived before a drawings load is scheduled.
class ChartDrawingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsTheShownSymbolAndFindsItAgain()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        testsupport::FakeUiPreference server(rig.backend, QStringLiteral("price_action.drawings"));
        CandleReplyShape eth;
        eth.symbol = QStringLiteral("ETH/USDT");
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}, {QStringLiteral("ETH/USDT"), eth}});
        // The key joins the account and the symbol without its slash. It is kept outside the inner
        // block because the store is read again after the chart is gone.
        const QString btcKey = QStringLiteral("price_drawings_v2_trader@example.com_BTCUSDT");
        {
            PriceChartState &chart = rig.makeChart();
            QTRY_VERIFY(chart.payload() && !chart.isLoading());
            drawings::DrawingController &drawing = chart.drawingController();
            chart.scheduleDrawingsLoad();
            chart.scheduleDrawingsLoad();  // the same symbol and timeframe: one load
            QTRY_COMPARE(chart.drawingsSymbol(), std::optional<QString>(QStringLiteral("BTCUSDT")));
            QCOMPARE(drawing.storageKey(), btcKey);
            QCOMPARE(drawing.timeframe(), QStringLiteral("1h"));
            // A generation of 1 after two requests proves the second was recognised as the same
            // document.
            QCOMPARE(drawing.loadGeneration(), 1);
            QTRY_COMPARE(server.getCount(), 1);  // the sync after the load
            QTRY_VERIFY(!chart.drawingsSyncing());

            drawings::ChartDrawing level;
            level.id = QStringLiteral("1");
            level.tool = drawings::DrawingTool::Horizontal;
            level.points = {{double(kFirstOpenMs), 150.0}};
            QVERIFY(drawing.addDrawing(level));
            // The upload is debounced; moving the fake timer 600 ms ahead fires it without a real
            // wait.
            rig.timers.at(ChartTimer::DrawingSyncDebounce)->advanceTo(rig.now + 600);
            QTRY_COMPARE(server.puts.size(), std::size_t(1));
            QVERIFY(server.value.contains("BTCUSDT"));

            chart.selectChartSymbol(QStringLiteral("ETH/USDT"));
            QTRY_VERIFY(chart.payload() && chart.payload()->symbol() == QStringLiteral("ETH/USDT"));
            chart.scheduleDrawingsLoad();
            QTRY_COMPARE(drawing.storageKey(), QStringLiteral("price_drawings_v2_trader@example.com_ETHUSDT"));
            QTRY_VERIFY(!drawing.isLoading());
            // The BTC line must not carry over into the ETH document.
            QVERIFY(drawing.drawings().empty());
        }
        // The chart and controller references ended with the block above, so nothing dangles once
        // the chart is destroyed.
        rig.chart.reset();
        QVERIFY(rig.doubles.preferences->getString(btcKey)->contains(QStringLiteral("\"id\":\"1\"")));
    }
};

QV_TEST_CLASS(ChartDrawingsTest)
#include "chart_drawings_test.moc"
