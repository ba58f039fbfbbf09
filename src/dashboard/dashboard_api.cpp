#include "dashboard/dashboard_api.h"

#include "api/api_client.h"

namespace dashboard {

QCoro::Task<json::Object> DashboardApi::fetchCompanyDashboard()
{
    api::Call call;
    call.path = QStringLiteral("/company/dashboard");
    auto fetching = m_client.fetchObject(std::move(call));
    co_return co_await std::move(fetching);
}

} // namespace dashboard
