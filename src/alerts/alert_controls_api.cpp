#include "alerts/alert_controls_api.h"

#include "api/api_client.h"

namespace alerts {

namespace {

api::Call tenantNotificationsCall(QByteArray method)
{
    api::Call call;
    call.method = std::move(method);
    call.path = QStringLiteral("/tenant/notifications");
    call.timeLimit = std::chrono::milliseconds(15000);
    return call;
}

} // namespace

QCoro::Task<json::Object> getTenantNotificationSettings(api::ApiClient &client)
{
    co_return co_await client.fetchObject(tenantNotificationsCall("GET"));
}

QCoro::Task<json::Object> saveTenantNotificationSettings(api::ApiClient &client, QMap<QString, bool> switches)
{
    api::Call call = tenantNotificationsCall("PUT");
    json::Object body;
    for (auto it = switches.constBegin(); it != switches.constEnd(); ++it)
        body[it.key().toStdString()] = it.value();
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace alerts
