// Candle loads against the fake backend and the fake exchange: the first page and the older page
// that follows it, exchange timeframes with the 20-candle probe, loads that overtake each other,
// older pages that arrive too late or repeat the boundary candle, rate limits and a chart that
// goes away while it waits.
#include "chart_state_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "plot/view_transform.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace chart;
using namespace charttest;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;

namespace {

// Keeps the recorded requests whose query carries the marker, in the order requestsTo() lists
// them. The marker is what tells an older page from a first page on the same path: before_time_ms
// on the backend, endTime on the exchange.
QList<RecordedRequest> olderRequests(const testsupport::FakeBackend &server, const QString &path, const char *marker)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : server.requestsTo(path))
        if (r.query.hasQueryItem(QString::fromLatin1(marker)))
            out.append(r);
    return out;
}

// Decodes the value fully, so a symbol sent with an escaped slash still compares equal to
// "BTC/USDT". A missing key and an empty value both come back empty, which is why the tests check
// absence with hasQueryItem() instead.
QString queryValue(const RecordedRequest &r, const char *key)
{
    return r.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

} // namespace

// Each test builds its own rig, and the order of the steps matters: start, sign in, save
// preferences and install the replies, then makeChart(), because the chart begins to load by
// itself. Negative checks pump the event loop first, so that an unwanted request has had time to
// show up.
class CandleLoadingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstPageThenOneOlderPage()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        QList<bool> reported;
        PriceChartParams params;
        params.onLoadingChanged = [&](bool loading) { reported.append(loading); };
        PriceChartState &chart = rig.makeChart(QSize(1280, 720), 858, params);

        // The payload is null until the first reply, so the condition polls 0 until then. The
        // total is the first page's 300 candles plus the 120 of the older page that the chart
        // fetches unasked.
        QTRY_COMPARE(chart.payload() ? chart.payload()->candleCount() : 0, 420);
        const RecordedRequest first = rig.backend.requestsTo(kCandlesPath).front();
        QCOMPARE(queryValue(first, "limit"), QStringLiteral("300"));
        QVERIFY(!first.query.hasQueryItem(QStringLiteral("symbol")));  // nothing saved: the reply names both
        QVERIFY(!first.query.hasQueryItem(QStringLiteral("timeframe")));
        QCOMPARE(queryValue(first, "timezone"), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer tok-1"));

        const QList<RecordedRequest> older = olderRequests(rig.backend, kCandlesPath, "before_time_ms");
        QCOMPARE(older.size(), 1);
        // The older page is keyed on the open time of the oldest candle held, and it names the
        // symbol and timeframe that the first reply supplied. It carries no limit, unlike the
        // first request.
        QCOMPARE(queryValue(older.front(), "before_time_ms"), QString::number(kFirstOpenMs));
        QVERIFY(!older.front().query.hasQueryItem(QStringLiteral("limit")));
        QCOMPARE(queryValue(older.front(), "symbol"), QStringLiteral("BTC/USDT"));
        QCOMPARE(queryValue(older.front(), "timeframe"), QStringLiteral("1h"));

        QTRY_VERIFY(!chart.loadingOlder());
        QVERIFY(!chart.isLoading());
        QTRY_VERIFY(!reported.isEmpty() && !reported.back());
        QCOMPARE(*chart.symbol(), QStringLiteral("BTC/USDT"));
        QCOMPARE(*chart.timeframe(), QStringLiteral("1h"));
        QCOMPARE(chart.availableTimeframes(), (QStringList{"15m", "1h", "4h", "1d"}));
        const CandlePayload &payload = *chart.payload();
        // The payload's own field holds eleven timeframes while the chart's getter above returns
        // four. The other seven, such as 3m and 1w, must not leak into availableTimeframes().
        QCOMPARE(parseStringListField(payload.field(payloadkey::kAvailableTimeframes)),
                 (QStringList{"1m", "3m", "5m", "15m", "1h", "4h", "1d", "2d", "3d", "5d", "1w"}));
        QCOMPARE(*payload.text("server_note"), QStringLiteral("kept"));
        QCOMPARE(payload.data()->front().openTimeMs, kFirstOpenMs - 120 * kHourMs);
        // The refit keeps 300 candles in view of the 420.
        QVERIFY(std::fabs(chart.transform().matrix().scaleOf() - 420.0 / 300.0) < 1e-9);
        QCOMPARE(chart.visibleLastIndex(), 419);
        QCOMPARE(chart.maxZoomScale(), 35.0);
        QVERIFY(chart.hasMoreHistory());
        // Counted again once everything has settled: more history is still on offer, yet neither
        // the landing of the page nor the refit has asked for a second one.
        QCOMPARE(olderRequests(rig.backend, kCandlesPath, "before_time_ms").size(), 1);
    }

    // The exchange reply has no flag for further history, so the page size decides: 300 rows fill
    // the requested limit and mean there may be more, while 299 fall short of it and end the
    // history.
    void exchangeTimeframe_data()
    {
        QTest::addColumn<int>("klines");
        QTest::addColumn<bool>("more");
        QTest::newRow("300 klines: more history") << 300 << true;
        QTest::newRow("299 klines: the first ever") << 299 << false;
    }
    void exchangeTimeframe()
    {
        QFETCH(int, klines);
        QFETCH(bool, more);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.saveChartSymbol(QStringLiteral("BTC/USDT"), QStringLiteral("3m"));
        CandleReplyShape backendReply;
        // The saved 3m is missing from this list, which is what sends the chart on to the exchange
        // for its candles.
        backendReply.availableTimeframes = {QStringLiteral("15m"), QStringLiteral("1h")};
        rig.serveCandles({{QStringLiteral("BTC/USDT"), backendReply}});
        const qint64 newest = kFirstOpenMs + 500 * kHourMs;
        rig.exchange.onHandler("GET", kKlinesPath, [&](const RecordedRequest &r) {
            // Builds an older page that joins the first without a gap. With endTime = newest - 299
            // h - 1 ms, the last row opens at endTime - 1 h + 1 ms = newest - 300 h, one hour
            // before the oldest candle already held.
            if (r.query.hasQueryItem(QStringLiteral("endTime")))
                return FakeResponse::json(200, klineRows(300, r.query.queryItemValue(QStringLiteral("endTime")).toLongLong() - kHourMs + 1));
            return FakeResponse::json(200, klineRows(klines, newest));
        });
        PriceChartState &chart = rig.makeChart();

        QTRY_VERIFY(chart.payload() && !chart.isLoading());
        QVERIFY(chart.payload()->isFromExchange());
        QCOMPARE(*chart.timeframe(), QStringLiteral("3m"));
        // The backend is still asked first, with the saved timeframe and the full limit. Its reply
        // is what reveals that 3m is not among its timeframes.
        const RecordedRequest first = rig.backend.requestsTo(kCandlesPath).front();
        QCOMPARE(queryValue(first, "timeframe"), QStringLiteral("3m"));
        QCOMPARE(queryValue(first, "limit"), QStringLiteral("300"));
        const RecordedRequest page = rig.exchange.requestsTo(kKlinesPath).front();
        // The exchange takes the pair without the slash that the backend's form has.
        QCOMPARE(queryValue(page, "symbol"), QStringLiteral("BTCUSDT"));
        QCOMPARE(queryValue(page, "interval"), QStringLiteral("3m"));
        QCOMPARE(queryValue(page, "limit"), QStringLiteral("300"));
        const CandleRecord &newestCandle = chart.payload()->data()->back();
        QCOMPARE(newestCandle.openTimeMs, newest);
        QCOMPARE(newestCandle.close, 101.0);
        // The timestamp text is made from the open time in the chart's time zone, and the
        // payload's last-updated text repeats that of the newest candle.
        QCOMPARE(newestCandle.timestamp, candleTimestampText(newest, chartTimeZone(QStringLiteral("Asia/Kuala_Lumpur"))));
        QCOMPARE(*chart.payload()->text(payloadkey::kLastUpdated), newestCandle.timestamp);

        if (more) {
            QTRY_COMPARE(chart.payload()->candleCount(), 600);
            const QList<RecordedRequest> older = olderRequests(rig.exchange, kKlinesPath, "endTime");
            QCOMPARE(older.size(), 1);
            // The 300 hourly rows run from newest - 299 h to newest. One millisecond less than the
            // oldest open time keeps that candle out of the next page, so the total is exactly
            // 600.
            QCOMPARE(queryValue(older.front(), "endTime"), QString::number(newest - 299 * kHourMs - 1));
            QCOMPARE(queryValue(older.front(), "limit"), QStringLiteral("300"));
        } else {
            QVERIFY(!chart.hasMoreHistory());
            testsupport::pump(50);
            QCOMPARE(chart.payload()->candleCount(), 299);
            QVERIFY(olderRequests(rig.exchange, kKlinesPath, "endTime").isEmpty());
        }
        QTRY_VERIFY(!chart.loadingOlder());

        // The next load of that timeframe probes the backend with 20 candles and no timeframe.
        rig.backend.clearRequests();
        // Moves the clock one millisecond beyond the share window, so that no reply still inside
        // it can answer the coming load. With the request log cleared as well, the count of 1
        // below can only be the probe.
        rig.now += api::PriceCandlesApi::kShareWindowMs + 1;
        chart.updateParams(PriceChartParams{1, {}, false});
        QTRY_COMPARE(rig.backend.countOf(kCandlesPath), 1);
        const RecordedRequest probe = rig.backend.requestsTo(kCandlesPath).front();
        QCOMPARE(queryValue(probe, "limit"), QStringLiteral("20"));
        QVERIFY(!probe.query.hasQueryItem(QStringLiteral("timeframe")));
        QCOMPARE(queryValue(probe, "symbol"), QStringLiteral("BTC/USDT"));
        QTRY_VERIFY(!chart.isLoading());
        // The probe names no timeframe, yet its reply must not pull the chart off 3m: the candles
        // shown are again those of the exchange.
        QVERIFY(chart.payload()->isFromExchange());
        QCOMPARE(*chart.timeframe(), QStringLiteral("3m"));
    }

    // A 429 from the exchange is handled as if it had returned no klines: the chart falls back to
    // the candles the backend already sent and notes how long to leave the exchange alone.
    void rateLimitCountsAsNoKlines()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.saveChartSymbol(QStringLiteral("BTC/USDT"), QStringLiteral("5m"));
        CandleReplyShape backendReply;
        // The backend answers with 15m although 5m was saved, so the timeframe shown at the end
        // tells which source won. Without further history no older page can follow, and the count
        // stays at 300.
        backendReply.timeframe = QStringLiteral("15m");
        backendReply.hasMore = false;
        backendReply.availableTimeframes = {QStringLiteral("15m"), QStringLiteral("1h")};
        rig.serveCandles({{QStringLiteral("BTC/USDT"), backendReply}});
        FakeResponse limited = FakeResponse::json(429, "{\"code\":-1003}");
        limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("120")));
        rig.exchange.on("GET", kKlinesPath, limited);
        PriceChartState &chart = rig.makeChart();

        QTRY_VERIFY(chart.payload() && !chart.isLoading());
        // Retry-After is in seconds: 120 becomes 120000 ms on top of the rig's clock. That clock
        // moves only when the test moves it, so the deadline can be compared exactly.
        QCOMPARE(chart.backoffUntil(), std::optional<qint64>(rig.now + 120000));
        QVERIFY(!chart.payload()->isFromExchange());
        QCOMPARE(*chart.timeframe(), QStringLiteral("15m"));  // the backend's reply is shown
        QCOMPARE(chart.payload()->candleCount(), 300);
        QCOMPARE(rig.exchange.countOf(kKlinesPath), 1);
    }

    // The newest page succeeds and the automatic older page is refused. The refusal must keep the
    // 300 candles and the promise of more history, and only delay the next attempt.
    void olderPagesWaitForTheBackoff()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.saveChartSymbol(QStringLiteral("BTC/USDT"), QStringLiteral("1m"));
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        const qint64 newest = kFirstOpenMs + 500 * kHourMs;
        FakeResponse limited = FakeResponse::json(418, "{\"code\":-1003}");
        rig.exchange.onHandler("GET", kKlinesPath, [&](const RecordedRequest &r) {
            return r.query.hasQueryItem(QStringLiteral("endTime")) ? limited : FakeResponse::json(200, klineRows(300, newest));
        });
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.payload() && chart.payload()->isFromExchange() && !chart.isLoading());
        // Request one is the newest page and request two the refused older page. Waiting for both
        // pins the backoff to the older load before the clock is moved.
        QTRY_COMPARE(rig.exchange.countOf(kKlinesPath), 2);
        QTRY_VERIFY(!chart.loadingOlder());
        QCOMPARE(chart.backoffUntil(), std::optional<qint64>(rig.now + 300000));  // 418 without a retry-after
        QCOMPARE(chart.payload()->candleCount(), 300);
        QVERIFY(chart.hasMoreHistory());

        // At 299 s, one second before the deadline, a pan sends nothing. At exactly 300 s the next
        // pan sends the third request, so the deadline itself no longer blocks.
        rig.now += 299000;
        testsupport::run(chart.maybeLoadOlderOnPan(plot::Matrix4::identity()));
        QCOMPARE(rig.exchange.countOf(kKlinesPath), 2);
        rig.now += 1000;
        testsupport::run(chart.maybeLoadOlderOnPan(plot::Matrix4::identity()));
        QCOMPARE(rig.exchange.countOf(kKlinesPath), 3);
    }

    // Starts a slow ETH load and overtakes it with a fast BTC load. The late ETH reply must change
    // neither the candles nor the loading state, and must not be shown even for a moment.
    void onlyTheNewestLoadApplies()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.saveChartSymbol(QStringLiteral("ETH/USDT"), QStringLiteral("1h"));
        CandleReplyShape eth;
        eth.symbol = QStringLiteral("ETH/USDT");
        eth.hasMore = false;
        CandleReplyShape btc;
        btc.symbol = QStringLiteral("BTC/USDT");
        // The count differs from the 300 of the ETH reply, so that the candle count as well as the
        // symbol tells which reply was applied.
        btc.count = 200;
        btc.hasMore = false;
        rig.backend.onHandler("GET", kCandlesPath, [&](const RecordedRequest &r) {
            const bool isEth = queryValue(r, "symbol") == QLatin1String("ETH/USDT");
            FakeResponse response = FakeResponse::json(200, candleReply(isEth ? eth : btc));
            response.delayMs = isEth ? 300 : 0;
            return response;
        });
        QList<bool> reported;
        PriceChartParams params;
        params.onLoadingChanged = [&](bool loading) { reported.append(loading); };
        QList<QString> shown;
        PriceChartState &chart = rig.makeChart(QSize(1280, 720), 858, params);
        // Records the symbol at every change notification. A check of the final state alone would
        // miss an ETH payload that was shown briefly and then replaced.
        connect(&chart, &ui::Notifier::changed, &chart, [&] {
            if (chart.payload())
                shown.append(*chart.payload()->symbol());
        });
        // The ETH request has to reach the backend before the symbol changes; otherwise the two
        // loads might not overlap at all.
        QTRY_COMPARE(rig.backend.countOf(kCandlesPath), 1);
        chart.selectChartSymbol(QStringLiteral("BTC/USDT"));

        QTRY_VERIFY(chart.payload() && !chart.isLoading());
        QCOMPARE(*chart.payload()->symbol(), QStringLiteral("BTC/USDT"));
        // Wait for the first load's late reply and let the chart see it.
        api::PriceCandleQuery ethQuery;
        // These fields repeat the chart's first request exactly, so the fetch joins that request
        // instead of sending a new one. Once it returns, the late reply is known to have arrived,
        // and the short pump lets the chart react to it.
        ethQuery.symbol = QStringLiteral("ETH/USDT");
        ethQuery.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        ethQuery.limit = 300;
        ethQuery.timeframe = QStringLiteral("1h");
        testsupport::run(rig.priceCandles.fetchPriceCandlesReply(ethQuery));
        QCOMPARE(rig.backend.countOf(kCandlesPath), 2);  // the same request shares the reply
        testsupport::pump(100);
        QCOMPARE(*chart.payload()->symbol(), QStringLiteral("BTC/USDT"));
        QCOMPARE(chart.payload()->candleCount(), 200);
        QVERIFY(!shown.contains(QStringLiteral("ETH/USDT")));
        // Loading ends once, with the BTC load. A second false would mean that the overtaken load
        // had also reported its end.
        QCOMPARE(reported.count(false), 1);
        QCOMPARE(reported.back(), false);
    }

    void olderPageAfterASymbolChangeIsDropped()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.saveChartSymbol(QStringLiteral("BTC/USDT"), QStringLiteral("1h"));
        CandleReplyShape eth;
        eth.symbol = QStringLiteral("ETH/USDT");
        // The delay on older pages leaves a window in which loadingOlder() can be observed and the
        // symbol changed before the BTC page arrives.
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}, {QStringLiteral("ETH/USDT"), eth}}, 0, 300);
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.loadingOlder());
        chart.selectChartSymbol(QStringLiteral("ETH/USDT"));
        QTRY_VERIFY(chart.payload() && *chart.payload()->symbol() == QLatin1String("ETH/USDT"));
        QTRY_VERIFY(!chart.loadingOlder());
        testsupport::pump(50);
        QCOMPARE(*chart.payload()->symbol(), QStringLiteral("ETH/USDT"));
        // ETH has more history too, yet it stays at its own 300 candles: the BTC page is not put
        // in front of them, and changing the symbol does not set off another automatic older page.
        QCOMPARE(chart.payload()->candleCount(), 300);
        QCOMPARE(olderRequests(rig.backend, kCandlesPath, "before_time_ms").size(), 1);  // only the first chart's
    }

    void repeatedBoundaryCandleIsDropped()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}}, 0, 0, true);
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.payload() && chart.payload()->candleCount() > 300);
        // 300 + 120 = 420 distinct candles. If the repeated boundary candle were kept, there would
        // be 421.
        QCOMPARE(chart.payload()->candleCount(), 420);
        const std::vector<CandleRecord> &candles = chart.payload()->data()->records();
        // Strictly rising open times rule out both a duplicate and a page joined in the wrong
        // order, which the count alone could not show. A failure prints the index of the later
        // candle of the pair.
        for (size_t i = 1; i < candles.size(); ++i)
            QVERIFY2(candles[i - 1].openTimeMs < candles[i].openTimeMs, qPrintable(QString::number(i)));
    }

    void emptyOlderPageEndsHistory()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.backend.onHandler("GET", kCandlesPath, [](const RecordedRequest &r) {
            CandleReplyShape shape;
            // Only the count differs between the two replies, so it is the empty page itself that
            // ends the history, not a changed flag.
            if (r.query.hasQueryItem(QStringLiteral("before_time_ms")))
                shape.count = 0;
            return FakeResponse::json(200, candleReply(shape));
        });
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.payload() && !chart.hasMoreHistory());
        QTRY_VERIFY(!chart.loadingOlder());
        QCOMPARE(chart.payload()->candleCount(), 300);
        // Five seconds later a pan that has the oldest candles in view still sends nothing,
        // because the history has been marked as ended.
        rig.now += 5000;
        testsupport::run(chart.maybeLoadOlderOnPan(plot::Matrix4::identity()));
        QCOMPARE(olderRequests(rig.backend, kCandlesPath, "before_time_ms").size(), 1);
    }

    void olderPageKeepsTheCandleWidth()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        CandleReplyShape shape;
        shape.count = 100;
        // Holds back the automatic older page, so that the only one is the page the test asks for
        // directly. That page's reply then sets hasMoreHistory() to true.
        shape.hasMore = false;
        rig.serveCandles({{QStringLiteral("BTC/USDT"), shape}});
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.payload() && !chart.isLoading());
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(4, 0));
        chart.setCrosshairIndex(10);
        testsupport::run(chart.loadOlderCandles(false));
        QCOMPARE(chart.payload()->candleCount(), 220);
        // The x axis spans the candle count plus 0.2, so going from 100 to 220 candles makes each
        // one narrower at the same scale. Multiplying by 220.2 / 100.2 makes up for it: 4 becomes
        // about 8.79.
        const double expected = 4 * 220.2 / 100.2;
        QVERIFY(std::fabs(chart.transform().matrix().scaleOf() - expected) < 1e-9);
        // A view that rests on the left edge stays there, which brings the newly added candles
        // into sight. The crosshair follows its candle instead: index 10 plus the 120 new ones in
        // front is 130.
        QCOMPARE(chart.transform().matrix().translateX(), 0.0);
        QCOMPARE(chart.crosshairIndex(), std::optional<int>(130));
        QVERIFY(chart.hasMoreHistory());
        QVERIFY(!chart.olderLoadArmed());
    }

    // The user zooms while the automatic older page is on its way: the page lands without a refit,
    // the candles keep the width the user chose and the same candles stay in view.
    void zoomWhileTheOlderPageLoadsIsKept()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}}, 0, 300);
        PriceChartState &chart = rig.makeChart(QSize(1280, 720), 858);
        QTRY_VERIFY(chart.loadingOlder());
        QCOMPARE(chart.payload()->candleCount(), 300);
        chart.transform().setMatrix(plot::Matrix4::scaleTranslate(3, -900));
        const int firstBefore = chart.visibleFirstIndex();
        const int lastBefore = chart.visibleLastIndex();
        // The view must be clear of both ends of the data; at an end, clamping could hide whether
        // the same candles were kept.
        QVERIFY(firstBefore > 0 && lastBefore < 299);
        QTRY_VERIFY(!chart.loadingOlder());
        testsupport::pump(50);
        QCOMPARE(chart.payload()->candleCount(), 420);
        // 3 * 420.2 / 300.2 is about 4.2, which keeps the candle width. A refit would have left
        // 420 / 300 = 1.4 instead.
        const double expected = 3 * 420.2 / 300.2;
        QVERIFY2(std::fabs(chart.transform().matrix().scaleOf() - expected) < 1e-9,
                 qPrintable(QString::number(chart.transform().matrix().scaleOf())));
        // The 120 new candles in front raise each index by 120. One candle of slack allows for
        // rounding where the edge of the view cuts through a candle.
        QVERIFY2(std::abs(chart.visibleFirstIndex() - (firstBefore + 120)) <= 1, qPrintable(QString::number(chart.visibleFirstIndex())));
        QVERIFY2(std::abs(chart.visibleLastIndex() - (lastBefore + 120)) <= 1, qPrintable(QString::number(chart.visibleLastIndex())));
    }

    // The open time is a JSON string here, not a number, so the chart has no boundary to page
    // from. Even with more history announced and a direct call, it sends no request and does not
    // get stuck in the loading state.
    void textOpenTimesNeverPage()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.backend.onHandler("GET", kCandlesPath, [](const RecordedRequest &) {
            return FakeResponse::json(200, "{\"symbol\":\"BTC/USDT\",\"timeframe\":\"1h\",\"has_more_history\":true,"
                                           "\"data\":[{\"open_time_ms\":\"1700000000000\",\"close\":1}]}");
        });
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.payload() && !chart.isLoading());
        testsupport::run(chart.loadOlderCandles(true));
        QVERIFY(olderRequests(rig.backend, kCandlesPath, "before_time_ms").isEmpty());
        QVERIFY(!chart.loadingOlder());
    }

    void signedOutLoadsNothing()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &chart = rig.makeChart();
        // Loaded preferences and an ended loading state show that the chart got through its start
        // without a user, so the zero requests below are not just a check made too early.
        QTRY_VERIFY(chart.preferencesLoaded() && !chart.isLoading());
        QCOMPARE(chart.userKeySuffix(), QString());
        testsupport::pump(50);
        QCOMPARE(rig.backend.countOf(kCandlesPath), 0);
        QVERIFY(!chart.payload());
    }

    // A linked coin takes precedence over the saved symbol. When the reply turns out to be for
    // another pair, the chart gives up the link and loads the saved symbol.
    void linkedCoinFallsBack()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.saveChartSymbol(QStringLiteral("BTC/USDT"), QStringLiteral("1h"));
        FakeLinkedCoins linked;
        linked.linked = QStringLiteral("PEPE/USDT");
        rig.linkedCoins = &linked;
        CandleReplyShape btc;
        btc.hasMore = false;
        // Answers BTC whatever symbol is asked for, so the PEPE request comes back with the wrong
        // pair. As btc has no further history, no older page disturbs the count of two requests.
        rig.backend.onHandler("GET", kCandlesPath, [&](const RecordedRequest &) { return FakeResponse::json(200, candleReply(btc)); });
        PriceChartState &chart = rig.makeChart();
        QTRY_COMPARE(rig.backend.countOf(kCandlesPath), 2);
        QCOMPARE(queryValue(rig.backend.requestsTo(kCandlesPath).at(0), "symbol"), QStringLiteral("PEPE/USDT"));
        QCOMPARE(queryValue(rig.backend.requestsTo(kCandlesPath).at(1), "symbol"), QStringLiteral("BTC/USDT"));
        QTRY_VERIFY(chart.payload() && !chart.isLoading());
        QCOMPARE(*chart.symbol(), QStringLiteral("BTC/USDT"));
        QVERIFY(!chart.linkedSymbolRequest().pendingSymbol);
    }

    // The two rows end the chart in different ways: dispose() leaves an object whose state can
    // still be checked, while destroying it checks that the late reply does not touch a deleted
    // chart.
    void disposedDuringALoad_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("disposed") << false;
        QTest::newRow("destroyed") << true;
    }
    void disposedDuringALoad()
    {
        QFETCH(bool, destroy);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}}, 200);
        PriceChartState &chart = rig.makeChart();
        // The request is now at the backend with its reply still held back, so the chart goes away
        // in the middle of a load.
        QTRY_COMPARE(rig.backend.countOf(kCandlesPath), 1);
        QVERIFY(chart.timerActive(ChartTimer::LiveRefresh));
        QVERIFY(chart.timerActive(ChartTimer::DrawingSync));
        QSignalSpy rebuilds(&chart, &ui::Notifier::changed);
        if (destroy)
            rig.chart.reset();
        else
            chart.dispose();
        // No symbol or timeframe is set, as in the first request of a chart with nothing saved, so
        // this fetch shares the pending one. It returns when the reply the chart was waiting for
        // has come in, and the final count of 1 confirms the sharing.
        api::PriceCandleQuery query;
        query.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        query.limit = 300;
        testsupport::run(rig.priceCandles.fetchPriceCandlesReply(query));
        testsupport::pump(100);
        QCOMPARE(rig.titles.size(), 0);
        // After the reset the chart reference dangles, so the destroyed row has to stop here; the
        // checks below read the disposed object.
        if (destroy)
            return;
        QVERIFY(!chart.isMounted());
        QVERIFY(!chart.payload());
        QCOMPARE(rebuilds.count(), 0);
        for (ChartTimer timer : {ChartTimer::LiveRefresh, ChartTimer::DrawingSync, ChartTimer::DrawingSyncDebounce, ChartTimer::Settle})
            QVERIFY(!chart.timerActive(timer));
        QCOMPARE(rig.backend.countOf(kCandlesPath), 1);  // no older page followed
    }
};

QV_TEST_CLASS(CandleLoadingTest)
#include "candle_loading_test.moc"
