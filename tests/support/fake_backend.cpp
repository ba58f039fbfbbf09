/*
 * Runs an HTTP server inside the test process that records the requests it handles and answers
 * them from routes the test registers. The registering methods all end in onHandler, which appends
 * to one route list. A request is first recorded and announced, then matched against that list
 * from the newest route back, and the chosen handler's response goes out at once, after a delay,
 * when a gate opens, or not at all. Without a match the answer is a 404. The base address is
 * usable only after a successful start, which sets the port.
 */
#include "support/fake_backend.h"

#include <QEventLoop>

#include <QFile>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace testsupport {

// HTTP header names ignore case, and so does this lookup. The first match wins; a missing header
// and an empty one both give an empty array.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QByteArray MultipartPart::header(const QByteArray &name) const
{
    for (const QByteArray &line : headerLines) {
        // Splitting at the first colon keeps later colons in the value.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Walks the body from delimiter to delimiter and cuts out the bytes between as one part. A request
// that is not multipart, or names no boundary, gives an empty list.
QList<MultipartPart> multipartParts(const RecordedRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/") || at < 0)
        return {};
    // Skips the nine characters of "boundary=" and takes the rest of the header, so the boundary
    // has to be the last parameter.
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    QList<MultipartPart> parts;
    qsizetype from = request.body.indexOf(delimiter);
    while (from >= 0) {
        from += delimiter.size();
        if (request.body.mid(from, 2) == "--")
            break;
        // The line break before a delimiter belongs to the delimiter, so it is searched for too
        // and stays out of the part's body. With from at 10 and next at 50, the chunk is the 38
        // bytes from 12 on.
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, from);
        if (next < 0)
            break;
        const QByteArray chunk = request.body.mid(from + 2, next - from - 2);  // after the CRLF of the delimiter
        const qsizetype end = chunk.indexOf("\r\n\r\n");
        MultipartPart part;
        if (end >= 0) {
            for (const QByteArray &line : chunk.left(end).split('\n'))
                part.headerLines.append(line.endsWith('\r') ? line.chopped(1) : line);
            part.body = chunk.mid(end + 4);
        } else {
            part.body = chunk;
        }
        parts.append(part);
        // Steps over that line break so that from again stands on the delimiter's dashes, as the
        // loop expects.
        from = next + 2;
    }
    return parts;
}

FakeResponse FakeResponse::json(int status, const QByteArray &body)
{
    return {status, {{"Content-Type", "application/json"}}, body, 0, false};
}

FakeResponse FakeResponse::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    return {status, {{"Content-Type", contentType}}, body, 0, false};
}

FakeResponse FakeResponse::never()
{
    FakeResponse r;
    r.hang = true;
    return r;
}

FakeBackend::FakeBackend(QObject *parent) : QAbstractHttpServer(parent)
{
    // The signed-in dashboard loads the table list at its start; a test that cares answers it
    // itself (a later route wins).
    onJson("GET", QStringLiteral("/generic/tables"), 200, "[]");
}
FakeBackend::~FakeBackend() = default;

bool FakeBackend::start()
{
    // Port 0 lets the system pick a free port, so test programs running at the same time do not
    // collide.
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QString FakeBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void FakeBackend::on(const QByteArray &method, const QString &path, FakeResponse response)
{
    onHandler(method, path, [response](const RecordedRequest &) { return response; });
}

void FakeBackend::onJson(const QByteArray &method, const QString &path, int status, const QByteArray &body)
{
    on(method, path, FakeResponse::json(status, body));
}

void FakeBackend::onHandler(const QByteArray &method, const QString &path, Handler handler)
{
    // Nothing is replaced: a later route for the same path merely hides the earlier one. The
    // method is upper-cased to match the recorded names.
    m_routes.push_back({method.toUpper(), path, std::move(handler)});
}

void FakeBackend::onSequence(const QByteArray &method, const QString &path, QList<FakeResponse> responses)
{
    // Shared, so that copies of the handler advance one queue. With 500 and 200 queued, the first
    // request gets 500 and all later ones 200, since the last response stays.
    auto queue = std::make_shared<QList<FakeResponse>>(std::move(responses));
    onHandler(method, path, [queue](const RecordedRequest &) {
        if (queue->size() > 1)
            return queue->takeFirst();
        return queue->isEmpty() ? FakeResponse::json(404, "{}") : queue->first();
    });
}

void FakeBackend::clearRoutes() { m_routes.clear(); }

QList<RecordedRequest> FakeBackend::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests)
        if (r.path == path || (path.endsWith(QLatin1Char('*')) && r.path.startsWith(path.chopped(1))))
            out << r;
    return out;
}

// Requests recorded before the call count too, so count is a total and not a number of new
// arrivals.
bool FakeBackend::waitForRequest(const QString &path, int count, int timeoutMs)
{
    // An event loop rather than QTest::qWaitFor: that one sleeps 10 ms between its passes, and the
    // server reads one socket chunk a pass, so a large upload would crawl while a test waits for it.
    if (countOf(path) >= count)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection arrived = connect(this, &FakeBackend::requestReceived, &loop, [&]() {
        if (countOf(path) >= count)
            loop.quit();
    });
    deadline.start(timeoutMs);
    loop.exec();
    disconnect(arrived);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return countOf(path) >= count;
}

QByteArray FakeBackend::fixture(const QString &name)
{
    QFile f(QStringLiteral(QV_TEST_FIXTURES_DIR "/") + name);
    // Stops the whole run, as an empty body would only fail later in a less obvious place.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("Missing test fixture %s", qPrintable(name));
    return f.readAll();
}

bool FakeBackend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest rec;
    static const QHash<QHttpServerRequest::Method, QByteArray> names = {
        {QHttpServerRequest::Method::Get, "GET"},       {QHttpServerRequest::Method::Post, "POST"},
        {QHttpServerRequest::Method::Put, "PUT"},       {QHttpServerRequest::Method::Patch, "PATCH"},
        {QHttpServerRequest::Method::Delete, "DELETE"}, {QHttpServerRequest::Method::Head, "HEAD"},
        {QHttpServerRequest::Method::Options, "OPTIONS"}};
    rec.method = names.value(request.method(), "OTHER");
    rec.path = request.url().path();
    rec.rawPath = request.url().path(QUrl::FullyEncoded);
    rec.query = request.query();
    rec.headers = request.headers();
    rec.body = request.body();
    // Recorded before the signal, because waitForRequest counts the list when the signal arrives.
    // Hanging and unmatched requests are therefore counted as well.
    m_requests.push_back(rec);
    Q_EMIT requestReceived(rec.path);

    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        const bool pathMatches = it->path == rec.path
            || (it->path.endsWith(QLatin1Char('*')) && rec.path.startsWith(it->path.chopped(1)));
        if (!pathMatches || (it->method != "*" && it->method != rec.method))
            continue;
        const FakeResponse response = it->handler(rec);
        if (response.hang)
            return true;  // the connection stays open without an answer
        // The responder can only be moved, while the send function may be copied into a connection
        // or timer; the shared pointer allows both.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        FakeResponse held = response;
        held.gate.reset();  // the gate's connection does not keep the gate alive
        auto send = [this, responder, response = std::move(held), alive]() {
            if (!alive)
                return;
            // For a gated response the delay starts when the gate opens. The socket is checked
            // again afterwards, since the client may have gone meanwhile.
            if (response.delayMs > 0) {
                QTimer::singleShot(response.delayMs, this, [this, responder, response, alive]() {
                    if (alive)
                        answer(std::move(*responder), response);
                });
            } else {
                answer(std::move(*responder), response);
            }
        };
        // Single-shot because sending moves the responder away, so a second opening would have
        // nothing left to answer with.
        if (response.gate && !response.gate->isOpen())
            connect(response.gate.get(), &ResponseGate::opened, this, send, Qt::SingleShotConnection);
        else
            send();
        return true;
    }
    // Returning false makes the server call missingHandler.
    return false;
}

void FakeBackend::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    answer(makeResponder(request, socket), FakeResponse::json(404, R"({"detail":"Not Found"})"));
}

void FakeBackend::answer(QHttpServerResponder &&responder, const FakeResponse &response)
{
    QHttpServerResponder r(std::move(responder));
    r.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    for (const auto &h : response.headers)
        r.writeHeader(h.first, h.second);
    // Computed from the body for every response, so the routes' own header lists leave it out.
    r.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    r.writeBody(response.body);
}

} // namespace testsupport
