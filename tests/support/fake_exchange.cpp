/*
 * Runs a WebSocket server beside the inherited HTTP routes and keeps what a test needs to script
 * and inspect a stream. Each accepted socket is remembered with its request address, its text
 * messages go into one shared list, and sending, closing and aborting all work on the sockets
 * clients() finds connected at that moment.
 */
#include "support/fake_exchange.h"

#include <QFile>
#include <QTest>

namespace testsupport {

FakeExchange::FakeExchange(QObject *parent)
    : FakeBackend(parent), m_ws(QStringLiteral("fake-exchange"), QWebSocketServer::NonSecureMode)
{
    connect(&m_ws, &QWebSocketServer::newConnection, this, [this]() {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QWebSocket *s = m_ws.nextPendingConnection()) {
            s->setParent(this);
            // The socket deletes itself after disconnecting; QPointer then turns null, which
            // clients() skips. The addresses stay, so connectionCount() also counts closed
            // connections.
            m_clients << QPointer<QWebSocket>(s);
            m_connectionUrls << s->requestUrl();
            connect(s, &QWebSocket::textMessageReceived, this, [this](const QString &m) { m_received << m.toUtf8(); });
            connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
            Q_EMIT clientConnected(s->requestUrl());
        }
    });
}

FakeExchange::~FakeExchange() { abortAll(); }

// Port 0 lets the system pick a free one, so streamUrl() is usable only after this succeeds. The
// stream server is not started when the HTTP one fails.
bool FakeExchange::start() { return FakeBackend::start() && m_ws.listen(QHostAddress::LocalHost, 0); }

QString FakeExchange::streamUrl() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_ws.serverPort()); }

QList<QWebSocket *> FakeExchange::clients() const
{
    QList<QWebSocket *> out;
    for (const auto &c : m_clients)
        if (c && c->state() == QAbstractSocket::ConnectedState)
            out << c.data();
    return out;
}

bool FakeExchange::waitForClients(int count, int timeoutMs)
{
    return QTest::qWaitFor([&]() { return clients().size() >= count; }, timeoutMs);
}

void FakeExchange::sendToAll(const QByteArray &text)
{
    for (QWebSocket *c : clients())
        c->sendTextMessage(QString::fromUtf8(text));
}

void FakeExchange::closeAll(QWebSocketProtocol::CloseCode code)
{
    for (QWebSocket *c : clients())
        c->close(code);
}

void FakeExchange::abortAll()
{
    for (QWebSocket *c : clients())
        c->abort();
}

QByteArray FakeExchange::sharedFixture(const QString &name)
{
    QFile f(QStringLiteral(QV_SHARED_FIXTURES_DIR "/exchange/") + name);
    // qFatal ends the whole test program, so a missing fixture never passes as an empty payload.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("Missing exchange fixture %s", qPrintable(name));
    return f.readAll();
}

} // namespace testsupport
