/*
 * Fills one symbol's trade queue and minute buckets from two sources: live trades through
 * applyLiveTrade and history walks through pollLargeTradesOnce. Both check m_seenIds, which
 * mirrors the ids in the queue, so a trade that arrives both ways is not counted again while it is
 * queued. A start opens the stream and then polls; a poll that fails arms the retry timer, which
 * polls again. Each poll holds a ticket from m_polls and gives up after a wait if a stop or a
 * newer poll has replaced it.
 */
#include "market_data/large_trades_feed.h"

#include "market_data/agg_trade_request_gate.h"
#include "ui/async.h"

#include <algorithm>
#include <cmath>

namespace market {
namespace {

// Sets `connected` once the socket is ready; a readiness that fails leaves it false.
QCoro::Task<> largeTradesAwaitReady(ui::Future<ui::Done> ready, std::shared_ptr<bool> connected)
{
    try {
        co_await ready;
        *connected = true;
    } catch (...) {
    }
}

// True when `ready` completes within `limit`; false when it fails or the time runs out.
QCoro::Task<bool> largeTradesReadyWithin(ui::Future<ui::Done> ready, std::chrono::milliseconds limit)
{
    // Shared ownership keeps the flag valid for a wait that ends after this coroutine has
    // returned.
    auto connected = std::make_shared<bool>(false);
    const bool inTime = co_await ui::endsWithin(largeTradesAwaitReady(ready, connected), limit,
                                                "Large trades: waiting for the socket failed: ");
    // Ending in time is not enough: largeTradesAwaitReady swallows a failure and ends normally, so
    // only the flag tells success.
    co_return inTime && *connected;
}

// Orders by time, then by id. A trade without id counts as -1 and so precedes the numbered trades
// of the same millisecond.
bool largeTradeEarlier(const AggTrade &a, const AggTrade &b)
{
    if (a.timeMs != b.timeMs)
        return a.timeMs < b.timeMs;
    return a.id.value_or(-1) < b.id.value_or(-1);
}

} // namespace

LargeTradesFeed::LargeTradesFeed(QString symbol, AggTradeRequestGate &gate, Options options, QObject *parent)
    : LargeTradesFeed(std::move(symbol), std::make_unique<AggTradesClient>(gate, options.client), options, parent)
{
}

LargeTradesFeed::LargeTradesFeed(QString symbol, AggTradeRequestGate &gate, QObject *parent)
    : LargeTradesFeed(std::move(symbol), gate, Options{}, parent)
{
}

LargeTradesFeed::LargeTradesFeed(QString symbol, std::unique_ptr<AggTradesClient> client, Options options,
                                 QObject *parent)
    : ui::Notifier(parent), m_symbol(std::move(symbol)), m_client(std::move(client)), m_options(options),
      m_clock(options.clock ? options.clock : Clock(systemNowMs)), m_retryBackoff(options.retryBackoff)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this]() {
        if (m_subscribed)
            pollLargeTrades();
    });
}

// m_client is destroyed after this body has run; without the disconnects a signal sent while it
// closes could reach a feed that is partly torn down.
LargeTradesFeed::~LargeTradesFeed()
{
    QObject::disconnect(m_tradeConnection);
    QObject::disconnect(m_errorConnection);
}

void LargeTradesFeed::startLargeTradesFeed()
{
    if (m_subscribed)
        return;
    const qint64 t = now();
    // The first start sets the coverage start to now, and the first successful poll may move it
    // back. A later start records the time since the stop as a gap, for example 1000 to 5000,
    // which the next successful poll closes or shortens.
    if (!m_buckets.m_coverageStartMs)
        m_buckets.m_coverageStartMs = t;
    else if (m_stoppedAtMs)
        m_buckets.m_gaps.append(LargeTradeGap{*m_stoppedAtMs, t});
    m_stoppedAtMs.reset();
    ++m_buckets.m_version;
    m_streamError = false;

    // The handlers are connected before the stream opens, so its first trade is not lost.
    m_tradeConnection = connect(m_client.get(), &AggTradesClient::tradeReceived, this, &LargeTradesFeed::onClientTrade);
    m_errorConnection = connect(m_client.get(), &AggTradesClient::streamFailed, this, &LargeTradesFeed::onClientError);
    // Must be set before the poll: scheduleLargeTradesRetry arms no timer while this is false.
    m_subscribed = true;
    m_client->connectAggTradeStream(m_symbol);
    pollLargeTrades();
}

void LargeTradesFeed::stopLargeTradesFeed()
{
    // Only the stop of a running feed records the time; a second stop would otherwise move the
    // gap's start forward and hide part of it.
    if (m_subscribed)
        m_stoppedAtMs = now();
    // Makes the ticket of a running poll stale, so that it returns after its current wait without
    // touching the queue or the buckets.
    m_polls.next();
    m_retryTimer.stop();
    QObject::disconnect(m_tradeConnection);
    QObject::disconnect(m_errorConnection);
    m_subscribed = false;
    m_client->disconnectAggTradeStream();
}

void LargeTradesFeed::onClientTrade(const AggTrade &trade)
{
    m_streamError = false;
    applyLiveTrade(trade);
}

void LargeTradesFeed::onClientError()
{
    m_streamError = true;
    notifyListeners();
}

void LargeTradesFeed::applyLiveTrade(const AggTrade &trade)
{
    // An unchanged set size after the insert means the id was already there. Trades without id
    // cannot be checked and are always taken.
    if (trade.id) {
        const qsizetype before = m_seenIds.size();
        m_seenIds.insert(*trade.id);
        if (m_seenIds.size() == before)
            return;
    }
    m_trades.push_back(trade);
    m_buckets.add(trade);
    // The id leaves together with its trade, which keeps m_seenIds equal to the ids in the queue.
    // The notional stays in the buckets.
    while (m_trades.size() > size_t(kMaxTrades)) {
        if (m_trades.front().id)
            m_seenIds.remove(*m_trades.front().id);
        m_trades.pop_front();
    }
}

void LargeTradesFeed::pruneLargeTrades(qint64 nowMs)
{
    const qint64 tradeCut = nowMs - kHistoryWindowMs;
    while (!m_trades.empty() && m_trades.front().timeMs < tradeCut) {
        if (m_trades.front().id)
            m_seenIds.remove(*m_trades.front().id);
        m_trades.pop_front();
    }
    const qint64 bucketCut = nowMs - kBucketRetentionMs;
    auto &minutes = m_buckets.m_minutes;
    while (!minutes.empty() && minutes.begin()->first < bucketCut) {
        // The cached pointer would dangle once its map node is erased.
        if (m_buckets.m_lastMinute == &minutes.begin()->second)
            m_buckets.m_lastMinute = nullptr;
        minutes.erase(minutes.begin());
        ++m_buckets.m_version;
    }
    m_buckets.m_gaps.removeIf([bucketCut](const LargeTradeGap &gap) { return gap.endMs < bucketCut; });
}

QCoro::Task<> LargeTradesFeed::pollLargeTrades()
{
    // Started by a timer or a start: nothing may escape.
    try {
        co_await pollLargeTradesOnce();
    } catch (const std::exception &e) {
        qWarning("Large trades poll failed: %s", e.what());
    }
}

QCoro::Task<> LargeTradesFeed::pollLargeTradesOnce()
{
    const ui::Generation::Ticket poll = m_polls.next();
    m_retrying = false;
    notifyListeners();

    std::optional<qint64> lastKnownId;
    std::optional<qint64> newestQueuedMs;
    // Read before the first wait, because live trades that arrive meanwhile would change which
    // trade is newest. A newest trade more than 15 minutes old gives no id, so the walk is then
    // bounded by fromMs alone.
    if (!m_trades.empty()) {
        const AggTrade &newest = m_trades.back();
        newestQueuedMs = newest.timeMs;
        if (newest.id && now() - newest.timeMs <= kHistoryWindowMs)
            lastKnownId = newest.id;
    }

    const ui::Future<ui::Done> ready = m_client->ready();
    const bool isReady = co_await largeTradesReadyWithin(ready, m_options.readyTimeout);
    if (!poll)
        co_return;
    if (!isReady) {
        scheduleLargeTradesRetry();
        co_return;
    }
    // The clock is read after the wait for the socket, so that the window ends at the fetch and
    // not up to a whole timeout earlier.
    const qint64 nowMs = now();
    const qint64 fromMs = nowMs - kHistoryWindowMs;
    const std::optional<AggTradeList> result = co_await m_client->fetchRecentAggTrades(m_symbol, lastKnownId, nowMs, fromMs);
    if (!poll)
        co_return;
    if (!result) {
        scheduleLargeTradesRetry();
        co_return;
    }

    m_retryBackoff.resetReconnectBackoff();
    const std::optional<qint64> incompleteFrom = m_client->incompleteFrom();
    // Must run before rebuildQueue, which enters the same ids into m_seenIds; afterwards every
    // numbered trade would look counted already.
    for (const AggTrade &t : *result)
        if (!t.id || !m_seenIds.contains(*t.id))
            m_buckets.add(t);

    // An incomplete walk vouches only for the time from where it broke off. A complete one that
    // continued from a known id joins on to the trade that was newest when the poll began; else it
    // covers the whole window.
    qint64 coveredFrom = fromMs;
    if (incompleteFrom)
        coveredFrom = *incompleteFrom;
    else if (lastKnownId && newestQueuedMs)
        coveredFrom = *newestQueuedMs;
    markLargeTradesCovered(coveredFrom);

    // Queued trades older than the break are dropped, so the queue does not span a stretch the
    // walk failed to load.
    if (incompleteFrom) {
        while (!m_trades.empty() && m_trades.front().timeMs < *incompleteFrom) {
            if (m_trades.front().id)
                m_seenIds.remove(*m_trades.front().id);
            m_trades.pop_front();
        }
    }
    rebuildQueue(*result);
    m_retrying = false;
    notifyListeners();
}

void LargeTradesFeed::rebuildQueue(const AggTradeList &result)
{
    // One trade per id with the queued copy winning (the queue's ids are m_seenIds); trades
    // without id are all kept.
    std::vector<AggTrade> fresh;
    fresh.reserve(size_t(result.size()));
    for (const AggTrade &t : result)
        if (!t.id || !m_seenIds.contains(*t.id))
            fresh.push_back(t);

    // Both are in time order as a rule: then a merge, which keeps the page's trades first
    // among equals just as a stable sort of the two one after the other does.
    std::vector<AggTrade> merged(fresh.size() + m_trades.size());
    if (std::is_sorted(fresh.begin(), fresh.end(), largeTradeEarlier)
        && std::is_sorted(m_trades.begin(), m_trades.end(), largeTradeEarlier)) {
        std::merge(fresh.begin(), fresh.end(), m_trades.begin(), m_trades.end(), merged.begin(), largeTradeEarlier);
    } else {
        std::copy(m_trades.begin(), m_trades.end(), std::copy(fresh.begin(), fresh.end(), merged.begin()));
        std::stable_sort(merged.begin(), merged.end(), largeTradeEarlier);
    }

    // All new ids are entered first and those of the trades cut below are taken out again, so the
    // set matches the queue once more. With 50,000 queued and 200 fresh trades, the 200 earliest
    // of the merged list go.
    for (const AggTrade &t : fresh)
        if (t.id)
            m_seenIds.insert(*t.id);
    const size_t skip = merged.size() > size_t(kMaxTrades) ? merged.size() - size_t(kMaxTrades) : 0;
    for (size_t i = 0; i < skip; ++i)
        if (merged[i].id)
            m_seenIds.remove(*merged[i].id);
    m_trades.assign(merged.begin() + qsizetype(skip), merged.end());
}

// The first success can only move the coverage start back; later ones work on the newest gap. For
// a gap from 1000 to 5000, a walk from 3000 leaves 1000 to 3000, one from 1000 or earlier removes
// it, and one from 6000 leaves it as it was.
void LargeTradesFeed::markLargeTradesCovered(qint64 fromMs)
{
    if (!m_seeded) {
        m_seeded = true;
        if (!m_buckets.m_coverageStartMs || fromMs < *m_buckets.m_coverageStartMs)
            m_buckets.m_coverageStartMs = fromMs;
    } else if (!m_buckets.m_gaps.isEmpty()) {
        // A walk that reached back before the gap's start closes it.
        const LargeTradeGap gap = m_buckets.m_gaps.takeLast();
        if (fromMs > gap.startMs)
            m_buckets.m_gaps.append(LargeTradeGap{gap.startMs, std::min(gap.endMs, fromMs)});
    }
    ++m_buckets.m_version;
}

void LargeTradesFeed::scheduleLargeTradesRetry()
{
    m_retrying = true;
    notifyListeners();
    if (!m_subscribed)
        return;
    // A timer already running keeps its delay, so repeated failures neither postpone the retry nor
    // use up a back-off step.
    if (!m_retryTimer.isActive())
        m_retryTimer.start(m_retryBackoff.nextReconnectDelay());
}

// m_paused lets only a change of state act, so a repeated signal stops or starts nothing twice.
// Feeds without subscribers are left alone in both directions.
void LargeTradesLifecycle::onLargeTradesLifecycle(bool inBackground, const QList<LargeTradesFeed *> &feeds)
{
    if (inBackground) {
        if (m_paused)
            return;
        m_paused = true;
        for (LargeTradesFeed *feed : feeds)
            if (feed && feed->subscriberCount() > 0)
                feed->stopLargeTradesFeed();
    } else if (m_paused) {
        m_paused = false;
        for (LargeTradesFeed *feed : feeds)
            if (feed && feed->subscriberCount() > 0)
                feed->startLargeTradesFeed();
    }
}

} // namespace market
