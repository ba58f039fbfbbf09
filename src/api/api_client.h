#pragma once
// The backend client: base address, headers, time limit, failure classification, status rules,
// reply decoding and the hooks that failed replies trigger. It is transport only: the calls of each
// domain live in that domain's small API object (auth::SessionApi, settings::SiteApi, ...).
#include "api/api_error.h"
#include "api/response_decoding.h"
#include "core/http.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace api {

inline constexpr std::chrono::milliseconds kDefaultTimeLimit{15000};
inline constexpr std::chrono::milliseconds kLogoutTimeLimit{3000};

// ---- Base address ----------------------------------------------------------------------------
// The built-in backend address (BASE_URL, or the test override in test builds).
QString defaultApiBaseUrl();
// The region override when set, else the built-in address. Read when each request is built.
QString currentApiBaseUrl();
// Trimmed, with every trailing "/" removed.
QString normalizeBaseUrl(const QString &url);
// Sets the region override to `url` (trimmed, trailing slashes removed) when that address is one
// of the trusted base addresses; returns false and changes nothing otherwise. Before a server
// registry was read nothing is trusted, so no override can exist.
bool setApiBaseUrl(const QString &url);
// The addresses setApiBaseUrl accepts: replaced whole by every registry load (live or cached).
void setTrustedBaseUrls(QSet<QString> urls);
QSet<QString> trustedBaseUrls();
// Empties the override and the trusted set (tests only: during a run the application never goes
// back to the built-in address once a region was applied).
void clearApiBaseUrlOverride();

// ---- Hooks -----------------------------------------------------------------------------------
// Each slot holds one callback or nothing; an empty function empties the slot.
void setSessionExpiredHook(std::function<void()> hook);      // status 401 reaching raiseApiError
void setTenantAccessDeniedHook(std::function<void()> hook);  // 403 with code tenant_access_denied
void setServerTroubleHook(std::function<void()> hook);       // 5xx, time-out, connection failure
void clearHooks();

// ---- Headers ---------------------------------------------------------------------------------
// Every request carries its headers in one order: Content-Type (with a JSON body), Authorization
// (with a token), X-App-Corp-Id and X-App-Site (site calls), then the call's extra headers; an
// extra header replaces an earlier header of the same name.
// X-App-Corp-Id and X-App-Site from the build settings.
net::Headers appSiteHeaders();

// ---- Addresses -------------------------------------------------------------------------------
using Query = QList<QPair<QString, QString>>;
// One path segment taken from data: text encoded as a URI component, ids as decimal numbers.
QString segment(const QString &text);
QString segment(qint64 id);
// currentApiBaseUrl() + path (segments already encoded) + "?" + query when any pair remains
// after leaving out empty values; every key and value is encoded.
QUrl apiUrl(const QString &path, const Query &query = {});

// ---- Sending ---------------------------------------------------------------------------------
// Waits for the reply within `timeLimit` and returns it whatever its status. A status of 500 or
// more calls the server-trouble hook. A time-out throws ApiError request_timeout, a body above
// its size limit ApiError reply_too_large, any other transport failure (a refused redirect, a cut
// body) ApiError network_unavailable (all after calling the server-trouble hook); any other
// failure passes through unchanged unless its text names a socket, host-lookup,
// unreachable-network, refused-connection or browser-request error.
QCoro::Task<net::HttpReply> sendWithNetworkErrors(net::HttpRequest request,
                                                  std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

// Turns a failed reply into its error and throws it: ApiError for an `error` object with a
// code, ApiPlainFailure with the `detail` text (or first `msg`), else with the status number.
// Calls the session-expired hook on 401 and the tenant-access hook on 403 tenant_access_denied.
[[noreturn]] void raiseApiError(const net::HttpReply &reply);

// Sends with the default limit; a status other than 200 raises; the body is decoded off the UI thread.
QCoro::Task<json::Object> fetchJsonOk(net::HttpRequest request);

// Which reply statuses an operation accepts; the others go to raiseApiError.
enum class SuccessRule {
    Below400,       // any status below 400
    Only200,        // exactly 200
    Below400Or401,  // below 400, or 401 (signing out with a token that is already invalid)
};
bool accepts(SuccessRule rule, int status);

// What a 404 reply means to a download.
enum class NotFound { Fails, IsNothing };

// Whether a call carries the bearer token of the client's session.
enum class Auth {
    Bearer,  // Authorization with the session's token, when the client has one and it is not empty
    None,    // never (sign-in, site information)
};

// One backend operation.
struct Call {
    QByteArray method = "GET";
    QString path;                      // "/dashboard/market-pulse"; data segments through segment()
    Query query;                       // empty values are left out
    Auth auth = Auth::Bearer;
    std::optional<json::Value> body;   // JSON body (Content-Type application/json)
    std::optional<QList<net::MultipartField>> multipart;
    bool siteHeaders = false;          // add X-App-Corp-Id and X-App-Site after the others
    net::Headers extraHeaders;         // added last
    std::chrono::milliseconds timeLimit = kDefaultTimeLimit;
    SuccessRule rule = SuccessRule::Below400;
};

// The request of a call: address, headers in the order above (`token` for Auth::Bearer), body.
net::HttpRequest buildRequest(const Call &call, const QString &token = {});

// Where a client reads the bearer token when a request is built; "" when there is none.
using TokenSource = std::function<QString()>;

// Sends calls to the backend. A client bound to a session (through its token source) adds that
// session's current token to every Auth::Bearer call; an unbound client sends no token.
class ApiClient {
public:
    ApiClient() = default;
    explicit ApiClient(TokenSource token) : m_token(std::move(token)) {}

    // Sends the call and applies its status rule; gives the accepted reply.
    QCoro::Task<net::HttpReply> send(Call call);
    // The accepted reply decoded as one JSON object (FormatError when it is something else);
    // large bodies are parsed off the UI thread.
    QCoro::Task<json::Object> fetchObject(Call call);
    // The accepted reply decoded as one JSON list.
    QCoro::Task<json::Array> fetchList(Call call);
    // Like fetchObject, but 404 gives nothing.
    QCoro::Task<std::optional<json::Object>> fetchOptionalObject(Call call);
    // The accepted reply's body bytes (downloads); with NotFound::IsNothing a 404 gives nothing.
    QCoro::Task<std::optional<QByteArray>> fetchBytes(Call call, NotFound notFound = NotFound::Fails);
    // An action without a result: the body is not read.
    QCoro::Task<void> perform(Call call);

    // The token that Auth::Bearer calls carry now ("" when there is none).
    QString bearerToken() const { return m_token ? m_token() : QString(); }

private:
    net::HttpRequest requestOf(const Call &call) const;
    TokenSource m_token;
};

} // namespace api
