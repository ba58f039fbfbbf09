/*
 * Two registries share one scheme: acquiring finds or creates the feed under its stream symbol,
 * marks it most recent, counts the subscriber and starts the feed on the first one. Releasing
 * undoes the count, stops the feed at zero and trims idle feeds. The hash and the recency list
 * must be changed together, since trimming and the lists handed to the lifecycle objects walk the
 * recency list and look feeds up in the hash.
 */
#include "chart/state/chart_feed_registry.h"

#include "market_data/binance_access.h"

namespace chart {

namespace {

// Moves the symbol to the most recent end.
void touch(QStringList &recency, const QString &key)
{
    // Removing first keeps one entry per symbol, so the list's length can be compared with the
    // warm limit.
    recency.removeAll(key);
    recency.append(key);
}

// The least recent symbol whose feed has no subscriber (one without a feed counts as idle).
template <class Feed>
qsizetype idleIndex(const QStringList &recency, const QHash<QString, Feed *> &feeds)
{
    for (qsizetype i = 0; i < recency.size(); ++i) {
        Feed *feed = feeds.value(recency.at(i));
        if (!feed || feed->subscriberCount() <= 0)
            return i;
    }
    return -1;
}

} // namespace

// ---- Order-book feeds ---------------------------------------------------------------------------

LiquidityFeedRegistry::LiquidityFeedRegistry(FeedFactory factory) : m_factory(std::move(factory)) {}

// Deletes the feeds at once, whatever their subscriber counts, so pointers from
// acquireLiquidityFeed are invalid afterwards.
LiquidityFeedRegistry::~LiquidityFeedRegistry()
{
    for (market::OrderBookLiquidityFeed *feed : std::as_const(m_feeds)) {
        feed->stopLiquidityFeed();
        delete feed;
    }
}

market::OrderBookLiquidityFeed *LiquidityFeedRegistry::acquireLiquidityFeed(const QString &symbol, bool fastUpdates)
{
    const QString key = market::toStreamSymbol(symbol);
    // A reference into the hash: a missing key is inserted as null and filled below. It holds only
    // while m_feeds is not modified.
    market::OrderBookLiquidityFeed *&feed = m_feeds[key];
    if (!feed)
        feed = m_factory ? m_factory(symbol).release() : new market::OrderBookLiquidityFeed(symbol);
    touch(m_recency, key);
    feed->setSubscriberCount(feed->subscriberCount() + 1);
    // The latest request replaces the earlier one, but a feed that is already running is not
    // restarted here; choices() passes the stored value on to the lifecycle.
    m_fastUpdates.insert(feed, fastUpdates);
    // While paused the subscriber is still counted, so the feed is known to be in use when the
    // application returns.
    if (feed->subscriberCount() == 1 && !paused())
        feed->startLiquidityFeed(fastUpdates);
    return feed;
}

void LiquidityFeedRegistry::releaseLiquidityFeed(market::OrderBookLiquidityFeed *feed)
{
    // A release with no subscriber left is ignored, so the count cannot become negative here.
    if (!feed || feed->subscriberCount() <= 0)
        return;
    feed->setSubscriberCount(feed->subscriberCount() - 1);
    if (feed->subscriberCount() == 0)
        feed->stopLiquidityFeed();
    trim();
}

// Only a release trims, so acquiring may exceed the limit for a while. With a, b, c, d in the list
// and only a in use, b goes and a, c, d stay; with all four in use nothing is removed.
void LiquidityFeedRegistry::trim()
{
    while (m_recency.size() > kWarmLiquidityFeeds) {
        const qsizetype i = idleIndex(m_recency, m_feeds);
        if (i < 0)
            return;
        const QString key = m_recency.takeAt(i);
        if (market::OrderBookLiquidityFeed *feed = m_feeds.take(key)) {
            // The flags are keyed by the feed's address, so the entry has to go before the feed
            // does.
            m_fastUpdates.remove(feed);
            feed->stopLiquidityFeed();
            // A listener may be on the call stack that led here: delete at the next turn.
            feed->deleteLater();
        }
    }
}

QList<market::LiquidityFeedChoice> LiquidityFeedRegistry::choices() const
{
    QList<market::LiquidityFeedChoice> out;
    // Idle warm feeds are included, in recency order.
    for (const QString &key : m_recency)
        if (market::OrderBookLiquidityFeed *feed = m_feeds.value(key))
            out.append({feed, m_fastUpdates.contains(feed) ? std::optional<bool>(m_fastUpdates.value(feed)) : std::nullopt});
    return out;
}

void LiquidityFeedRegistry::setAppInBackground(bool background)
{
    m_lifecycle.onLiquidityLifecycle(background ? market::LiquidityLifecycleState::hidden
                                                : market::LiquidityLifecycleState::resumed,
                                     choices());
}

market::OrderBookLiquidityFeed *LiquidityFeedRegistry::feed(const QString &streamSymbol) const
{
    return m_feeds.value(streamSymbol);
}

// ---- Large-trades feeds -------------------------------------------------------------------------

LargeTradesFeedRegistry::LargeTradesFeedRegistry(market::AggTradeRequestGate &gate, FeedFactory factory)
    : m_gate(gate), m_factory(std::move(factory))
{
}

LargeTradesFeedRegistry::~LargeTradesFeedRegistry()
{
    for (market::LargeTradesFeed *feed : std::as_const(m_feeds)) {
        feed->stopLargeTradesFeed();
        // The client is disposed after the feed has stopped and before the delete that ends the
        // feed's life.
        feed->client().disposeAggTradesClient();
        delete feed;
    }
}

market::LargeTradesFeed *LargeTradesFeedRegistry::acquireLargeTradesFeed(const QString &symbol)
{
    const QString key = market::toStreamSymbol(symbol);
    market::LargeTradesFeed *&feed = m_feeds[key];
    if (!feed)
        feed = m_factory ? m_factory(symbol).release() : new market::LargeTradesFeed(symbol, m_gate);
    touch(m_recency, key);
    feed->setSubscriberCount(feed->subscriberCount() + 1);
    if (feed->subscriberCount() == 1 && !paused())
        feed->startLargeTradesFeed();
    return feed;
}

void LargeTradesFeedRegistry::releaseLargeTradesFeed(market::LargeTradesFeed *feed)
{
    if (!feed || feed->subscriberCount() <= 0)
        return;
    feed->setSubscriberCount(feed->subscriberCount() - 1);
    if (feed->subscriberCount() == 0)
        feed->stopLargeTradesFeed();
    trim();
}

void LargeTradesFeedRegistry::trim()
{
    // The same eviction as for the order-book feeds, with its own limit and the client disposed as
    // well; deletion waits for the event loop.
    while (m_recency.size() > kWarmLargeTradesFeeds) {
        const qsizetype i = idleIndex(m_recency, m_feeds);
        if (i < 0)
            return;
        const QString key = m_recency.takeAt(i);
        if (market::LargeTradesFeed *feed = m_feeds.take(key)) {
            feed->stopLargeTradesFeed();
            feed->client().disposeAggTradesClient();
            feed->deleteLater();
        }
    }
}

QList<market::LargeTradesFeed *> LargeTradesFeedRegistry::feeds() const
{
    QList<market::LargeTradesFeed *> out;
    for (const QString &key : m_recency)
        if (market::LargeTradesFeed *feed = m_feeds.value(key))
            out.append(feed);
    return out;
}

void LargeTradesFeedRegistry::setAppInBackground(bool background)
{
    m_lifecycle.onLargeTradesLifecycle(background, feeds());
}

market::LargeTradesFeed *LargeTradesFeedRegistry::feed(const QString &streamSymbol) const
{
    return m_feeds.value(streamSymbol);
}

} // namespace chart
