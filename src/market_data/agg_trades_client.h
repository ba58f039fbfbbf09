#pragma once
// Aggregate trades of one Binance USD-M symbol: live from the "@aggTrade" socket, and as
// history by walking the REST list backwards page by page. Every REST request of every client
// passes the application's one AggTradeRequestGate.
#include "market_data/agg_trade.h"
#include "market_data/symbol_stream.h"
#include "ui/future.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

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

class AggTradesClient : public SymbolStream {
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
    void connectAggTradeStream(const QString &symbol) { startStream(symbol); }
    // Closes the socket and stops its timers.
    void disconnectAggTradeStream() { stopStream(); }
    // Disconnects and closes the trades stream for good: nothing is delivered afterwards.
    void disposeAggTradesClient() { disposeStream(); }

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

    AggTradeRequestGate &gate() const { return *m_gate; }

    // Handles one message as if the current socket had delivered it.
    void applyStreamMessage(const QByteArray &utf8) { deliver(utf8); }

Q_SIGNALS:
    void tradeReceived(const market::AggTrade &trade);

private:
    void onStreamMessage(const QByteArray &utf8) override;
    void onSocketOpening(const Ticket &stream) override;
    void onSocketConnected() override;
    void onSocketReleased() override;
    // A socket silent for the idle time is replaced.
    void onIdleTimeout();

    AggTradeRequestGate *m_gate;
    Options m_options;
    ui::Completer<ui::Done> m_ready;
    QTimer m_idleTimer;
    Ticket m_idleStream;
    qint64 m_lastActivityMs = 0;  // steady clock
    std::optional<qint64> m_incompleteFrom;
};

} // namespace market
