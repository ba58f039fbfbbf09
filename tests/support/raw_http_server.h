#pragma once
// A hostile HTTP server on a loopback address for tests: it answers with any bytes a test scripts
// (redirects, bodies cut short, endless chunked streams) and records every connection and every
// byte that reaches it.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpServer>

#include <functional>
#include <vector>

class QTcpSocket;

namespace testsupport {

struct RawRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

class RawHttpServer : public QTcpServer {
public:
    // Called once per complete request; writes the answer to the socket.
    using Handler = std::function<void(const RawRequest &, QTcpSocket *)>;

    explicit RawHttpServer(QObject *parent = nullptr);
    ~RawHttpServer() override;

    // Listens on a free port of `address` (any 127.x.y.z works on Linux); false when it cannot.
    bool start(const QHostAddress &address = QHostAddress::LocalHost);
    // "http://<address>:<port>"
    QString baseUrl() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    int connectionCount() const { return m_connections; }
    // Every byte received, on every connection.
    const QByteArray &received() const { return m_received; }
    const std::vector<RawRequest> &requests() const { return m_requests; }

    // Writes a whole answer: status line, headers (Content-Length added unless `chunked` or
    // `omitLength`), body.
    static QByteArray reply(int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                            bool omitLength = false);
    // Writes `bytes`, then closes the connection once they are sent.
    static void writeAndClose(QTcpSocket *socket, const QByteArray &bytes);
    // Sends a 200 chunked reply whose chunks of `chunkBytes` go on until `totalBytes` were sent
    // (then the closing chunk) or the peer went away; `declaredLength` >= 0 sends Content-Length
    // with that value instead of chunking, then streams the same way.
    static void stream(QTcpSocket *socket, qint64 totalBytes, qint64 chunkBytes = 1 << 20, qint64 declaredLength = -1);

    // Answers a WebSocket opening request (RFC 6455 handshake, "101 Switching Protocols"); the
    // connection is then the test's to write frames on. False when `request` is no such request.
    static bool acceptWebSocket(const RawRequest &request, QTcpSocket *socket);
    // The header of one unmasked, final text frame that announces `payloadBytes` bytes.
    static QByteArray webSocketFrameHeader(quint64 payloadBytes);
    // "ws://<address>:<port>"
    QString webSocketUrl() const;

private:
    void onConnection();

    Handler m_handler;
    int m_connections = 0;
    QByteArray m_received;
    std::vector<RawRequest> m_requests;
};

} // namespace testsupport
