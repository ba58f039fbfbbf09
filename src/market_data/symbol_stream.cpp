/*
 * Keeps a socket open for one symbol and hands its messages to the derived class. Every start
 * draws a new ticket from m_streams, and the socket's handlers and the reconnect timer carry it,
 * so a callback left from an earlier start finds its ticket expired and does nothing. A lost
 * connection goes through onSocketLost to scheduleReconnect, and the timer leads back to
 * openSocket with the same ticket.
 */
#include "market_data/symbol_stream.h"

#include "market_data/binance_access.h"
#include "market_data/stream_socket.h"

#include <QWebSocket>

#include <algorithm>

namespace market {

SymbolStream::SymbolStream(QString channel, qint64 maxMessageBytes, ReconnectBackoff backoff, QObject *parent)
    : QObject(parent), m_channel(std::move(channel)), m_maxMessageBytes(maxMessageBytes), m_backoff(std::move(backoff))
{
    // One timeout opens one socket; the next wait has to be scheduled anew.
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this]() {
        if (m_reconnectStream && m_open)
            openSocket(m_reconnectStream);
    });
}

SymbolStream::~SymbolStream()
{
    m_open = false;
    // Goes round releaseSocket: the derived part is already destroyed here, so its
    // onSocketReleased could not be reached.
    releaseStreamSocket(m_socket, this, SocketEnd::Abort);
}

void SymbolStream::startStream(const QString &symbol)
{
    if (!m_open)
        return;
    // Drawn before the old socket goes, so the old ticket has expired by the time onSocketReleased
    // runs.
    const Ticket stream = m_streams.next();
    m_backoff.resetReconnectBackoff();
    m_reconnectTimer.stop();
    releaseSocket();
    m_symbol = symbol;
    openSocket(stream);
}

void SymbolStream::stopStream()
{
    // The ticket itself is not needed: drawing it expires those held by the handlers and the
    // timer.
    m_streams.next();
    m_reconnectTimer.stop();
    releaseSocket();
}

void SymbolStream::disposeStream()
{
    stopStream();
    m_open = false;
}

void SymbolStream::reconnectLater(const Ticket &stream)
{
    releaseSocket();
    scheduleReconnect(stream);
}

void SymbolStream::openSocket(const Ticket &stream)
{
    releaseSocket();
    const QString streamSymbol = toStreamSymbol(m_symbol);
    // Only [a-z0-9]+ goes into the stream's address: upper-casing first would let letters such
    // as "ı" or "ſ" pass as "I" or "S".
    const bool plain = !streamSymbol.isEmpty() && std::all_of(streamSymbol.begin(), streamSymbol.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
    });
    if (!plain)
        return;  // never sent
    QWebSocket *socket = newStreamSocket(m_maxMessageBytes, this);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, [this, stream]() {
        onSocketConnected();
        // Tested after the hook, which may have stopped or restarted the stream; the back-off then
        // no longer concerns this connection.
        if (stream)
            m_backoff.markConnected();
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, stream](const QString &message) { onMessage(stream, message.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, stream](const QByteArray &message) { onMessage(stream, message); });
    // A lost connection emits both error and disconnected: onSocketLost acts on the first only.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, stream, socket]() {
        const QString error = socket->errorString();
        onSocketLost(stream, socket, &error);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, stream, socket]() {
        // A failed opening may end before its error is signalled.
        if (socket->error() == QAbstractSocket::UnknownSocketError) {
            onSocketLost(stream, socket, nullptr);
        } else {
            const QString error = socket->errorString();
            onSocketLost(stream, socket, &error);
        }
    });
    onSocketOpening(stream);
    socket->open(singleStreamUrl(streamSymbol + QLatin1Char('@') + m_channel));
}

void SymbolStream::onMessage(const Ticket &stream, const QByteArray &utf8)
{
    if (!stream || !m_open)
        return;
    onStreamMessage(utf8);
}

void SymbolStream::onSocketLost(const Ticket &stream, QWebSocket *socket, const QString *error)
{
    // The first report set m_socket to null or a successor took its place, so a later report no
    // longer matches.
    if (socket != m_socket)
        return;
    // Released before the signal, so a listener that restarts the stream does not find the lost
    // socket still in place.
    releaseSocket();
    if (!stream || !m_open)
        return;
    if (error)
        Q_EMIT streamFailed(*error);
    if (!stream || !m_open)  // a listener may have moved the stream on or disposed it
        return;
    scheduleReconnect(stream);
}

void SymbolStream::scheduleReconnect(const Ticket &stream)
{
    // A second call replaces the pending wait together with its ticket, so at most one reconnect
    // is outstanding.
    m_reconnectTimer.stop();
    m_reconnectStream = stream;
    m_reconnectTimer.start(m_backoff.nextReconnectDelay());
}

void SymbolStream::releaseSocket()
{
    if (!m_socket)
        return;
    // This nulls m_socket, so the hook runs once per socket and sees none.
    releaseStreamSocket(m_socket, this, SocketEnd::Close);
    onSocketReleased();
}

} // namespace market
