#include "core/http.h"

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
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        managers.setLocalData(nam);
    }
    return *managers.localData();
}

namespace {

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

QNetworkReply *start(const HttpRequest &r)
{
    QNetworkRequest req(r.url);
    for (const auto &h : r.headers)
        req.setRawHeader(h.first, h.second);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    auto &nam = networkAccess();
    if (r.multipart) {
        auto *mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const MultipartField &f : *r.multipart) {
            QHttpPart part;
            QByteArray disposition = "form-data; name=\"" + f.name + "\"";
            if (f.fileName) {
                QString safe = *f.fileName;
                safe.replace(QLatin1Char('"'), QLatin1Char('_'));
                disposition += "; filename=\"" + safe.toUtf8() + "\"";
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

HttpReply collect(QNetworkReply *reply, bool withBody)
{
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.headers = reply->rawHeaderPairs();
    out.url = reply->url();
    if (withBody)
        out.body = reply->readAll();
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
    deadline.start(limit);
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    deadline.stop();
    co_return timedOut;
}

} // namespace

QCoro::Task<HttpReply> send(HttpRequest request)
{
    std::unique_ptr<QNetworkReply> reply(start(request));
    const bool timedOut = co_await awaitWithDeadline(reply.get(), request.timeout);
    if (timedOut)
        throw TransportError(TransportFailure::Timeout, QStringLiteral("Request timed out"));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 && reply->error() != QNetworkReply::NoError)
        throw TransportError(classify(reply->error()), reply->errorString());
    co_return collect(reply.get(), true);
}

QCoro::Task<HttpReply> download(HttpRequest request, QString filePath, DownloadProgress progress)
{
    std::unique_ptr<QNetworkReply> reply(start(request));
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("Cannot write " + filePath + ": " + file.errorString()).toStdString());
    bool writeFailed = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&]() {
        if (file.write(reply->readAll()) < 0)
            writeFailed = true;
    });
    if (progress)
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), progress);
    const bool timedOut = co_await awaitWithDeadline(reply.get(), request.timeout);
    if (timedOut) {
        file.cancelWriting();
        throw TransportError(TransportFailure::Timeout, QStringLiteral("Request timed out"));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 && reply->error() != QNetworkReply::NoError) {
        file.cancelWriting();
        throw TransportError(classify(reply->error()), reply->errorString());
    }
    file.write(reply->readAll());
    HttpReply out = collect(reply.get(), false);
    if (status >= 200 && status < 300 && !writeFailed) {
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

} // namespace net
