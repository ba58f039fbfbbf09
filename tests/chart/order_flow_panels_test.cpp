// The order-flow panels and the open-interest panel on a chart fed by the fake exchange and
// backend: headers, divergences and their hover, the "Div" chip and the role rule, trade counts,
// the liquidation stream and the timeframe gate, large trades from the live feed, the open
// interest's latest-pending title, and the screenshots of the panels.
#include "chart_page_rig.h"
#include "chart_state_rig.h"
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/model/chart_preferences.h"
#include "chart/page/price_chart_page.h"
#include "chart/panels/derivatives_connection_help.h"
#include "chart/panels/indicator_panel.h"
#include "chart/panels/order_flow_panels.h"
#include "chart/panels/oscillator_panels.h"
#include "chart/state/chart_feed_registry.h"
#include "chart/state/derivatives_loading.h"
#include "chart/state/taker_flow_loading.h"
#include "core/endpoints.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/large_trades_feed.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

using namespace chart;
using namespace charttest;
using namespace testsupport;

namespace {

// Checks the specs that the order-flow and open-interest panel builders return, and how the same
// panels look in a page window. Helpers turn short candle and flow lists into the JSON replies of
// the fake servers, and FlowChart signs in, stores the enabled panels and waits for the candles.
// Tests on loaded data then set the reply, build the panel once so that the chart asks for it,
// wait, and build again to read the result. A reply has to be set before the chart requests it.
// Tests with a page window first drop the chart made by open() and then work on the page's own
// state.
constexpr qint64 kPanelMin = 60000;
constexpr qint64 kPanelQuarter = 15 * kPanelMin;

const l10n::AppLocalizations &panelTexts()
{
    // The static pointer keeps the catalogue alive for the whole run, so the returned reference
    // stays valid in specs built later. Expected titles are written in English, which is why the
    // locale is fixed here.
    static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    return *en;
}

// One candle of a reply.
struct PanelCandle {
    // The defaults give identical candles, so a test changes only the ones it needs. A run of
    // defaults has equal closes and no swing low.
    qint64 open = 0;
    double low = 20;
    double close = 21;
    double body = 0;  // open = close - body
};

QByteArray panelCandleReply(const std::vector<PanelCandle> &candles, const QString &timeframe)
{
    json::Array data;
    for (const PanelCandle &c : candles) {
        json::Object o;
        o["open_time_ms"] = c.open;
        // The same instant goes out twice, as milliseconds and as text. Formatting in UTC keeps
        // the two in step whatever the time zone of the machine.
        o["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(c.open, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // A positive body gives a rising candle and a negative one a falling candle. With close 21
        // and body 0.8 the open is 20.2.
        o["open"] = c.close - c.body;
        // The high is derived so that it stays above the low, the open and the close. The default
        // candle gets max(22, 21.2, 21.2) = 22; lowering only the low to 10 while the close stays
        // at 21 gives 21.2.
        o["high"] = std::max({c.low + 2, c.close + 0.2, c.close - c.body + 0.2});
        o["low"] = c.low;
        o["close"] = c.close;
        o["volume"] = 10.0;
        data.push_back(std::move(o));
    }
    json::Object o;
    o["symbol"] = "BTC/USDT";
    o["timeframe"] = json::str(timeframe);
    o["data"] = std::move(data);
    // Tells the chart that nothing older exists, so the candle count and the indexes used by the
    // tests stay as sent.
    o["has_more_history"] = false;
    return json::encode(json::Value(std::move(o)));
}

// Counts back from lastOpen, so the last candle opens exactly there and the list runs oldest
// first. With 60 candles, index 0 opens 59 steps before lastOpen and index 20 opens 39 steps
// before it. The prices stay at the defaults for the caller to change.
std::vector<PanelCandle> panelCandles(int count, qint64 step, qint64 lastOpen)
{
    std::vector<PanelCandle> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[size_t(i)].open = lastOpen - qint64(count - 1 - i) * step;
    return out;
}

// Kline rows for the requested range: every `step` from startTime, quote and taker buy from `flow`.
using FlowOf = std::function<std::tuple<double, double, int>(qint64 open)>;
// Builds the reply when the request arrives, so whatever range the chart asks for gets matching
// rows. Both ends are included. Rows start at startTime itself without rounding, so they line up
// with candles only if the request starts on a candle's open.
FakeBackend::Handler flowRows(qint64 step, FlowOf flow)
{
    return [step, flow](const RecordedRequest &r) {
        const qint64 start = r.query.queryItemValue(QStringLiteral("startTime")).toLongLong();
        const qint64 end = r.query.queryItemValue(QStringLiteral("endTime")).toLongLong();
        json::Array rows;
        for (qint64 t = start; t <= end; t += step) {
            const auto [quote, buy, trades] = flow(t);
            json::Array row;
            // The position in the row carries the meaning, as in Binance klines: open time, four
            // prices and volume, close time, quote volume, trade count, taker buy base, taker buy
            // quote, and a last unused entry. Only the times, the quote volume, the trade count
            // and the taker buy quote vary here; moving a push_back would shift the values after
            // it.
            row.push_back(t);
            for (const char *v : {"1", "2", "0.5", "1.5", "10"})
                row.push_back(v);
            row.push_back(t + step - 1);
            // Amounts go out as strings, as the exchange sends them, while the trade count stays a
            // number. Fixed notation with four decimals keeps a value such as 62.5 exact, as
            // 62.5000.
            row.push_back(json::str(QString::number(quote, 'f', 4)));
            row.push_back(trades);
            row.push_back("4");
            row.push_back(json::str(QString::number(buy, 'f', 4)));
            row.push_back("0");
            rows.push_back(std::move(row));
        }
        return FakeResponse::json(200, json::encode(json::Value(std::move(rows))));
    };
}

// A signed-in chart on the fake servers with `ids` enabled and `reply` as its candles.
struct FlowChart {
    // The rig holds the servers, the session, the preferences and the chart; the pointer below
    // only refers to that chart. After rig.chart.reset() it must not be used, which is why the
    // window tests go through w.page->state().
    ChartRig rig;
    PriceChartState *chart = nullptr;

    // Signed in as a sub-administrator unless told otherwise: the role-gated divergences show.
    bool open(const QStringList &ids, const QByteArray &reply, bool admin = false, bool subadmin = true)
    {
        // The servers come first, since the override on the next step needs the fake exchange's
        // base URL. A failed start returns false and ends the test at its QVERIFY.
        if (!rig.start())
            return false;
        // Sends spot requests to the fake exchange as well, so the /api/v3/klines routes set by
        // the tests answer them.
        endpoints::setTestOverride(endpoints::Service::SpotRest, rig.exchange.baseUrl());
        auth::SessionProfile profile;
        profile.email = QStringLiteral("Trader@Example.com");
        profile.timezone = QStringLiteral("UTC");
        profile.isAdmin = admin;
        profile.isSubadmin = subadmin;
        // The profile goes in before the userKey() calls below, so that the preferences are stored
        // under the keys of this user.
        rig.session.setProfile(profile);
        rig.session.setToken(QStringLiteral("tok-1"));
        rig.doubles.preferences->setBool(QString::fromLatin1(prefkey::kTourSeen), true);
        // The same ids serve as the enabled panels and as their order. Both are stored before the
        // chart is made, so it starts with them.
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), ids);
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kPanelOrder), ids);
        rig.backend.onJson("GET", kCandlesPath, 200, reply);
        // An empty object stands for no recorded history. A test that wants recorded flow sets
        // this route again before it builds its page.
        rig.backend.onJson("GET", QStringLiteral("/dashboard/market-history"), 200, "{}");
        chart = &rig.makeChart();
        // Runs the event loop until the candles are in. A reply without candles never meets the
        // condition, so open() returns false after 10 seconds.
        return QTest::qWaitFor([this] { return chart->payload() && chart->payload()->candleCount() > 0; }, 10000);
    }
    // Builds a new spec from the chart's state at the time of the call. A spec taken earlier does
    // not follow later changes, so tests call this again after moving the crosshair or switching
    // the divergences.
    IndicatorPanelSpec taker() { return buildTakerFlowPanelSpec(*chart, panelTexts()); }
    bool waitForTakerFlow()
    {
        // The result is dropped on purpose: building the panel is what makes the chart ask for the
        // flow. The kline replies must therefore be set before waitForTakerFlow() is called, and
        // can be set after open().
        taker();
        // Having buckets is not enough; loading must have ended too, so that both the futures and
        // the spot answers are settled before a test reads the totals or the incomplete flag.
        return QTest::qWaitFor([this] { return chart->takerFlow().currentBuckets() && !chart->takerFlow().takerFlowLoading(); },
                               10000);
    }
};

// Lows of 20 with swing lows 10 at 20 and 7 at 40; the CVD -400 with -500 at 20, -300 at 40 and
// 500 at 10: one bullish divergence (20, 40) among 60 quarter-hour candles.
constexpr qint64 kDivLastOpen = 1714557600000 + 59 * kPanelQuarter;
// The closes follow the lows down so that they stay one above them. The price makes a lower low, 7
// after 10, while the CVD of divergenceCvd() makes a higher one, -300 after -500; that pair is the
// bullish divergence.
QByteArray divergenceCandles()
{
    std::vector<PanelCandle> candles = panelCandles(60, kPanelQuarter, kDivLastOpen);
    candles[20].low = 10;
    candles[20].close = 11;
    candles[40].low = 7;
    candles[40].close = 8;
    return panelCandleReply(candles, QStringLiteral("15m"));
}
// The running total wanted at candle i, not the flow of that candle. divergenceFlow() turns it
// into single candles by taking differences.
double divergenceCvd(int i) { return i == 10 ? 500 : i == 20 ? -500 : i == 40 ? -300 : -400; }
FlowOf divergenceFlow()
{
    return [](qint64 open) {
        // Turns an open time back into a candle index by counting steps from the first candle,
        // which opens 59 steps before kDivLastOpen. An open 20 steps after the first gives 20.
        const int i = int((open - (kDivLastOpen - 59 * kPanelQuarter)) / kPanelQuarter);
        // The net flow of a candle is the step from the previous total; candle 0 has no previous
        // one and carries the whole -400. Candle 20 gets -500 + 400 = -100 and candle 21 gets
        // +100, so the total returns to -400.
        const double net = divergenceCvd(i) - (i > 0 ? divergenceCvd(i - 1) : 0);
        // The net goes to one side and 100 is added to both, which leaves the difference unchanged
        // and keeps buy and sell above zero. A net of -100 gives buy 100 and sell 200; a net of 0
        // gives 100 and 100.
        const double buy = std::max(net, 0.0) + 100;
        const double sell = std::max(-net, 0.0) + 100;
        // The order is quote, taker buy, trades, as flowRows() unpacks it. The sell side is not
        // sent; it is what remains of the quote after the buy.
        return std::tuple<double, double, int>(buy + sell, buy, 10 + i);
    };
}

} // namespace

class OrderFlowPanelsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row. The light row of
    // screenshots() leaves the theme light, and without the reset the tests after it would start
    // in that theme.
    void init() { ui::theme().setMode(ui::ThemeMode::Dark); }

    void takerFlowHeaderDivergencesAndHover()
    {
        FlowChart f;
        QVERIFY(f.open({QStringLiteral("takerFlow")}, divergenceCandles()));
        f.rig.exchange.onHandler("GET", QStringLiteral("/fapi/v1/klines"), flowRows(kPanelQuarter, divergenceFlow()));
        // Spot fails while futures succeed, so the figures below come from the futures rows alone.
        f.rig.exchange.on("GET", QStringLiteral("/api/v3/klines"), FakeResponse::json(500, "{}"));
        // The chip's setting starts off, so it has to be switched on for the band and the
        // condition line to appear.
        f.chart->setTakerDivergencesOn(true);
        QVERIFY(f.waitForTakerFlow());
        IndicatorPanelSpec spec = f.taker();
        // The last candle: buy 100, sell 100.
        QCOMPARE(spec.title, QStringLiteral("Taker Flow  Buy 100.00 · Sell 100.00 · Net +0"));
        // The single nets add up to the total that divergenceCvd() gives for candle 59, which is
        // -400.
        QCOMPARE(spec.options.readingSuffix, QStringLiteral(" · CVD -400.00"));
        QCOMPARE(spec.options.candleBands.size(), size_t(1));
        // The band runs from the first low at 20 to the second at 40, widened by half a candle at
        // each end so that both candles are covered whole.
        QCOMPARE(spec.options.candleBands[0].fromX, 19.5);
        QCOMPARE(spec.options.candleBands[0].toX, 40.5);
        QCOMPARE(spec.options.conditionText,
                 std::optional<QString>(QStringLiteral("Div: 1 in the loaded candles · latest 05-01 20:00")));
        QVERIFY(!f.chart->takerFlow().takerFlowIncomplete());  // spot failing does not count

        // Index 45 lies five candles after the second low and still shows the divergence itself;
        // 46 is one too far and falls back to the summary line.
        f.chart->setCrosshairIndex(45);
        spec = f.taker();
        QCOMPARE(spec.options.conditionText,
                 std::optional<QString>(QStringLiteral("◆ Bullish divergence · Price down, CVD up · 05-01 15:00 → 05-01 20:00")));
        QCOMPARE(spec.options.conditionColor, upTrendColor());
        f.chart->setCrosshairIndex(46);
        QVERIFY(f.taker().options.conditionText->startsWith(QStringLiteral("Div: 1")));

        // The chip off: no divergences and no line.
        f.chart->setTakerDivergencesOn(false);
        spec = f.taker();
        QVERIFY(!spec.options.conditionText);
        QVERIFY(spec.options.candleBands.empty());
        // The row holding the chip stays when the divergences are off, otherwise there would be no
        // way to switch them on again.
        QVERIFY(spec.options.headerAccessory);
        // No panel takes over this spec's header row, so the test deletes the widget itself.
        delete spec.options.headerAccessory;
    }

    void rolesWithoutTheRightSeeNoDivergences_data()
    {
        // Either role alone is enough, and both together change nothing; only a user with neither
        // is refused.
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("subadmin");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("ordinary") << false << false << false;
        QTest::newRow("administrator") << true << false << true;
        QTest::newRow("administrator and sub-administrator") << true << true << true;
        QTest::newRow("sub-administrator") << false << true << true;
    }
    void rolesWithoutTheRightSeeNoDivergences()
    {
        QFETCH(bool, admin);
        QFETCH(bool, subadmin);
        QFETCH(bool, allowed);
        FlowChart f;
        QVERIFY(f.open({QStringLiteral("takerFlow")}, divergenceCandles(), admin, subadmin));
        f.rig.exchange.onHandler("GET", QStringLiteral("/fapi/v1/klines"), flowRows(kPanelQuarter, divergenceFlow()));
        f.rig.exchange.on("GET", QStringLiteral("/api/v3/klines"), FakeResponse::json(200, "[]"));
        // The setting is on for all four rows, so a difference in the result comes from the role
        // and not from the chip.
        f.chart->setTakerDivergencesOn(true);
        QVERIFY(f.waitForTakerFlow());
        IndicatorPanelSpec spec = f.taker();
        QCOMPARE(takerDivergencesShown(*f.chart), allowed);
        // The flow data holds the divergence for every role. A refused role must get neither the
        // band, nor the line, nor the chip, so the header does not hint at what is held back.
        QCOMPARE(spec.options.candleBands.size(), size_t(allowed ? 1 : 0));
        QCOMPARE(spec.options.conditionText.has_value(), allowed);
        QCOMPARE(bool(spec.options.headerAccessory), allowed);  // the chip's row
        if (spec.options.headerAccessory)
            QVERIFY(spec.options.headerAccessory->findChild<TakerDivergenceChip *>(QString::fromLatin1(kTakerDivergenceChipKey)));
        // A refused role has a null pointer here, and deleting null does nothing.
        delete spec.options.headerAccessory;
    }

    void theChipFlipsAndSavesByMouseAndKeyboard()
    {
        FlowChart f;
        QVERIFY(f.open({QStringLiteral("takerFlow")}, divergenceCandles()));
        // Drops the chart that open() made, as the page builds its own from the stored
        // preferences. From here on f.chart points at nothing usable.
        f.rig.chart.reset();
        PageWindow w(f.rig, QSize(1280, 900), true, {QStringLiteral("takerFlow")});
        QTRY_VERIFY_WITH_TIMEOUT(findOrNull(&w.window, QString::fromLatin1(kTakerDivergenceChipKey)), 10000);
        auto *chip = require<TakerDivergenceChip>(&w.window, QString::fromLatin1(kTakerDivergenceChipKey));
        QVERIFY(!chip->isChecked());
        QCOMPARE(chip->toolTip(), panelTexts().takerFlowDivTooltip());
        // A QPointer turns null when its widget is destroyed, so it can show that the old chip is
        // gone; the plain chip pointer would just dangle.
        const QPointer<TakerDivergenceChip> before(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(w.page->state().takerDivergencesOn());
        const QString key = f.rig.userKey(prefkey::kTakerDivergences);
        // The preference is stored under the user's key, and the check retries because the write
        // may come after the click returns.
        QTRY_COMPARE(f.rig.doubles.preferences->getBool(key), std::optional<bool>(true));
        // The rebuild replaces the header's row with one holding the chip switched on.
        QTRY_VERIFY(!before);
        QTRY_VERIFY(findOrNull(&w.window, QString::fromLatin1(kTakerDivergenceChipKey)));
        // The click led to a new chip, so it has to be looked up again before it is used.
        chip = require<TakerDivergenceChip>(&w.window, QString::fromLatin1(kTakerDivergenceChipKey));
        QVERIFY(chip->isChecked());
        // Keyboard focus needs an active window, so the window is activated before setFocus() and
        // the key press.
        activateWindowOf(chip);
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        QVERIFY(!w.page->state().takerDivergencesOn());
        QTRY_COMPARE(f.rig.doubles.preferences->getBool(key), std::optional<bool>(false));
    }

    void tradeCountTitles_data()
    {
        QTest::addColumn<int>("trades");
        QTest::addColumn<double>("buy");
        QTest::addColumn<double>("sell");
        QTest::addColumn<QString>("title");
        // 999 is still written in full, while 1000 goes through the compact format. The share is
        // buy / (buy + sell): 30 / 40 = 75%.
        QTest::newRow("999") << 999 << 30.0 << 10.0 << QStringLiteral("Trades 999 · Taker buy 75%");
        QTest::newRow("1000") << 1000 << 10.0 << 10.0
                              << QStringLiteral("Trades ") + numtext::formatCompactNumber(1000.0) + QStringLiteral(" · Taker buy 50%");
        // 62.5 of 100 is 62.5%, which must be shown as 63%, so the half rounds up.
        QTest::newRow("0.625") << 5 << 62.5 << 37.5 << QStringLiteral("Trades 5 · Taker buy 63%");
        // Buy and sell add up to zero, so there is no share to compute and the title shows a dash.
        QTest::newRow("no volume") << 5 << 0.0 << 0.0 << QStringLiteral("Trades 5 · Taker buy -");
        // There is volume but the trade count is zero. That reads as no data, not as a count of 0
        // with a share of 50%.
        QTest::newRow("spot only") << 0 << 1.0 << 1.0 << QStringLiteral("Trade Count: No data");
    }
    void tradeCountTitles()
    {
        QFETCH(int, trades);
        QFETCH(double, buy);
        QFETCH(double, sell);
        QFETCH(QString, title);
        FlowChart f;
        QVERIFY(f.open({QStringLiteral("tradeCount")}, panelCandleReply(panelCandles(30, kPanelQuarter, kDivLastOpen), QStringLiteral("15m"))));
        // The handler runs later from the event loop, so it holds copies of the row's values. Each
        // candle gets the same flow, which makes the last candle's title independent of the candle
        // count.
        f.rig.exchange.onHandler("GET", QStringLiteral("/fapi/v1/klines"), flowRows(kPanelQuarter, [=](qint64) {
            return std::tuple<double, double, int>(buy + sell, buy, trades);
        }));
        f.rig.exchange.on("GET", QStringLiteral("/api/v3/klines"), FakeResponse::json(200, "[]"));
        // This first build makes the chart request the flow; the spec read by the checks is built
        // after the buckets arrive.
        buildTradeCountPanelSpec(*f.chart, panelTexts());
        QTRY_VERIFY_WITH_TIMEOUT(f.chart->takerFlow().currentBuckets(), 10000);
        const IndicatorPanelSpec spec = buildTradeCountPanelSpec(*f.chart, panelTexts());
        QCOMPARE(spec.title, title);
        // The axis leaves 10% above the highest count: 999 trades give 1098.9. With no trades the
        // top is 1.1 and not 0, so the scale never collapses.
        QCOMPARE(spec.maxValue, trades > 0 ? trades * 1.1 : 1.1);
        QVERIFY(!spec.options.headerAccessory);
    }

    void liquidationsGateAbove4h_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<bool>("available");
        // The limit itself is included: 4h still has the panel, and 6h is the first row beyond it.
        QTest::newRow("4h") << QStringLiteral("4h") << qint64(4 * kHourMs) << true;
        QTest::newRow("6h") << QStringLiteral("6h") << qint64(6 * kHourMs) << false;
    }
    void liquidationsGateAbove4h()
    {
        QFETCH(QString, timeframe);
        QFETCH(qint64, step);
        QFETCH(bool, available);
        FlowChart f;
        QVERIFY(f.open({QStringLiteral("liquidations")}, panelCandleReply(panelCandles(30, step, kDivLastOpen), timeframe)));
        const IndicatorPanelSpec spec = buildLiquidationsPanelSpec(*f.chart, panelTexts());
        const QString unavailable = QStringLiteral("Liquidations: available on 4h and shorter");
        // Compares two truth values, so both rows are checked: the notice must be there at 6h and
        // must not be there at 4h.
        QCOMPARE(spec.title == unavailable, !available);
        if (!available) {
            // The unavailable panel still has a scale, -1 to 1, and its first series holds only
            // absent values, so nothing is drawn under the notice.
            QCOMPARE(spec.maxValue, 1.0);
            QCOMPARE(spec.minValue, -1.0);
            QVERIFY(std::all_of(spec.seriesValues[0].begin(), spec.seriesValues[0].end(), plot::isAbsent));
        }
    }

    void liquidationsFromTheStream()
    {
        FlowChart f;
        // Quarter-hour candles up to the one holding the rig's clock.
        const qint64 lastOpen = f.rig.now / kPanelQuarter * kPanelQuarter;
        QVERIFY(f.open({QStringLiteral("liquidations")}, panelCandleReply(panelCandles(20, kPanelQuarter, lastOpen), QStringLiteral("15m"))));
        QTRY_VERIFY(f.chart->liquidationSymbol());
        // The stream has no memory: a message sent before the chart has connected would reach
        // nobody. The test therefore waits for the client before it sends.
        QVERIFY(f.rig.exchange.waitForClients(1));
        IndicatorPanelSpec spec = buildLiquidationsPanelSpec(*f.chart, panelTexts());
        QCOMPARE(spec.title, QStringLiteral("Long liquidations $0 · Short liquidations $0 · 0 events"));
        const auto message = [](qint64 t, const char *side, const char *qty, const char *price) {
            // Placeholders repeat on purpose: %1 fills both the event and the trade time, %3 both
            // quantities and %4 both prices. The order thus counts as fully filled at its own
            // price.
            return QStringLiteral("{\"e\":\"forceOrder\",\"E\":%1,\"o\":{\"s\":\"BTCUSDT\",\"S\":\"%2\",\"q\":\"%3\",\"p\":\"%4\",\"ap\":\"%4\",\"z\":\"%3\",\"T\":%1}}")
                .arg(t)
                .arg(QLatin1String(side), QLatin1String(qty), QLatin1String(price))
                .toUtf8();
        };
        // A forced SELL closes a long and a forced BUY closes a short. So 2 x 30000 = 60000 goes
        // to the long side and 1 x 30100 = 30100 to the short side.
        f.rig.exchange.sendToAll(message(f.rig.now + 1000, "SELL", "2", "30000"));
        f.rig.exchange.sendToAll(message(f.rig.now + 2000, "BUY", "1", "30100"));
        QTRY_COMPARE(f.chart->liquidationBuffers().buffer(QStringLiteral("btcusdt"))->events.size(), size_t(2));
        // The buffer already holds both events, but the panel is brought up to date by the refresh
        // timer. The test moves that timer on by hand instead of waiting in real time.
        f.rig.timers[ChartTimer::LiquidationRefresh]->advanceTo(f.rig.now + 500);
        spec = buildLiquidationsPanelSpec(*f.chart, panelTexts());
        QCOMPARE(spec.title, QStringLiteral("Long liquidations $") + numtext::formatCompactNumber(60000.0)
                                 + QStringLiteral(" · Short liquidations $") + numtext::formatCompactNumber(30100.0)
                                 + QStringLiteral(" · 2 events"));
        QVERIFY(spec.options.readingSuffix.startsWith(QStringLiteral(" · since ")));
        // An earlier candle, from before the recording began.
        f.chart->setCrosshairIndex(5);
        // Must not read as $0: nothing was recorded then, which differs from a recorded candle
        // without liquidations, as in the first title above.
        QCOMPARE(buildLiquidationsPanelSpec(*f.chart, panelTexts()).title, QStringLiteral("Liquidations: Not recorded for this candle"));
        // A stream error: the header says so and offers "Fix connection".
        f.rig.exchange.abortAll();
        // The chart learns of the broken connection through the event loop, so the flag is waited
        // for before the panel is built.
        QTRY_VERIFY_WITH_TIMEOUT(f.chart->liquidationStreamFailed(), 10000);
        spec = buildLiquidationsPanelSpec(*f.chart, panelTexts());
        QCOMPARE(spec.title, QStringLiteral("Liquidations: Binance stream unavailable"));
        QVERIFY(spec.options.headerAccessory);
        QCOMPARE(spec.options.headerAccessory->objectName(), binanceHelpButtonKey(QStringLiteral("liquidations")));
        delete spec.options.headerAccessory;
    }

    void largeTradesFromTheLiveFeed()
    {
        // The feed runs on the system clock: the candles end at the current quarter-hour.
        const qint64 realNow = QDateTime::currentMSecsSinceEpoch();
        const qint64 lastOpen = realNow / kPanelQuarter * kPanelQuarter;
        // The registry outlives the chart that holds its feed.
        market::AggTradeRequestGate gate;
        // Locals are destroyed in reverse order: the chart first, then the registry, then the gate
        // that the registry was given. Moving these declarations below the chart would break that
        // order.
        LargeTradesFeedRegistry registry(gate);
        FlowChart f;
        // Set before open(), because open() makes the chart and the chart takes its feed from this
        // registry.
        f.rig.largeTradesFeeds = &registry;
        f.rig.exchange.onJson("GET", QStringLiteral("/fapi/v1/aggTrades"), 200, "[]");
        QVERIFY(f.open({QStringLiteral("largeTrades")},
                       panelCandleReply(panelCandles(20, kPanelQuarter, lastOpen), QStringLiteral("15m"))));
        QTRY_VERIFY(f.chart->largeTradesFeed());
        QVERIFY(f.rig.exchange.waitForClients(1));
        QTRY_VERIFY_WITH_TIMEOUT(f.chart->largeTradesFeed()->buckets().coverageStartMs(), 10000);
        IndicatorPanelSpec spec = buildLargeTradesPanelSpec(*f.chart, panelTexts());
        // The feed's coverage has begun, but no trade has come in yet, so the panel still says
        // that it is loading instead of showing zero totals.
        QCOMPARE(spec.title, QStringLiteral("Large Trades: Loading recent trades…"));
        // 94 trades of 6,000 (level 60), 3 taker buys of 25,000 (level 70), 3 taker sells of 50,000 (75).
        const QByteArray fixture = FakeExchange::sharedFixture(QStringLiteral("binance_ws_aggTrade.json"));
        json::Object base = json::decode(fixture).as_object();
        // Keeps the trades inside the last candle. If the test starts 300 ms into a quarter-hour,
        // one second earlier would fall in the candle before, and the last candle's title would
        // miss them.
        const qint64 t = std::max(lastOpen, realNow - 1000);
        for (int i = 0; i < 100; ++i) {
            json::Object m = base;
            // The copies come from one fixture and would share its id; counting up from 9000 tells
            // them apart.
            m["a"] = 9000 + i;
            m["T"] = t;
            m["p"] = "100";
            // At a price of 100 the quantities 60, 250 and 500 give 6,000, 25,000 and 50,000
            // dollars. Indexes 0 to 93 are small, 94 to 96 are the middle size and 97 to 99 the
            // largest.
            m["q"] = i < 94 ? "60" : i < 97 ? "250" : "500";
            // In this stream m says that the buyer was the maker, so true means the taker sold.
            // That makes the last three trades sells.
            m["m"] = i >= 97;
            f.rig.exchange.sendToAll(json::encode(json::Value(std::move(m))));
        }
        QTRY_COMPARE(int(f.chart->largeTradesFeed()->trades().size()), 100);
        // The chart's 1 s check sees the new version and computes the panel again.
        const auto recomputed = [&] {
            // Repeated by QTRY_VERIFY until the reading names a threshold, since the panel may not
            // be recomputed by the time of the first try.
            f.rig.timers[ChartTimer::LargeTradesCheck]->advanceTo(f.rig.now + 1000);
            return buildLargeTradesPanelSpec(*f.chart, panelTexts()).options.readingSuffix.contains(QStringLiteral("Large"));
        };
        QTRY_VERIFY(recomputed());
        spec = buildLargeTradesPanelSpec(*f.chart, panelTexts());
        // Only the six trades at or above the threshold count: 3 x 25,000 = 75,000 bought, 3 x
        // 50,000 = 150,000 sold, net -75,000. The 94 small ones are left out of both the sums and
        // the number of trades.
        QCOMPARE(spec.title, QStringLiteral("Buy $") + numtext::formatCompactNumber(75000.0) + QStringLiteral(" · Sell $")
                                 + numtext::formatCompactNumber(150000.0) + QStringLiteral(" · Net -$")
                                 + numtext::formatCompactNumber(75000.0) + QStringLiteral(" · 6 trades"));
        // The threshold is a level, so the expected text uses the dollar amount of level 70 and
        // not the 25,000 of the trades that fall in it.
        QVERIFY2(spec.options.readingSuffix.startsWith(QStringLiteral(" · Large ≥ $") + numtext::formatCompactNumber(levelToUsd(70))),
                 qPrintable(spec.options.readingSuffix));
        QVERIFY(spec.options.readingSuffix.contains(QStringLiteral(" · since ")));
        QVERIFY(!spec.options.headerAccessory);
    }

    void openInterestLatestPendingAndClasses()
    {
        FlowChart f;
        QVERIFY(f.open({QStringLiteral("oi")}, panelCandleReply(panelCandles(10, kPanelQuarter, kDivLastOpen), QStringLiteral("15m"))));
        // A point carries the close time of its candle, written here as the open plus one step.
        // The two points belong to the third-last and second-last candles; the last candle has
        // none, which is what makes the title say that the latest value is pending.
        f.rig.backend.onJson("GET", QStringLiteral("/dashboard/price-derivatives"), 200,
                             QStringLiteral("{\"open_interest\":[{\"time_ms\":%1,\"value\":1000000},{\"time_ms\":%2,\"value\":1250000}]}")
                                 .arg(kDivLastOpen - 2 * kPanelQuarter + kPanelQuarter)
                                 .arg(kDivLastOpen - kPanelQuarter + kPanelQuarter)
                                 .toUtf8());
        // Building the panel makes the chart ask for the derivatives, so the reply is set before
        // this call and the spec is built again once the snapshot is there.
        buildOpenInterestPanelSpec(*f.chart, panelTexts());
        QTRY_VERIFY_WITH_TIMEOUT(f.chart->derivatives().derivativesSnapshot(), 10000);
        const IndicatorPanelSpec spec = buildOpenInterestPanelSpec(*f.chart, panelTexts());
        // The candle before the last opens at 08:45 (UTC) on the server's clock; its close is 09:00.
        const QString closeTime = QDateTime::fromMSecsSinceEpoch(kDivLastOpen, QTimeZone::utc()).toString(QStringLiteral("HH:mm"));
        QCOMPARE(spec.title, QStringLiteral("OI: Latest pending · Last ") + numtext::formatCompactNumber(1250000.0)
                                 + QStringLiteral(" at ") + closeTime);
        QCOMPARE(spec.seriesValues.size(), size_t(7));
        QVERIFY(!spec.options.conditionText);  // equal closes: no class
        QCOMPARE(spec.options.valueFormatter(0.5), QString());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        FlowChart f;
        const QStringList ids{QStringLiteral("takerFlow"), QStringLiteral("largeTrades"), QStringLiteral("liquidations"),
                              QStringLiteral("tradeCount"), QStringLiteral("oi")};
        // Puts the rig's clock five minutes into the last candle, and does so before open(), so
        // the chart is made with a time that fits its candles.
        f.rig.now = kDivLastOpen + 5 * kPanelMin;
        std::vector<PanelCandle> candles = panelCandles(60, kPanelQuarter, kDivLastOpen);
        for (size_t i = 0; i < candles.size(); ++i) {
            // The lows swing between 17 and 23, so the 10 and the 7 set below stand out as the two
            // swing lows of the divergence. Their closes keep to the wave, which gives these
            // candles long lower wicks.
            candles[i].low = 20 + 3 * std::sin(double(i) / 4);
            candles[i].close = candles[i].low + 1 + 0.6 * std::cos(double(i));
            candles[i].body = 0.8 * std::sin(double(i) * 1.7);
        }
        candles[20].low = 10;
        candles[40].low = 7;
        QVERIFY(f.open(ids, panelCandleReply(candles, QStringLiteral("15m"))));
        f.rig.exchange.onHandler("GET", QStringLiteral("/fapi/v1/klines"), flowRows(kPanelQuarter, divergenceFlow()));
        f.rig.exchange.onHandler("GET", QStringLiteral("/api/v3/klines"), flowRows(kPanelQuarter, [](qint64 t) {
            // The volume steps from 120 to 180 in a cycle of seven candles, so the bars differ in
            // height. Half of it is buying, so it adds nothing to the net flow.
            const double quote = 120 + double(t / kPanelQuarter % 7) * 10;
            return std::tuple<double, double, int>(quote, quote / 2, 0);  // balanced: the CVD stays the futures'

        }));
        QStringList oi;
        // One point for each candle, timed at its close. Fixed notation without decimals writes
        // whole numbers; the default format could turn values of this size into exponents.
        for (int i = 0; i < 60; ++i)
            oi.append(QStringLiteral("{\"time_ms\":%1,\"value\":%2}")
                          .arg(kDivLastOpen - (59 - i) * kPanelQuarter + kPanelQuarter)
                          .arg(1000000 + 40000 * std::sin(i / 5.0) + 3000 * i, 0, 'f', 0));
        f.rig.backend.onJson("GET", QStringLiteral("/dashboard/price-derivatives"), 200,
                             (QStringLiteral("{\"open_interest\":[") + oi.join(QLatin1Char(',')) + QStringLiteral("]}")).toUtf8());
        QStringList flow;
        // Each row is timed one minute after its candle's open, which places it clearly inside
        // that candle. Rows are written for all 60 candles, also for those after the end of the
        // coverage set below.
        for (int i = 0; i < 60; ++i)
            flow.append(QStringLiteral("{\"time_ms\":%1,\"large_buy\":%2,\"large_sell\":%3,\"large_count\":%4,"
                                       "\"large_threshold\":100000,\"liq_long\":%5,\"liq_short\":%6,\"liq_count\":%7}")
                            .arg(kDivLastOpen - (59 - i) * kPanelQuarter + kPanelMin)
                            .arg(50000 + 20000 * std::sin(i / 3.0), 0, 'f', 0)
                            .arg(40000 + 15000 * std::cos(i / 4.0), 0, 'f', 0)
                            .arg(3 + i % 5)
                            .arg(20000 + 9000 * std::sin(i / 2.0), 0, 'f', 0)
                            .arg(15000 + 7000 * std::cos(i / 3.0), 0, 'f', 0)
                            .arg(2 + i % 4));
        const qint64 from = kDivLastOpen - 59 * kPanelQuarter;
        const qint64 to = kDivLastOpen - 10 * kPanelQuarter;  // the last ten candles were not recorded
        // Replaces the empty history set by open(), and does so before the page is built, so that
        // the page's chart can receive it. The same span, %1 to %2, covers both trades and
        // liquidations.
        f.rig.backend.onJson("GET", QStringLiteral("/dashboard/market-history"), 200,
                             QStringLiteral("{\"_for\":\"BTC/USDT|15m\",\"coverage\":{\"trades\":[[%1,%2,0,0]],\"liquidations\":[[%1,%2,0,0]]},\"flow\":[%3]}")
                                 .arg(from)
                                 .arg(to)
                                 .arg(flow.join(QLatin1Char(',')))
                                 .toUtf8());
        f.rig.chart.reset();
        PageWindow w(f.rig, QSize(1280, 1250), true, ids);
        QTRY_VERIFY_WITH_TIMEOUT(w.page->state().payload() && w.page->state().takerFlow().currentBuckets(), 10000);
        // Set on the page's own state, since the chart from open() is gone. Without it the first
        // pictures would lack the band, and the hover text checked at the end would not appear.
        w.page->state().setTakerDivergencesOn(true);
        QTRY_VERIFY_WITH_TIMEOUT(w.page->state().derivatives().derivativesSnapshot(), 10000);
        pump(200);
        // Scrolled to the end: the foot of the price panel and the five panels below it.
        for (QScrollArea *area : w.page->findChildren<QScrollArea *>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        // Lets the page lay out and paint at the new scroll position before visibility is checked
        // and the picture is taken.
        pump(200);
        for (const QString &id : ids)
            QTRY_VERIFY(isShown(&w.window, indicatorChartKey(id)));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // The row's tag goes into the file name, so the dark and light rows do not overwrite each
        // other.
        saveScreenshot(&w.window, QStringLiteral("panels_order_flow_") + tag);
        if (!dark)
            return;
        // Two candles after the second low at 40, and so within reach of the divergence, whose own
        // line must replace the summary.
        w.page->state().setCrosshairIndex(42);
        pump(100);
        const QString condition = require<QLabel>(&w.window, indicatorConditionKey(QStringLiteral("takerFlow")))->text();
        QVERIFY2(condition.startsWith(QStringLiteral("◆ Bullish divergence")), qPrintable(condition));
        saveScreenshot(&w.window, QStringLiteral("panels_order_flow_divergence_hover_dark"));
    }

    void unavailableStatesScreenshot()
    {
        FlowChart f;
        const QStringList ids{QStringLiteral("liquidations"), QStringLiteral("largeTrades")};
        // Six-hour candles lie above the 4h limit, so the liquidations panel has only its notice
        // to show.
        QVERIFY(f.open(ids, panelCandleReply(panelCandles(30, 6 * kHourMs, kDivLastOpen), QStringLiteral("6h"))));
        f.rig.chart.reset();
        PageWindow w(f.rig, QSize(1280, 700), true, ids);
        QTRY_VERIFY_WITH_TIMEOUT(w.page->state().payload(), 10000);
        pump(200);
        // The label is looked up again at each try, so a panel rebuilt in the meantime does not
        // leave the check with an old widget.
        QTRY_COMPARE(require<chart::ReadoutLineView>(&w.window, indicatorReadingKey(QStringLiteral("liquidations")))->text(),
                     QStringLiteral("Liquidations: available on 4h and shorter"));
        saveScreenshot(&w.window, QStringLiteral("panels_order_flow_unavailable_6h_dark"));
    }

    void streamUnavailableScreenshot()
    {
        FlowChart f;
        // Rounds the rig's clock down to the quarter-hour, so that the last candle is the one in
        // progress.
        const qint64 lastOpen = f.rig.now / kPanelQuarter * kPanelQuarter;
        const QStringList ids{QStringLiteral("liquidations")};
        QVERIFY(f.open(ids, panelCandleReply(panelCandles(40, kPanelQuarter, lastOpen), QStringLiteral("15m"))));
        f.rig.chart.reset();
        PageWindow w(f.rig, QSize(1280, 700), true, ids);
        QTRY_VERIFY_WITH_TIMEOUT(w.page->state().liquidationSymbol(), 10000);
        // The connection has to exist before it is cut; otherwise abortAll() would have nothing to
        // break and the failure would not show up.
        QVERIFY(f.rig.exchange.waitForClients(1));
        f.rig.exchange.abortAll();
        QTRY_VERIFY_WITH_TIMEOUT(w.page->state().liquidationStreamFailed(), 10000);
        // Compares only the start of the line, since other text may follow the message in the same
        // label.
        QTRY_VERIFY(require<chart::ReadoutLineView>(&w.window, indicatorReadingKey(QStringLiteral("liquidations")))
                        ->text()
                        .startsWith(QStringLiteral("Liquidations: Binance stream unavailable")));
        QTRY_VERIFY(isShown(&w.window, binanceHelpButtonKey(QStringLiteral("liquidations"))));
        pump(100);
        saveScreenshot(&w.window, QStringLiteral("panels_order_flow_stream_unavailable_dark"));
    }
};

QV_TEST_CLASS(OrderFlowPanelsTest)
#include "order_flow_panels_test.moc"
