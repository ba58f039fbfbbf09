#pragma once
// Aggregate trades of one Binance USD-M symbol: live from the "@aggTrade" socket, and as
// history by walking the REST list backwards page by page. Every REST request of every client
// passes the application's one AggTradeRequestGate.
#include "market_data/agg_trade.h"
#include "market_data/reconnect_backoff.h"
#include "ui/future.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class QWebSocket;

namespace market {

class AggTradeRequestGate;

// One trade message or REST item, as text or as UTF-8 bytes; the combined-stream envelope is
// unwrapped. With requireEventType (socket messages) the event must be "aggTrade".
// Nothing when the message is malformed; never throws.
std::optional<AggTrade> parseAggTrade(const QByteArray &utf8, bool requireEventType);
std::optional<AggTrade> parseAggTrade(const QString &text, bool requireEventType);
// A REST page: nothing unless the body is a JSON array; items that do not parse are dropped;
// sorted by id (a trade without id counts as 0).
std::optional<AggTradeList> parseAggTradesPage(const QByteArray &body);
// The reply's "x-mbx-used-weight-1m" as a decimal integer, or none.
std::optional<qint64> usedWeightHeader(const QList<QPair<QByteArray, QByteArray>> &headers);

class AggTradesClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        ReconnectBackoff backoff{};
        std::chrono::milliseconds idleTimeout{90000};     // silence after which the socket is replaced
        std::chrono::milliseconds requestTimeout{8000};   // each REST page
    };
    static constexpr int kPageLimit = 1000;

    AggTradesClient(AggTradeRequestGate &gate, Options options, QObject *parent = nullptr);
    explicit AggTradesClient(AggTradeRequestGate &gate, QObject *parent = nullptr);
    ~AggTradesClient() override;

    // (Re)starts the live socket for the symbol; every earlier socket callback goes silent.
    void connectAggTradeStream(const QString &symbol);
    // Closes the socket and stops its timers.
    void disconnectAggTradeStream();
    // Disconnects and closes the trades stream for good: nothing is delivered afterwards.
    void disposeAggTradesClient();

    // Completes when the current socket is connected (fails when it closes first); complete
    // before the first connect.
    ui::Future<ui::Done> ready() const { return m_ready.future(); }

    // One REST page: the newest trade without fromId, else up to 1000 from fromId on.
    // Nothing on any failure, the gate's refusal included.
    QCoro::Task<std::optional<AggTradeList>> fetchAggTradesPage(QString symbol, std::optional<qint64> fromId = std::nullopt);
    // The trades of [fromMs, nowMs] (newer than lastKnownId when given), sorted by time, then id.
    // When the walk stopped early, incompleteFrom() tells from when on the result is whole.
    QCoro::Task<std::optional<AggTradeList>> fetchRecentAggTrades(QString symbol, std::optional<qint64> lastKnownId,
                                                                  qint64 nowMs, qint64 fromMs);
    std::optional<qint64> incompleteFrom() const { return m_incompleteFrom; }

    bool isOpen() const { return m_open; }
    bool hasSocket() const { return m_socket != nullptr; }
    bool reconnectPending() const { return m_reconnectTimer.isActive(); }
    quint64 generation() const { return m_generation; }
    ReconnectBackoff &backoff() { return m_backoff; }
    AggTradeRequestGate &gate() const { return *m_gate; }

    // Handles one message as if the current socket had delivered it.
    void applyStreamMessage(const QByteArray &utf8) { onMessage(m_generation, utf8); }

Q_SIGNALS:
    void tradeReceived(const market::AggTrade &trade);
    // The socket reported an error; the client reconnects by itself.
    void streamFailed(const QString &error);

private:
    void openSocket(quint64 g);
    void onMessage(quint64 g, const QByteArray &utf8);
    void onSocketLost(quint64 g, QWebSocket *socket, const QString *error);
    void scheduleReconnect(quint64 g);
    void onIdleTimeout();
    void closeSocket();

    AggTradeRequestGate *m_gate;
    Options m_options;
    ReconnectBackoff m_backoff;
    QString m_symbol;
    QWebSocket *m_socket = nullptr;
    ui::Completer<ui::Done> m_ready;
    QTimer m_reconnectTimer;
    QTimer m_idleTimer;
    quint64 m_reconnectGeneration = 0;
    quint64 m_idleGeneration = 0;
    qint64 m_lastActivityMs = 0;  // steady clock
    quint64 m_generation = 0;
    bool m_open = true;
    std::optional<qint64> m_incompleteFrom;
};

} // namespace market
