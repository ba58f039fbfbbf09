/*
 * Builds the requests that open, switch and end a session and hands each to the client, which
 * sends it. The coroutines reach m_client through this, so the SessionApi object must live until
 * they finish; a temporary inside the co_await expression does.
 */
#include "auth/session_api.h"

#include "api/api_client.h"

namespace auth {

QCoro::Task<json::Object> SessionApi::login(json::Object body)
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/login");
    call.auth = api::Auth::None;
    call.body = json::Value(std::move(body));
    call.siteHeaders = true;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<void> SessionApi::closeSession()
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/session/close");
    co_await m_client.perform(std::move(call));
}

QCoro::Task<void> SessionApi::logout()
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/logout");
    call.timeLimit = api::kLogoutTimeLimit;
    // A 401 means that the backend no longer accepts the token, so there is nothing left to sign
    // out of.
    call.rule = api::SuccessRule::Below400Or401;
    co_await m_client.perform(std::move(call));
}

QCoro::Task<QList<json::Object>> SessionApi::tenants()
{
    api::Call call;
    call.path = QStringLiteral("/tenants");
    // The reply is a list, so send and a decode of its own replace fetchObject, which returns an
    // object.
    const net::HttpReply reply = co_await m_client.send(std::move(call));
    const json::Value value = api::decodeResponseJson(reply);
    QList<json::Object> out;
    if (value.is_array())
        for (const json::Value &element : value.as_array())
            if (element.is_object())
                out.append(element.as_object());
    co_return out;
}

QCoro::Task<json::Object> SessionApi::selectCompany(qint64 tenantId)
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/select-company");
    json::Object body;
    body["tenant_id"] = tenantId;
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

} // namespace auth
