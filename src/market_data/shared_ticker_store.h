#pragma once
// Live 24-hour tickers of every symbol some screen shows: one combined mini-ticker socket for
// all subscribers, seeded by the 24-hour list, and fed from OKX and Bybit every 5 s in fall-back mode.
// Only the pairs some subscriber asked for are kept. Listeners hear which symbols changed, at most
// once per 100 ms.
#include "core/one_shot_timer.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/market_clock.h"
#include "market_data/reconnect_backoff.h"
#include "ui/generation.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class QWebSocket;

namespace market {

// Names and opens the combined mini-ticker stream of a list of ticker keys.
class MiniTickerChannel {
public:
    // "btcusdt@miniTicker" for the key "BTC" or "BTCUSDT".
    static QString streamName(const QString &tickerKey);
    // One stream per distinct pair, in the order of the keys.
    static QUrl buildCombinedStreamUri(const QStringList &tickerKeys);
};

class SharedTickerStore : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds staleAfter{60000};
        std::chrono::milliseconds pollInterval{5000};
        ReconnectBackoff backoff{};
        // Changes are told at most once per this interval, measured on `clock` and waited for
        // with a timer from `makeTimer` (a Qt timer when empty).
        std::chrono::milliseconds notifyEvery{100};
        Clock clock = systemNowMs;
        timing::TimerFactory makeTimer;
    };

    SharedTickerStore(FallbackTickerCache cache, BinanceAvailability &availability, Options options, QObject *parent = nullptr);
    SharedTickerStore(FallbackTickerCache cache, BinanceAvailability &availability, QObject *parent = nullptr);
    ~SharedTickerStore() override;

    // Replaces the owner's symbols (any form; kept as normalizeStreamSymbol keys).
    void setTickerSubscription(const void *owner, const QStringList &symbols);
    void removeTickerSubscription(const void *owner);
    // Stops the stream and drops the availability listener.
    void disposeTickerStore();

    // The shell calls this when the application leaves or returns to the foreground:
    // the socket is closed while in the background and reopened, with a fresh 24-hour list, on return.
    void setAppInBackground(bool background);

    std::optional<MarketTicker> ticker(const QString &symbol) const;
    const QHash<QString, MarketTicker> &tickers() const { return m_tickers; }
    const QHash<QString, FallbackExchange> &fallbackSources() const { return m_fallbackSources; }
    // In fall-back mode, after a poll was applied: no fall-back exchange lists the coin.
    bool isMissingFromFallbackTickers(const QString &symbol) const;

    QStringList currentSymbols() const { return m_currentSymbols; }
    bool hasStream() const { return m_socket != nullptr; }
    bool reconnectPending() const { return m_reconnectTimer.isActive(); }
    bool isPolling() const { return m_pollTimer.isActive(); }
    quint64 generation() const { return m_streams.value(); }
    ReconnectBackoff &backoff() { return m_backoff; }

    // Applies one mini-ticker message as if the current socket had delivered it.
    void applyStreamMessage(const QByteArray &text);

Q_SIGNALS:
    // The keys (as subscribed, and their pair symbols) whose ticker or fall-back source changed
    // since the last notification. The first change after a quiet period is told at once, later
    // ones wait until notifyEvery has passed since the last notification.
    void tickersChanged(const QSet<QString> &symbols);

private:
    using Ticket = ui::Generation::Ticket;
    // A pair some subscriber asked for and every key its ticker is kept under (the keys asked
    // for, then the pair unless it is one of them).
    struct SubscribedPair {
        QString pair;
        QStringList keys;
    };
    void syncTickerSubscriptions();
    void stopTickerStream();
    void connectTickerStream(Ticket stream);
    void onMessage(const Ticket &stream, const QByteArray &text);
    void onSocketLost(const Ticket &stream, QWebSocket *socket);
    void dropSocket();
    void onStaleTimeout();
    void scheduleTickerReconnect(Ticket stream);
    void armStaleWatchdog(Ticket stream);
    void noteStreamAlive(const Ticket &stream);
    const SubscribedPair *subscribedPair(std::string_view symbol) const;
    void updateFallbackPolling();
    void rebuildKeyMap();
    QCoro::Task<> loadTickerSnapshot(Ticket stream);
    QCoro::Task<> pollFallback();
    BinanceAvailability *availability() const { return m_availability.data(); }
    void markChanged(const QString &symbol);
    void notifySoon();
    void notifyNow();

    FallbackTickerCache m_cache;
    QPointer<BinanceAvailability> m_availability;
    Options m_options;
    ReconnectBackoff m_backoff;

    QHash<const void *, QSet<QString>> m_subscriptions;
    QStringList m_currentSymbols;
    // Looks a pair up by the bytes of a message, with no string built for it.
    struct PairHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, SubscribedPair, PairHash, std::equal_to<>> m_pairs;  // by the pair symbol in UTF-8, as messages name it
    QHash<QString, MarketTicker> m_tickers;
    QHash<QString, FallbackExchange> m_fallbackSources;
    bool m_fallbackApplied = false;

    QWebSocket *m_socket = nullptr;
    QTimer m_reconnectTimer;
    QTimer m_pollTimer;
    QTimer m_staleTimer;
    Ticket m_reconnectStream;
    Ticket m_staleStream;
    qint64 m_streamAliveAt = 0;  // monotonic ms of the socket's opening or its last message
    bool m_paused = false;
    bool m_snapshotLoaded = false;
    bool m_availabilityListenerAdded = false;

    QSet<QString> m_changed;
    std::optional<qint64> m_lastNotifiedAt;
    std::unique_ptr<timing::OneShotTimer> m_notifyTimer;

    // Every stream (each opening of the socket for a list of symbols) is a new generation; replies,
    // timers and socket callbacks of an older one are stale. Declared last: goes first.
    ui::Generation m_streams;
};

} // namespace market
