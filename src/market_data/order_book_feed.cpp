/*
 * Joins a depth stream and a REST snapshot into one live book, and turns that book into periodic
 * samples, a summary and pulled-liquidity events. The socket opens first; updates wait in
 * m_pendingUpdates until the snapshot is in, are replayed onto it, and later ones go straight to
 * the book. A gap, a crossed book or a run of bad messages resets the book and leads to another
 * snapshot, while a lost socket or failed load leads to a new connection after a back-off delay.
 * Tickets from m_streams tie callbacks to one start, so a stop or restart silences older ones.
 */
#include "market_data/order_book_feed.h"

#include "core/background_pool.h"
#include "core/http.h"
#include "market_data/binance_access.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/stream_socket.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QPointer>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <span>

namespace market {
namespace {

QWebSocket *openDefaultDepthSocket(const QUrl &url, QObject *parent)
{
    QWebSocket *socket = newStreamSocket(kSymbolStreamMaxBytes, parent);
    socket->open(url);
    return socket;
}

} // namespace

OrderBookDepthClient::OrderBookDepthClient(Connector connector) : m_connector(std::move(connector))
{
    // Calling an empty std::function throws std::bad_function_call, so openDepthStream relies on
    // this fallback.
    if (!m_connector)
        m_connector = openDefaultDepthSocket;
}

QUrl OrderBookDepthClient::depthSnapshotUrl(const QString &symbol)
{
    // The stream form of a symbol is lower case (btcusdt), while the REST query takes it in upper
    // case (BTCUSDT).
    const QString pair = toStreamSymbol(symbol).toUpper();
    return QUrl(futuresRestBaseUrl() + QLatin1String("/fapi/v1/depth?symbol=") + net::encodeComponent(pair)
                + QLatin1String("&limit=1000"));
}

QUrl OrderBookDepthClient::depthStreamUrl(const QString &symbol, bool fastUpdates)
{
    return QUrl(orderBookStreamBaseUrl() + QLatin1Char('/') + net::encodeComponent(toStreamSymbol(symbol))
                + QLatin1String("@depth@") + QLatin1String(fastUpdates ? "100ms" : "500ms"));
}

QCoro::Task<json::Object> OrderBookDepthClient::fetchDepthSnapshot(QString symbol) const
{
    net::HttpRequest request;
    request.url = depthSnapshotUrl(symbol);
    request.timeout = kSnapshotTimeout;
    request.maxBodyBytes = kMaxSnapshotBytes;
    const net::HttpReply reply = co_await net::send(request);
    if (reply.status != 200)
        throw MarketStateError("Binance depth " + std::to_string(reply.status));
    json::Value decoded;
    bool decodedOk = true;
    try {
        decoded = co_await json::decodeInBackground(replyBodyUtf8(reply));
    } catch (const json::DecodeError &) {
        // Only noted here, so that broken JSON and valid JSON that is no object end in the same
        // MarketFormatError below.
        decodedOk = false;
    }
    if (!decodedOk || !decoded.is_object())
        throw MarketFormatError("Binance depth");
    co_return std::move(decoded.get_object());
}

QWebSocket *OrderBookDepthClient::openDepthStream(const QString &symbol, bool fastUpdates, QObject *parent) const
{
    return m_connector(depthStreamUrl(symbol, fastUpdates), parent);
}

OrderBookLiquidityFeed::OrderBookLiquidityFeed(QString symbol, OrderBookDepthClient client, Options options,
                                               QObject *parent)
    : ui::Notifier(parent), m_symbol(std::move(symbol)), m_client(std::move(client)),
      m_clock(options.clock ? std::move(options.clock) : Clock(systemNowMs)), m_backoff(std::move(options.backoff))
{
    m_sampleTimer.setInterval(options.sampleInterval);
    m_reconnectTimer.setSingleShot(true);
    // All three timers are members that outlive a single connection. A restart without a stop can
    // leave the reconnect timer armed, but its stored ticket is stale by then and the handler does
    // nothing.
    connect(&m_sampleTimer, &QTimer::timeout, this, &OrderBookLiquidityFeed::takeLiquiditySample);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this]() {
        if (m_reconnectStream)
            connectDepthStream(m_reconnectStream);
    });
    m_resyncTimer.setSingleShot(true);
    connect(&m_resyncTimer, &QTimer::timeout, this, [this]() {
        if (m_resyncStream)
            loadDepthSnapshot(m_resyncStream);
    });
}

OrderBookLiquidityFeed::~OrderBookLiquidityFeed()
{
    // The socket is a child of the feed and would otherwise last until the QObject base is
    // destroyed, after the feed's own members are gone.
    releaseStreamSocket(m_socket, this, SocketEnd::Abort);
}

// Notifies even when the state is unchanged. Listeners run inside this call and may stop, restart
// or delete the feed, so code that goes on afterwards has to check its ticket or a guarded pointer
// again.
void OrderBookLiquidityFeed::setState(LiquidityFeedState state)
{
    m_state = state;
    notifyListeners();
}

void OrderBookLiquidityFeed::startLiquidityFeed(bool fastUpdates)
{
    m_fastUpdates = fastUpdates;
    // Comes first, so that callbacks of an earlier connection are already stale when the listeners
    // and the new socket run.
    m_streams.next();
    // A connect the feed starts itself begins at the first delay; retries keep counting.
    m_backoff.resetReconnectBackoff();
    setState(LiquidityFeedState::connecting);
    connectDepthStream(m_streams.ticket());
    m_sampleTimer.start();
}

void OrderBookLiquidityFeed::stopLiquidityFeed()
{
    // Makes a snapshot reply or background sample still on its way stale. m_snapshotLoad is left
    // alone: the running load clears it when it ends.
    m_streams.next();
    m_sampleTimer.stop();
    m_reconnectTimer.stop();
    m_resyncTimer.stop();
    dropSocket();
    m_pendingUpdates.clear();
    m_book.resetOrderBook();
    m_malformedInRow = 0;
    m_catchingUp = false;
    // Assigned directly because setState would notify.
    m_state = LiquidityFeedState::idle;
}

void OrderBookLiquidityFeed::connectDepthStream(Ticket stream)
{
    m_book.resetOrderBook();
    m_pendingUpdates.clear();
    m_resyncTimer.stop();
    m_malformedInRow = 0;
    dropSocket();
    QWebSocket *socket = m_client.openDepthStream(m_symbol, m_fastUpdates, this);
    m_socket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, stream](const QString &message) { onDepthMessage(stream, message); });
    // A lost connection emits both error and disconnected: onSocketLost acts once.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, stream, socket]() { onSocketLost(stream, socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, stream, socket]() { onSocketLost(stream, socket); });
    // The stream is open before the snapshot is asked for, so no update falls between them.
    loadDepthSnapshot(stream);
}

void OrderBookLiquidityFeed::dropSocket() { releaseStreamSocket(m_socket, this, SocketEnd::Abort); }

void OrderBookLiquidityFeed::onSocketLost(const Ticket &stream, QWebSocket *socket)
{
    // Signals from a socket that has since been dropped or replaced must not tear down the current
    // one.
    if (socket != m_socket)
        return;
    dropSocket();
    if (stream)
        scheduleDepthReconnect(stream);
}

void OrderBookLiquidityFeed::onDepthMessage(const Ticket &stream, const QString &text)
{
    if (!stream)
        return;
    std::optional<DepthUpdate> update;
    try {
        // A message that cannot be decoded is skipped without counting towards the malformed run;
        // one that parses to no update is dropped silently.
        update = parseDepthMessage(QStringView(text));
    } catch (const std::exception &e) {
        qWarning().noquote() << "Order book: undecodable depth message ignored:" << e.what();
        return;
    }
    if (update)
        onDepthUpdate(std::move(*update));
}

void OrderBookLiquidityFeed::onDepthUpdate(DepthUpdate update)
{
    // No update id means that no snapshot has been applied since the last reset. Up to
    // kMaxPendingUpdates are kept for the replay; when the queue is full the new arrival is
    // dropped, not the oldest.
    if (!m_book.lastUpdateId()) {
        if (qsizetype(m_pendingUpdates.size()) < kMaxPendingUpdates)
            m_pendingUpdates.push_back(std::move(update));
        return;
    }
    applyLiveDepthUpdate(std::move(update));
}

// Applies one update and tells the caller whether the book survived it. On resync the book has
// been reset, so a replay has to stop and put its remaining updates back into the queue.
OrderBookLiquidityFeed::LiveApply OrderBookLiquidityFeed::applyLiveDepthUpdate(DepthUpdate update)
{
    // Read before the update is applied, since applying it can change synced().
    const bool firstAfterSnapshot = !m_book.synced();
    switch (m_book.applyDepthUpdate(update)) {
    case DepthApplyResult::gap:
        if (firstAfterSnapshot && !m_snapshotLoad) {
            // The snapshot is older than the stream: the next one waits for the back-off.
            m_book.resetOrderBook();
            // The update that revealed the gap is kept, because it may follow on from the next
            // snapshot.
            m_pendingUpdates.push_back(std::move(update));
            retrySnapshotLater(m_streams.ticket());
            return LiveApply::resync;
        }
        // Reached by a gap in a running book, which asks for a snapshot at once, and by a gap
        // during a replay, where loadDepthSnapshot arranges the retry. Resynchronising only posts
        // the load, so the update is queued before any new snapshot is replayed.
        resynchronise();
        m_pendingUpdates.push_back(std::move(update));
        return LiveApply::resync;
    case DepthApplyResult::crossed:
        qWarning().noquote() << "Order book" << m_symbol << "crossed after an update: loading it again";
        resynchronise();
        return LiveApply::resync;
    case DepthApplyResult::malformed:
        ++m_malformedCount;
        qWarning().noquote() << "Order book" << m_symbol << "depth message with a bad level dropped ("
                             << m_malformedCount << "so far)";
        // With a run of 3, the first two bad messages are only dropped and the third reloads the
        // book. An applied update in between sets the run back to 0; a stale one does not.
        if (++m_malformedInRow < kMalformedResyncRun)
            return LiveApply::ignored;
        resynchronise();
        return LiveApply::resync;
    case DepthApplyResult::applied:
        m_malformedInRow = 0;
        // The feed turns live with the first applied update, not with the snapshot, and later
        // updates do not notify again.
        if (m_state != LiquidityFeedState::live)
            setState(LiquidityFeedState::live);
        return LiveApply::applied;
    case DepthApplyResult::stale:
    case DepthApplyResult::waitingForSnapshot:
        return LiveApply::ignored;
    }
    return LiveApply::ignored;
}

void OrderBookLiquidityFeed::resynchronise()
{
    m_book.resetOrderBook();
    m_malformedInRow = 0;
    // During a snapshot's replay the load itself decides when to ask again.
    if (!m_snapshotLoad)
        scheduleSnapshotLoad(m_streams.ticket());
}

void OrderBookLiquidityFeed::scheduleSnapshotLoad(Ticket stream)
{
    // On a later turn of the event loop, so a load that is still finishing has ended first.
    QTimer::singleShot(0, this, [this, stream]() {
        if (stream)
            loadDepthSnapshot(stream);
    });
}

// Fetches a snapshot, applies it and replays the queued updates. The ticket is taken by value
// because callers pass members such as m_resyncStream, which can be overwritten while the
// coroutine is suspended.
QCoro::Task<> OrderBookLiquidityFeed::loadDepthSnapshot(Ticket stream)
{
    if (m_snapshotLoad == stream)
        co_return;  // this connection's snapshot is on its way
    m_snapshotLoad = stream;
    // The ticket says whether the reply still belongs to the connection; the pointer whether the
    // feed is still there to forget the load.
    QPointer<OrderBookLiquidityFeed> self(this);
    bool failed = false;
    bool behind = false;
    try {
        const json::Object snapshot = co_await m_client.fetchDepthSnapshot(m_symbol);
        if (stream) {
            // A bad level, a crossed book or no update id (no update could ever follow it):
            // retried as for any bad reply.
            if (m_book.applyDepthSnapshot(snapshot) != DepthSnapshotResult::applied || !m_book.lastUpdateId())
                throw MarketFormatError("Binance depth");
            // Taken out of the member first, since applyLiveDepthUpdate may push into
            // m_pendingUpdates while the loop runs.
            std::vector<DepthUpdate> replay = std::exchange(m_pendingUpdates, {});
            for (size_t i = 0; i < replay.size(); ++i) {
                if (applyLiveDepthUpdate(std::move(replay[i])) == LiveApply::resync) {
                    // The snapshot is older than the stream (or the stream broke the book): the
                    // rest waits for the next snapshot.
                    for (size_t k = i + 1; k < replay.size(); ++k)
                        if (qsizetype(m_pendingUpdates.size()) < kMaxPendingUpdates)
                            m_pendingUpdates.push_back(std::move(replay[k]));
                    behind = true;
                    break;
                }
                // Turning live notifies listeners, and one of them may have stopped the feed: the
                // rest of the replay then belongs to no connection.
                if (!stream)
                    break;
            }
            if (stream && !behind) {
                // The connection counts as established only once the snapshot and everything
                // queued behind it went in without a resync.
                m_backoff.markConnected();
                setCatchingUp(false);
            }
        }
    } catch (const std::exception &e) {
        failed = true;
        if (stream)
            qWarning().noquote() << "Order book snapshot failed:" << e.what();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // Cleared only after the replay, which relies on it being set to keep resynchronise from
    // posting a second load. A restart may have recorded its own load meanwhile, and that one must
    // stay.
    if (m_snapshotLoad == stream)
        m_snapshotLoad.reset();
    if (failed && stream) {
        setState(LiquidityFeedState::error);
        // The notification just sent may have deleted the feed or, as the ticket check below
        // covers, stopped it.
        if (!self)
            co_return;
        if (stream)
            scheduleDepthReconnect(stream);
    } else if (behind && stream) {
        retrySnapshotLater(stream);
    }
}

// Leaves the socket open: the book has been reset, so updates arriving during the wait are queued
// for the next replay.
void OrderBookLiquidityFeed::retrySnapshotLater(Ticket stream)
{
    // Asking again at once would fetch the same old book again and again: wait as a reconnect would.
    m_resyncStream = std::move(stream);
    const std::chrono::milliseconds delay = m_backoff.nextReconnectDelay();
    m_resyncTimer.start(delay);
    Q_EMIT snapshotRetryArmed(delay);
    setCatchingUp(true);
}

void OrderBookLiquidityFeed::setCatchingUp(bool catchingUp)
{
    if (m_catchingUp == catchingUp)
        return;
    m_catchingUp = catchingUp;
    notifyListeners();
}

void OrderBookLiquidityFeed::scheduleDepthReconnect(Ticket stream)
{
    dropSocket();
    m_reconnectTimer.stop();
    // A snapshot retry belongs to the connection being given up; the reconnect loads its own
    // snapshot.
    m_resyncTimer.stop();
    m_reconnectStream = std::move(stream);
    const std::chrono::milliseconds delay = m_backoff.nextReconnectDelay();
    m_reconnectTimer.start(delay);
    Q_EMIT reconnectArmed(delay);
}

std::optional<std::chrono::milliseconds> OrderBookLiquidityFeed::pendingReconnectDelay() const
{
    if (!m_reconnectTimer.isActive())
        return std::nullopt;
    return std::chrono::milliseconds(m_reconnectTimer.interval());
}

std::optional<std::chrono::milliseconds> OrderBookLiquidityFeed::pendingResyncDelay() const
{
    if (!m_resyncTimer.isActive())
        return std::nullopt;
    return std::chrono::milliseconds(m_resyncTimer.interval());
}

void OrderBookLiquidityFeed::takeLiquiditySample()
{
    // One build at a time keeps samples in time order; a tick that falls into a running build is
    // skipped.
    if (!m_book.synced() || m_sampleBuildRunning)
        return;
    const std::optional<double> mid = m_book.midPrice();
    if (!mid)
        return;
    // The size stays fixed while the band around the mid holds a sound number of its buckets.
    const double bucketSize = liquidityBucketSizeFor(m_bucketSize, *mid);
    if (m_bucketSize && *m_bucketSize != bucketSize)
        qWarning().noquote() << "Order book" << m_symbol << "mid" << *mid << "far from its buckets of" << *m_bucketSize
                             << "- sampling in buckets of" << bucketSize;
    m_bucketSize = bucketSize;
    const qint64 timeMs = m_clock();
    const std::optional<double> bid = m_book.bestBid();
    const std::optional<double> ask = m_book.bestAsk();
    const std::optional<double> spread = bid && ask ? std::optional<double>(*ask - *bid) : std::nullopt;
    // Read together with the levels, so that a build finishing after a resync still carries the
    // count of the book it was taken from.
    const int snapshotCount = m_book.snapshotCount();

    // The whole book is small enough to bucket without copying. A book of 3,000 levels with 1,500
    // inside the band is copied first but still built here; only a band above 2,048 levels goes to
    // the pool.
    if (qsizetype(m_book.bids().size() + m_book.asks().size()) <= kInlineSampleLevels) {
        if (std::optional<LiquiditySnapshot> sample = m_book.buildLiquiditySnapshot(timeMs, bucketSize))
            acceptSample(std::move(*sample), spread, snapshotCount);
        return;
    }
    std::optional<LiquidityWindow> window = m_book.liquidityWindow();
    if (!window)
        return;
    if (window->levelCount() <= kInlineSampleLevels) {
        if (std::optional<LiquiditySnapshot> sample = buildLiquiditySnapshot(*window, timeMs, bucketSize))
            acceptSample(std::move(*sample), spread, snapshotCount);
        return;
    }
    // A deep band: the copy of its levels is bucketed on the background pool.
    m_sampleBuildRunning = true;
    const Ticket stream = m_streams.ticket();
    auto *watcher = new QFutureWatcher<std::optional<LiquiditySnapshot>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, stream, spread, snapshotCount] {
        QFuture<std::optional<LiquiditySnapshot>> done = watcher->future();
        watcher->deleteLater();
        // Reset before the ticket is checked: a result that went stale is discarded, but sampling
        // must be able to go on after a restart.
        m_sampleBuildRunning = false;
        // A build that threw leaves no result, and taking one would then be invalid.
        std::optional<LiquiditySnapshot> sample = done.resultCount() > 0 ? done.takeResult() : std::nullopt;
        if (stream && sample)
            acceptSample(std::move(*sample), spread, snapshotCount);
    });
    // Set after the finished handler is connected, so the signal cannot be missed. The task owns
    // its copy of the levels and touches nothing of the feed, whose book keeps changing meanwhile.
    watcher->setFuture(QtConcurrent::run(core::backgroundPool(), [window = std::move(*window), timeMs, bucketSize] {
        return buildLiquiditySnapshot(window, timeMs, bucketSize);
    }));
}

void OrderBookLiquidityFeed::acceptSample(LiquiditySnapshot sample, std::optional<double> spread, int snapshotCount)
{
    // A reloaded book can differ from the last sample without any order having been pulled, so the
    // first sample after a reload is not compared. The very first sample has no earlier count and
    // is no resync.
    const bool resynced = m_lastSampledSnapshotCount && *m_lastSampledSnapshotCount != snapshotCount;
    m_lastSampledSnapshotCount = snapshotCount;

    const qsizetype queued = m_samples.size();
    if (!resynced && queued >= kPulledEarlierSamples + 1) {
        // The span points into m_samples, so detection has to finish before the append below,
        // which may reallocate. With six samples queued, index 5 is the previous one and 0 to 4
        // are the earlier ones.
        const std::span<const LiquiditySnapshot> all(m_samples.constData(), size_t(queued));
        const QList<LiquidityEventPoint> found = detectPulledLiquidity(
            all[size_t(queued - 1)], sample, all.subspan(size_t(queued - 1 - kPulledEarlierSamples), kPulledEarlierSamples),
            m_pulledMultiple);
        m_events.append(found);
        if (m_events.size() > kMaxLiquidityEvents)
            m_events.remove(0, m_events.size() - kMaxLiquidityEvents);
    }
    m_samples.append(std::move(sample));
    if (m_samples.size() > kMaxLiquiditySamples)
        m_samples.remove(0, m_samples.size() - kMaxLiquiditySamples);

    m_summary = summarizeOrderBook(m_samples.constLast(), spread);
    ++m_revision;
    notifyListeners();
}

void OrderBookLiquidityFeed::prependLiquidityHistory(const QList<LiquiditySnapshot> &history)
{
    if (history.isEmpty())
        return;
    const double reference = m_bucketSize ? *m_bucketSize : history.constLast().bucketSize;
    QList<LiquiditySnapshot> kept;
    for (const LiquiditySnapshot &sample : history) {
        // Written as a negated comparison so that a NaN bucket size is rejected too.
        if (!(std::abs(sample.bucketSize - reference) <= reference * 1e-9))
            continue;
        // Strictly older only, so a stored sample with the same time as the first held one is not
        // added twice.
        if (!m_samples.isEmpty() && sample.timeMs >= m_samples.constFirst().timeMs)
            continue;
        kept.append(sample);
        // Removes the tiny rounding difference, leaving exactly one bucket size across the kept
        // samples.
        kept.last().bucketSize = reference;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LiquiditySnapshot &a, const LiquiditySnapshot &b) { return a.timeMs < b.timeMs; });
    kept.append(m_samples);
    m_samples = std::move(kept);
    // With 2,000 stored and 500 held samples, the 340 oldest of the 2,500 are dropped.
    if (m_samples.size() > kMaxLiquiditySamples)
        m_samples.remove(0, m_samples.size() - kMaxLiquiditySamples);
    ++m_revision;
    notifyListeners();
}

// Acts only on a change between foreground and background: hidden followed by paused stops the
// feeds once, and a resume without an earlier pause starts nothing. Subscribers are counted at
// each change, so a feed that lost its last one in the background stays stopped.
void LiquidityFeedLifecycle::onLiquidityLifecycle(LiquidityLifecycleState state, const QList<LiquidityFeedChoice> &feeds)
{
    switch (state) {
    case LiquidityLifecycleState::resumed:
        if (!m_paused)
            return;
        m_paused = false;
        for (const LiquidityFeedChoice &choice : feeds)
            if (choice.feed && choice.feed->subscriberCount() > 0)
                choice.feed->startLiquidityFeed(choice.fastUpdates.value_or(false));
        return;
    case LiquidityLifecycleState::paused:
    case LiquidityLifecycleState::hidden:
    case LiquidityLifecycleState::detached:
        if (m_paused)
            return;
        m_paused = true;
        for (const LiquidityFeedChoice &choice : feeds)
            if (choice.feed && choice.feed->subscriberCount() > 0)
                choice.feed->stopLiquidityFeed();
        return;
    case LiquidityLifecycleState::inactive:
        return;
    }
}

} // namespace market
