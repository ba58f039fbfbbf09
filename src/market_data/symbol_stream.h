#pragma once
// One market stream of one symbol on a socket of its own ("btcusdt@aggTrade",
// "btcusdt@forceOrder"). Every start begins a new generation with a fresh back-off; after every
// end of the connection the socket opens again, a back-off delay later, until the stream is
// stopped. Only messages of the current generation reach the class built on it.
#include "market_data/reconnect_backoff.h"
#include "ui/generation.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QWebSocket;

namespace market {

class SymbolStream : public QObject {
    Q_OBJECT
public:
    ~SymbolStream() override;

    bool isOpen() const { return m_open; }
    bool hasSocket() const { return m_socket != nullptr; }
    bool reconnectPending() const { return m_reconnectTimer.isActive(); }
    quint64 generation() const { return m_streams.value(); }
    ReconnectBackoff &backoff() { return m_backoff; }

Q_SIGNALS:
    // The socket reported an error; the stream reconnects by itself.
    void streamFailed(const QString &error);

protected:
    using Ticket = ui::Generation::Ticket;

    // `channel` follows the symbol in the stream's name ("aggTrade"); a message larger than
    // `maxMessageBytes` ends the connection.
    SymbolStream(QString channel, qint64 maxMessageBytes, ReconnectBackoff backoff, QObject *parent);

    // Follows the symbol: a new generation, a fresh back-off and a new socket (none for a symbol
    // that is not valid; the next start may bring a usable one). Nothing once disposed.
    void startStream(const QString &symbol);
    // Silences every callback of the current generation and closes the socket.
    void stopStream();
    // Stops for good: nothing is delivered afterwards.
    void disposeStream();
    // Lets the socket of `stream` go and opens a new one after the back-off's next delay.
    void reconnectLater(const Ticket &stream);
    // Handles one message as if the current socket had delivered it.
    void deliver(const QByteArray &utf8) { onMessage(m_streams.ticket(), utf8); }

    // One message of the current generation, while the stream is open.
    virtual void onStreamMessage(const QByteArray &utf8) = 0;
    // A socket of `stream` was made and is about to open.
    virtual void onSocketOpening(const Ticket &stream) { Q_UNUSED(stream); }
    // The current socket connected (before the back-off hears of it).
    virtual void onSocketConnected() {}
    // The socket was let go: stopped, lost, replaced or silent.
    virtual void onSocketReleased() {}

private:
    void openSocket(const Ticket &stream);
    void onMessage(const Ticket &stream, const QByteArray &utf8);
    void onSocketLost(const Ticket &stream, QWebSocket *socket, const QString *error);
    void scheduleReconnect(const Ticket &stream);
    void releaseSocket();

    QString m_channel;
    qint64 m_maxMessageBytes;
    ReconnectBackoff m_backoff;
    QString m_symbol;
    QWebSocket *m_socket = nullptr;
    QTimer m_reconnectTimer;
    Ticket m_reconnectStream;
    ui::Generation m_streams;
    bool m_open = true;
};

} // namespace market
