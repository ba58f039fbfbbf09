#pragma once
// Forced liquidations of one Binance USD-M symbol from its "@forceOrder" market stream. The
// exchange keeps no history of them: listeners only get what arrives while the stream is open.
#include "market_data/reconnect_backoff.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QWebSocket;

namespace market {

struct Liquidation {
    qint64 timeMs = 0;    // event time, epoch ms
    double price = 0;     // average fill price, else the order price; > 0
    double quantity = 0;  // filled quantity, else the order quantity, in the coin; > 0
    bool isSell = false;  // a long position was liquidated; false: a buy closing a short
};

// One stream message, as text or as UTF-8 bytes, with or without the combined-stream envelope.
// Nothing for foreign or malformed messages; never throws.
std::optional<Liquidation> parseLiquidationEvent(const QByteArray &utf8);
std::optional<Liquidation> parseLiquidationEvent(const QString &text);

class LiquidationStream : public QObject {
    Q_OBJECT
public:
    struct Options {
        ReconnectBackoff backoff{};
    };

    LiquidationStream(Options options, QObject *parent = nullptr);
    explicit LiquidationStream(QObject *parent = nullptr);
    ~LiquidationStream() override;

    // Follows the symbol: a new generation, a fresh back-off, and a socket that reconnects
    // after every end until the stream is stopped.
    void startLiquidationStream(const QString &symbol);
    // Silences every callback of the current generation and closes the socket.
    void stopLiquidationStream();
    // Stops and closes the event stream for good.
    void dispose();

    bool isOpen() const { return m_open; }
    bool hasSocket() const { return m_socket != nullptr; }
    bool reconnectPending() const { return m_reconnectTimer.isActive(); }
    quint64 generation() const { return m_generation; }
    ReconnectBackoff &backoff() { return m_backoff; }

Q_SIGNALS:
    void liquidationReceived(const market::Liquidation &event);
    // The socket reported an error; the stream goes on and reconnects.
    void streamFailed(const QString &error);

private:
    void connectLiquidationStream(quint64 g);
    void closeLiquidationSocket();
    void onMessage(quint64 g, const QByteArray &utf8);
    void onSocketLost(quint64 g, QWebSocket *socket, const QString *error);

    Options m_options;
    ReconnectBackoff m_backoff;
    QString m_symbol;
    QWebSocket *m_socket = nullptr;
    QTimer m_reconnectTimer;
    quint64 m_reconnectGeneration = 0;
    quint64 m_generation = 0;
    bool m_open = true;
};

} // namespace market

Q_DECLARE_METATYPE(market::Liquidation)
