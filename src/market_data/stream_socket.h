#pragma once
// Letting go of an exchange stream socket.
class QObject;
class QWebSocket;

namespace market {

enum class SocketEnd {
    Close,  // a connected socket says goodbye with a close frame; any other is aborted
    Abort,  // dropped at once
};

// Takes the socket out of `socket` (which becomes null): its signals stop reaching `owner`, it is
// closed or aborted as `end` says, and deleted on a later turn of the event loop. Nothing when
// `socket` is null.
void releaseStreamSocket(QWebSocket *&socket, const QObject *owner, SocketEnd end);

} // namespace market
