#include "market_data/shared_ticker_store.h"

#include "market_data/binance_access.h"

#include <QWebSocket>

#include <algorithm>

namespace market {

QString MiniTickerChannel::streamName(const QString &tickerKey)
{
    return toStreamSymbol(tickerKey) + QLatin1String("@miniTicker");
}

QUrl MiniTickerChannel::buildCombinedStreamUri(const QStringList &tickerKeys)
{
    QStringList names;
    for (const QString &key : tickerKeys) {
        const QString name = streamName(key);
        if (!names.contains(name))
            names << name;
    }
    return combinedStreamUrl(names);
}

SharedTickerStore::SharedTickerStore(FallbackTickerCache cache, BinanceAvailability &availability, Options options,
                                     QObject *parent)
    : ui::Notifier(parent), m_cache(std::move(cache)), m_availability(&availability), m_options(options),
      m_backoff(options.backoff)
{
    m_reconnectTimer.setSingleShot(true);
    m_staleTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this]() {
        if (m_reconnectGeneration == m_generation)
            connectTickerStream(m_generation);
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
    *m_alive = false;
    if (QWebSocket *s = std::exchange(m_socket, nullptr)) {
        s->disconnect(this);
        s->abort();
        delete s;
    }
}

SharedTickerStore &SharedTickerStore::instance()
{
    static auto *shared = new SharedTickerStore(FallbackTickerCache::instance(), BinanceAvailability::instance());
    return *shared;
}

void SharedTickerStore::setTickerSubscription(const void *owner, const QStringList &symbols)
{
    QSet<QString> keys;
    for (const QString &symbol : symbols) {
        const QString key = normalizeStreamSymbol(symbol);
        if (isValidSymbol(key))
            keys.insert(key);
    }
    if (!m_availabilityListenerAdded && availability()) {
        connect(availability(), &BinanceAvailability::changed, this, &SharedTickerStore::updateFallbackPolling);
        m_availabilityListenerAdded = true;
    }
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
        std::sort(desired.begin(), desired.end());
    }
    if (desired == m_currentSymbols && (desired.isEmpty() || m_socket || m_reconnectTimer.isActive()))
        return;
    stopTickerStream();
    m_currentSymbols = desired;
    rebuildKeyMap();
    if (!desired.isEmpty()) {
        m_backoff.resetReconnectBackoff();
        ++m_generation;
        connectTickerStream(m_generation);
    }
}

void SharedTickerStore::rebuildKeyMap()
{
    m_keysByPair.clear();
    for (const QString &key : std::as_const(m_currentSymbols))
        m_keysByPair[toUsdtPairSymbol(key)].append(key);
}

void SharedTickerStore::stopTickerStream()
{
    ++m_generation;
    m_pollTimer.stop();
    m_staleTimer.stop();
    m_reconnectTimer.stop();
    dropSocket();
    m_currentSymbols.clear();
    m_keysByPair.clear();
}

void SharedTickerStore::dropSocket()
{
    QWebSocket *s = std::exchange(m_socket, nullptr);
    if (!s)
        return;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

void SharedTickerStore::connectTickerStream(quint64 g)
{
    if (!m_snapshotLoaded)
        loadTickerSnapshot(g);
    dropSocket();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Real stream messages stay below 100 KiB; a larger message or frame closes the socket
    // before it is read whole (the frame bound refuses one huge frame at its header).
    socket->setMaxAllowedIncomingMessageSize(4 * 1024 * 1024);
    socket->setMaxAllowedIncomingFrameSize(4 * 1024 * 1024);
    m_socket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, g](const QString &message) { onMessage(g, message.toUtf8()); });
    // A lost connection emits both error and disconnected: onSocketLost acts once.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, g, socket]() { onSocketLost(g, socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, g, socket]() { onSocketLost(g, socket); });
    socket->open(MiniTickerChannel::buildCombinedStreamUri(m_currentSymbols));
    armStaleWatchdog(g);
    updateFallbackPolling();
}

void SharedTickerStore::onSocketLost(quint64 g, QWebSocket *socket)
{
    if (socket != m_socket)
        return;
    dropSocket();
    if (g != m_generation)
        return;
    if (availability())
        availability()->recordBinanceFailure();
    scheduleTickerReconnect(g);
}

void SharedTickerStore::scheduleTickerReconnect(quint64 g)
{
    dropSocket();
    m_reconnectTimer.stop();
    m_reconnectGeneration = g;
    m_reconnectTimer.start(m_backoff.nextReconnectDelay());
}

void SharedTickerStore::armStaleWatchdog(quint64 g)
{
    m_staleGeneration = g;
    m_staleTimer.start(m_options.staleAfter);
}

void SharedTickerStore::onStaleTimeout()
{
    if (m_staleGeneration != m_generation)
        return;
    if (availability())
        availability()->recordBinanceFailure();
    armStaleWatchdog(m_staleGeneration);
}

void SharedTickerStore::applyStreamMessage(const QByteArray &text) { onMessage(m_generation, text); }

void SharedTickerStore::onMessage(quint64 g, const QByteArray &text)
{
    if (g != m_generation)
        return;
    json::Value decoded;
    try {
        decoded = json::decode(text);
    } catch (const std::exception &) {
        return;
    }
    const json::Object *item = decoded.if_object();
    if (item)
        if (const json::Object *data = json::object(json::find(*item, QStringLiteral("data"))))
            item = data;
    if (!item)
        return;
    const std::optional<MarketTicker> parsed = parseMiniTicker(*item);
    const QString key = json::string(json::find(*item, QStringLiteral("s"))).value_or(QString()).toUpper();
    if (!parsed || key.isEmpty())
        return;

    m_backoff.markConnected();
    armStaleWatchdog(g);
    if (availability())
        availability()->recordBinanceSuccess();
    // The message names the pair; subscribers may have asked for the bare coin.
    const QStringList subscriberKeys = m_keysByPair.value(key);
    m_fallbackSources.remove(key);
    for (const QString &k : subscriberKeys)
        m_fallbackSources.remove(k);
    m_cache.rememberReferencePrice(key, parsed->lastPrice);
    m_tickers.insert(key, *parsed);
    for (const QString &k : subscriberKeys)
        m_tickers.insert(k, *parsed);
    notifyListeners();
}

QCoro::Task<> SharedTickerStore::loadTickerSnapshot(quint64 g)
{
    const std::shared_ptr<bool> alive = m_alive;
    TickerMap list;
    try {
        list = co_await fetch24hTickers();
    } catch (...) {
        co_return;  // the next connect tries again
    }
    if (!*alive || g != m_generation)
        co_return;
    m_snapshotLoaded = true;
    // Live values are never overwritten.
    for (auto it = list.constBegin(); it != list.constEnd(); ++it)
        if (!m_tickers.contains(it.key()))
            m_tickers.insert(it.key(), it.value());
    for (auto it = m_keysByPair.constBegin(); it != m_keysByPair.constEnd(); ++it) {
        const auto entry = list.constFind(it.key());
        if (entry == list.constEnd())
            continue;
        for (const QString &k : it.value())
            if (!m_tickers.contains(k))
                m_tickers.insert(k, *entry);
    }
    notifyListeners();
}

void SharedTickerStore::updateFallbackPolling()
{
    const bool fallback = availability() && availability()->usingFallback();
    if (!fallback || m_currentSymbols.isEmpty()) {
        m_pollTimer.stop();
        if (!fallback && !m_fallbackSources.isEmpty()) {
            m_fallbackSources.clear();
            notifyListeners();
        }
        return;
    }
    if (!m_pollTimer.isActive()) {
        // Started before the poll: a poll answered from the cache completes at once and notifies.
        m_pollTimer.start(m_options.pollInterval);
        pollFallback();
    }
}

QCoro::Task<> SharedTickerStore::pollFallback()
{
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 g = m_generation;
    ui::Future<FallbackTickerMap> pending = m_cache.getFallbackTickers();
    FallbackTickerMap result;
    try {
        result = co_await pending;
    } catch (...) {
        co_return;
    }
    if (!*alive || g != m_generation || !availability() || !availability()->usingFallback())
        co_return;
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
        }
        availability()->noteFallbackSource(it->exchange);
    }
    notifyListeners();
}

} // namespace market
