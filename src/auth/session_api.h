#pragma once
// The backend calls of signing in and of the session: each goes through a client bound to the
// session, so none takes a token.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace api { class ApiClient; }

namespace auth {

class SessionApi {
public:
    explicit SessionApi(api::ApiClient &client) : m_client(client) {}

    // POST /login with the JSON body and the site headers, no token; below 400 is success; the reply object.
    QCoro::Task<json::Object> login(json::Object body);
    // POST /session/close, no body; below 400 is success.
    QCoro::Task<void> closeSession();
    // POST /logout, no body, 3 s; below 400 or exactly 401 is done.
    QCoro::Task<void> logout();
    // GET /tenants: every element of the reply list that is an object, in order; a reply that is
    // not a list gives an empty list.
    QCoro::Task<QList<json::Object>> tenants();
    // POST /auth/select-company {tenant_id}; the reply object.
    QCoro::Task<json::Object> selectCompany(qint64 tenantId);

private:
    api::ApiClient &m_client;
};

} // namespace auth
