#pragma once
// Making and letting go of an exchange stream socket.
#include <QtGlobal>

class QObject;
class QWebSocket;

namespace market {

// The largest message, and the largest single frame, each stream accepts: real messages stay far
// below these. The mini-ticker stream carries every subscribed symbol; trades, liquidations and
// depth diffs one symbol each.
inline constexpr qint64 kTickerStreamMaxBytes = qint64(4) << 20;
inline constexpr qint64 kSymbolStreamMaxBytes = qint64(1) << 20;

// A new socket, a child of `parent`, that refuses a message or a frame above `maxBytes` (the
// frame bound refuses one huge frame at its header, before it is read).
QWebSocket *newStreamSocket(qint64 maxBytes, QObject *parent);

enum class SocketEnd {
    Close,  // a connected socket says goodbye with a close frame; any other is aborted
    Abort,  // dropped at once
};

// Takes the socket out of `socket` (which becomes null): its signals stop reaching `owner`, it is
// closed or aborted as `end` says, and deleted on a later turn of the event loop. Nothing when
// `socket` is null.
void releaseStreamSocket(QWebSocket *&socket, const QObject *owner, SocketEnd end);

} // namespace market
