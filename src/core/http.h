#pragma once
// HTTP requests awaited with QCoro, under a total time limit and a size limit on the reply body.
// Redirects are followed only within the origin (scheme, host and port) of the request. Bodies
// are asked for uncompressed (Accept-Encoding: identity) unless the request names an encoding.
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

// The file name of a multipart file part as it goes between the quotes of its
// Content-Disposition: control characters removed (a CR or LF would end the part's headers), and
// every byte outside printable ASCII, a quote, a backslash and "%" percent-encoded (RFC 7578 4.2);
// "file" when nothing is left.
QByteArray multipartFileName(const QString &name);

struct MultipartField {
    QByteArray name;
    QByteArray value;             // a text field, or the bytes of a file part
    std::optional<QString> fileName;  // set for a file part: the file's own name, never a path
    QByteArray contentType;       // for file parts; "application/octet-stream" when empty
};

// Reply bodies above this are refused: well above the largest real backend or exchange reply.
inline constexpr qint64 kMaxReplyBytes = 64LL * 1024 * 1024;
// Bodies streamed to a file by download() have their own larger bound.
inline constexpr qint64 kMaxDownloadBytes = 1024LL * 1024 * 1024;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body;
    std::optional<QList<MultipartField>> multipart;
    std::chrono::milliseconds timeout{15000};
    // Largest body accepted; 0: kMaxReplyBytes for send(), kMaxDownloadBytes for download().
    qint64 maxBodyBytes = 0;
};

struct HttpReply {
    int status = 0;
    Headers headers;
    QByteArray body;
    QUrl url;

    // Header lookup ignores case; the first match wins.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// How a request failed when no complete reply arrived.
enum class TransportFailure {
    Timeout,           // the total time limit ran out
    ConnectionRefused,
    HostNotFound,
    NetworkUnreachable,
    ConnectionClosed,  // remote closed (also after the status line: a cut body), TLS, proxy, other
    Cancelled,
    Redirect,          // a redirect to another origin, a redirect loop, or a 3xx reply not followed
    TooLarge,          // the body passed the request's size limit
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
// Returns a complete reply whatever its final status (2xx, 4xx, 5xx); throws TransportError
// when no complete reply arrived: the transfer failed (even after the status line), the body
// passed its size limit, or the final status is a redirect (3xx) that was not followed. Nothing
// is sent to another origin: such a redirect fails the request before it is followed.
QCoro::Task<HttpReply> send(HttpRequest request);

using DownloadProgress = std::function<void(qint64 received, qint64 total)>;
// Streams the body to `filePath` (written atomically); returns the reply without a body. Fails
// like send(); the file is written only for a complete 2xx reply.
QCoro::Task<HttpReply> download(HttpRequest request, QString filePath, DownloadProgress progress = {});

// Percent-encodes one path segment or query value (a space becomes %20, '+' and '&' are encoded).
QString encodeComponent(const QString &text);
// Builds "key=value&..." with every key and value encoded.
QString buildQuery(const QList<QPair<QString, QString>> &pairs);

} // namespace net
