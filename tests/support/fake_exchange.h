#pragma once
// The fake exchange: REST routes like the fake backend, plus a WebSocket server whose
// messages the test scripts.
#include "support/fake_backend.h"

#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace testsupport {

class FakeExchange : public FakeBackend {
    Q_OBJECT
public:
    explicit FakeExchange(QObject *parent = nullptr);
    ~FakeExchange() override;

    // Starts the REST and the stream servers.
    bool start();
    // "ws://127.0.0.1:<port>"
    QString streamUrl() const;

    // Connections that are open now, oldest first, and the request address each opened with.
    QList<QWebSocket *> clients() const;
    QList<QUrl> connectionUrls() const { return m_connectionUrls; }
    int connectionCount() const { return int(m_connectionUrls.size()); }
    bool waitForClients(int count, int timeoutMs = 5000);

    void sendToAll(const QByteArray &text);
    void closeAll(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);
    // Drops every connection without a close handshake.
    void abortAll();
    QList<QByteArray> receivedMessages() const { return m_received; }

    // Reads tests/fixtures/exchange/<name> (documented example payloads of the exchanges).
    static QByteArray sharedFixture(const QString &name);

Q_SIGNALS:
    void clientConnected(const QUrl &url);

private:
    QWebSocketServer m_ws;
    QList<QPointer<QWebSocket>> m_clients;
    QList<QUrl> m_connectionUrls;
    QList<QByteArray> m_received;
};

} // namespace testsupport
