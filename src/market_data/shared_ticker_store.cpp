/*
 * Keeps tickers for the subscribed keys and tells listeners which ones changed. The subscriptions
 * are merged into one sorted symbol list; a different list closes the socket, makes older tickets
 * stale and connects again. Stream messages, the 24-hour list and fall-back polls write m_tickers,
 * mark the keys in m_changed and end in notifySoon, which limits how often the signal goes out. A
 * lost socket is retried after the backoff delay, while silence is reported to the availability
 * object, whose state starts or stops the polling. Work that waits holds a ticket and must test it
 * afterwards, because another stream may have begun.
 */
#include "market_data/shared_ticker_store.h"

#include "market_data/binance_access.h"
#include "market_data/stream_socket.h"

#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace market {
namespace {

// Monotonic milliseconds for the stale watchdog, read at every stream message. A few
// milliseconds of grain do not matter against a silence of seconds, so on Linux the coarse
// clock is read: it costs a memory read where the fine one reads the time-stamp counter.
qint64 tickerStoreSteadyNowMs()
{
#if defined(Q_OS_LINUX) && defined(CLOCK_MONOTONIC_COARSE)
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0)
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The message's symbol in upper case, as the subscribed pairs are written.
std::string tickerStoreUpperSymbol(const std::string &symbol)
{
    std::string out = symbol;
    for (char &c : out) {
        if (c & 0x80)  // not ASCII: Unicode case mapping
            return QString::fromUtf8(symbol.data(), qsizetype(symbol.size())).toUpper().toStdString();
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

} // namespace

QString MiniTickerChannel::streamName(const QString &tickerKey)
{
    return toStreamSymbol(tickerKey) + QLatin1String("@miniTicker");
}

QUrl MiniTickerChannel::buildCombinedStreamUri(const QStringList &tickerKeys)
{
    QStringList names;
    for (const QString &key : tickerKeys) {
        const QString name = streamName(key);
        // "BTC" and "BTCUSDT" give the same stream name, so the pair is requested once.
        if (!names.contains(name))
            names << name;
    }
    return combinedStreamUrl(names);
}

SharedTickerStore::SharedTickerStore(FallbackTickerCache cache, BinanceAvailability &availability, Options options,
                                     QObject *parent)
    : QObject(parent), m_cache(std::move(cache)), m_availability(&availability), m_options(options),
      m_backoff(options.backoff),
      m_notifyTimer(options.makeTimer ? options.makeTimer() : timing::makeQtOneShotTimer())
{
    if (!m_options.clock)
        m_options.clock = systemNowMs;
    m_reconnectTimer.setSingleShot(true);
    m_staleTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this]() {
        // The ticket is stale if the symbol list changed or the stream was stopped after this
        // retry was planned.
        if (m_reconnectStream)
            connectTickerStream(m_reconnectStream);
    });
    connect(&m_staleTimer, &QTimer::timeout, this, &SharedTickerStore::onStaleTimeout);
    connect(&m_pollTimer, &QTimer::timeout, this, [this]() { pollFallback(); });
}

SharedTickerStore::SharedTickerStore(FallbackTickerCache cache, BinanceAvailability &availability, QObject *parent)
    : SharedTickerStore(std::move(cache), availability, Options{}, parent)
{
}

SharedTickerStore::~SharedTickerStore()
{
    // The pending callback captures this, so it must not fire once destruction has begun.
    m_notifyTimer->cancel();
    releaseStreamSocket(m_socket, this, SocketEnd::Abort);
}

void SharedTickerStore::setTickerSubscription(const void *owner, const QStringList &symbols)
{
    QSet<QString> keys;
    for (const QString &symbol : symbols) {
        const QString key = normalizeStreamSymbol(symbol);
        if (isValidSymbol(key))
            keys.insert(key);
    }
    // Connected at the first subscription and guarded by the flag, since a second connection would
    // run updateFallbackPolling twice per change. disposeTickerStore clears the flag, so a later
    // subscription listens again.
    if (!m_availabilityListenerAdded && availability()) {
        connect(availability(), &BinanceAvailability::changed, this, &SharedTickerStore::updateFallbackPolling);
        m_availabilityListenerAdded = true;
    }
    // Replaces what this owner asked for before; an empty set leaves the other owners' keys
    // untouched.
    m_subscriptions.insert(owner, keys);
    syncTickerSubscriptions();
}

void SharedTickerStore::removeTickerSubscription(const void *owner)
{
    if (m_subscriptions.remove(owner))
        syncTickerSubscriptions();
}

void SharedTickerStore::disposeTickerStore()
{
    stopTickerStream();
    if (m_availabilityListenerAdded && availability())
        disconnect(availability(), &BinanceAvailability::changed, this, &SharedTickerStore::updateFallbackPolling);
    m_availabilityListenerAdded = false;
}

void SharedTickerStore::setAppInBackground(bool background)
{
    if (background) {
        if (!m_paused) {
            // Set before any later sync: while paused, syncTickerSubscriptions sees an empty list,
            // so subscriptions changed in the background are stored but open no socket.
            m_paused = true;
            stopTickerStream();
        }
    } else if (m_paused) {
        m_paused = false;
        m_snapshotLoaded = false;
        syncTickerSubscriptions();
    }
}

std::optional<MarketTicker> SharedTickerStore::ticker(const QString &symbol) const
{
    const auto it = m_tickers.constFind(normalizeStreamSymbol(symbol));
    return it == m_tickers.constEnd() ? std::nullopt : std::optional<MarketTicker>(*it);
}

bool SharedTickerStore::isMissingFromFallbackTickers(const QString &symbol) const
{
    // Before the first applied poll an absent source means only that no answer has come yet, so
    // the coin is not called missing.
    return availability() && availability()->usingFallback() && m_fallbackApplied
        && !m_fallbackSources.contains(normalizeStreamSymbol(symbol));
}

void SharedTickerStore::syncTickerSubscriptions()
{
    QStringList desired;
    if (!m_paused) {
        QSet<QString> all;
        for (const QSet<QString> &keys : std::as_const(m_subscriptions))
            all.unite(keys);
        desired = QStringList(all.cbegin(), all.cend());
        // QSet has no fixed order; without sorting, the same symbols could compare as a different
        // list and restart the stream.
        std::sort(desired.begin(), desired.end());
    }
    // The same list is left alone while its socket exists or a retry is waiting, so a screen that
    // subscribes to symbols already covered does not interrupt the stream.
    if (desired == m_currentSymbols && (desired.isEmpty() || m_socket || m_reconnectTimer.isActive()))
        return;
    // Must come before the assignment, because it clears m_currentSymbols and m_pairs.
    stopTickerStream();
    m_currentSymbols = desired;
    rebuildKeyMap();
    if (!desired.isEmpty()) {
        // A new list starts from the initial delay; retries of the same list go through
        // scheduleTickerReconnect and keep their count.
        m_backoff.resetReconnectBackoff();
        connectTickerStream(m_streams.next());
    }
}

void SharedTickerStore::rebuildKeyMap()
{
    m_pairs.clear();
    for (const QString &key : std::as_const(m_currentSymbols)) {
        const QString pair = toUsdtPairSymbol(key);
        // Keys of one pair share an entry: "BTC" and "BTCUSDT" both land under BTCUSDT, whose keys
        // then hold both, and one message updates both.
        SubscribedPair &p = m_pairs[pair.toStdString()];
        p.pair = pair;
        p.keys << key;
    }
    for (auto &[symbol, p] : m_pairs)
        if (!p.keys.contains(p.pair))
            p.keys << p.pair;
}

// The pairs are upper-case ASCII: a symbol found as it is needs no case mapping, and one not
// found is tried again in upper case (a message may write it in lower case).
const SharedTickerStore::SubscribedPair *SharedTickerStore::subscribedPair(std::string_view symbol) const
{
    auto it = m_pairs.find(symbol);
    if (it == m_pairs.end())
        it = m_pairs.find(std::string_view(tickerStoreUpperSymbol(std::string(symbol))));
    return it == m_pairs.end() ? nullptr : &it->second;
}

void SharedTickerStore::stopTickerStream()
{
    // Makes earlier tickets stale first, so a list reply or socket callback still under way finds
    // its ticket invalid and changes nothing.
    m_streams.next();
    m_pollTimer.stop();
    m_staleTimer.stop();
    m_reconnectTimer.stop();
    dropSocket();
    m_currentSymbols.clear();
    m_pairs.clear();
}

void SharedTickerStore::dropSocket() { releaseStreamSocket(m_socket, this, SocketEnd::Abort); }

void SharedTickerStore::connectTickerStream(Ticket stream)
{
    // Not awaited: the socket opens while the list is loading. The flag is set only by a list that
    // arrived for a current stream, so after a failure each reconnect asks again.
    if (!m_snapshotLoaded)
        loadTickerSnapshot(stream);
    dropSocket();
    // Real stream messages stay below 100 KiB; a larger message or frame closes the socket.
    QWebSocket *socket = newStreamSocket(kTickerStreamMaxBytes, this);
    m_socket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, stream](const QString &message) { onMessage(stream, message.toUtf8()); });
    // A lost connection emits both error and disconnected: onSocketLost acts once.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, stream, socket]() { onSocketLost(stream, socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, stream, socket]() { onSocketLost(stream, socket); });
    socket->open(MiniTickerChannel::buildCombinedStreamUri(m_currentSymbols));
    // Armed at opening rather than at the first message, so a socket that never delivers anything
    // is noticed too.
    armStaleWatchdog(stream);
    // stopTickerStream stopped the poll timer; if the fall-back mode is still on, polling must
    // resume for the new list.
    updateFallbackPolling();
}

void SharedTickerStore::onSocketLost(const Ticket &stream, QWebSocket *socket)
{
    // Signals from a socket that has already been dropped or replaced must not tear down the
    // current one.
    if (socket != m_socket)
        return;
    dropSocket();
    if (!stream)
        return;
    if (availability())
        availability()->recordBinanceFailure();
    scheduleTickerReconnect(stream);
}

void SharedTickerStore::scheduleTickerReconnect(Ticket stream)
{
    dropSocket();
    m_reconnectTimer.stop();
    m_reconnectStream = std::move(stream);
    m_reconnectTimer.start(m_backoff.nextReconnectDelay());
}

void SharedTickerStore::armStaleWatchdog(Ticket stream)
{
    m_staleStream = std::move(stream);
    m_streamAliveAt = tickerStoreSteadyNowMs();
    m_staleTimer.start(m_options.staleAfter);
}

// A message only records the time: the watchdog looks at it when it fires.
void SharedTickerStore::noteStreamAlive(const Ticket &stream)
{
    // Storing a time is cheaper than restarting a timer at every message.
    if (m_staleTimer.isActive())
        m_streamAliveAt = tickerStoreSteadyNowMs();
    else
        armStaleWatchdog(stream);
}

void SharedTickerStore::onStaleTimeout()
{
    if (!m_staleStream)
        return;
    const qint64 quietFor = tickerStoreSteadyNowMs() - m_streamAliveAt;
    // With staleAfter at 60000 and the last message 45 s after arming, the timer fires with
    // quietFor = 15000 and is started again for 45000, which ends 60 s after that message.
    if (quietFor < m_options.staleAfter.count()) {
        m_staleTimer.start(std::chrono::milliseconds(m_options.staleAfter.count() - quietFor));
        return;
    }
    if (availability())
        availability()->recordBinanceFailure();
    // Armed again with the socket left open, so continued silence reports another failure after
    // each full interval.
    armStaleWatchdog(m_staleStream);
}

void SharedTickerStore::applyStreamMessage(const QByteArray &text) { onMessage(m_streams.ticket(), text); }

void SharedTickerStore::onMessage(const Ticket &stream, const QByteArray &text)
{
    if (!stream)
        return;
    const std::optional<MiniTickerMessage> message = parseMiniTickerMessage(text);
    // Text that does not parse counts neither as a sign of life nor as a success.
    if (!message || message->symbol.empty())
        return;

    // Done before the pair is looked up: a message for a pair nobody asked for still proves that
    // the connection works.
    m_backoff.markConnected();
    noteStreamAlive(stream);
    if (availability())
        availability()->recordBinanceSuccess();
    // The message names the pair; subscribers may have asked for the bare coin. A pair nobody
    // asked for is not kept.
    const SubscribedPair *subscribed = subscribedPair(message->symbol);
    if (!subscribed)
        return;
    m_cache.rememberReferencePrice(subscribed->pair, message->ticker.lastPrice);
    for (const QString &k : subscribed->keys) {
        // A live value replaces the fall-back one, so its exchange no longer applies. The check
        // for an empty map spares a lookup per key in normal operation.
        if (!m_fallbackSources.isEmpty())
            m_fallbackSources.remove(k);
        m_tickers.insert(k, message->ticker);
        markChanged(k);
    }
    notifySoon();
}

QCoro::Task<> SharedTickerStore::loadTickerSnapshot(Ticket stream)
{
    TickerMap list;
    try {
        list = co_await fetch24hTickers();
    } catch (...) {
        co_return;  // the next connect tries again
    }
    // Tested before any member is touched: during the wait the stream may have ended and m_pairs
    // may belong to another list.
    if (!stream)
        co_return;
    m_snapshotLoaded = true;
    // Only the subscribed pairs, under the pair and each key asked for; live values are never overwritten.
    for (const auto &[symbol, p] : m_pairs) {
        const auto entry = list.constFind(p.pair);
        if (entry == list.constEnd())
            continue;
        for (const QString &k : p.keys) {
            if (m_tickers.contains(k))
                continue;
            m_tickers.insert(k, *entry);
            markChanged(k);
        }
    }
    notifySoon();
}

void SharedTickerStore::updateFallbackPolling()
{
    const bool fallback = availability() && availability()->usingFallback();
    if (!fallback || m_currentSymbols.isEmpty()) {
        m_pollTimer.stop();
        // On leaving the fall-back mode the tickers stay and only their sources go. The keys are
        // marked before the map is cleared, since they are read from it.
        if (!fallback && !m_fallbackSources.isEmpty()) {
            for (auto it = m_fallbackSources.constBegin(); it != m_fallbackSources.constEnd(); ++it)
                markChanged(it.key());
            m_fallbackSources.clear();
            notifySoon();
        }
        return;
    }
    // A running timer is kept, so reconnects during the fall-back mode do not cause extra polls.
    if (!m_pollTimer.isActive()) {
        // Started before the poll: a poll answered from the cache completes at once and notifies.
        m_pollTimer.start(m_options.pollInterval);
        pollFallback();
    }
}

QCoro::Task<> SharedTickerStore::pollFallback()
{
    // Taken before the wait, so a reply requested for an earlier symbol list is recognised as
    // stale below.
    const Ticket stream = m_streams.ticket();
    ui::Future<FallbackTickerMap> pending = m_cache.getFallbackTickers();
    FallbackTickerMap result;
    try {
        result = co_await pending;
    } catch (...) {
        // The previous values stay, and the timer's next tick polls again.
        co_return;
    }
    // The mode can end during the wait; applying the reply then would put fall-back values over
    // live ones.
    if (!stream || !availability() || !availability()->usingFallback())
        co_return;
    // Set even when the reply lists none of the symbols, because isMissingFromFallbackTickers
    // depends on it.
    m_fallbackApplied = true;
    for (const QString &key : std::as_const(m_currentSymbols)) {
        const QString pair = toUsdtPairSymbol(key);
        const auto it = result.constFind(pair);
        if (it == result.constEnd())
            continue;
        // Kept under the pair as well, like stream messages.
        for (const QString &k : {key, pair}) {
            m_tickers.insert(k, it->ticker);
            m_fallbackSources.insert(k, it->exchange);
            markChanged(k);
        }
        availability()->noteFallbackSource(it->exchange);
    }
    // Tells also when nothing was found, so that "missing from the fall-back tickers" can show.
    if (m_changed.isEmpty())
        for (const QString &key : std::as_const(m_currentSymbols))
            markChanged(key);
    notifySoon();
}

void SharedTickerStore::markChanged(const QString &symbol) { m_changed.insert(symbol); }

void SharedTickerStore::notifySoon()
{
    // The waiting notification sends the whole of m_changed, including keys marked since it was
    // planned.
    if (m_notifyTimer->isActive())
        return;
    const qint64 now = m_options.clock();
    // After a notification at 1000, a change at 1030 is due at 1100 and waits 70 ms, while one at
    // 1250 is already past due and goes out at once.
    const qint64 due = m_lastNotifiedAt ? *m_lastNotifiedAt + m_options.notifyEvery.count() : now;
    if (due <= now) {
        notifyNow();
        return;
    }
    // Never longer than one interval, also when the clock was set back since the last one.
    const qint64 wait = std::min(due - now, qint64(m_options.notifyEvery.count()));
    m_notifyTimer->start(std::chrono::milliseconds(wait), [this] { notifyNow(); });
}

void SharedTickerStore::notifyNow()
{
    if (m_changed.isEmpty())
        return;
    m_lastNotifiedAt = m_options.clock();
    // The time is stored and the set emptied before the signal, so a slot that causes further
    // changes fills a new set and waits for the interval instead of being called again from
    // within.
    const QSet<QString> changed = std::exchange(m_changed, {});
    Q_EMIT tickersChanged(changed);
}

} // namespace market
