#pragma once
// The backend calls of the dashboard's model, through a client bound to the session.
#include "core/json.h"

#include <QCoro/QCoroTask>

namespace api { class ApiClient; }

namespace dashboard {

class DashboardApi {
public:
    explicit DashboardApi(api::ApiClient &client) : m_client(client) {}

    // GET /company/dashboard with the session's token: the company's dashboard rules for the
    // user's group; a status above 399 raises; the reply must be a JSON object.
    QCoro::Task<json::Object> fetchCompanyDashboard();

private:
    api::ApiClient &m_client;
};

} // namespace dashboard
