/*
 * Serves HTTP on the loopback until one browser callback has come. The constructor binds the port;
 * accept() gives each connection an idle timer and passes its data to read(), which gathers the
 * request head in a property of the socket, lets callbackOf() judge the request line and replies
 * through answer(). Once m_done is set, no second callback is reported. Sockets belong to this
 * object until they are answered and then live on their own, so close() cuts off only the
 * unanswered ones.
 */
#include "platform/loopback_handoff.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace platform {
namespace {

// Tries this many ports when the IPv6 loopback's twin of a fresh IPv4 port is taken.
constexpr int kLoopbackBindAttempts = 8;

// A key without a value, as in "handoff=", counts as absent.
bool loopbackHasNonEmpty(const QUrlQuery &query, const QString &key)
{
    return query.hasQueryItem(key) && !query.queryItemValue(key, QUrl::FullyDecoded).isEmpty();
}

} // namespace

LoopbackHandoff::LoopbackHandoff(QObject *parent) : QObject(parent) { bind(); }

LoopbackHandoff::~LoopbackHandoff() { close(); }

void LoopbackHandoff::bind()
{
    for (int attempt = 0; attempt < kLoopbackBindAttempts; ++attempt) {
        auto *v4 = new QTcpServer(this);
        // Port 0 lets the system pick a free port, so each attempt can get a different one.
        if (!v4->listen(QHostAddress::LocalHost, 0)) {
            m_error = v4->errorString();
            delete v4;
            return;
        }
        auto *v6 = new QTcpServer(this);
        if (v6->listen(QHostAddress::LocalHostIPv6, v4->serverPort())) {
            m_ipv6 = v6;
        } else {
            // Read before the server is deleted, as it decides between another attempt and IPv4
            // alone.
            const bool taken = v6->serverError() == QAbstractSocket::AddressInUseError;
            delete v6;
            if (taken) {
                // Someone else holds this port on ::1: "localhost" could reach them. Take another.
                delete v4;
                continue;
            }
            // No IPv6 loopback on this system: the IPv4 one serves alone.
        }
        // The members are set only once the attempt holds, so they do not point at a server
        // deleted in an earlier round.
        m_ipv4 = v4;
        m_port = v4->serverPort();
        m_error.clear();
        for (QTcpServer *server : {m_ipv4, m_ipv6})
            if (server)
                connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
        return;
    }
    m_error = QStringLiteral("No loopback port is free on both IPv4 and IPv6");
}

// IPv4 alone decides, since IPv6 is optional.
bool LoopbackHandoff::isListening() const { return m_ipv4 && m_ipv4->isListening(); }

bool LoopbackHandoff::servesIpv6() const { return m_ipv6 && m_ipv6->isListening(); }

void LoopbackHandoff::close()
{
    for (QTcpServer *server : {m_ipv4, m_ipv6})
        if (server)
            server->close();
    // The search goes down the whole object tree, so it also finds connections still queued under
    // their server that accept() has not taken yet.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
        socket->abort();
        socket->deleteLater();
    }
}

void LoopbackHandoff::accept(QTcpServer *server)
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        socket->setParent(this);
        // As a child of the socket, the timer goes away with it. Its abort() leads to
        // disconnected, which deletes the socket.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        idle->start(kIdleConnectionMs);
        // Data that came before readyRead was connected would raise no signal of its own, so it is
        // read here.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void LoopbackHandoff::read(QTcpSocket *socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // The head may arrive in pieces. With 16383 bytes and no blank line the socket waits for more;
    // from 16384 on it is answered with 431.
    QByteArray head = socket->property("head").toByteArray() + socket->read(kMaxRequestHead);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= kMaxRequestHead)
            answer(socket, "431 Request Header Fields Too Large", "text/plain", "Request Header Fields Too Large");
        else
            socket->setProperty("head", head);
        return;
    }
    // "GET /?handoff=abc HTTP/1.1" gives three parts, of which the first two go to callbackOf().
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QUrl callback = requestLine.size() == 3 && m_done == false
                              ? callbackOf(requestLine[0], requestLine[1], m_port)
                              : QUrl();
    if (callback.isEmpty()) {
        answer(socket, "404 Not Found", "text/plain", "Not Found");
        return;
    }
    // Set before the reply and the signal, so that connections accepted earlier get a 404 from now
    // on.
    m_done = true;
    answer(socket, "200 OK", "text/html; charset=utf-8", landingPageHtml(m_page));
    for (QTcpServer *server : {m_ipv4, m_ipv6})
        if (server)
            server->close();
    // Emitted last, so nothing here touches this object after the slots have run.
    Q_EMIT callbackReceived(callback);
}

void LoopbackHandoff::answer(QTcpSocket *socket, const QByteArray &status, const QByteArray &contentType,
                             const QByteArray &body)
{
    socket->setProperty("answered", true);
    // The answer finishes on its own, even when the listener is closed or gone meanwhile.
    socket->setParent(nullptr);
    // Starting the timer again gives the reply its own ten seconds to be sent before the socket is
    // aborted.
    if (auto *idle = socket->findChild<QTimer *>())
        idle->start(kIdleConnectionMs);
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
    // Pending bytes are still sent before the connection closes; disconnected then deletes the
    // socket.
    socket->disconnectFromHost();
}

QUrl LoopbackHandoff::callbackOf(const QByteArray &method, const QByteArray &target, quint16 port)
{
    // A target such as "//host/x" would be parsed as a host and a path, so it is refused.
    if (method != "GET" || !target.startsWith('/') || target.startsWith("//"))
        return {};
    const QUrl relative = QUrl::fromEncoded(target, QUrl::StrictMode);
    if (!relative.isValid())
        return {};
    const QUrlQuery query(relative);
    if (!loopbackHasNonEmpty(query, QStringLiteral("handoff")) && !loopbackHasNonEmpty(query, QStringLiteral("error")))
        return {};
    QUrl full(QStringLiteral("http://localhost:%1").arg(port));
    full.setPath(relative.path(QUrl::FullyEncoded), QUrl::StrictMode);
    full.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return full;
}

QByteArray LoopbackHandoff::landingPageHtml(const LandingPage &page)
{
    // The three texts go into one arg() call, which replaces all places in a single pass. With
    // chained calls, a "%2" inside the title would be filled in too.
    const QString html =
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                       "<body><h1>%1</h1><p>%2</p><p>%3</p>"
                       "<script>setTimeout(function () { window.close(); }, 1);</script></body></html>")
            .arg(page.title.toHtmlEscaped(), page.closesText.toHtmlEscaped(), page.manualText.toHtmlEscaped());
    return html.toUtf8();
}

} // namespace platform
