#pragma once
// The API server regions as the platform administrators maintain them: the calls under
// /admin/app-regions, the row texts and the form's rules and request body.
#include "core/json.h"
#include "platform_admin/api_servers_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace api { class ApiClient; }

namespace platform_admin {

// What a field's rule found wrong.
enum class ApiServerFieldError { None, Required, RegionCode, BaseUrl, SortOrder };

ApiServerFieldError validateRequired(const QString &text);
// Trimmed and lower-cased, ^[a-z][a-z0-9_]{1,31}$.
ApiServerFieldError validateRegionCode(const QString &text);
// The trimmed text without its trailing "/" must be a region root, so the registry takes what is sent.
ApiServerFieldError validateBaseUrl(const QString &text);
// A whole number from 0 to 10000.
ApiServerFieldError validateSortOrder(const QString &text);

// The request body of a save, keys in the backend's order.
json::Object apiServerBody(const ApiServerForm &form);

// The name of a row: the region's name for `localeTag`, else `display_name`, else `region_code`.
QString apiServerRowName(const ApiServer &row, QStringView localeTag);
// The row's id; throws when it is not a whole number.
qint64 apiServerId(const ApiServer &row);

// Throws when an entry is not an object.
QCoro::Task<ApiServerRows> fetchAdminApiServers(api::ApiClient &client);
QCoro::Task<void> createApiServer(api::ApiClient &client, json::Object body);
QCoro::Task<void> updateApiServer(api::ApiClient &client, qint64 id, json::Object body);
QCoro::Task<void> setApiServerEnabled(api::ApiClient &client, qint64 id, bool enabled);

} // namespace platform_admin
