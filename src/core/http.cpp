#include "core/http.h"
#include "core/http_time_scale.h"

#include "build_settings.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QThreadStorage>
#include <QTimer>

namespace net {

TransportError::TransportError(TransportFailure kind, const QString &text)
    : std::runtime_error(text.toStdString()), m_kind(kind)
{
}

std::optional<QByteArray> HttpReply::header(QByteArrayView name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return std::nullopt;
}

QNetworkAccessManager &networkAccess()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) {
        auto *nam = new QNetworkAccessManager();
        nam->setAutoDeleteReplies(false);
        // send() follows redirects itself, within the request's origin only: Qt would carry raw
        // headers such as Authorization to whatever host a Location names.
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        managers.setLocalData(nam);
    }
    return *managers.localData();
}

QByteArray multipartFileName(const QString &name)
{
    QByteArray out;
    for (const char32_t c : name.toUcs4()) {
        // Control characters (a CR or LF would end the part's header lines) and line separators go.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
            continue;
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        for (const char byte : bytes) {
            const auto u = static_cast<unsigned char>(byte);
            if (u >= 0x80 || byte == '"' || byte == '\\' || byte == '%')
                out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
            else
                out += byte;
        }
    }
    return out.isEmpty() ? QByteArray("file") : out;
}

namespace {

double g_testTimeLimitScale = 1.0;

// A request's total time limit, shortened by the test scale in builds with test hooks.
std::chrono::milliseconds scaledTimeLimit(std::chrono::milliseconds limit)
{
    if (!buildsettings::kTestHooks || g_testTimeLimitScale == 1.0)
        return limit;
    return std::chrono::milliseconds(qint64(double(limit.count()) * g_testTimeLimitScale));
}

TransportFailure classify(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return TransportFailure::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return TransportFailure::HostNotFound;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return TransportFailure::NetworkUnreachable;
    case QNetworkReply::TimeoutError:
        return TransportFailure::Timeout;
    case QNetworkReply::OperationCanceledError:
        return TransportFailure::Cancelled;
    default:
        return TransportFailure::ConnectionClosed;
    }
}

// Errors that Qt derives from an HTTP status of 400 or more: the reply itself is complete.
bool isStatusError(QNetworkReply::NetworkError e)
{
    if (e == QNetworkReply::ContentReSendError)
        return false;
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError)
        || e == QNetworkReply::ProtocolInvalidOperationError || e == QNetworkReply::ProxyAuthenticationRequiredError;
}

int defaultPort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    return -1;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// "scheme://host:port" of an address, without its path, query or credentials.
QString originText(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':')
        + QString::number(url.port(defaultPort(url)));
}

constexpr qint64 kReadAhead = 1024 * 1024;

bool isRedirectStatus(int status) { return status >= 300 && status < 400; }

// Redirects that name a new address; 300 and 304 are answers, not redirects.
bool isFollowableRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Reads the body of one reply as it arrives (to memory or to a sink) and aborts once it passes
// the limit. The body of a redirect is read and dropped.
class ReplyWatch {
public:
    using Sink = std::function<bool(const QByteArray &chunk)>;  // false: the write failed

    ReplyWatch(QNetworkReply *reply, bool head, qint64 limit, Sink sink, DownloadProgress progress)
        : m_reply(reply), m_head(head), m_limit(limit), m_sink(std::move(sink))
    {
        // Qt's network thread reads no further ahead than this: a flood waits in the socket,
        // not in memory, while this thread is busy.
        reply->setReadBufferSize(kReadAhead);
        if (progress)
            m_connections[2] = QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                                                [this, progress](qint64 received, qint64 total) {
                                                    if (!isRedirectStatus(status()))
                                                        progress(received, total);
                                                });
        m_connections[0] = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this]() {
            if (isRedirectStatus(status()))
                return;
            bool ok = false;
            const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            if (ok && declared > m_limit)
                refuseTooLarge();
        });
        m_connections[1] = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this]() { drain(); });
    }

    ~ReplyWatch()
    {
        for (const QMetaObject::Connection &c : m_connections)
            QObject::disconnect(c);
    }

    ReplyWatch(const ReplyWatch &) = delete;
    ReplyWatch &operator=(const ReplyWatch &) = delete;

    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    // Reads what has arrived (also what is left after the reply finished).
    void drain()
    {
        if (!m_reply->isOpen())
            return;
        const QByteArray chunk = m_reply->readAll();
        if (m_tooLarge || chunk.isEmpty() || isRedirectStatus(status()))
            return;
        m_received += chunk.size();
        if (m_received > m_limit) {
            refuseTooLarge();
            return;
        }
        if (m_sink) {
            if (!m_sink(chunk))
                m_writeFailed = true;
        } else {
            m_body += chunk;
        }
    }

    // Throws the TransportError of a reply that did not arrive whole.
    void throwIfIncomplete(bool timedOut) const
    {
        if (timedOut)
            throw TransportError(TransportFailure::Timeout, QStringLiteral("Request timed out"));
        if (m_tooLarge)
            throw TransportError(TransportFailure::TooLarge,
                                 QStringLiteral("Reply body is larger than %1 bytes").arg(m_limit));
        const int code = status();
        const QNetworkReply::NetworkError error = m_reply->error();
        if (isRedirectStatus(code))
            throw TransportError(TransportFailure::Redirect, QStringLiteral("Redirect not followed: status %1").arg(code));
        // A status of 400 or more sets an error of its own; any other error means the transfer
        // failed, even after the status line.
        if (error != QNetworkReply::NoError && (code < 400 || !isStatusError(error)))
            throw TransportError(classify(error), m_reply->errorString());
        if (code < 200)
            throw TransportError(TransportFailure::ConnectionClosed, QStringLiteral("No final reply arrived"));
        // Qt reports no transfer error for a cut body once a status of 400 or more set its own;
        // the declared length tells.
        bool declared = false;
        const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&declared);
        if (declared && !m_head && code != 204 && code != 304 && m_received != length)
            throw TransportError(TransportFailure::ConnectionClosed,
                                 QStringLiteral("Reply body cut at %1 of %2 bytes").arg(m_received).arg(length));
    }

    QByteArray takeBody() { return std::move(m_body); }
    bool writeFailed() const { return m_writeFailed; }

private:
    void refuseTooLarge()
    {
        m_tooLarge = true;
        m_body.clear();
        m_body.squeeze();
        // Aborting emits finished() at once, which resumes the awaiting coroutine and ends the
        // reply's life: never inside one of the reply's own signals.
        QMetaObject::invokeMethod(
            m_reply,
            [reply = m_reply]() {
                if (!reply->isFinished())
                    reply->abort();
            },
            Qt::QueuedConnection);
    }

    QNetworkReply *m_reply;
    bool m_head;
    qint64 m_limit;
    Sink m_sink;
    QByteArray m_body;
    qint64 m_received = 0;
    bool m_tooLarge = false;
    bool m_writeFailed = false;
    QMetaObject::Connection m_connections[3];
};

// The awaiting coroutine resumes inside the reply's finished(): delete the reply afterwards.
struct DeleteLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

QNetworkReply *start(const HttpRequest &r)
{
    QNetworkRequest req(r.url);
    for (const auto &h : r.headers)
        req.setRawHeader(h.first, h.second);
    // Qt 6.4 takes a compressed body that was cut short for a complete one (it decompresses
    // what came and drops the length): ask for the body as it is, so a cut is always seen.
    if (!req.hasRawHeader("Accept-Encoding"))
        req.setRawHeader("Accept-Encoding", "identity");
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed here, never by Qt (which carries raw headers to any host).
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    auto &nam = networkAccess();
    if (r.multipart) {
        auto *mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const MultipartField &f : *r.multipart) {
            QHttpPart part;
            QByteArray disposition = "form-data; name=\"" + f.name + "\"";
            if (f.fileName) {
                disposition += "; filename=\"" + multipartFileName(*f.fileName) + "\"";
                part.setHeader(QNetworkRequest::ContentTypeHeader,
                               f.contentType.isEmpty() ? QByteArray("application/octet-stream") : f.contentType);
            }
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            part.setBody(f.value);
            mp->append(part);
        }
        QNetworkReply *reply = nam.sendCustomRequest(req, r.method, mp);
        mp->setParent(reply);
        return reply;
    }
    if (r.body.isEmpty() && (r.method == "GET" || r.method == "DELETE" || r.method == "HEAD"))
        return nam.sendCustomRequest(req, r.method);
    return nam.sendCustomRequest(req, r.method, r.body);
}

HttpReply collect(QNetworkReply *reply)
{
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.headers = reply->rawHeaderPairs();
    out.url = reply->url();
    return out;
}

// Waits for `reply` to finish or for the deadline; aborts on the deadline.
QCoro::Task<bool> awaitWithDeadline(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&timedOut, reply]() {
        timedOut = true;
        reply->abort();
    });
    deadline.start(std::max(limit, std::chrono::milliseconds(0)));
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    deadline.stop();
    co_return timedOut;
}

constexpr int kMaxRedirects = 10;

// The request that follows a redirect of `status` to `target`: 303, and 301 or 302 after a
// POST, become a GET without a body; 307 and 308 repeat the request as it was.
HttpRequest redirectedRequest(HttpRequest request, int status, const QUrl &target)
{
    request.url = target;
    const bool toGet = status == 303 ? request.method != "HEAD" : (status == 301 || status == 302) && request.method == "POST";
    if (toGet) {
        request.method = "GET";
        request.body.clear();
        request.multipart.reset();
        request.headers.removeIf([](const Header &h) {
            return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0
                || h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        });
    }
    return request;
}

// Sends the request and follows its redirects within the origin of the first address, all
// within one total time limit; calls `done` with the final reply and its watch.
QCoro::Task<void> exchange(HttpRequest request, qint64 limit, ReplyWatch::Sink sink, DownloadProgress progress,
                           std::function<void(QNetworkReply *, ReplyWatch &)> done)
{
    const QUrl origin = request.url;
    const auto deadline = std::chrono::steady_clock::now() + scaledTimeLimit(request.timeout);
    for (int hops = 0;; ++hops) {
        ReplyPtr reply(start(request));
        ReplyWatch watch(reply.get(), request.method == "HEAD", limit, sink, progress);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const bool timedOut = co_await awaitWithDeadline(reply.get(), left);
        watch.drain();
        const int status = watch.status();
        const QByteArray location = reply->rawHeader("Location");
        if (!timedOut && isFollowableRedirect(status) && !location.isEmpty() && reply->error() == QNetworkReply::NoError) {
            const QUrl target = reply->url().resolved(QUrl::fromEncoded(location));
            if (!target.isValid() || !sameOrigin(origin, target))
                throw TransportError(TransportFailure::Redirect,
                                     QStringLiteral("Redirect to another origin refused: ") + originText(target));
            if (hops >= kMaxRedirects)
                throw TransportError(TransportFailure::Redirect, QStringLiteral("Too many redirects"));
            request = redirectedRequest(std::move(request), status, target);
            continue;
        }
        watch.throwIfIncomplete(timedOut);
        done(reply.get(), watch);
        co_return;
    }
}

qint64 limitOf(const HttpRequest &request, qint64 fallback)
{
    return request.maxBodyBytes > 0 ? request.maxBodyBytes : fallback;
}

} // namespace

QCoro::Task<HttpReply> send(HttpRequest request)
{
    HttpReply out;
    const qint64 limit = limitOf(request, kMaxReplyBytes);
    auto exchanging = exchange(std::move(request), limit, {}, {}, [&out](QNetworkReply *reply, ReplyWatch &watch) {
        out = collect(reply);
        out.body = watch.takeBody();
    });
    co_await std::move(exchanging);
    co_return out;
}

QCoro::Task<HttpReply> download(HttpRequest request, QString filePath, DownloadProgress progress)
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("Cannot write " + filePath + ": " + file.errorString()).toStdString());
    HttpReply out;
    bool writeFailed = false;
    const qint64 limit = limitOf(request, kMaxDownloadBytes);
    auto sink = [&file](const QByteArray &chunk) { return file.write(chunk) == chunk.size(); };
    auto finish = [&out, &writeFailed](QNetworkReply *reply, ReplyWatch &watch) {
        out = collect(reply);
        writeFailed = watch.writeFailed();
    };
    try {
        co_await exchange(std::move(request), limit, sink, std::move(progress), finish);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (out.status >= 200 && out.status < 300 && !writeFailed) {
        if (!file.commit())
            throw std::runtime_error(("Cannot write " + filePath + ": " + file.errorString()).toStdString());
    } else {
        file.cancelWriting();
    }
    co_return out;
}

QString encodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString buildQuery(const QList<QPair<QString, QString>> &pairs)
{
    QString out;
    for (const auto &p : pairs) {
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += encodeComponent(p.first) + QLatin1Char('=') + encodeComponent(p.second);
    }
    return out;
}

void setTestTimeLimitScale(double scale)
{
    if (buildsettings::kTestHooks && scale > 0)
        g_testTimeLimitScale = scale;
}

double testTimeLimitScale() { return buildsettings::kTestHooks ? g_testTimeLimitScale : 1.0; }

} // namespace net
