/*
 * Sockets get their size limits before anyone can open them, and a released one is detached from
 * its owner before it is closed, so the teardown reports nothing back.
 */
#include "market_data/stream_socket.h"

#include <QWebSocket>

#include <utility>

namespace market {

QWebSocket *newStreamSocket(qint64 maxBytes, QObject *parent)
{
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    socket->setMaxAllowedIncomingMessageSize(quint64(maxBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(maxBytes));
    return socket;
}

void releaseStreamSocket(QWebSocket *&socket, const QObject *owner, SocketEnd end)
{
    // The caller's pointer is cleared first: code run by the calls below already finds it null.
    QWebSocket *s = std::exchange(socket, nullptr);
    if (!s)
        return;
    s->disconnect(owner);
    if (end == SocketEnd::Close && s->state() == QAbstractSocket::ConnectedState)
        s->close();
    else
        s->abort();
    s->deleteLater();
}

} // namespace market
