/*
 * Builds backend requests, sends them and turns transport failures and refused statuses into
 * exceptions. An ApiClient method passes its Call through requestOf and buildRequest, sends it
 * with sendWithNetworkErrors, and then hands back the accepted reply or leaves through
 * raiseApiError. The base address, the set of accepted addresses and the three hooks are
 * process-wide slots shared by all clients. The accepted addresses must be set before
 * setApiBaseUrl can take one, and a new address applies from the next request built.
 */
#include "api/api_client.h"

#include "build_settings.h"
#include "core/endpoints.h"


namespace api {

namespace {

// Empty means no override. Keeping the static inside a function has it built on first use,
// whatever the order in which source files are initialised.
QString &regionOverride()
{
    static QString value;
    return value;
}

// Entries are compared as whole strings with the normalised address, so they must come in the form
// normalizeBaseUrl gives; an entry ending in "/" would not match.
QSet<QString> &trustedSet()
{
    static QSet<QString> set;
    return set;
}

std::function<void()> &sessionExpiredHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &tenantAccessHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &serverTroubleHook()
{
    static std::function<void()> hook;
    return hook;
}

// A copy, so a hook may empty its own slot.
void callHook(const std::function<void()> &slot)
{
    if (auto hook = slot)
        hook();
}

net::Header authorization(const QString &token)
{
    return {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()};
}

net::Header jsonContentType()
{
    return {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")};
}

// The text is lower-cased once, so each needle must be written in lower case to be found.
bool namesNetworkFailure(const QString &text)
{
    const QString lower = text.toLower();
    for (const char *needle : {"socketexception", "failed host lookup", "network is unreachable", "connection refused",
                               "xmlhttprequest error"}) {
        if (lower.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

// Appends a header; one of the same name that is already there goes.
void putHeader(net::Headers &headers, const net::Header &header)
{
    // HTTP header names ignore case, so "content-type" replaces "Content-Type". The new header
    // goes to the end, not to the place of the old one.
    headers.removeIf([&](const net::Header &h) { return h.first.compare(header.first, Qt::CaseInsensitive) == 0; });
    headers.append(header);
}

json::Object objectOrEmpty(const json::Value *v)
{
    const json::Object *o = json::object(v);
    return o ? *o : json::Object();
}

} // namespace

QString defaultApiBaseUrl()
{
    return endpoints::base(endpoints::Service::Backend);
}

QString currentApiBaseUrl()
{
    const QString &o = regionOverride();
    return o.isEmpty() ? defaultApiBaseUrl() : o;
}

QString normalizeBaseUrl(const QString &url)
{
    QString out = url.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

bool setApiBaseUrl(const QString &url)
{
    const QString normalized = normalizeBaseUrl(url);
    if (!trustedSet().contains(normalized))
        return false;
    regionOverride() = normalized;
    return true;
}

void setTrustedBaseUrls(QSet<QString> urls) { trustedSet() = std::move(urls); }
QSet<QString> trustedBaseUrls() { return trustedSet(); }

void clearApiBaseUrlOverride()
{
    regionOverride().clear();
    trustedSet().clear();
}

void setSessionExpiredHook(std::function<void()> hook) { sessionExpiredHook() = std::move(hook); }
void setTenantAccessDeniedHook(std::function<void()> hook) { tenantAccessHook() = std::move(hook); }
void setServerTroubleHook(std::function<void()> hook) { serverTroubleHook() = std::move(hook); }

void clearHooks()
{
    sessionExpiredHook() = nullptr;
    tenantAccessHook() = nullptr;
    serverTroubleHook() = nullptr;
}

net::Headers appSiteHeaders()
{
    return {{QByteArrayLiteral("X-App-Corp-Id"), QByteArray(buildsettings::kCorpId)},
            {QByteArrayLiteral("X-App-Site"), QByteArray(buildsettings::kSiteOrigin)}};
}

QString segment(const QString &text) { return net::encodeComponent(text); }
QString segment(qint64 id) { return QString::number(id); }

QUrl apiUrl(const QString &path, const Query &query)
{
    Query kept;
    for (const auto &pair : query)
        if (!pair.second.isEmpty())
            kept.append(pair);
    QString address = currentApiBaseUrl() + path;
    if (!kept.isEmpty())
        address += QLatin1Char('?') + net::buildQuery(kept);
    return QUrl(address);
}

net::HttpRequest buildRequest(const Call &call, const QString &token)
{
    net::HttpRequest request;
    request.method = call.method;
    request.url = apiUrl(call.path, call.query);
    // With multipart fields the JSON body and its Content-Type are both left out, even when `body`
    // is set.
    if (call.body && !call.multipart) {
        request.headers.append(jsonContentType());
        request.body = json::encode(*call.body);
    }
    if (call.auth == Auth::Bearer && !token.isEmpty())
        request.headers.append(authorization(token));
    if (call.siteHeaders)
        request.headers.append(appSiteHeaders());
    // Going through putHeader lets a call replace a header set above, Authorization included.
    for (const net::Header &extra : call.extraHeaders)
        putHeader(request.headers, extra);
    request.multipart = call.multipart;
    request.timeout = call.timeLimit;
    return request;
}

QCoro::Task<net::HttpReply> sendWithNetworkErrors(net::HttpRequest request, std::chrono::milliseconds timeLimit)
{
    // The argument wins over a limit already in the request; the ApiClient methods pass the same
    // call.timeLimit that buildRequest stored.
    request.timeout = timeLimit;
    // The optional carries the reply out of the try block, so the status check below runs outside
    // the handlers.
    std::optional<net::HttpReply> reply;
    try {
        reply.emplace(co_await net::send(std::move(request)));
    } catch (const net::TransportError &e) {
        callHook(serverTroubleHook());
        if (e.kind() == net::TransportFailure::Timeout)
            throw ApiError::requestTimeout();
        if (e.kind() == net::TransportFailure::TooLarge)
            throw ApiError(QString::fromLatin1(kReplyTooLarge));
        throw ApiError::networkUnavailable();
    } catch (const ApiError &) {
        // ApiError and ApiPlainFailure both derive from std::exception, so they need handlers
        // before it; otherwise their text would be searched for network words and the error could
        // be replaced.
        throw;
    } catch (const ApiPlainFailure &) {
        throw;
    } catch (const std::exception &e) {
        if (namesNetworkFailure(QString::fromUtf8(e.what()))) {
            callHook(serverTroubleHook());
            throw ApiError::networkUnavailable();
        }
        throw;
    }
    if (reply->status >= 500)
        callHook(serverTroubleHook());
    co_return std::move(*reply);
}

void raiseApiError(const net::HttpReply &reply)
{
    // The hook runs before the body is looked at, so a 401 with an unreadable body still reports
    // the expired session.
    if (reply.status == 401)
        callHook(sessionExpiredHook());
    // The body is searched in a fixed order: `error` with a non-empty code, `detail` as text, the
    // `msg` of the first entry of a `detail` list, and last the bare status. An `error` without a
    // usable code does not end the search.
    const std::optional<json::Value> decoded = tryDecodeResponseJson(reply);
    if (decoded && decoded->is_object()) {
        const json::Object &body = decoded->as_object();
        if (const json::Object *error = json::object(json::find(body, QStringLiteral("error")))) {
            const json::Value *code = json::find(*error, QStringLiteral("code"));
            if (code && code->is_string() && !code->as_string().empty()) {
                const QString codeText = json::toQString(code->as_string());
                if (reply.status == 403 && codeText == QLatin1String("tenant_access_denied"))
                    callHook(tenantAccessHook());
                const json::Value *message = json::find(*error, QStringLiteral("message"));
                std::optional<QString> messageText;
                if (message && message->is_string())
                    messageText = json::toQString(message->as_string());
                throw ApiError(codeText, messageText, objectOrEmpty(json::find(*error, QStringLiteral("params"))));
            }
        }
        const json::Value *detail = json::find(body, QStringLiteral("detail"));
        if (detail && detail->is_string())
            throw ApiPlainFailure(json::toQString(detail->as_string()));
        if (detail && detail->is_array() && !detail->as_array().empty()) {
            const json::Value *msg = json::find(detail->as_array().front(), QStringLiteral("msg"));
            if (msg && msg->is_string())
                throw ApiPlainFailure(json::toQString(msg->as_string()));
        }
    }
    // A 502 reply without a readable reason gives the text "502"; localizedErrorMessage recognises
    // three digits and words them for the user.
    throw ApiPlainFailure(QString::number(reply.status));
}

QCoro::Task<json::Object> fetchJsonOk(net::HttpRequest request)
{
    // No limit is passed, so the default of 15 seconds replaces the request's own.
    net::HttpReply reply = co_await sendWithNetworkErrors(std::move(request));
    if (reply.status != 200)
        raiseApiError(reply);
    co_return co_await decodeJsonMapInBackground(decodeResponseText(reply));
}

bool accepts(SuccessRule rule, int status)
{
    switch (rule) {
    case SuccessRule::Below400:
        return status < 400;
    case SuccessRule::Only200:
        return status == 200;
    case SuccessRule::Below400Or401:
        // Accepting 401 also means that raiseApiError, and with it the session-expired hook, is
        // not reached for that status.
        return status < 400 || status == 401;
    }
    return false;
}

net::HttpRequest ApiClient::requestOf(const Call &call) const
{
    // The token source is asked anew for each Bearer request, so a token renewed between two calls
    // is picked up. A client without a source gives an empty token and thus no Authorization
    // header.
    return buildRequest(call, call.auth == Auth::Bearer && m_token ? m_token() : QString());
}

QCoro::Task<net::HttpReply> ApiClient::send(Call call)
{
    net::HttpReply reply = co_await sendWithNetworkErrors(requestOf(call), call.timeLimit);
    if (!accepts(call.rule, reply.status))
        raiseApiError(reply);
    co_return reply;
}

QCoro::Task<json::Object> ApiClient::fetchObject(Call call)
{
    net::HttpReply reply = co_await send(std::move(call));
    co_return co_await decodeJsonMapInBackground(decodeResponseText(reply));
}

QCoro::Task<json::Array> ApiClient::fetchList(Call call)
{
    net::HttpReply reply = co_await send(std::move(call));
    json::Value value = co_await json::decodeInBackground(decodeResponseText(reply).toUtf8());
    // Valid JSON of another type, such as an object, is a FormatError and not an empty list.
    if (!value.is_array())
        throw FormatError(QStringLiteral("Expected a JSON list in the reply"));
    co_return std::move(value.as_array());
}

QCoro::Task<std::optional<json::Object>> ApiClient::fetchOptionalObject(Call call)
{
    net::HttpReply reply = co_await sendWithNetworkErrors(requestOf(call), call.timeLimit);
    // The 404 is taken out before the status rule, which would refuse it under each of its values.
    if (reply.status == 404)
        co_return std::nullopt;
    if (!accepts(call.rule, reply.status))
        raiseApiError(reply);
    co_return co_await decodeJsonMapInBackground(decodeResponseText(reply));
}

QCoro::Task<std::optional<QByteArray>> ApiClient::fetchBytes(Call call, NotFound notFound)
{
    net::HttpReply reply = co_await sendWithNetworkErrors(requestOf(call), call.timeLimit);
    if (notFound == NotFound::IsNothing && reply.status == 404)
        co_return std::nullopt;
    if (!accepts(call.rule, reply.status))
        raiseApiError(reply);
    co_return reply.body;
}

QCoro::Task<void> ApiClient::perform(Call call)
{
    co_await send(std::move(call));
}

} // namespace api
