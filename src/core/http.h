#pragma once
// HTTP requests awaited with QCoro, under a total time limit.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QHttpMultiPart;

namespace net {

using Header = QPair<QByteArray, QByteArray>;
using Headers = QList<Header>;

struct MultipartField {
    QByteArray name;
    QByteArray value;             // a text field, or the bytes of a file part
    std::optional<QString> fileName;  // set for a file part: the file's own name, never a path
    QByteArray contentType;       // for file parts; "application/octet-stream" when empty
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body;
    std::optional<QList<MultipartField>> multipart;
    std::chrono::milliseconds timeout{15000};
};

struct HttpReply {
    int status = 0;
    Headers headers;
    QByteArray body;
    QUrl url;

    // Header lookup ignores case; the first match wins.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// How a request failed when no reply arrived.
enum class TransportFailure {
    Timeout,           // the total time limit ran out
    ConnectionRefused,
    HostNotFound,
    NetworkUnreachable,
    ConnectionClosed,  // remote closed, TLS or proxy failure, other connection-level error
    Cancelled,
};

class TransportError : public std::runtime_error {
public:
    TransportError(TransportFailure kind, const QString &text);
    TransportFailure kind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    TransportFailure m_kind;
};

// The UI thread's network access manager (one per thread).
QNetworkAccessManager &networkAccess();

// Sends the request and waits for the whole reply, at most `request.timeout` in total.
// Returns the reply whatever its status; throws TransportError when no reply arrived.
QCoro::Task<HttpReply> send(HttpRequest request);

using DownloadProgress = std::function<void(qint64 received, qint64 total)>;
// Streams the body to `filePath` (written atomically); returns the reply without a body.
QCoro::Task<HttpReply> download(HttpRequest request, QString filePath, DownloadProgress progress = {});

// Percent-encodes one path segment or query value (a space becomes %20, '+' and '&' are encoded).
QString encodeComponent(const QString &text);
// Builds "key=value&..." with every key and value encoded.
QString buildQuery(const QList<QPair<QString, QString>> &pairs);

} // namespace net
