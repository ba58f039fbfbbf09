#include "api/api_client.h"

#include "auth/session_state.h"
#include "build_settings.h"
#include "core/endpoints.h"

#include <QDebug>

namespace api {

namespace {

QString &regionOverride()
{
    static QString value;
    return value;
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

// Sends the call and gives the reply whatever its status.
QCoro::Task<net::HttpReply> sendCall(const Call &call)
{
    net::HttpRequest request = buildRequest(call);
    auto sending = sendWithNetworkErrors(std::move(request), call.timeLimit);
    co_return co_await std::move(sending);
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

void setApiBaseUrl(const QString &url) { regionOverride() = url; }
void clearApiBaseUrlOverride() { regionOverride().clear(); }

void setSessionExpiredHook(std::function<void()> hook) { sessionExpiredHook() = std::move(hook); }
void setTenantAccessDeniedHook(std::function<void()> hook) { tenantAccessHook() = std::move(hook); }
void setServerTroubleHook(std::function<void()> hook) { serverTroubleHook() = std::move(hook); }

void clearHooks()
{
    sessionExpiredHook() = nullptr;
    tenantAccessHook() = nullptr;
    serverTroubleHook() = nullptr;
}

net::Headers jsonAuthHeaders(const QString &token) { return {jsonContentType(), authorization(token)}; }
net::Headers bearerJsonHeaders(const QString &token) { return {authorization(token), jsonContentType()}; }
net::Headers bearerHeaders(const QString &token) { return {authorization(token)}; }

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

net::HttpRequest buildRequest(const Call &call)
{
    net::HttpRequest request;
    request.method = call.method;
    request.url = apiUrl(call.path, call.query);
    if (call.body && !call.multipart) {
        request.headers.append(jsonContentType());
        request.body = json::encode(*call.body);
    }
    if (call.token && !call.token->isEmpty())
        request.headers.append(authorization(*call.token));
    if (call.siteHeaders)
        request.headers.append(appSiteHeaders());
    request.headers.append(call.extraHeaders);
    request.multipart = call.multipart;
    request.timeout = call.timeLimit;
    return request;
}

QCoro::Task<net::HttpReply> sendWithNetworkErrors(net::HttpRequest request, std::chrono::milliseconds timeLimit)
{
    request.timeout = timeLimit;
    std::optional<net::HttpReply> reply;
    try {
        auto sending = net::send(std::move(request));
        reply.emplace(co_await std::move(sending));
    } catch (const net::TransportError &e) {
        callHook(serverTroubleHook());
        if (e.kind() == net::TransportFailure::Timeout)
            throw ApiError::requestTimeout();
        if (e.kind() == net::TransportFailure::TooLarge)
            throw ApiError(QString::fromLatin1(kReplyTooLarge));
        throw ApiError::networkUnavailable();
    } catch (const ApiError &) {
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
    if (reply.status == 401)
        callHook(sessionExpiredHook());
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
    throw ApiPlainFailure(QString::number(reply.status));
}

QCoro::Task<json::Object> fetchJsonOk(net::HttpRequest request)
{
    auto sending = sendWithNetworkErrors(std::move(request));
    net::HttpReply reply = co_await std::move(sending);
    if (reply.status != 200)
        raiseApiError(reply);
    auto decoding = decodeJsonMapInBackground(decodeResponseText(reply));
    co_return co_await std::move(decoding);
}

bool accepts(SuccessRule rule, int status)
{
    switch (rule) {
    case SuccessRule::Below400:
        return status < 400;
    case SuccessRule::Only200:
        return status == 200;
    case SuccessRule::Below400Or401:
        return status < 400 || status == 401;
    }
    return false;
}

QCoro::Task<net::HttpReply> ApiClient::send(Call call)
{
    auto sending = sendCall(call);
    net::HttpReply reply = co_await std::move(sending);
    if (!accepts(call.rule, reply.status))
        raiseApiError(reply);
    co_return reply;
}

QCoro::Task<json::Object> ApiClient::fetchObject(Call call)
{
    auto sending = send(std::move(call));
    net::HttpReply reply = co_await std::move(sending);
    auto decoding = decodeJsonMapInBackground(decodeResponseText(reply));
    co_return co_await std::move(decoding);
}

QCoro::Task<json::Array> ApiClient::fetchList(Call call)
{
    auto sending = send(std::move(call));
    net::HttpReply reply = co_await std::move(sending);
    auto decoding = json::decodeInBackground(decodeResponseText(reply).toUtf8());
    json::Value value = co_await std::move(decoding);
    if (!value.is_array())
        throw FormatError(QStringLiteral("Expected a JSON list in the reply"));
    co_return std::move(value.as_array());
}

QCoro::Task<std::optional<json::Object>> ApiClient::fetchOptionalObject(Call call)
{
    auto sending = sendCall(call);
    net::HttpReply reply = co_await std::move(sending);
    if (reply.status == 404)
        co_return std::nullopt;
    if (!accepts(call.rule, reply.status))
        raiseApiError(reply);
    auto decoding = decodeJsonMapInBackground(decodeResponseText(reply));
    co_return co_await std::move(decoding);
}

QCoro::Task<std::optional<QByteArray>> ApiClient::fetchBytes(Call call, bool notFoundIsNothing)
{
    auto sending = sendCall(call);
    net::HttpReply reply = co_await std::move(sending);
    if (notFoundIsNothing && reply.status == 404)
        co_return std::nullopt;
    if (!accepts(call.rule, reply.status))
        raiseApiError(reply);
    co_return reply.body;
}

QCoro::Task<void> ApiClient::perform(Call call)
{
    auto sending = send(std::move(call));
    co_await std::move(sending);
}

QCoro::Task<json::Object> ApiClient::postJsonWithToken(QString path, json::Object body, net::Headers extraHeaders,
                                                       std::optional<QString> token)
{
    net::HttpRequest request;
    request.method = "POST";
    request.url = apiUrl(path);
    request.headers.append(jsonContentType());
    if (token && !token->isEmpty())
        request.headers.append(authorization(*token));
    // Extra headers come last and replace an earlier header of the same name.
    for (const net::Header &extra : extraHeaders) {
        request.headers.removeIf([&](const net::Header &h) { return h.first.compare(extra.first, Qt::CaseInsensitive) == 0; });
        request.headers.append(extra);
    }
    request.body = json::encode(json::Value(std::move(body)));
    auto sending = sendWithNetworkErrors(std::move(request));
    net::HttpReply reply = co_await std::move(sending);
    if (reply.status > 399)
        raiseApiError(reply);
    co_return decodeResponseObject(reply);
}

QCoro::Task<void> ApiClient::closeSession(QString token)
{
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/session/close");
    call.token = token;
    auto sending = send(std::move(call));
    co_await std::move(sending);
}

QCoro::Task<void> ApiClient::postLogout(QString token)
{
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/logout");
    call.token = token;
    call.timeLimit = kLogoutTimeLimit;
    call.rule = SuccessRule::Below400Or401;
    auto sending = send(std::move(call));
    co_await std::move(sending);
}

QCoro::Task<QList<json::Object>> ApiClient::fetchTenantList(QString token)
{
    Call call;
    call.path = QStringLiteral("/tenants");
    call.token = token;
    auto sending = send(std::move(call));
    net::HttpReply reply = co_await std::move(sending);
    const json::Value value = decodeResponseJson(reply);
    QList<json::Object> out;
    if (value.is_array())
        for (const json::Value &element : value.as_array())
            if (element.is_object())
                out.append(element.as_object());
    co_return out;
}

QCoro::Task<json::Object> ApiClient::selectCompanyRequest(QString token, qint64 tenantId)
{
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/select-company");
    call.token = token;
    json::Object body;
    body["tenant_id"] = tenantId;
    call.body = json::Value(std::move(body));
    auto fetching = fetchObject(std::move(call));
    co_return co_await std::move(fetching);
}

QCoro::Task<void> endSessionOnAppExit(auth::SessionState &session)
{
    if (session.signingOut())
        co_return;
    if (!session.rememberMe || !session.hasToken()) {
        auto signingOut = session.signOut(/*forget=*/false);
        co_await std::move(signingOut);
        co_return;
    }
    try {
        ApiClient client;
        auto closing = client.closeSession(session.token());
        co_await std::move(closing);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to close the session:" << e.what();
    }
}

} // namespace api
