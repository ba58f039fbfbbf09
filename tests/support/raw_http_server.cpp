/*
 * Accepts loopback connections, splits the incoming bytes into HTTP requests and lets the test's
 * handler write any answer, well formed or not. onConnection() gives each socket its own buffer,
 * records what arrives, and calls the handler once a request is complete; without a handler it
 * answers with an empty JSON object. The static helpers build or send the answers a handler may
 * want, from one whole reply to a long stream or a WebSocket handshake. Everything runs on the
 * event loop of the server's thread, so a test must keep that loop turning.
 */
#include "support/raw_http_server.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace testsupport {

// The first match wins when a name is repeated. A missing header and an empty one both give an
// empty result.
QByteArray RawRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

RawHttpServer::RawHttpServer(QObject *parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &RawHttpServer::onConnection);
}

RawHttpServer::~RawHttpServer() = default;

// Port 0 lets the system pick a free one, so baseUrl() and webSocketUrl() are usable only after
// this has succeeded.
bool RawHttpServer::start(const QHostAddress &address) { return listen(address, 0); }

QString RawHttpServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(serverAddress().toString()).arg(serverPort());
}

QByteArray RawHttpServer::reply(int status, const QList<QPair<QByteArray, QByteArray>> &headers,
                                const QByteArray &body, bool omitLength)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    bool chunked = false;
    for (const auto &h : headers) {
        out += h.first + ": " + h.second + "\r\n";
        // Any Transfer-Encoding header suppresses the length, and `body` is then sent as given, so
        // the caller must put the chunk framing in it.
        if (h.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            chunked = true;
    }
    // A caller that scripts its own Content-Length passes omitLength, or the reply would carry
    // two.
    if (!chunked && !omitLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

void RawHttpServer::writeAndClose(QTcpSocket *socket, const QByteArray &bytes)
{
    socket->write(bytes);
    QPointer<QTcpSocket> alive(socket);
    auto closeWhenSent = [alive]() {
        if (alive && alive->bytesToWrite() == 0)
            alive->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, closeWhenSent);
    // With empty `bytes` no bytesWritten signal would come, so this direct call closes the
    // connection. Otherwise data is still queued here and the signal does it.
    closeWhenSent();
}

void RawHttpServer::stream(QTcpSocket *socket, qint64 totalBytes, qint64 chunkBytes, qint64 declaredLength)
{
    // A declared length need not match totalBytes: declaring 100 and streaming 40 gives a body cut
    // short.
    const bool chunked = declaredLength < 0;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + QByteArray::number(declaredLength) + "\r\n";
    socket->write(head + "\r\n");
    const QByteArray piece(int(chunkBytes), ' ');
    // One chunk per turn of the event loop while little is queued: the client shares this thread.
    auto *pump = new QTimer(socket);
    // The timer is a child of the socket and dies with it. chunkBytes must be above 0, or the
    // queue check below would always hold and nothing would be sent.
    pump->setInterval(0);
    auto sent = std::make_shared<qint64>(0);
    connect(pump, &QTimer::timeout, socket, [socket, pump, sent, totalBytes, piece, chunked]() {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            pump->stop();
            return;
        }
        // Holding back at two pieces keeps memory bounded when the client reads slowly, however
        // large totalBytes is.
        if (socket->bytesToWrite() >= 2 * piece.size())
            return;
        if (*sent >= totalBytes) {
            pump->stop();
            if (chunked)
                socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // The last piece is cut to fit: 2.5 MiB in chunks of 1 MiB goes out as 1, 1 and 0.5 MiB.
        const QByteArray part = piece.left(int(std::min<qint64>(piece.size(), totalBytes - *sent)));
        *sent += part.size();
        if (chunked)
            socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
        else
            socket->write(part);
    });
    pump->start();
}

// Nothing is written when this returns false, so the handler can still send an ordinary answer.
bool RawHttpServer::acceptWebSocket(const RawRequest &request, QTcpSocket *socket)
{
    const QByteArray key = request.header("Sec-WebSocket-Key");
    if (key.isEmpty() || request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        return false;
    // The client checks this value against its own key; the constant is fixed by the WebSocket
    // standard, and a changed character makes the handshake fail.
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: "
                  + accept + "\r\n\r\n");
    return true;
}

QByteArray RawHttpServer::webSocketFrameHeader(quint64 payloadBytes)
{
    QByteArray header;
    header.append(char(0x81));  // FIN, text
    // Lengths are big-endian in the shortest form: 125 fits in the second byte, 300 becomes 126,
    // 0x01, 0x2C, and 65536 becomes 127 and eight bytes.
    if (payloadBytes < 126) {
        header.append(char(payloadBytes));
    } else if (payloadBytes <= 0xFFFF) {
        header.append(char(126));
        header.append(char(payloadBytes >> 8));
        header.append(char(payloadBytes & 0xFF));
    } else {
        header.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            header.append(char((payloadBytes >> shift) & 0xFF));
    }
    return header;
}

QString RawHttpServer::webSocketUrl() const
{
    return QStringLiteral("ws://%1:%2").arg(serverAddress().toString()).arg(serverPort());
}

void RawHttpServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = nextPendingConnection()) {
        ++m_connections;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer]() {
            const QByteArray bytes = socket->readAll();
            m_received += bytes;
            *buffer += bytes;
            // One read may hold several requests or part of one. An incomplete request stays in
            // the buffer and is parsed again from its start on the next read.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                RawRequest request;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.target = first.value(1);
                // Without a Content-Length the body counts as empty; chunked request bodies are
                // not decoded.
                qint64 length = 0;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0)
                        continue;
                    request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                    if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
                        length = request.headers.last().second.toLongLong();
                }
                // The 4 is the blank line's "\r\n\r\n": headers ending at 80 with a length of 10
                // need 94 bytes.
                if (buffer->size() < end + 4 + length)
                    return;
                request.body = buffer->mid(end + 4, length);
                // The request leaves the buffer and enters m_requests before the handler runs, so
                // a handler that looks at requests() finds its own request last.
                buffer->remove(0, end + 4 + length);
                m_requests.push_back(request);
                if (m_handler)
                    m_handler(request, socket);
                else
                    writeAndClose(socket, reply(200, {{"Content-Type", "application/json"}}, "{}"));
            }
        });
    }
}

} // namespace testsupport
