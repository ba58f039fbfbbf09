/*
 * Reads and writes the workspace's notification switches over one path, with GET and PUT sharing
 * the same call setup. A reply is turned into a map by a separate step, so callers fetch first and
 * convert after.
 */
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

QMap<QString, bool> tenantNotificationSwitches(const json::Object &reply)
{
    QMap<QString, bool> switches;
    for (const char *key : kTenantNotificationKeys) {
        const QString name = QString::fromLatin1(key);
        const json::Value *value = json::find(reply, name);
        // The sound switch is recognised by its place, so it has to stay first in the key list.
        // JSON null counts as absent and gives on, while false or the string "true" gives off.
        const bool absentSound = name == QLatin1String(kTenantNotificationKeys[0]) && (!value || value->is_null());
        switches.insert(name, absentSound || (value && value->is_bool() && value->get_bool()));
    }
    return switches;
}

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
