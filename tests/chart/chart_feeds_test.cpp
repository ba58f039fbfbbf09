// The charts' shared live feeds against the fake exchange: the registries' sharing, warm feeds and
// trimming, the application's background, the liquidation buffers with their gaps and limits, the
// coalescing of liquidation bursts, the sign-in rule, and the stored order-book history with its
// reader and merge.
#include "chart_state_rig.h"
#include "market_data/depth_test_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/model/liquidation_buffers.h"
#include "chart/model/smc_overlay_data.h"
#include "chart/state/chart_feed_registry.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/liquidity_history.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>

using namespace chart;
using namespace charttest;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kMinuteMs = 60000;

// Registries whose feeds run on the fake exchange.
struct RegistryRig {
    // The exchange and the gate are declared ahead of the registries: the gate is handed to the
    // large-trades registry, so it has to outlive it.
    depthtest::DepthExchange exchange;
    market::AggTradeRequestGate gate;
    std::unique_ptr<LiquidityFeedRegistry> books;
    std::unique_ptr<LargeTradesFeedRegistry> trades;

    // Must succeed before either registry is used. If the exchange cannot start, both pointers
    // stay null and no address has been overridden yet. The overrides and the canned answers go in
    // before the registries are made, so the first feed a registry creates already finds the fake
    // exchange.
    bool start()
    {
        if (!exchange.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        exchange.onJson("GET", depthtest::kDepthPath, 200, depthtest::snapshotBody(10, {{99, 1}}, {{101, 1}}));
        exchange.onJson("GET", QStringLiteral("/fapi/v1/aggTrades"), 200, "[]");
        books = std::make_unique<LiquidityFeedRegistry>();
        trades = std::make_unique<LargeTradesFeedRegistry>(gate);
        return true;
    }
    ~RegistryRig()
    {
        // This body runs before the members are destroyed, so the feeds go while the exchange
        // still listens and the addresses still point at it. The overrides are not members of the
        // rig and would outlast it: without the last line a later test would be sent to an
        // exchange that is gone.
        books.reset();
        trades.reset();
        endpoints::clearTestOverrides();
    }
};

// Encodes a stored side of the book as base64 over four little-endian bytes per float, whatever
// the byte order of the host. {1, 2.5} gives 8 bytes and so 12 characters; four floats give 16
// bytes and 24 characters.
QString floatsBase64(const QList<float> &values)
{
    QByteArray bytes(values.size() * 4, '\0');
    for (qsizetype i = 0; i < values.size(); ++i)
        qToLittleEndian<float>(values.at(i), bytes.data() + i * 4);
    return QString::fromLatin1(bytes.toBase64());
}

// A sample the reader accepts. Both sides get the same number of depths, which the reader insists
// on, and the tests make faulty samples by replacing one member of this object.
json::Object storedSample(qint64 t, double bucket = 10.0, int buckets = 4)
{
    json::Object o;
    o["t"] = t;
    o["mid"] = 100000.0;
    o["bucket"] = bucket;
    o["base"] = 9990;
    QList<float> depths(buckets, 1.5f);
    o["bids"] = json::str(floatsBase64(depths));
    o["asks"] = json::str(floatsBase64(depths));
    return o;
}

// Samples from here differ in time and bucket size and in nothing else, because those two values
// decide how the merge orders, filters and trims them.
market::LiquiditySnapshot snapshotAt(qint64 t, double bucket = 10.0)
{
    market::LiquiditySnapshot s;
    s.timeMs = t;
    s.midPrice = 100000;
    s.bucketSize = bucket;
    s.firstBucket = 9990;
    s.bids = {1, 2};
    s.asks = {3, 4};
    return s;
}

market::Liquidation liquidationAt(qint64 t)
{
    market::Liquidation l;
    l.timeMs = t;
    l.price = 100;
    l.quantity = 1;
    return l;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data first fills the
// table for its namesake. Every test builds its own rigs or buffers, so no feed or count carries
// over from one to the next.
class ChartFeedsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each feed is released before the next symbol is acquired, so none is in use and the registry
    // is free to trim by recency alone. The fourth symbol pushes out the first, and the other
    // three stay as idle objects.
    void orderBookFeedsStayWarmForTheThreeLatestSymbols()
    {
        RegistryRig rig;
        QVERIFY(rig.start());
        // A QPointer turns null when its object is deleted, so the disposal of the BTC feed can be
        // watched without touching freed memory.
        QPointer<market::OrderBookLiquidityFeed> btc;
        for (const char *symbol : {"BTC/USDT", "ETH/USDT", "SOL/USDT", "XRP/USDT"}) {
            market::OrderBookLiquidityFeed *feed = rig.books->acquireLiquidityFeed(QString::fromLatin1(symbol), false);
            if (!btc)
                btc = feed;
            // The state is read before the event loop has run again: acquiring starts the feed at
            // once and does not wait for a socket.
            QCOMPARE(feed->state(), market::LiquidityFeedState::connecting);
            rig.books->releaseLiquidityFeed(feed);
            QCOMPARE(feed->subscriberCount(), 0);
        }
        // The keys are the symbols in lower case without the slash, oldest first: "BTC/USDT" would
        // be "btcusdt", but it has already dropped out of the front.
        QCOMPARE(rig.books->recency(), (QStringList{"ethusdt", "solusdt", "xrpusdt"}));
        QVERIFY(!rig.books->feed(QStringLiteral("btcusdt")));
        QTRY_VERIFY(!btc);  // disposed
        for (const char *key : {"ethusdt", "solusdt", "xrpusdt"}) {
            market::OrderBookLiquidityFeed *idle = rig.books->feed(QString::fromLatin1(key));
            QVERIFY(idle);
            QCOMPARE(idle->state(), market::LiquidityFeedState::idle);
        }
        // A release of a feed nobody holds changes nothing.
        market::OrderBookLiquidityFeed *eth = rig.books->feed(QStringLiteral("ethusdt"));
        // The count has to stay at 0 and not fall to -1, which would throw off the count of the
        // next holder.
        rig.books->releaseLiquidityFeed(eth);
        QCOMPARE(eth->subscriberCount(), 0);
    }

    // Two spellings of one pair lead to the same key and so to one feed, one socket and one count
    // of holders.
    void chartsOfOnePairShareOneOrderBookFeed()
    {
        RegistryRig rig;
        QVERIFY(rig.start());
        market::OrderBookLiquidityFeed *first = rig.books->acquireLiquidityFeed(QStringLiteral("BTC/USDT"), true);
        market::OrderBookLiquidityFeed *second = rig.books->acquireLiquidityFeed(QStringLiteral("btcusdt"), false);
        QCOMPARE(first, second);
        QCOMPARE(first->symbol(), QStringLiteral("BTC/USDT"));  // the form the first chart gave
        QCOMPARE(first->subscriberCount(), 2);
        QVERIFY(rig.exchange.waitForClients(1));
        QCOMPARE(rig.exchange.connectionCount(), 1);
        // The first holder asked for fast updates and the second did not. The shared feed still
        // runs on the 100 ms stream, so the slower wish of a later chart does not slow the earlier
        // one.
        QVERIFY(rig.exchange.connectionUrls().front().path().endsWith(QLatin1String("@depth@100ms")));
        rig.books->releaseLiquidityFeed(first);
        // Two holders need two releases. After the first the count is 1 and the feed goes on; the
        // second brings it to 0 and stops it.
        QVERIFY(first->state() != market::LiquidityFeedState::idle);
        rig.books->releaseLiquidityFeed(second);
        QCOMPARE(first->state(), market::LiquidityFeedState::idle);
        QCOMPARE(rig.books->feed(QStringLiteral("btcusdt")), first);  // kept for a later acquisition
    }

    // Going to the background stops the feeds but keeps their holders counted, and that is how the
    // registry knows on return which ones to start again.
    void backgroundStopsFeedsAndTheReturnRestartsThem()
    {
        RegistryRig rig;
        QVERIFY(rig.start());
        market::OrderBookLiquidityFeed *btc = rig.books->acquireLiquidityFeed(QStringLiteral("BTC/USDT"), true);
        market::LargeTradesFeed *trades = rig.trades->acquireLargeTradesFeed(QStringLiteral("BTC/USDT"));
        QVERIFY(trades->isRunning());
        rig.books->setAppInBackground(true);
        rig.trades->setAppInBackground(true);
        QCOMPARE(btc->state(), market::LiquidityFeedState::idle);
        QVERIFY(!trades->isRunning());
        // Acquired while away: counted, not started.
        market::OrderBookLiquidityFeed *eth = rig.books->acquireLiquidityFeed(QStringLiteral("ETH/USDT"), false);
        QCOMPARE(eth->subscriberCount(), 1);
        QCOMPARE(eth->state(), market::LiquidityFeedState::idle);
        rig.books->setAppInBackground(false);
        rig.trades->setAppInBackground(false);
        QCOMPARE(btc->state(), market::LiquidityFeedState::connecting);
        // The speed each holder asked for survives the stop: BTC was acquired with true and comes
        // back fast, while ETH was acquired with false during the absence and starts slow.
        QVERIFY(btc->fastUpdates());
        QCOMPARE(eth->state(), market::LiquidityFeedState::connecting);
        QVERIFY(!eth->fastUpdates());
        QVERIFY(trades->isRunning());
    }

    // Six held feeds are more than the registry keeps warm, yet none goes while it has a holder.
    // Trimming takes a feed without holders, wherever it stands in the order.
    void largeTradesFeedsInUseAreNeverTrimmed()
    {
        RegistryRig rig;
        QVERIFY(rig.start());
        QList<market::LargeTradesFeed *> held;
        for (const char *s : {"BTC", "ETH", "SOL", "XRP", "BNB", "DOGE"})
            held.append(rig.trades->acquireLargeTradesFeed(QString::fromLatin1(s) + QStringLiteral("/USDT")));
        QCOMPARE(int(rig.trades->recency().size()), 6);
        // SOL is third in the list, not the oldest, but it is the one feed without a holder, so it
        // goes at once and five remain in their old order.
        rig.trades->releaseLargeTradesFeed(held.at(2));  // SOL
        QCOMPARE(rig.trades->recency(), (QStringList{"btcusdt", "ethusdt", "xrpusdt", "bnbusdt", "dogeusdt"}));
        QVERIFY(!rig.trades->feed(QStringLiteral("solusdt")));
        QVERIFY(held.at(0)->isRunning());
    }

    void theLiquidationStreamOpensOnlyPlainStreamSymbols()
    {
        testsupport::FakeExchange exchange;
        QVERIFY(exchange.start());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        // The short delays of 50 and 200 ms keep the reconnection within the test's patience, and
        // the function that returns a constant 0.0 takes chance out of the timing.
        market::LiquidationStream stream(market::LiquidationStream::Options{market::ReconnectBackoff(50ms, 200ms, [] { return 0.0; })});
        // The first two symbols hold letters outside ASCII that become plain ones in upper case:
        // U+017F turns into S and U+0131 into I. A check made after a change of case would let
        // them through. The third has a hyphen.
        for (const QString &bad : {QStringLiteral("\u017Fol"), QStringLiteral("BTC\u0131"), QStringLiteral("BTC-PERP")}) {
            stream.startLiquidationStream(bad);
            QVERIFY2(!stream.hasSocket(), qPrintable(bad));
        }
        stream.startLiquidationStream(QStringLiteral("SOL/USDT"));
        QVERIFY(stream.hasSocket());
        QVERIFY(exchange.waitForClients(1));
        QVERIFY(exchange.connectionUrls().front().path().endsWith(QLatin1String("/solusdt@forceOrder")));
        // One lost socket is reconnected once.
        exchange.abortAll();
        QTRY_COMPARE(exchange.connectionCount(), 2);
        // 300 ms is longer than both delays given to the backoff, so a second, unwanted
        // reconnection would have shown up in the count by now.
        testsupport::pump(300);
        QCOMPARE(exchange.connectionCount(), 2);
        QVERIFY(stream.hasSocket());
        // The stream reconnects by itself after a loss, so it is stopped before the overrides go;
        // otherwise a late attempt could look up the real address.
        stream.dispose();
        endpoints::clearTestOverrides();
    }

    // follow() takes the symbol left, the symbol entered and the time. It marks the first buffer
    // as left and opens or re-enters the second, so a buffer knows the span in which nobody was
    // listening.
    void liquidationBuffersRecordTheTimeAway()
    {
        LiquidationBuffers buffers;
        const qint64 t0 = kFirstOpenMs;
        // No previous symbol means that no buffer is marked as left; the BTC buffer starts at t0.
        buffers.follow(std::nullopt, QStringLiteral("btcusdt"), t0);
        QVERIFY(buffers.add(QStringLiteral("btcusdt"), liquidationAt(t0 + 1000), t0 + 1000));
        buffers.follow(QStringLiteral("btcusdt"), QStringLiteral("ethusdt"), t0 + kMinuteMs);
        QVERIFY(!buffers.add(QStringLiteral("solusdt"), liquidationAt(t0), t0));  // no buffer: ignored
        // BTC was left at minute 1 and is entered again at minute 11, which closes one gap of ten
        // minutes. Its start time and its one event are kept.
        buffers.follow(QStringLiteral("ethusdt"), QStringLiteral("btcusdt"), t0 + 11 * kMinuteMs);
        const LiquidationBuffer *btc = buffers.buffer(QStringLiteral("btcusdt"));
        QVERIFY(btc);
        QCOMPARE(btc->startedAtMs, t0);
        QCOMPARE(btc->events.size(), size_t(1));
        QCOMPARE(btc->gaps, (QList<std::pair<qint64, qint64>>{{t0 + kMinuteMs, t0 + 11 * kMinuteMs}}));
        QVERIFY(!btc->leftAtMs);
        // Re-entering moves a symbol to the end, so BTC now stands behind ETH although it was
        // created first.
        QCOMPARE(buffers.symbols(), (QStringList{"ethusdt", "btcusdt"}));

        // A sixth symbol evicts the buffer created or re-entered longest ago (ETH).
        for (const char *s : {"solusdt", "xrpusdt", "bnbusdt", "dogeusdt"})
            buffers.follow(std::nullopt, QString::fromLatin1(s), t0 + 12 * kMinuteMs);
        // With ETH and BTC held, SOL, XRP and BNB fill the five places, and DOGE is the sixth. ETH
        // goes because BTC was re-entered after it.
        QCOMPARE(buffers.symbols(), (QStringList{"btcusdt", "solusdt", "xrpusdt", "bnbusdt", "dogeusdt"}));
    }

    // Two limits work on each add: age first shown by three events, then number by a flood at a
    // single moment.
    void liquidationBuffersKeepFortyEightHoursAndTwentyThousandEvents()
    {
        LiquidationBuffers buffers;
        const qint64 t0 = kFirstOpenMs;
        buffers.follow(std::nullopt, QStringLiteral("btcusdt"), t0);
        buffers.add(QStringLiteral("btcusdt"), liquidationAt(t0), t0);
        buffers.add(QStringLiteral("btcusdt"), liquidationAt(t0 + kMinuteMs), t0 + kMinuteMs);
        // At this moment the first event is one millisecond older than the retention time and is
        // dropped. The second is a minute younger and stays, so two events are left with the new
        // one.
        buffers.add(QStringLiteral("btcusdt"), liquidationAt(t0 + kLiquidationRetentionMs + 1), t0 + kLiquidationRetentionMs + 1);
        // This pointer is read again after thousands of further adds, so add() has to change the
        // buffer in place and not replace it.
        const LiquidationBuffer *btc = buffers.buffer(QStringLiteral("btcusdt"));
        QCOMPARE(btc->events.size(), size_t(2));
        QCOMPARE(btc->events.front().timeMs, t0 + kMinuteMs);
        // One millisecond later the two held events are still young enough, so from here on the
        // limit on the number of events does the trimming.
        const qint64 now = t0 + kLiquidationRetentionMs + 2;
        for (int i = 0; i < kMaxLiquidationEvents + 5; ++i)
            buffers.add(QStringLiteral("btcusdt"), liquidationAt(now), now);
        QCOMPARE(btc->events.size(), size_t(kMaxLiquidationEvents));
    }

    // Events enter the buffer immediately, while the costly recomputation waits for a timer that
    // the first event of the burst starts. A hundred events thus cost one recomputation.
    void aBurstOfLiquidationsIsComputedOnce()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        // The saved choice has to be in the preferences before the chart is made, since the chart
        // reads it while loading and opens the stream because of it.
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), {QStringLiteral("liquidations")});
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &chart = rig.makeChart();
        QTRY_COMPARE(chart.liquidationSymbol(), std::optional<QString>(QStringLiteral("btcusdt")));
        QVERIFY(rig.exchange.waitForClients(1));
        QVERIFY(rig.exchange.connectionUrls().back().path().endsWith(QLatin1String("/btcusdt@forceOrder")));
        for (int i = 0; i < 100; ++i)
            chart.onLiquidationEvent(liquidationAt(rig.now - i));
        QCOMPARE(chart.liquidationBuffers().buffer(QStringLiteral("btcusdt"))->events.size(), size_t(100));
        QVERIFY(chart.timerActive(ChartTimer::LiquidationRefresh));
        QCOMPARE(chart.liquidationRecomputeCount(), 0);
        // The test moves the timer's clock forward by hand instead of waiting, so the zero count
        // above and the one below do not depend on the speed of the machine.
        rig.timers[ChartTimer::LiquidationRefresh]->advanceTo(rig.now + 500);
        QCOMPARE(chart.liquidationRecomputeCount(), 1);
        QVERIFY(!chart.timerActive(ChartTimer::LiquidationRefresh));

        // Out of the foreground the next sync stops the stream; the buffer stays.
        rig.activity.setAppForeground(false);
        // The sync is called directly here, so the effect of the foreground flag is seen without
        // waiting for whatever would normally prompt it.
        chart.syncLiquidationStream();
        QVERIFY(!chart.liquidationSymbol());
        QVERIFY(!chart.liquidationStream()->hasSocket());
        // The time of leaving is what becomes the start of a gap if the symbol is followed again.
        QVERIFY(chart.liquidationBuffers().buffer(QStringLiteral("btcusdt"))->leftAtMs);
    }

    // Losing the token takes away the large trades and the liquidations together with their timer,
    // but the order-book feed stays because it does not depend on the sign-in.
    void signedOutChartsKeepOnlyTheLiquidityFeed()
    {
        RegistryRig feeds;
        QVERIFY(feeds.start());
        ChartRig rig;
        QVERIFY(rig.start());
        // Both pointers must be set before makeChart(), so that the chart takes its feeds from the
        // registries on the fake exchange. The registries are declared first and outlive the
        // chart's rig.
        rig.liquidityFeeds = feeds.books.get();
        rig.largeTradesFeeds = feeds.trades.get();
        rig.signIn();
        rig.doubles.preferences->setStringList(
            rig.userKey(prefkey::kIndicators), {QStringLiteral("liquidity"), QStringLiteral("largeTrades"), QStringLiteral("liquidations")});
        rig.backend.onJson("GET", QStringLiteral("/dashboard/liquidity-history"), 200, "{\"samples\":[]}");
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &chart = rig.makeChart(QSize(1280, 720));
        QTRY_VERIFY(chart.liquidityFeed() && chart.largeTradesFeed() && chart.liquidationSymbol());
        QVERIFY(chart.liquidityFeed()->fastUpdates());  // a wide window
        QVERIFY(chart.timerActive(ChartTimer::LargeTradesCheck));

        // An empty token is how the session says signed out.
        rig.session.setToken(QString());
        QTRY_VERIFY(!chart.largeTradesFeed());
        QVERIFY(!chart.liquidationSymbol());
        QVERIFY(chart.liquidityFeed());
        QVERIFY(!chart.timerActive(ChartTimer::LargeTradesCheck));
        // The registry still has the feed, now without a holder: a released feed stays warm while
        // there is room.
        QCOMPARE(feeds.trades->feed(QStringLiteral("btcusdt"))->subscriberCount(), 0);

        // Disposal gives the order-book feed back.
        market::OrderBookLiquidityFeed *book = chart.liquidityFeed();
        chart.dispose();
        // The feed can still be read after the chart's disposal because the registry owns it and
        // the chart was merely a holder.
        QCOMPARE(book->subscriberCount(), 0);
    }

    // Two charts hold one feed, so the stored samples are fetched once for both. The reply mixes
    // one sound sample with two faulty ones to show that a bad entry is skipped without losing the
    // rest.
    void theLiquidityHistoryIsAskedForOncePerFeed()
    {
        RegistryRig feeds;
        QVERIFY(feeds.start());
        ChartRig rig;
        QVERIFY(rig.start());
        rig.liquidityFeeds = feeds.books.get();
        rig.signIn();
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), {QStringLiteral("liquidity")});
        json::Array samples;
        samples.push_back(storedSample(rig.now - 10000));
        samples.push_back(json::Value(5));  // not an object: skipped
        json::Object bad = storedSample(rig.now - 5000);
        // Six bytes cannot be divided into floats of four bytes, so this sample is refused.
        bad["bids"] = json::str(QString::fromLatin1(QByteArray(6, 'x').toBase64()));
        samples.push_back(std::move(bad));
        json::Object reply;
        reply["samples"] = std::move(samples);
        rig.backend.onJson("GET", QStringLiteral("/dashboard/liquidity-history"), 200, json::encode(json::Value(std::move(reply))));
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &first = rig.makeChart();
        auto second = std::make_unique<PriceChartState>(rig.services());
        second->setWindowSize(QSize(1280, 720));
        QTRY_VERIFY(first.liquidityFeed() && second->liquidityFeed());
        QCOMPARE(first.liquidityFeed(), second->liquidityFeed());
        QTRY_COMPARE(int(first.liquidityFeed()->samples().size()), 1);
        const QList<testsupport::RecordedRequest> asked = rig.backend.requestsTo(QStringLiteral("/dashboard/liquidity-history"));
        QCOMPARE(int(asked.size()), 1);
        // The hours are sent as a decimal number, "3.0" and not "3".
        QCOMPARE(asked.front().query.queryItemValue(QStringLiteral("hours")), QStringLiteral("3.0"));
        // The slash of the pair may travel percent-encoded, so the value is decoded before it is
        // compared.
        QCOMPARE(asked.front().query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("BTC/USDT"));
        QCOMPARE(asked.front().header("Authorization"), QByteArray("Bearer tok-1"));
        second.reset();
    }

    void storedHistoryGoesBeforeTheHeldSamples()
    {
        market::OrderBookLiquidityFeed feed(QStringLiteral("BTC/USDT"));
        QSignalSpy notified(&feed, &ui::Notifier::changed);
        feed.prependLiquidityHistory({});
        // An empty history changes nothing and so must not wake the listeners.
        QCOMPARE(notified.count(), 0);

        // 2,200 samples (one of another bucket size), given newest first: the oldest 40 go.
        QList<market::LiquiditySnapshot> history;
        // The bucket size is off by one part in 10^12. That lies within the tolerance of 1e-9, so
        // these samples count as having the reference size and are given exactly 10.
        for (int i = 2199; i >= 0; --i)
            history.append(snapshotAt(kFirstOpenMs + i * 5000LL, 10.0 * (1 + 1e-12)));
        history.append(snapshotAt(kFirstOpenMs - 1, 20.0));
        history.append(snapshotAt(kFirstOpenMs + 99999999, 10.0));  // the reference bucket comes from the last
        // The sample with bucket 20 is left out, so 2,200 + 1 = 2,201 remain. The front must be
        // number 41, so numbers 0 to 40 are gone: 2,159 of the series and the late one make 2,160.
        // At five seconds apart that is three hours.
        feed.prependLiquidityHistory(history);
        // The whole batch gives a single notification, not one for each sample.
        QCOMPARE(notified.count(), 1);
        QCOMPARE(int(feed.samples().size()), market::kMaxLiquiditySamples);
        QCOMPARE(feed.samples().front().timeMs, kFirstOpenMs + 41 * 5000LL);
        QCOMPARE(feed.samples().back().timeMs, kFirstOpenMs + 99999999);
        QCOMPARE(feed.samples().front().bucketSize, 10.0);  // within 1e-9: carries the reference exactly
        // The history came newest first; the feed has to hold it in strictly rising time, with no
        // two samples at the same moment.
        for (qsizetype i = 1; i < feed.samples().size(); ++i)
            QVERIFY(feed.samples().at(i - 1).timeMs < feed.samples().at(i).timeMs);

        // Samples newer than the oldest held one add nothing.
        const qint64 oldest = feed.samples().front().timeMs;
        const int revision = feed.revision();
        // One sample is a millisecond newer than the oldest held and one has the same time, so
        // neither lies before it. The revision still rises by one, even though nothing was added.
        feed.prependLiquidityHistory({snapshotAt(oldest + 1), snapshotAt(oldest)});
        QCOMPARE(feed.samples().front().timeMs, oldest);
        QCOMPARE(feed.revision(), revision + 1);
    }

    // Each row replaces one member of a sound sample with the given JSON; the row without a member
    // leaves it whole. A sample is taken as a whole or refused as a whole.
    void storedSamplesAreReadOnlyWhenSound_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("valueJson");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("sound") << QString() << QByteArray() << true;
        QTest::newRow("bids of 6 bytes") << "bids" << QByteArray("\"" + QByteArray(6, 'a').toBase64() + "\"") << false;
        QTest::newRow("40 bids, 39 asks") << "asks" << QByteArray("\"" + floatsBase64(QList<float>(39, 1.f)).toLatin1() + "\"") << false;
        QTest::newRow("no bids") << "bids" << QByteArray("\"\"") << false;
        QTest::newRow("bids not text") << "bids" << QByteArray("[1,2]") << false;
        QTest::newRow("mid zero") << "mid" << QByteArray("0") << false;
        QTest::newRow("mid as text") << "mid" << QByteArray("\"100000\"") << false;
        QTest::newRow("bucket zero") << "bucket" << QByteArray("0") << false;
        QTest::newRow("bucket negative") << "bucket" << QByteArray("-10") << false;
        // The largest double is about 1.8e308, so this number has no finite value.
        QTest::newRow("bucket beyond a double") << "bucket" << QByteArray("1e999") << false;
        // 1e300 is a finite double but far above the 64-bit limit of about 9.2e18, so it cannot
        // become a time.
        QTest::newRow("t beyond 64 bits") << "t" << QByteArray("1e300") << false;
        // This is 2^63, one more than the largest signed 64-bit number.
        QTest::newRow("base beyond 64 bits") << "base" << QByteArray("9223372036854775808") << false;
        // The number itself fits, but there are only 7 values above it, while the sample has 40
        // buckets to count upwards from its base.
        QTest::newRow("base at the edge") << "base" << QByteArray("9223372036854775800") << false;
        QTest::newRow("negative depth") << "bids" << QByteArray("\"" + floatsBase64(QList<float>(40, -1.f)).toLatin1() + "\"") << false;
        QTest::newRow("infinite depth")
            << "asks" << QByteArray("\"" + floatsBase64(QList<float>(40, std::numeric_limits<float>::infinity())).toLatin1() + "\"") << false;
        QTest::newRow("too many buckets")
            << "bids" << QByteArray("\"" + floatsBase64(QList<float>(market::kMaxStoredBucketsPerSide + 1, 1.f)).toLatin1() + "\"") << false;
    }
    void storedSamplesAreReadOnlyWhenSound()
    {
        QFETCH(QString, member);
        QFETCH(QByteArray, valueJson);
        QFETCH(bool, accepted);
        json::Object o = storedSample(kFirstOpenMs, 10.0, 40);
        if (!member.isEmpty())
            o[member.toStdString()] = json::decode(valueJson);
        const std::optional<market::LiquiditySnapshot> s = market::parseLiquiditySample(json::Value(o));
        QCOMPARE(s.has_value(), accepted);
        if (accepted) {
            QCOMPARE(s->timeMs, kFirstOpenMs);
            QCOMPARE(s->bucketSize, 10.0);
            QCOMPARE(s->firstBucket, qint64(9990));
            QCOMPARE(int(s->bids.size()), 40);
            // 1.5 has an exact binary form, so the decoded float can be compared without a
            // tolerance.
            QCOMPARE(s->bids.front(), 1.5f);
        }
    }

    void theSmcOverlayIsTaggedAndReloadedAfterSavedSettings()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signInAsAdministrator();
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), {QStringLiteral("smc")});
        rig.backend.onJson("GET", QStringLiteral("/dashboard/smc/overlay"), 200, "{\"zones\":[]}");
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &chart = rig.makeChart();
        // The overlay's range depends on the candles held, so the test first waits until the older
        // page has been joined to the first one.
        QTRY_COMPARE(chart.payload() ? chart.payload()->candleCount() : 0, 420);  // with its older page
        QTRY_VERIFY(chart.smcOverlay());
        QCOMPARE(chart.smcOverlay()->forTag, QStringLiteral("BTC/USDT|1h"));
        QTRY_VERIFY(!chart.smcOverlayLoading());
        testsupport::pump(100);
        // A longer range can start another request after the first has ended. This second wait
        // lets it finish, so that the number read next is settled.
        QTRY_VERIFY(!chart.smcOverlayLoading());
        const int asked = rig.backend.countOf(QStringLiteral("/dashboard/smc/overlay"));
        const testsupport::RecordedRequest first = rig.backend.requestsTo(QStringLiteral("/dashboard/smc/overlay")).back();
        const CandleList &candles = *chart.payload()->data();
        QCOMPARE(first.query.queryItemValue(QStringLiteral("start_ms")), QString::number(candles.front().openTimeMs));
        // The range runs from the opening of the first candle to the close of the last, which is
        // its opening time plus one hour on this timeframe.
        QCOMPARE(first.query.queryItemValue(QStringLiteral("end_ms")), QString::number(candles.back().openTimeMs + kHourMs));

        bool saved = false;
        chart.setSmcSettingsDialog([&]() -> QCoro::Task<bool> { co_return saved; });
        testsupport::run(chart.openSmcSettingsFromBadge());
        // A short run of the event loop gives a wrongly started request time to arrive before the
        // count is compared.
        testsupport::pump(50);
        QCOMPARE(rig.backend.countOf(QStringLiteral("/dashboard/smc/overlay")), asked);  // cancelled: nothing
        saved = true;
        testsupport::run(chart.openSmcSettingsFromBadge());
        QTRY_COMPARE(rig.backend.countOf(QStringLiteral("/dashboard/smc/overlay")), asked + 1);  // same range, forced
    }

    void aChartGoneDuringTheOverlayRequestStoresNothing()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signInAsAdministrator();
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), {QStringLiteral("smc")});
        // The answer takes 300 ms, which leaves time to dispose of the chart while the request is
        // under way; the 500 ms wait below then outlasts the answer.
        testsupport::FakeResponse slow = testsupport::FakeResponse::json(200, "{}");
        slow.delayMs = 300;
        rig.backend.on("GET", QStringLiteral("/dashboard/smc/overlay"), slow);
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &chart = rig.makeChart();
        QTRY_VERIFY(chart.smcOverlayLoading() && rig.backend.countOf(QStringLiteral("/dashboard/smc/overlay")) == 1);
        chart.dispose();
        testsupport::pump(500);
        QVERIFY(!chart.smcOverlayLoading());
        QVERIFY(!chart.smcOverlay());
    }

    void membersAskForSmcAccessOncePerToken()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        // One cache serves both charts below, which is why the second chart gets its answer
        // without a request.
        SmcAccessCache access(rig.client);
        rig.smcAccess = &access;
        rig.backend.onJson("GET", QStringLiteral("/dashboard/smc/access"), 200, "{\"available\":true}");
        rig.signIn();
        auth::SessionProfile member = rig.session.profile();
        member.isAdmin = false;
        member.isSubadmin = false;
        rig.session.setProfile(member);
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &first = rig.makeChart();
        // Until the backend has answered, a member counts as having no access.
        QVERIFY(!first.canShowSmcOverlay());
        QTRY_VERIFY(first.smcAccessGranted());
        QVERIFY(first.canShowSmcOverlay());
        auto second = std::make_unique<PriceChartState>(rig.services());
        QTRY_VERIFY(second->smcAccessGranted());
        QCOMPARE(rig.backend.countOf(QStringLiteral("/dashboard/smc/access")), 1);
        second.reset();

        // Another token asks again, and an error is forgotten: the next check asks once more.
        rig.backend.onJson("GET", QStringLiteral("/dashboard/smc/access"), 500, "{}");
        rig.session.setToken(QStringLiteral("tok-2"));
        QVERIFY(!testsupport::run(access.checkSmcAccessCached()));
        QVERIFY(!testsupport::run(access.checkSmcAccessCached()));
        // One request came from the first token. Each of the two failed checks made its own,
        // because an error is not kept, and that gives three.
        QCOMPARE(rig.backend.countOf(QStringLiteral("/dashboard/smc/access")), 3);

        // Administrators and sub-administrators never ask and always see the overlay.
        for (const auto &[isAdmin, isSubadmin] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
            member.isAdmin = isAdmin;
            member.isSubadmin = isSubadmin;
            rig.session.setProfile(member);
            auto privileged = std::make_unique<PriceChartState>(rig.services());
            testsupport::pump(100);
            QVERIFY(privileged->canShowSmcOverlay());
            // The overlay is allowed by the role alone: the granted flag stays false because the
            // backend was not asked.
            QVERIFY(!privileged->smcAccessGranted());
            QCOMPARE(rig.backend.countOf(QStringLiteral("/dashboard/smc/access")), 3);
        }
    }

    // Ten bytes are two floats and a half. The decoder throws here instead of rounding down, and
    // the sample reader above turns such a side into a refusal.
    void aStoredSideOfTenBytesFailsWithBands()
    {
        try {
            market::decodeLiquidityLevels(QString::fromLatin1(QByteArray(10, 'z').toBase64()));
            QFAIL("no error");
        } catch (const market::LiquidityBandsError &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("bands"));
        }
        QCOMPARE(market::decodeLiquidityLevels(floatsBase64({1.f, 2.5f})), (QList<float>{1.f, 2.5f}));
        // A reply without the list of samples is read as an empty history and not as an error.
        QVERIFY(market::parseLiquiditySamples(json::decode("{}")).isEmpty());
    }
};

QV_TEST_CLASS(ChartFeedsTest)
#include "chart_feeds_test.moc"
