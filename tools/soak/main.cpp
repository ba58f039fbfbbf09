// soak [minutes] [messages per second] [--fill] [--sample-ms=N]: the full chart page of BTC/USDT with the liquidity
// heatmap, the large-trades and the liquidations panels, offscreen, against the fake exchange, which
// streams depth diffs, aggregate trades, liquidations and mini tickers at the given rate on each
// stream (default 50) for the given minutes (default 30). Every 30 s it prints the minutes run and
// the resident memory; at the end the growth of each half of the run and of its last 30 minutes.
// With --fill every buffer of the page starts at its limit, as after hours of running: the backend
// serves 3 hours of stored order-book samples (the 2,160 the feed keeps), the large-trades feed
// starts with 24 hours of trades at the rate (its minute buckets and its 15-minute queue full), and
// 20,000 liquidations of the last minutes reach the chart in bursts once the streams are open.
// With --sample-ms=N the order-book feed samples every N ms instead of every 5 s, so that its
// 2,160 samples are replaced many times within a run.
#include "chart_page_rig.h"

#include "chart/model/liquidation_buffers.h"
#include "chart/state/chart_feed_registry.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/liquidity_snapshots.h"
#include "market_data/shared_ticker_store.h"
#include "shell/allocator_settings.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>

namespace {

qint64 soakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString soakNum(double v, int decimals) { return QString::number(v, 'f', decimals); }


// The exchange side: a book of 1,000 levels a side around a random-walk mid, kept in step with the
// diffs it streams, so that every snapshot continues the stream.
struct SoakMarket {
    QRandomGenerator rng{56};
    double mid = 60000;
    qint64 lastUpdateId = 1000;
    qint64 tradeId = 1;
    std::map<double, double> bids, asks;

    SoakMarket()
    {
        for (int i = 0; i < 1000; ++i) {
            bids[mid - 0.5 - i * 0.1] = 1 + rng.bounded(50);
            asks[mid + 0.5 + i * 0.1] = 1 + rng.bounded(50);
        }
    }
    static json::Array levels(const std::vector<std::pair<double, double>> &side)
    {
        json::Array out;
        for (const auto &[p, q] : side)
            out.push_back(json::Array{json::str(soakNum(p, 1)), json::str(soakNum(q, 3))});
        return out;
    }
    QByteArray snapshot() const
    {
        json::Object o;
        o["lastUpdateId"] = lastUpdateId;
        std::vector<std::pair<double, double>> b(bids.rbegin(), bids.rend()), a(asks.begin(), asks.end());
        o["bids"] = levels(b);
        o["asks"] = levels(a);
        return json::encode(json::Value(std::move(o)));
    }
    // One diff: the mid drifts, two levels a side change, appear or go.
    QByteArray depthUpdate(qint64 nowMs)
    {
        mid += (rng.generateDouble() - 0.5) * 2;
        std::vector<std::pair<double, double>> b, a;
        for (int k = 0; k < 2; ++k) {
            const double bp = std::round((mid - 0.5 - rng.bounded(1000) * 0.1) * 10) / 10;
            const double ap = std::round((mid + 0.5 + rng.bounded(1000) * 0.1) * 10) / 10;
            const double bq = rng.bounded(4) == 0 ? 0.0 : 1 + rng.bounded(50);
            const double aq = rng.bounded(4) == 0 ? 0.0 : 1 + rng.bounded(50);
            b.emplace_back(bp, bq);
            a.emplace_back(ap, aq);
        }
        // Keep the book uncrossed: levels on the wrong side of the new mid go, and the diff says so.
        for (auto it = bids.begin(); it != bids.end();) {
            if (it->first < mid) {
                ++it;
                continue;
            }
            b.emplace_back(it->first, 0.0);
            it = bids.erase(it);
        }
        for (auto it = asks.begin(); it != asks.end();) {
            if (it->first > mid) {
                ++it;
                continue;
            }
            a.emplace_back(it->first, 0.0);
            it = asks.erase(it);
        }
        for (const auto &[p, q] : b)
            q == 0 ? void(bids.erase(p)) : void(bids[p] = q);
        for (const auto &[p, q] : a)
            q == 0 ? void(asks.erase(p)) : void(asks[p] = q);
        // Far levels beyond 1,000 a side go as well, as the exchange's book would thin out.
        while (bids.size() > 1000) {
            b.emplace_back(bids.begin()->first, 0.0);
            bids.erase(bids.begin());
        }
        while (asks.size() > 1000) {
            a.emplace_back(std::prev(asks.end())->first, 0.0);
            asks.erase(std::prev(asks.end()));
        }
        json::Object o;
        o["e"] = "depthUpdate";
        o["E"] = nowMs;
        o["T"] = nowMs;
        o["s"] = "BTCUSDT";
        o["U"] = lastUpdateId + 1;
        o["u"] = lastUpdateId + 1;
        o["pu"] = lastUpdateId;
        ++lastUpdateId;
        o["b"] = levels(b);
        o["a"] = levels(a);
        return json::encode(json::Value(std::move(o)));
    }
    market::AggTrade nextTrade(qint64 timeMs)
    {
        market::AggTrade t;
        t.id = tradeId++;
        t.timeMs = timeMs;
        t.price = mid;
        t.quantity = 0.001 * (1 + rng.bounded(5000));
        t.takerBuy = rng.bounded(2) == 0;
        return t;
    }
    // Trades at `rate` a second from `fromMs` up to `toMs`, in time order.
    void fillTrades(market::LargeTradesFeed &feed, qint64 fromMs, qint64 toMs, int rate)
    {
        const qint64 step = std::max<qint64>(1, 1000 / std::max(1, rate));
        for (qint64 t = fromMs; t < toMs; t += step)
            feed.applyLiveTrade(nextTrade(t));
    }
    // Stored samples every 5 s up to `toMs` around the current mid, as the backend keeps them.
    QByteArray liquidityHistory(qint64 toMs, int count)
    {
        const double bucket = market::liquidityBucketSize(mid);
        const auto range = market::liquidityBucketRange(mid, bucket);
        json::Array samples;
        QByteArray bytes(range->count * 4, '\0');
        for (int i = count; i >= 1; --i) {
            json::Object o;
            o["t"] = toMs - i * 5000;
            o["mid"] = mid;
            o["bucket"] = bucket;
            o["base"] = range->firstBucket;
            for (const char *side : {"bids", "asks"}) {
                for (qint64 j = 0; j < range->count; ++j)
                    qToLittleEndian<float>(float(rng.bounded(100)), bytes.data() + j * 4);
                o[side] = json::str(QString::fromLatin1(bytes.toBase64()));
            }
            samples.push_back(std::move(o));
        }
        json::Object reply;
        reply["samples"] = std::move(samples);
        return json::encode(json::Value(std::move(reply)));
    }
    QByteArray trade(qint64 nowMs)
    {
        json::Object o;
        o["e"] = "aggTrade";
        o["E"] = nowMs;
        o["s"] = "BTCUSDT";
        o["a"] = tradeId++;
        o["p"] = json::str(soakNum(mid, 1));
        o["q"] = json::str(soakNum(0.001 * (1 + rng.bounded(5000)), 3));
        o["T"] = nowMs;
        o["m"] = rng.bounded(2) == 0;
        return json::encode(json::Value(std::move(o)));
    }
    QByteArray liquidation(qint64 nowMs)
    {
        json::Object order;
        order["s"] = "BTCUSDT";
        order["S"] = rng.bounded(2) == 0 ? "SELL" : "BUY";
        order["q"] = json::str(soakNum(0.001 * (1 + rng.bounded(2000)), 3));
        order["p"] = json::str(soakNum(mid, 1));
        order["ap"] = json::str(soakNum(mid, 1));
        order["z"] = order["q"];
        order["T"] = nowMs;
        json::Object o;
        o["e"] = "forceOrder";
        o["E"] = nowMs;
        o["o"] = std::move(order);
        return json::encode(json::Value(std::move(o)));
    }
    QByteArray ticker(qint64 nowMs) const
    {
        json::Object t;
        t["e"] = "24hrMiniTicker";
        t["E"] = nowMs;
        t["s"] = "BTCUSDT";
        t["c"] = json::str(soakNum(mid, 1));
        t["o"] = json::str("59000.0");
        t["h"] = json::str("61000.0");
        t["l"] = json::str("58000.0");
        t["v"] = json::str("12345.6");
        t["q"] = json::str("740000000.0");
        json::Object wrapper;
        wrapper["stream"] = "btcusdt@miniTicker";
        wrapper["data"] = std::move(t);
        return json::encode(json::Value(std::move(wrapper)));
    }
};

} // namespace

int main(int argc, char **argv)
{
    shell::configureAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool fill = args.removeAll(QStringLiteral("--fill")) > 0;
    int sampleMs = 0;
    for (qsizetype i = args.size() - 1; i > 0; --i)
        if (args.at(i).startsWith(QStringLiteral("--sample-ms=")))
            sampleMs = args.takeAt(i).mid(12).toInt();
    const double minutes = args.size() > 1 ? args.at(1).toDouble() : 30;
    const int rate = args.size() > 2 ? args.at(2).toInt() : 50;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    charttest::ChartRig rig;
    if (!rig.start()) {
        std::fprintf(stderr, "soak: the fake servers did not start\n");
        return 1;
    }
    const auto wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    rig.priceCandles.setClock(wallClock);
    rig.availability.setClock(wallClock);
    rig.tickers.setClock(wallClock);
    rig.signIn();
    charttest::serveWalkCandles(rig);
    SoakMarket market;
    rig.exchange.onHandler("GET", QStringLiteral("/fapi/v1/depth"),
                           [&market](const testsupport::RecordedRequest &) {
                               return testsupport::FakeResponse::json(200, market.snapshot());
                           });
    rig.exchange.onJson("GET", QStringLiteral("/fapi/v1/aggTrades"), 200, "[]");

    market::AggTradeRequestGate gate;
    chart::LiquidityFeedRegistry::FeedFactory booksFactory;
    if (sampleMs > 0)
        booksFactory = [sampleMs](const QString &symbol) {
            market::LiquidityFeedOptions options;
            options.sampleInterval = std::chrono::milliseconds(sampleMs);
            return std::make_unique<market::OrderBookLiquidityFeed>(symbol, market::OrderBookDepthClient(), options);
        };
    chart::LiquidityFeedRegistry liquidityFeeds(booksFactory);
    chart::LargeTradesFeedRegistry::FeedFactory tradesFactory;
    int liquidationsToFill = 0;
    if (fill) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        rig.backend.onJson("GET", QStringLiteral("/dashboard/liquidity-history"), 200,
                           market.liquidityHistory(now, market::kMaxLiquiditySamples));
        tradesFactory = [&market, &gate, rate](const QString &symbol) {
            auto feed = std::make_unique<market::LargeTradesFeed>(symbol, gate);
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            market.fillTrades(*feed, now - market::LargeTradesFeed::kBucketRetentionMs, now, rate);
            return feed;
        };
        liquidationsToFill = chart::kMaxLiquidationEvents;
    }
    chart::LargeTradesFeedRegistry largeTradesFeeds(gate, tradesFactory);
    rig.liquidityFeeds = &liquidityFeeds;
    rig.largeTradesFeeds = &largeTradesFeeds;
    rig.tickerStore = std::make_unique<market::SharedTickerStore>(rig.tickers, rig.availability);
    const QStringList indicators{QStringLiteral("liquidity"), QStringLiteral("largeTrades"),
                                 QStringLiteral("liquidations")};
    rig.doubles.preferences->setStringList(rig.userKey(chart::prefkey::kIndicators), indicators);
    rig.doubles.preferences->setStringList(rig.userKey(chart::prefkey::kPanelOrder), indicators);

    // The page on the wall clock and Qt timers, as the application runs it.
    chart::PriceChartServices services = rig.services();
    services.clock = {};
    services.timers = {};
    services.random = {};
    QWidget window;
    window.resize(1600, 900);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    chart::PriceChartScreenParams params;
    params.workspace = true;
    auto *screen = new chart::PriceChartScreen(services, params);
    layout->addWidget(screen);
    window.show();

    QTimer streams;
    streams.setInterval(1000 / std::max(1, rate));
    QObject::connect(&streams, &QTimer::timeout, [&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The filling liquidations go out once every stream is open, 500 a tick, spread over the
        // last minutes.
        if (liquidationsToFill > 0 && rig.exchange.connectionCount() >= 4) {
            for (int i = 0; i < 500 && liquidationsToFill > 0; ++i, --liquidationsToFill)
                rig.exchange.sendToAll(market.liquidation(now - liquidationsToFill * 20));
        }
        rig.exchange.sendToAll(market.depthUpdate(now));
        rig.exchange.sendToAll(market.trade(now));
        rig.exchange.sendToAll(market.liquidation(now));
        rig.exchange.sendToAll(market.ticker(now));
    });
    streams.start();

    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<std::pair<double, qint64>> readings;
    const auto report = [&] {
        // The fake servers record every request they answer; that record is not the page's memory.
        rig.backend.clearRequests();
        rig.exchange.clearRequests();
        const double at = elapsed.elapsed() / 60000.0;
        readings.emplace_back(at, soakRssKb());
        // What the buffers hold: order-book samples, queued trades, minute buckets, liquidations.
        const market::OrderBookLiquidityFeed *book = liquidityFeeds.feed(QStringLiteral("btcusdt"));
        const market::LargeTradesFeed *trades = largeTradesFeeds.feed(QStringLiteral("btcusdt"));
        const chart::LiquidationBuffer *liquidations =
            screen->state().liquidationBuffers().buffer(QStringLiteral("btcusdt"));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const double oldestSample =
            book && !book->samples().isEmpty() ? (now - book->samples().constFirst().timeMs) / 60000.0 : 0;
        std::printf("%6.1f min  RSS %8.1f MB  connections %d  samples %lld (oldest %.1f min)  trades %lld  "
                    "minutes %lld  liquidations %lld\n",
                    at, readings.back().second / 1024.0, rig.exchange.connectionCount(),
                    book ? qint64(book->samples().size()) : 0, oldestSample,
                    trades ? qint64(trades->trades().size()) : 0,
                    trades ? qint64(trades->buckets().minutes().size()) : 0,
                    liquidations ? qint64(liquidations->events.size()) : 0);
        std::fflush(stdout);
    };
    report();
    QTimer every30s;
    every30s.setInterval(30000);
    QObject::connect(&every30s, &QTimer::timeout, report);
    every30s.start();
    QTimer::singleShot(qint64(minutes * 60000), &app, [&] {
        report();
        const auto &first = readings.front();
        const auto &middle = readings[readings.size() / 2];
        const auto &last = readings.back();
        std::printf("growth: first half %+.1f MB, second half %+.1f MB (%.1f to %.1f min)\n",
                    (middle.second - first.second) / 1024.0, (last.second - middle.second) / 1024.0, middle.first,
                    last.first);
        // The last 30 minutes: from the first reading at least 30 minutes before the end.
        if (last.first >= 30.5) {
            const auto from = std::find_if(readings.rbegin(), readings.rend(),
                                           [&](const auto &r) { return last.first - r.first >= 30 - 1e-3; });
            if (from != readings.rend())
                std::printf("growth over the last 30 minutes: %+.1f MB (%.1f to %.1f min)\n",
                            (last.second - from->second) / 1024.0, from->first, last.first);
        }
        app.quit();
    });
    return app.exec();
}
