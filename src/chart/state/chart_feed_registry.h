#pragma once
// The shared live feeds of the charts and their watch lists: one order-book feed and one
// large-trades feed per stream symbol ("btcusdt"), whichever form of the pair the chart gave. A
// feed runs while it has subscribers and the application is in the foreground; after its last
// release it stays, stopped but with its data, among the most recently used (3 order-book and 5
// large-trades feeds), so that a return to a recent symbol shows its data at once. Feeds in use
// are never removed. Everything runs on the UI thread.
#include "market_data/large_trades_feed.h"
#include "market_data/order_book_feed.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace market {
class AggTradeRequestGate;
}

namespace chart {

inline constexpr int kWarmLiquidityFeeds = 3;
inline constexpr int kWarmLargeTradesFeeds = 5;

// QObjects only so that holders can tell when the run's context is gone before them.
class LiquidityFeedRegistry : public QObject {
public:
    // Makes the feed of a symbol (in the form the chart gave it).
    using FeedFactory = std::function<std::unique_ptr<market::OrderBookLiquidityFeed>(const QString &symbol)>;

    explicit LiquidityFeedRegistry(FeedFactory factory = {});
    ~LiquidityFeedRegistry();
    LiquidityFeedRegistry(const LiquidityFeedRegistry &) = delete;
    LiquidityFeedRegistry &operator=(const LiquidityFeedRegistry &) = delete;

    // The symbol's feed with the caller counted as a subscriber; the first subscriber starts it
    // (fast updates: 100 ms depth diffs) unless the application is in the background.
    market::OrderBookLiquidityFeed *acquireLiquidityFeed(const QString &symbol, bool fastUpdates);
    // Gives a feed back: the last release stops it, then the idle feeds beyond the warm ones go.
    void releaseLiquidityFeed(market::OrderBookLiquidityFeed *feed);
    // In the background every feed with subscribers stops; on return they start again.
    void setAppInBackground(bool background);

    bool paused() const { return m_lifecycle.isPaused(); }
    // The feed kept for a stream symbol, or null.
    market::OrderBookLiquidityFeed *feed(const QString &streamSymbol) const;
    // Least recently acquired first.
    const QStringList &recency() const { return m_recency; }

private:
    void trim();
    QList<market::LiquidityFeedChoice> choices() const;

    FeedFactory m_factory;
    QHash<QString, market::OrderBookLiquidityFeed *> m_feeds;  // owned
    QHash<const market::OrderBookLiquidityFeed *, bool> m_fastUpdates;
    QStringList m_recency;
    market::LiquidityFeedLifecycle m_lifecycle;
};

class LargeTradesFeedRegistry : public QObject {
public:
    using FeedFactory = std::function<std::unique_ptr<market::LargeTradesFeed>(const QString &symbol)>;

    // Feeds on the application's aggregate-trade request budget, or from `factory` when given.
    explicit LargeTradesFeedRegistry(market::AggTradeRequestGate &gate, FeedFactory factory = {});
    ~LargeTradesFeedRegistry();
    LargeTradesFeedRegistry(const LargeTradesFeedRegistry &) = delete;
    LargeTradesFeedRegistry &operator=(const LargeTradesFeedRegistry &) = delete;

    market::LargeTradesFeed *acquireLargeTradesFeed(const QString &symbol);
    void releaseLargeTradesFeed(market::LargeTradesFeed *feed);
    void setAppInBackground(bool background);

    bool paused() const { return m_lifecycle.paused(); }
    market::LargeTradesFeed *feed(const QString &streamSymbol) const;
    const QStringList &recency() const { return m_recency; }

private:
    void trim();
    QList<market::LargeTradesFeed *> feeds() const;

    market::AggTradeRequestGate &m_gate;
    FeedFactory m_factory;
    QHash<QString, market::LargeTradesFeed *> m_feeds;  // owned
    QStringList m_recency;
    market::LargeTradesLifecycle m_lifecycle;
};

} // namespace chart
