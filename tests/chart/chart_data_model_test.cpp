// The chart's data model: fitting a payload to the price panel, the candle axis, the timeframe
// list, payload parsing and its identity, the indicator cache per candle list, coin tabs, the
// visible-range metrics and the coalesced rebuild.
#include "chart_state_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/model/candle_payload.h"
#include "chart/model/chart_timeframes.h"
#include "chart/model/chart_viewport.h"
#include "chart/panels/oscillator_panels.h"
#include "chart/panels/volume_panels.h"
#include "support/candle_generators.h"
#include "plot/view_transform.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace chart;
using namespace charttest;

namespace {

// Drives the chart's data layer without a real backend. One group of tests calls pure functions
// from tables of rows (fit, axis, timeframe list, readout, scale ratio), and the other loads a
// payload into a PriceChartState made by a ChartRig. In that second group a JSON body or a list of
// records becomes a CandlePayload, the chart applies it, and the test reads back zoom, visible
// range, cached series or panels. Identity of the candle list matters throughout: the same list
// object must keep its cached series, and another list must replace them.
CandlePayloadPtr payloadOf(const QByteArray &body) { return CandlePayload::fromObject(json::decode(body).as_object()); }

CandlePayloadPtr payloadWithCandles(int count, const QString &symbol = QStringLiteral("BTC/USDT"))
{
    CandleReplyShape shape;
    shape.count = count;
    shape.symbol = symbol;
    shape.hasMore = false;
    return payloadOf(candleReply(shape));
}

// Candles of a random walk, one hour apart.
std::vector<CandleRecord> walkRecords(int count)
{
    const testsupport::CandleColumns walk = testsupport::randomWalkCandles(31, count, 30000);
    std::vector<CandleRecord> out;
    for (int i = 0; i < count; ++i) {
        CandleRecord r;
        // The index is widened before the multiplication: 20,000 hours in milliseconds is
        // 72,000,000,000, which does not fit a 32-bit int.
        r.openTimeMs = 1700000000000 + qint64(i) * kHourMs;
        r.openTimeIsNumber = true;
        // The text has a fixed date and an hour that wraps, so candle 24 reads 00:00:00 just like
        // candle 0. Only openTimeMs rises along the whole list.
        r.timestamp = QStringLiteral("2023-11-14 %1:00:00").arg(i % 24, 2, 10, QLatin1Char('0'));
        r.open = walk.open[size_t(i)];
        r.high = walk.high[size_t(i)];
        r.low = walk.low[size_t(i)];
        r.close = walk.close[size_t(i)];
        r.volume = walk.volume[size_t(i)];
        out.push_back(r);
    }
    return out;
}

// Whether every series holds the same values, bit for bit.
bool sameSeriesBits(const PanelSeriesList &a, const PanelSeriesList &b)
{
    // The lengths of the outer lists must agree first, since the loop uses the index of a for b as
    // well.
    if (a.size() != b.size())
        return false;
    // memcmp lets a NaN gap match the same NaN, which == would reject, and tells 0.0 from -0.0.
    // Empty series skip it because their data pointer may be null.
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].size() != b[k].size() || (!a[k].empty() && std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(double)) != 0))
            return false;
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. Tests that need a chart build their own rig, so no tabs, zoom or cache entries
// pass from one to the next.
class ChartDataModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitsAPayload_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("panelWidth");  // < 0: not laid out
        QTest::addColumn<double>("carried");     // < 0: nothing carried
        QTest::addColumn<bool>("fitted");
        // In the fitted rows the base scale is the candle count over 300 on the 1280 px windows
        // and over 60 on the narrow one, not below 1: 600 / 300 = 2 and 300 / 60 = 5.
        QTest::addColumn<double>("baseScale");
        QTest::addColumn<double>("scale");
        // The limit leaves 12 candles across the view, up to a cap of 256: 300 / 12 = 25. Views
        // that are not fitted keep 8.
        QTest::addColumn<double>("maxScale");
        // This translation holds one point of the plot still while the scale grows. With a plot of
        // 800 px, fraction 0.75 and scale 2, the point at 600 px moves to 1200 and the translation
        // of -600 brings it back to 600.
        QTest::addColumn<double>("anchorFraction");  // translation = -plot width x this x (scale - 1)

        const QSize wide(1280, 720), narrow(400, 800), wideShort(1280, 500);
        QTest::newRow("300 wide, nothing carried") << wide << 300 << 900.0 << -1.0 << true << 1.0 << 1.0 << 25.0 << 0.75;
        QTest::newRow("300 narrow") << narrow << 300 << 380.0 << -1.0 << true << 5.0 << 5.0 << 25.0 << 0.98;
        // The carried value is a number of candles, so the zoom becomes 600 / 90 = 6.67 while the
        // base scale stays at 600 / 300 = 2.
        QTest::newRow("timeframe change keeps 90") << wide << 600 << 900.0 << 90.0 << true << 2.0 << 600.0 / 90.0 << 50.0 << 0.75;
        // 100 / 500 would zoom out to 0.2, so the scale stops at 1 and all 100 candles show.
        QTest::newRow("carried more than the candles") << wide << 100 << 900.0 << 500.0 << true << 1.0 << 1.0 << 100.0 / 12.0 << 0.75;
        // Both 4000 / 10 = 400 for the zoom and 4000 / 12 = 333 for the limit lie above the cap,
        // so each ends at 256.
        QTest::newRow("4000 candles stop at 256") << wide << 4000 << 900.0 << 10.0 << true << 4000.0 / 300.0 << 256.0 << 256.0 << 0.75;
        // The low height moves the anchor to 0.98 as on a narrow window, but the base scale still
        // divides by 300, not by 60.
        QTest::newRow("wide but short window is compact") << wideShort << 600 << 900.0 << -1.0 << true << 2.0 << 2.0 << 50.0 << 0.98;
        QTest::newRow("panel not laid out") << wide << 300 << -1.0 << -1.0 << false << 1.0 << 1.0 << 8.0 << 0.0;
        // The price axis of a wide screen takes about 58.5 px, so a 40 px panel has no plot left
        // to fit into.
        QTest::newRow("panel narrower than its axis") << wide << 300 << 40.0 << -1.0 << false << 1.0 << 1.0 << 8.0 << 0.0;
        QTest::newRow("no candles") << wide << 0 << 900.0 << -1.0 << false << 1.0 << 1.0 << 8.0 << 0.0;
    }
    void fitsAPayload()
    {
        QFETCH(QSize, window);
        QFETCH(int, count);
        QFETCH(double, panelWidth);
        QFETCH(double, carried);
        QFETCH(bool, fitted);
        QFETCH(double, baseScale);
        QFETCH(double, scale);
        QFETCH(double, maxScale);
        QFETCH(double, anchorFraction);
        const ChartScreen screen = ChartScreen::of(window);
        const std::optional<double> width = panelWidth < 0 ? std::nullopt : std::optional<double>(panelWidth);
        const ChartViewport fit = computeInitialViewport(screen, count, width,
                                                         carried < 0 ? std::nullopt : std::optional<double>(carried));
        QCOMPARE(fit.fitted, fitted);
        QCOMPARE(fit.baseScale, baseScale);
        QCOMPARE(fit.transform.scaleOf(), scale);
        QCOMPARE(fit.maxScale, maxScale);
        // Without a fit the view stays untransformed and the range spans the whole list. With no
        // candles the last index is -1, which makes the range empty.
        if (!fitted) {
            QCOMPARE(fit.transform, plot::Matrix4::identity());
            QCOMPARE(fit.firstVisibleIndex, 0);
            QCOMPARE(fit.lastVisibleIndex, count - 1);
            return;
        }
        // Only fitted rows get here, and each of them has a panel width, so the plot width is a
        // real one.
        const double w = plotWidthOf(screen, width);
        QVERIFY(std::fabs(fit.transform.translateX() - (-w * anchorFraction * (scale - 1))) < 1e-9);
        QCOMPARE(fit.lastVisibleIndex, count - 1);  // the newest candles are in view
        const int shown = fit.lastVisibleIndex - fit.firstVisibleIndex + 1;
        // At scale 5, 300 candles must show at least 60. The cast rounds down, so 4000 candles at
        // 256, which is 15.6, ask for 15; more may show, as the axis also has empty space beside
        // the candles.
        QVERIFY2(shown >= std::min(count, int(count / scale)), qPrintable(QString::number(shown)));
    }

    void candleAxis_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("minX");
        QTest::addColumn<double>("maxX");
        // One candle covers -0.6 to 0.6, a width of 1.2. As three quarters of the axis that gives
        // 1.2 / 0.75 = 1.6 units, so the right end is 1.0. The axis is then widened to 80 units on
        // the left only, which puts its start at 1 - 80 = -79.
        QTest::newRow("one candle, wide") << QSize(1280, 720) << 1 << -79.0 << 1.0;
        // The candles cover -0.6 to 299.6, a width of 300.2, and 300.2 / 0.75 is about 400.3
        // units. That is already more than 80, so the left end stays at -0.6.
        QTest::newRow("300 candles fill three quarters") << QSize(1280, 720) << 300 << -0.6 << 300.2 / 0.75 - 0.6;
        // The same steps with a share of 0.98 and a minimum of 40 units: the right end is about
        // 0.62 and the left end about -39.38.
        QTest::newRow("one candle, narrow") << QSize(390, 844) << 1 << -0.6 - (40 - 1.2 / 0.98) << 1.2 / 0.98 - 0.6;
    }
    void candleAxis()
    {
        QFETCH(QSize, window);
        QFETCH(int, count);
        QFETCH(double, minX);
        QFETCH(double, maxX);
        const ChartScreen screen = ChartScreen::of(window);
        QVERIFY(std::fabs(chartMinX(screen, count) - minX) < 1e-9);
        QVERIFY(std::fabs(chartMaxX(screen, count) - maxX) < 1e-9);
    }

    void screenConstants()
    {
        const ChartScreen wide = ChartScreen::of(QSize(1280, 720));
        QCOMPARE(priceAxisWidth(wide), 46.0 * 14 / 11);
        QCOMPARE(plotInsetWidth(wide), 46.0 * 14 / 11 + 24);
        QCOMPARE(timeAxisHeight(wide), 28.0);
        const ChartScreen narrow = ChartScreen::of(QSize(390, 844));
        QCOMPARE(priceAxisWidth(narrow), 38.0);
        QCOMPARE(chartSidePadding(narrow), 8.0);
        QCOMPARE(timeAxisHeight(narrow), 22.0);
        // The result stops at 0 instead of going negative: 500 less 900 reads 0, not -400. An
        // infinite first argument takes nothing off and leaves the 500 whole.
        QCOMPARE(rangeRemainder(82.0, 0.0), 0.0);
        QCOMPARE(rangeRemainder(qInf(), 500.0), 500.0);
        QCOMPARE(rangeRemainder(900.0, 500.0), 0.0);
    }

    void timeframeOptions_data()
    {
        QTest::addColumn<QStringList>("backend");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("backend daily and monthly")
            << QStringList{"15m", "1h", "4h", "1d", "1M"}
            << QStringList{"1m", "3m", "5m", "15m", "1h", "4h", "1d", "2d", "3d", "5d", "1w", "1M"};
        // These seven codes are offered whatever the backend lists. The backend's own codes are
        // merged in between them, by length of the timeframe and not in the order received.
        QTest::newRow("nothing from the backend") << QStringList{} << QStringList{"1m", "3m", "5m", "2d", "3d", "5d", "1w"};
        // 5m comes both from the backend and from the fixed codes but shows once, and 7x moves
        // from first place to last.
        QTest::newRow("unknown code last, repeats once")
            << QStringList{"7x", "1h", "5m", "1y"} << QStringList{"1m", "3m", "5m", "1h", "2d", "3d", "5d", "1w", "1y", "7x"};
    }
    void timeframeOptions()
    {
        QFETCH(QStringList, backend);
        QFETCH(QStringList, offered);
        QCOMPARE(chartTimeframeList(backend), offered);
    }

    void candleSource()
    {
        // This list includes 1w, a code that is offered even without the backend, so the checks
        // below can tell "offered anyway" from "missing in the backend".
        const QStringList backend{"15m", "1h", "4h", "1d", "1M", "1w"};
        QVERIFY(needsExchangeCandles(QStringLiteral("5m"), backend));
        QVERIFY(!needsExchangeCandles(QStringLiteral("15m"), backend));
        QVERIFY(!needsExchangeCandles(QStringLiteral("1w"), backend));  // the backend lists it
        QVERIFY(!needsExchangeCandles(QStringLiteral("1M"), backend));
        // With no timeframe chosen there is nothing to ask the exchange for.
        QVERIFY(!needsExchangeCandles(std::nullopt, backend));
    }

    void parsesThePayloadOnce()
    {
        // The data array mixes two objects with a number, a text, a null and an array. Only the
        // objects become candles, so six entries give a count of 2. The members around data are
        // there for the order check further down.
        const QByteArray body = "{\"symbol\":\"ETH/USDT\",\"first\":1,\"data\":["
                                "{\"open_time_ms\":1000,\"timestamp\":\"2024-01-01 08:00:00\",\"open\":\"1.5\",\"high\":2,"
                                "\"low\":\"x\",\"close\":1.75,\"volume\":3},"
                                "7, \"text\", null, [1,2],"
                                "{\"open_time_ms\":\"2000\",\"close\":\"2.25\"}],"
                                "\"has_more_history\":\"true\",\"last\":[1]}";
        const CandlePayloadPtr p = payloadOf(body);
        QVERIFY(p->data());
        QCOMPARE(p->candleCount(), 2);
        const CandleRecord &a = p->data()->at(0);
        QCOMPARE(a.openTimeMs, qint64(1000));
        QVERIFY(a.openTimeIsNumber);
        QCOMPARE(a.timestamp, QStringLiteral("2024-01-01 08:00:00"));
        QCOMPARE(a.open, 1.5);
        QCOMPARE(a.low, 0.0);  // a number that does not parse reads 0
        const CandleRecord &b = p->data()->at(1);
        QCOMPARE(b.openTimeMs, qint64(2000));
        // The text "2000" still gives the time 2000; the flag records that it did not arrive as a
        // JSON number.
        QVERIFY(!b.openTimeIsNumber);
        QCOMPARE(b.close, 2.25);
        // The columns follow the kept records only, so skipped entries leave no gap: index 1 is
        // the candle that stood sixth in the array.
        QCOMPARE(p->data()->series()->close, (plot::Series{1.75, 2.25}));
        QVERIFY(!p->hasMoreHistory());  // only the boolean true counts
        QCOMPARE(*p->symbol(), QStringLiteral("ETH/USDT"));

        // Members other than data stay, in their order; a copy with one member changed keeps the
        // very same candle list.
        QStringList keys;
        for (const auto &member : p->fields())
            keys.append(json::toQString(member.key()));
        // The data member is missing from the fields because the candles are held apart, as a list
        // that copies can share.
        QCOMPARE(keys, (QStringList{"symbol", "first", "has_more_history", "last"}));
        const CandlePayloadPtr copy = p->withField(payloadkey::kSymbol, json::str(QStringLiteral("BTC/USDT")))
                                          ->withField(payloadkey::kSource, json::Value("binance"));
        // The pointers are compared, not the values, because the chart's indicator cache depends
        // on this identity.
        QCOMPARE(copy->data().get(), p->data().get());
        QVERIFY(copy->isFromExchange());
        // Replacing a value keeps the member's place: symbol is still first and has not moved
        // behind last.
        QCOMPARE(json::toQString(copy->fields().begin()->key()), QStringLiteral("symbol"));
        QCOMPARE(*copy->symbol(), QStringLiteral("BTC/USDT"));
    }

    void dataThatIsNoList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("absent") << QByteArray("{\"symbol\":\"BTC/USDT\"}");
        QTest::newRow("an object") << QByteArray("{\"symbol\":\"BTC/USDT\",\"data\":{\"a\":1}}");
        QTest::newRow("null") << QByteArray("{\"symbol\":\"BTC/USDT\",\"data\":null}");
    }
    void dataThatIsNoList()
    {
        QFETCH(QByteArray, body);
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        chart.applyLoadedCandlePayload(payloadOf(body), std::nullopt);
        // The payload itself is accepted, as its other members are still of use; it just counts no
        // candles.
        QVERIFY(chart.payload());
        QCOMPARE(chart.payload()->candleCount(), 0);
        QVERIFY(!chart.viewFitted());
        QCOMPARE(chart.maxZoomScale(), 8.0);
        QCOMPARE(chart.visibleFirstIndex(), 0);
        // First 0 with last -1 is the empty range, so a loop from first to last does not run.
        QCOMPARE(chart.visibleLastIndex(), -1);
        QCOMPARE(chart.transform().matrix(), plot::Matrix4::identity());
        QVERIFY(chart.parseCandlePayloadData().empty());
    }

    void indicatorCacheFollowsTheCandleList()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        const CandlePayloadPtr first = payloadWithCandles(50);
        chart.applyLoadedCandlePayload(first, std::nullopt);
        QCOMPARE(chart.candleFieldSeries(QStringLiteral("close")).size(), size_t(50));
        // The generated closes end 99.5 above the count: 50 candles give 149.5 here, and 300 give
        // 399.5 in appliesAndFits.
        QCOMPARE(chart.candleFieldSeries(QStringLiteral("close")).back(), 149.5);
        // The fields are the candle list's own columns, not copies.
        QCOMPARE(&chart.candleFieldSeries(QStringLiteral("close")), &first->data()->series()->close);
        // An unknown field reads as zeros, one per candle, so that indexes stay valid. This call
        // also creates the input-unknown entry, which the steps below use as a marker for whether
        // the cache was emptied; it has to come before them.
        QCOMPARE(chart.candleFieldSeries(QStringLiteral("unknown")), plot::Series(50, 0.0));
        QVERIFY(chart.indicatorCache().contains("input-unknown"));

        // A new payload object around the same candle list keeps the entries.
        chart.applyLoadedCandlePayload(first->withField(payloadkey::kLastUpdated, json::Value("later")), std::nullopt);
        QVERIFY(chart.indicatorCache().contains("input-unknown"));

        // Other candles empty the cache.
        const CandlePayloadPtr second = payloadWithCandles(50);
        chart.applyLoadedCandlePayload(second, std::nullopt);
        QVERIFY(!chart.indicatorCache().contains("input-unknown"));
        QCOMPARE(chart.candleFieldSeries(QStringLiteral("high")).front(), 101.0);
        QCOMPARE(&chart.candleFieldSeries(QStringLiteral("high")), &second->data()->series()->high);
    }

    // The volume bars read each candle's volume as a number or as numeric text; text that is no
    // number draws a bar of height 0.
    void volumeBarsReadNumericText_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<double>("bar");
        QTest::newRow("numeric text") << QStringLiteral("12.5") << 12.5;
        QTest::newRow("unparsable text") << QStringLiteral("n/a") << 0.0;
    }
    void volumeBarsReadNumericText()
    {
        QFETCH(QString, volume);
        QFETCH(double, bar);
        CandleReplyShape shape;
        shape.count = 20;
        shape.hasMore = false;
        json::Object body = json::decode(candleReply(shape)).as_object();
        // Only candle 3 gets the text, which leaves its neighbours at the generated volume for
        // comparison.
        body["data"].as_array()[3].as_object()["volume"] = json::str(volume);
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        chart.applyLoadedCandlePayload(CandlePayload::fromObject(body), std::nullopt);
        const IndicatorPanelSpec spec = buildVolumePanelSpec(chart);
        // Every candle closes above its open: all bars are rising ones.
        QCOMPARE(spec.seriesValues[0][3], bar);
        // The candle before is untouched by the bad or textual value beside it.
        QCOMPARE(spec.seriesValues[0][2], 10.0);
        // Each candle has its bar in the rising or the falling series and NaN in the other. A
        // volume that cannot be read is a rising bar of height 0 and not such a gap.
        QVERIFY(std::isnan(spec.seriesValues[1][3]));
    }

    // The sub-panels built from the state hand over the series the indicator cache holds: a
    // build over the same candles (a pan) shares them with the one before, and new candles bring
    // series equal to a build from scratch over them.
    void panelSeriesFollowTheCandles_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("history");
        QTest::newRow("same candles (a pan)") << "same" << 120;
        QTest::newRow("last candle ticked") << "tick" << 120;
        QTest::newRow("last candle ticked down") << "tick-down" << 120;
        QTest::newRow("candle appended") << "append" << 120;
        // The bars continue from the list before: a single candle, and a long history.
        QTest::newRow("the only candle ticked") << "tick-down" << 1;
        QTest::newRow("candle appended to one") << "append" << 1;
        QTest::newRow("last of 20,000 ticked") << "tick" << 20000;
        QTest::newRow("last of 20,000 ticked down") << "tick-down" << 20000;
        QTest::newRow("candle appended to 20,000") << "append" << 20000;
    }
    void panelSeriesFollowTheCandles()
    {
        QFETCH(QString, change);
        QFETCH(int, history);
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        std::vector<CandleRecord> records = walkRecords(history);
        // The fields carry no data member; the candle list goes to make() as its own argument.
        json::Object fields;
        fields["symbol"] = "BTC/USDT";
        fields["timeframe"] = "1h";
        chart.applyLoadedCandlePayload(CandlePayload::make(fields, std::make_shared<const CandleList>(records)), std::nullopt);
        // Both specs are built before the change and kept until the end, so the series they share
        // can be compared with those of the later build.
        const IndicatorPanelSpec volumeBefore = buildVolumePanelSpec(chart);
        const IndicatorPanelSpec macdBefore = buildMacdPanelSpec(chart);
        // This reference points into records. The append branch assigns a new vector, after which
        // it must not be read; only the tick branch uses it.
        CandleRecord &last = records.back();
        if (change == "tick" || change == "tick-down") {
            // Far enough to turn the last bar and the last histogram value to the other side.
            last.close = change == "tick" ? last.open + 900 : last.open - 900;
            // High and low are stretched to include the moved close, which keeps the candle
            // consistent, for example when a close 900 above the open passes the old high.
            last.high = std::max(last.high, last.close);
            last.low = std::min(last.low, last.close);
            last.volume += 40;
        } else if (change == "append") {
            records = walkRecords(history + 1);
        }
        // For "same" nothing is merged, so the second build runs over the very same list, as it
        // does while panning.
        if (change != "same")
            chart.mergeLiveCandles(chart.payload(), records);
        const IndicatorPanelSpec volume = buildVolumePanelSpec(chart);
        const IndicatorPanelSpec macd = buildMacdPanelSpec(chart);
        for (size_t k = 0; k < 4; ++k) {
            // This compares which series object is held, not its values: the same candles must
            // reuse all four, and any change must replace all four.
            QCOMPARE(volume.seriesValues.shared(k) == volumeBefore.seriesValues.shared(k), change == "same");
            QCOMPARE(macd.seriesValues.shared(k) == macdBefore.seriesValues.shared(k), change == "same");
        }
        // This cache has seen no earlier list, so its series are computed from the start and serve
        // as the reference for those the chart continued from the list before.
        indicators::IndicatorCache fresh;
        const indicators::CandleSeries &columns = *chart.payload()->data()->series();
        fresh.beginCandleList(chart.payload()->data()->series());
        const int n = chart.payload()->candleCount();
        // The inputs hold pointers to averages that live in the fresh cache, so that cache has to
        // outlive them.
        const VolumeInputs inputs{columns.volume, columns.open, columns.close, &indicators::volumeMa5Series(fresh),
                                  &indicators::volumeMa10Series(fresh)};
        const OscillatorColors colors = currentOscillatorColors();
        // The reference uses the full range and a default screen, which may differ from the
        // chart's own. Only the series are compared, and these must not depend on the view.
        QVERIFY(sameSeriesBits(volume.seriesValues,
                               volumePanelSpec(inputs, n, {0, n - 1}, n - 1, ChartScreen{}, colors).seriesValues));
        QVERIFY(sameSeriesBits(macd.seriesValues,
                               macdPanelSpec(indicators::macdSeries(fresh), n, {0, n - 1}, n - 1, colors).seriesValues));
    }

    void appliesAndFits()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart(QSize(390, 844), 380);
        // A crosshair is placed before the load so that the check below can show the load clears
        // it.
        chart.setCrosshairIndex(5);
        chart.applyLoadedCandlePayload(payloadWithCandles(300, QStringLiteral("SOL/USDT")), std::nullopt);
        QCOMPARE(chart.symbol(), std::optional<QString>(QStringLiteral("SOL/USDT")));
        QCOMPARE(chart.timeframe(), std::optional<QString>(QStringLiteral("1h")));
        QVERIFY(chart.viewFitted());
        // 300 candles on a narrow window aim at 60 in view, hence 5; the limit is 300 / 12 = 25.
        QCOMPARE(chart.zoomScale(), 5.0);
        QCOMPARE(chart.maxZoomScale(), 25.0);
        QCOMPARE(chart.renderedScale(), 5.0);
        QCOMPARE(chart.crosshairIndex(), std::nullopt);
        QVERIFY(!chart.olderLoadArmed());
        QCOMPARE(chart.visibleLastIndex(), 299);
        // The axis is 300.2 / 0.98 = 306.3 units long, and at scale 5 the view starts 0.98 x 0.8 =
        // 78.4% along it, near candle 240.
        QVERIFY(chart.visibleFirstIndex() > 200);
        QCOMPARE(chart.chartZoomRatio(), 1.0);
        QCOMPARE(rig.titles.title(chart.titleToken())->lastClose, std::optional<double>(399.5));
        QCOMPARE(rig.titles.title(chart.titleToken())->symbol, QStringLiteral("SOL/USDT"));
        // The next load keeps the zoom as a candle count.
        QCOMPARE(*chart.visibleCandleSpan(), 60.0);
    }

    void fitWaitsForTheFirstLayout()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        // A panel width of 0 stands for a chart whose price panel has no layout yet.
        PriceChartState &chart = rig.makeChart(QSize(1280, 720), 0);
        chart.applyLoadedCandlePayload(payloadWithCandles(900), std::nullopt);
        // Until a width is known the chart reports every candle as visible and keeps the default
        // limit of 8.
        QVERIFY(!chart.viewFitted());
        QCOMPARE(chart.visibleLastIndex(), 899);
        QCOMPARE(chart.maxZoomScale(), 8.0);

        QWidget panel;
        panel.resize(858, 400);
        chart.setPricePanel(&panel);
        // The fit may come in a later turn of the event loop, so the test waits for it instead of
        // checking at once.
        QTRY_VERIFY(chart.viewFitted());
        // The waiting payload is fitted with the usual numbers: 900 / 300 = 3 and 900 / 12 = 75.
        QCOMPARE(chart.zoomScale(), 3.0);
        QCOMPARE(chart.maxZoomScale(), 75.0);
        QCOMPARE(chart.transform().matrix().scaleOf(), 3.0);
        // The range follows the fitted view, not every candle.
        QCOMPARE(chart.visibleLastIndex(), 899);
        // At scale 3, anchored at 0.75, the view starts halfway along an axis of about 1200 units,
        // near candle 600. A range left over from before the fit would start at 0.
        QVERIFY2(chart.visibleFirstIndex() > 500, qPrintable(QString::number(chart.visibleFirstIndex())));
        // The panel is declared after the rig and so is destroyed before it; the chart has to let
        // go of it first.
        chart.setPricePanel(nullptr);
    }

    void coinTabs()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        for (int i = 1; i <= 10; ++i)
            chart.addCoinTab(QStringLiteral("C%1/USDT").arg(i));
        // C3 is already there, so the ten tabs stay as they are.
        chart.addCoinTab(QStringLiteral("C3/USDT"));
        QCOMPARE(chart.coinTabs().size(), 10);
        // An eleventh symbol pushes out the oldest tab, C1, and goes to the end.
        chart.addCoinTab(QStringLiteral("NEW/USDT"));
        QCOMPARE(chart.coinTabs().size(), 10);
        QCOMPARE(chart.coinTabs().front(), QStringLiteral("C2/USDT"));
        QCOMPARE(chart.coinTabs().back(), QStringLiteral("NEW/USDT"));

        chart.selectChartSymbol(QStringLiteral("C5/USDT"));
        QCOMPARE(*chart.symbol(), QStringLiteral("C5/USDT"));
        // Closing the current tab has to pick another symbol, since the chart would otherwise show
        // one that has no tab.
        chart.removeCoinTab(QStringLiteral("C5/USDT"));
        QCOMPARE(*chart.symbol(), QStringLiteral("C4/USDT"));  // the tab to its left
        QVERIFY(!chart.coinTabs().contains(QStringLiteral("C5/USDT")));
        chart.selectChartSymbol(QStringLiteral("C2/USDT"));
        chart.removeCoinTab(QStringLiteral("C2/USDT"));
        QCOMPARE(*chart.symbol(), QStringLiteral("C3/USDT"));  // the first tab went: the new first one
        chart.removeCoinTab(QStringLiteral("NOT/USDT"));
        // Ten tabs less C5 and C2 leave eight; removing a symbol that has no tab changes nothing.
        QCOMPARE(chart.coinTabs().size(), 8);
    }

    void theOnlyTabStays()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        FakeLinkedCoins linked;
        rig.linkedCoins = &linked;
        PriceChartState &chart = rig.makeChart();
        chart.selectChartSymbol(QStringLiteral("BTC/USDT"));
        chart.selectChartSymbol(QStringLiteral("BTC/USDT"));  // the current one: nothing
        // The linked view hears of the pick once, although the symbol was selected twice.
        QCOMPARE(linked.picked, QStringList{QStringLiteral("BTC/USDT")});
        chart.removeCoinTab(QStringLiteral("BTC/USDT"));
        QCOMPARE(chart.coinTabs(), QStringList{QStringLiteral("BTC/USDT")});
        QCOMPARE(*chart.symbol(), QStringLiteral("BTC/USDT"));
    }

    void readoutCandle_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("crosshair");  // < -100: none
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("readout");
        QTest::addColumn<int>("rangeFirst");
        QTest::addColumn<int>("rangeLast");
        QTest::newRow("pointer over the third of 100") << 100 << 2 << 40 << 99 << 2 << 40 << 99;
        // Without a pointer the readout follows the last visible candle, 80, and not the newest
        // one, 99.
        QTest::newRow("pointer gone") << 100 << -1000 << 40 << 80 << 80 << 40 << 80;
        // A last index of -1 means no range is known yet, so the whole list counts as visible and
        // the readout takes candle 49.
        QTest::newRow("no fit yet") << 50 << -1000 << 0 << -1 << 49 << 0 << 49;
        // Index 70 does not exist among 50 candles, so it is treated like no crosshair instead of
        // being clamped to 49.
        QTest::newRow("crosshair beyond the candles") << 50 << 70 << 10 << 45 << 45 << 10 << 45;
        // Both ends are clamped to the last candle, which leaves a range of one and not an empty
        // one.
        QTest::newRow("range beyond the candles") << 50 << -1000 << 60 << 90 << 49 << 49 << 49;
        // With no candles the readout is -1, which callers must check before using it as an index.
        QTest::newRow("no candles") << 0 << 3 << 0 << 10 << -1 << 0 << -1;
    }
    void readoutCandle()
    {
        QFETCH(int, count);
        QFETCH(int, crosshair);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, readout);
        QFETCH(int, rangeFirst);
        QFETCH(int, rangeLast);
        const std::optional<int> cross = crosshair < -100 ? std::nullopt : std::optional<int>(crosshair);
        QCOMPARE(readoutCandleIndex(count, cross, first, last), readout);
        QCOMPARE(visibleCandleRange(count, first, last), (plot::IndexRange{rangeFirst, rangeLast}));
    }

    void tdCounts_data()
    {
        QTest::addColumn<double>("screenWidth");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("plotWidth");  // < 0: unknown
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("axisSpan");
        QTest::addColumn<double>("font");
        QTest::addColumn<bool>("all");
        // On the wide screen the zoom ratio decides, and 3.0 itself already counts.
        QTest::newRow("wide screen, ratio 2.9") << 1280.0 << 2.9 << 800.0 << 2.9 << 400.0 << 11.0 << false;
        QTest::newRow("wide screen, ratio 3.0") << 1280.0 << 3.0 << 800.0 << 3.0 << 400.0 << 11.0 << true;
        // A slot is the plot width times the scale over the axis span: 600 x 1.2 / 200 = 3.6 px,
        // too tight for a 10 px font. At scale 4.8 it is 14.4 px and the counts fit.
        QTest::newRow("800 wide, 3.6 px slots") << 800.0 << 1.2 << 600.0 << 1.2 << 200.0 << 10.0 << false;
        QTest::newRow("800 wide, 14.4 px slots") << 800.0 << 1.2 << 600.0 << 4.8 << 200.0 << 10.0 << true;
        // The slots would be 600 x 40 / 200 = 120 px wide, yet the low zoom ratio alone keeps the
        // counts hidden.
        QTest::newRow("800 wide, ratio below 1.1") << 800.0 << 1.05 << 600.0 << 40.0 << 200.0 << 10.0 << false;
        QTest::newRow("800 wide, no width yet") << 800.0 << 2.0 << -1.0 << 40.0 << 200.0 << 10.0 << false;
    }
    void tdCounts()
    {
        QFETCH(double, screenWidth);
        QFETCH(double, ratio);
        QFETCH(double, plotWidth);
        QFETCH(double, scale);
        QFETCH(double, axisSpan);
        QFETCH(double, font);
        QFETCH(bool, all);
        TdCountInputs in;
        in.screenWidth = screenWidth;
        in.zoomRatio = ratio;
        in.candleCount = 200;
        in.plotWidth = plotWidth < 0 ? std::nullopt : std::optional<double>(plotWidth);
        in.scale = scale;
        in.axisSpan = axisSpan;
        in.smallFontSize = font;
        QCOMPARE(showAllTdCounts(in), all);
    }

    void safeScaleRatios_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("ratio");
        // An unusable first value makes the whole result 1, not 1 / 2. An unusable divisor counts
        // as 1 instead, so (3, 0) gives 3.
        QTest::newRow("(0, 2)") << 0.0 << 2.0 << 1.0;
        QTest::newRow("(3, 0)") << 3.0 << 0.0 << 3.0;
        QTest::newRow("(3, 2)") << 3.0 << 2.0 << 1.5;
        QTest::newRow("(inf, 2)") << qInf() << 2.0 << 1.0;
        QTest::newRow("(3, nan)") << 3.0 << qQNaN() << 3.0;
    }
    void safeScaleRatios()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, ratio);
        QCOMPARE(safeScaleRatio(a, b), ratio);
    }

    void oneRebuildPerTurn()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        PriceChartState &chart = rig.makeChart();
        // Loading the preferences can notify too, so the test lets that finish before it starts
        // counting.
        QTRY_VERIFY(chart.preferencesLoaded());
        testsupport::pump();
        QSignalSpy rebuilds(&chart, &ui::Notifier::changed);
        chart.applyLoadedCandlePayload(payloadWithCandles(40), std::nullopt);
        chart.setCrosshairIndex(3);
        chart.setCrosshairIndex(4);
        chart.toggleValuesHidden();
        // Four changes in a row have only scheduled a rebuild; a signal here would mean one of
        // them notified directly.
        QCOMPARE(rebuilds.count(), 0);
        QTRY_COMPARE(rebuilds.count(), 1);
        // Another round of events would bring out a second rebuild that was queued behind the
        // first.
        testsupport::pump();
        QCOMPARE(rebuilds.count(), 1);
    }
};

QV_TEST_CLASS(ChartDataModelTest)
#include "chart_data_model_test.moc"
