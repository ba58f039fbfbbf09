#pragma once
// The workspace's notification switches as the backend keeps them under /tenant/notifications:
// what the Alert Controls screen shows and saves, and what the alert ticker reads the sound switch
// from. `client` is bound to the session.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

namespace api { class ApiClient; }

namespace alerts {

// GET /tenant/notifications (15 s): the reply object.
QCoro::Task<json::Object> getTenantNotificationSettings(api::ApiClient &client);
// PUT /tenant/notifications (15 s) with the switches as one JSON object.
QCoro::Task<json::Object> saveTenantNotificationSettings(api::ApiClient &client, QMap<QString, bool> switches);

} // namespace alerts
