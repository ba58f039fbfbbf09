#pragma once
// The loopback end of a browser sign-in: an HTTP listener on one port of the IPv4 loopback and,
// where the system has it, of the IPv6 loopback too, so that "http://localhost:<port>" reaches it
// however the browser resolves the name. It is bound once, when it is made, and kept until the
// callback came or it is closed. Only a GET whose query carries a non-empty `handoff` or `error`
// is the callback; every other request gets a plain 404 and the listener goes on waiting.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace platform {

// The texts of the page the browser shows once the callback arrived.
struct LandingPage {
    QString title;       // "Access Granted"
    QString closesText;  // "This page should automatically close."
    QString manualText;  // "You may also close this page manually now."
};

class LoopbackHandoff : public QObject {
    Q_OBJECT
public:
    // A request head larger than this is refused.
    static constexpr int kMaxRequestHead = 16384;
    // A connection that sends no complete request head within this time is dropped.
    static constexpr int kIdleConnectionMs = 10000;

    // Binds port 0 of 127.0.0.1, then the same port of ::1 where IPv6 loopback exists.
    explicit LoopbackHandoff(QObject *parent = nullptr);
    ~LoopbackHandoff() override;

    bool isListening() const;
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    // Whether the IPv6 loopback is served as well.
    bool servesIpv6() const;

    void setLandingPage(LandingPage page) { m_page = std::move(page); }
    // Stops listening and drops every open connection.
    void close();

    // The page served for a callback (UTF-8 HTML).
    static QByteArray landingPageHtml(const LandingPage &page);
    // The callback address of a request line's target ("/?handoff=..."), or an empty URL when the
    // request is not a callback.
    static QUrl callbackOf(const QByteArray &method, const QByteArray &target, quint16 port);

Q_SIGNALS:
    // Once: the full address of the callback ("http://localhost:<port>/...?handoff=...").
    void callbackReceived(const QUrl &url);

private:
    void bind();
    void accept(QTcpServer *server);
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &status, const QByteArray &contentType, const QByteArray &body);

    QTcpServer *m_ipv4 = nullptr;
    QTcpServer *m_ipv6 = nullptr;
    quint16 m_port = 0;
    QString m_error;
    LandingPage m_page;
    bool m_done = false;
};

} // namespace platform
