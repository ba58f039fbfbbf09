// Every exchange stream refuses one frame above its bound at the frame's header: a raw WebSocket
// server announces a frame larger than the bound (up to 1 GiB) and sends only its first bytes; the
// client drops the connection and dials again instead of waiting for, or buffering, the rest.
#include "support/raw_http_server.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/agg_trades_client.h"
#include "market_data/liquidation_stream.h"
#include "market_data/order_book_feed.h"
#include "market_data/shared_ticker_store.h"
#include "market_data/stream_socket.h"

#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace market;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

enum class LimitedStream { Ticker, Trades, Liquidations, Depth };

// The raw server: WebSocket openings get the handshake and then one frame header announcing
// `announced` bytes followed by 64 KiB of them; every other request stays unanswered.
struct FrameServer {
    RawHttpServer server;
    int openings = 0;
    quint64 announced = 0;

    bool start()
    {
        server.setHandler([this](const RawRequest &request, QTcpSocket *socket) {
            if (!RawHttpServer::acceptWebSocket(request, socket))
                return;  // REST: left waiting
            ++openings;
            socket->write(RawHttpServer::webSocketFrameHeader(announced));
            socket->write(QByteArray(64 * 1024, 'x'));
        });
        if (!server.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::FuturesStream, server.webSocketUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesRest, server.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Bybit, server.baseUrl());
        endpoints::setTestOverride(endpoints::Service::Okx, server.baseUrl());
        return true;
    }
};

ReconnectBackoff quickBackoff() { return ReconnectBackoff(50ms, 200ms, [] { return 0.5; }); }

} // namespace

class StreamFrameLimitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { endpoints::clearTestOverrides(); }

    void oversizedFrameMakesEveryStreamReconnect_data()
    {
        QTest::addColumn<LimitedStream>("stream");
        QTest::addColumn<quint64>("announced");
        const quint64 gib = quint64(1) << 30;
        QTest::newRow("ticker, one byte over 4 MiB") << LimitedStream::Ticker << quint64(kTickerStreamMaxBytes + 1);
        QTest::newRow("ticker, 1 GiB") << LimitedStream::Ticker << gib;
        QTest::newRow("trades, one byte over 1 MiB") << LimitedStream::Trades << quint64(kSymbolStreamMaxBytes + 1);
        QTest::newRow("trades, 1 GiB") << LimitedStream::Trades << gib;
        QTest::newRow("liquidations, one byte over 1 MiB")
            << LimitedStream::Liquidations << quint64(kSymbolStreamMaxBytes + 1);
        QTest::newRow("liquidations, 1 GiB") << LimitedStream::Liquidations << gib;
        QTest::newRow("depth, one byte over 1 MiB") << LimitedStream::Depth << quint64(kSymbolStreamMaxBytes + 1);
        QTest::newRow("depth, 1 GiB") << LimitedStream::Depth << gib;
    }
    void oversizedFrameMakesEveryStreamReconnect()
    {
        QFETCH(LimitedStream, stream);
        QFETCH(quint64, announced);
        FrameServer raw;
        raw.announced = announced;
        QVERIFY(raw.start());

        BinanceAvailability availability;
        FallbackTickerCache cache{availability};
        AggTradeRequestGate gate;
        int owner = 0;
        std::unique_ptr<QObject> client;
        switch (stream) {
        case LimitedStream::Ticker: {
            SharedTickerStore::Options options;
            options.backoff = quickBackoff();
            auto store = std::make_unique<SharedTickerStore>(cache, availability, options);
            store->setTickerSubscription(&owner, {QStringLiteral("BTC")});
            client = std::move(store);
            break;
        }
        case LimitedStream::Trades: {
            AggTradesClient::Options options;
            options.backoff = quickBackoff();
            auto trades = std::make_unique<AggTradesClient>(gate, options);
            trades->connectAggTradeStream(QStringLiteral("BTC"));
            client = std::move(trades);
            break;
        }
        case LimitedStream::Liquidations: {
            LiquidationStream::Options options;
            options.backoff = quickBackoff();
            auto liquidations = std::make_unique<LiquidationStream>(options);
            liquidations->startLiquidationStream(QStringLiteral("BTC"));
            client = std::move(liquidations);
            break;
        }
        case LimitedStream::Depth: {
            LiquidityFeedOptions options;
            options.backoff = quickBackoff();
            auto feed = std::make_unique<OrderBookLiquidityFeed>(QStringLiteral("BTC"), OrderBookDepthClient(), options);
            feed->startLiquidityFeed(false);
            client = std::move(feed);
            break;
        }
        }
        // The first socket refuses the frame at its header and the client dials again: without the
        // frame bound it would still be waiting for the rest of the announced payload.
        QTRY_VERIFY_WITH_TIMEOUT(raw.openings >= 2, 10000);
        client.reset();
    }
};

QV_TEST_CLASS(StreamFrameLimitTest)
#include "stream_frame_limits_test.moc"
