#pragma once
// Every aggregate trade of one symbol while some chart shows its large trades: the last
// 15 minutes from the REST history when it starts, then the live socket. It keeps the recent
// trades themselves (at most 50,000) and notional totals per minute and size class.
#include "market_data/agg_trades_client.h"
#include "market_data/large_trade_buckets.h"
#include "market_data/reconnect_backoff.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

namespace market {

class AggTradeRequestGate;

class LargeTradesFeed : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr int kMaxTrades = 50000;
    static constexpr qint64 kHistoryWindowMs = 900000;       // 15 minutes
    static constexpr qint64 kBucketRetentionMs = 86400000;   // 24 hours

    struct Options {
        Clock clock;
        ReconnectBackoff retryBackoff{std::chrono::seconds(15), std::chrono::seconds(120)};
        std::chrono::milliseconds readyTimeout{8000};
        AggTradesClient::Options client;
    };

    // A feed with a client of its own on the application's request gate.
    LargeTradesFeed(QString symbol, AggTradeRequestGate &gate, Options options, QObject *parent = nullptr);
    LargeTradesFeed(QString symbol, AggTradeRequestGate &gate, QObject *parent = nullptr);
    // A feed around a client the registry made.
    LargeTradesFeed(QString symbol, std::unique_ptr<AggTradesClient> client, Options options, QObject *parent = nullptr);
    ~LargeTradesFeed() override;

    const QString &symbol() const { return m_symbol; }
    AggTradesClient &client() const { return *m_client; }
    int subscriberCount() const { return m_subscriberCount; }
    void setSubscriberCount(int count) { m_subscriberCount = count; }

    // Opens the socket and back-fills the last 15 minutes; does nothing while running.
    void startLargeTradesFeed();
    // Closes the socket and drops a running poll; buckets and trades are kept.
    void stopLargeTradesFeed();
    bool isRunning() const { return m_subscribed; }

    // Housekeeping at `nowMs`: trades older than 15 minutes leave the queue, minute buckets
    // older than 24 hours are dropped (each drop raises the version), and so are the gaps that
    // ended before them.
    void pruneLargeTrades(qint64 nowMs);

    // One live trade: counted once per id, queued and bucketed; raises the version only.
    void applyLiveTrade(const market::AggTrade &trade);

    const LargeTradeBuckets &buckets() const { return m_buckets; }
    const std::deque<AggTrade> &trades() const { return m_trades; }
    bool retrying() const { return m_retrying; }
    bool streamError() const { return m_streamError; }
    bool seeded() const { return m_seeded; }
    std::optional<qint64> stoppedAtMs() const { return m_stoppedAtMs; }
    bool retryPending() const { return m_retryTimer.isActive(); }
    ReconnectBackoff &retryBackoff() { return m_retryBackoff; }

private:
    void init();
    qint64 now() const { return m_clock(); }
    QCoro::Task<> pollLargeTrades();
    QCoro::Task<> pollLargeTradesOnce();
    void scheduleLargeTradesRetry();
    void markLargeTradesCovered(qint64 fromMs);
    void rebuildQueue(const AggTradeList &result);
    void onClientTrade(const market::AggTrade &trade);
    void onClientError();

    QString m_symbol;
    std::unique_ptr<AggTradesClient> m_client;
    Options m_options;
    Clock m_clock;
    int m_subscriberCount = 0;
    std::deque<AggTrade> m_trades;
    QSet<qint64> m_seenIds;
    LargeTradeBuckets m_buckets;
    ReconnectBackoff m_retryBackoff;
    ui::Generation m_polls;  // a stop or a new poll makes a running poll stale
    bool m_retrying = false;
    bool m_streamError = false;
    bool m_seeded = false;
    std::optional<qint64> m_stoppedAtMs;
    bool m_subscribed = false;
    QMetaObject::Connection m_tradeConnection;
    QMetaObject::Connection m_errorConnection;
    QTimer m_retryTimer;
};

// The large-trades side of the application lifecycle, kept by the feeds' registry and called
// from the same signal that closes the ticker stream: in the background no feed holds a
// socket, and on return every feed with subscribers starts again and back-fills.
class LargeTradesLifecycle {
public:
    bool paused() const { return m_paused; }
    void onLargeTradesLifecycle(bool inBackground, const QList<LargeTradesFeed *> &feeds);

private:
    bool m_paused = false;
};

} // namespace market
