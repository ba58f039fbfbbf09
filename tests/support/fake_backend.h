#pragma once
// A real HTTP server on 127.0.0.1 for tests: routes answer with scripted replies, and every
// request received can be read back.
#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace testsupport {

// Holds the responses that carry it until the test opens it: a reply that arrives exactly when
// the test says, instead of after a delay.
class ResponseGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

struct RecordedRequest {
    QByteArray method;
    QString path;
    QString rawPath;  // as sent, percent-encodings kept ("a%2Fb")
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

// One part of a multipart/form-data body as its bytes split it: the header lines as sent (each
// line whole, so a line break smuggled into a header shows as a line of its own) and the body.
struct MultipartPart {
    QList<QByteArray> headerLines;
    QByteArray body;

    // The value of the first "Name: value" line of that name; empty when none.
    QByteArray header(const QByteArray &name) const;
};
// The parts of a multipart request, split at the boundary its Content-Type names; empty when the
// request is not multipart.
QList<MultipartPart> multipartParts(const RecordedRequest &request);

struct FakeResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    bool hang = false;  // never answer
    std::shared_ptr<ResponseGate> gate;  // answered once it is open (then after delayMs)

    static FakeResponse json(int status, const QByteArray &body);
    static FakeResponse text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    static FakeResponse never();
};

class FakeBackend : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;

    explicit FakeBackend(QObject *parent = nullptr);
    ~FakeBackend() override;

    // Listens on a free loopback port; false when it cannot.
    bool start();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" without a trailing slash.
    QString baseUrl() const;

    // `path` is matched exactly, or as a prefix when it ends with "*". Later routes win.
    void on(const QByteArray &method, const QString &path, FakeResponse response);
    void onJson(const QByteArray &method, const QString &path, int status, const QByteArray &body);
    void onHandler(const QByteArray &method, const QString &path, Handler handler);
    // Answers each request with the next response; the last one repeats.
    void onSequence(const QByteArray &method, const QString &path, QList<FakeResponse> responses);
    void clearRoutes();

    const std::vector<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    int countOf(const QString &path) const { return int(requestsTo(path).size()); }
    bool waitForRequest(const QString &path, int count = 1, int timeoutMs = 5000);
    void clearRequests() { m_requests.clear(); }

    // Reads tests/fixtures/<name>.
    static QByteArray fixture(const QString &name);

Q_SIGNALS:
    void requestReceived(const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    void answer(QHttpServerResponder &&responder, const FakeResponse &response);

    quint16 m_port = 0;
    std::vector<Route> m_routes;
    std::vector<RecordedRequest> m_requests;
    std::deque<QHttpServerResponder> m_held;
};

} // namespace testsupport
