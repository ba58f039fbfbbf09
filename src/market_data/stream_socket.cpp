#include "market_data/stream_socket.h"

#include <QWebSocket>

#include <utility>

namespace market {

void releaseStreamSocket(QWebSocket *&socket, const QObject *owner, SocketEnd end)
{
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
