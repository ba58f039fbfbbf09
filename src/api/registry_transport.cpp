/*
 * Sends a single request through a network manager private to the calling thread and turns the
 * outcome into either a reply or a TransportError. The coroutine waits for the reply's finished
 * signal while a timer on the same thread may abort it. Whichever happens first resumes the wait,
 * and the timeout flag then tells the two apart.
 */
#include "api/registry_transport.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadStorage>
#include <QTimer>

#include <memory>

namespace api {

namespace {

// One manager per thread for the registry's requests, with redirects left unfollowed.
QNetworkAccessManager &registryNetworkAccess()
{
    // QThreadStorage deletes each thread's manager when that thread ends.
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) {
        auto *manager = new QNetworkAccessManager();
        // Replies must not delete themselves, because sendRegistryRequest owns each one through a
        // unique_ptr.
        manager->setAutoDeleteReplies(false);
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        managers.setLocalData(manager);
    }
    return *managers.localData();
}

net::TransportFailure registryFailureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return net::TransportFailure::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return net::TransportFailure::HostNotFound;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return net::TransportFailure::NetworkUnreachable;
    case QNetworkReply::TimeoutError:
        return net::TransportFailure::Timeout;
    case QNetworkReply::OperationCanceledError:
        return net::TransportFailure::Cancelled;
    // Errors without a case of their own, such as a failed TLS handshake, count as a closed
    // connection.
    default:
        return net::TransportFailure::ConnectionClosed;
    }
}

} // namespace

QCoro::Task<net::HttpReply> sendRegistryRequest(net::HttpRequest request)
{
    QNetworkRequest outgoing(request.url);
    for (const net::Header &h : request.headers)
        outgoing.setRawHeader(h.first, h.second);
    outgoing.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(registryNetworkAccess().sendCustomRequest(outgoing, request.method));

    // The limit is the whole request, not inactivity: the deadline aborts the reply.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QNetworkReply *pending = reply.get();
    QObject::connect(&deadline, &QTimer::timeout, pending, [&timedOut, pending] {
        timedOut = true;
        // abort() makes the reply emit finished, which resumes the waiting coroutine.
        pending->abort();
    });
    deadline.start(request.timeout);
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(pending, &QNetworkReply::finished);
    deadline.stop();
    // Tested before the reply's own error, since an aborted reply reports OperationCanceledError
    // and would otherwise be raised as Cancelled.
    if (timedOut)
        throw net::TransportError(net::TransportFailure::Timeout, QStringLiteral("Request timed out"));
    net::HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also sets an error for statuses such as 404. Status 0 means no HTTP answer came, so only
    // then is the error raised; a 404 is returned as a reply.
    if (out.status == 0 && reply->error() != QNetworkReply::NoError)
        throw net::TransportError(registryFailureOf(reply->error()), reply->errorString());
    out.headers = reply->rawHeaderPairs();
    out.url = reply->url();
    out.body = reply->readAll();
    co_return out;
}

} // namespace api
