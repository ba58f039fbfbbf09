#pragma once
// The backend calls of the dashboard, through a client bound to the session (every call carries
// its token).
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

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

// GET /dashboard/coin-status (200 only); the reply is decoded off the UI thread.
QCoro::Task<json::Object> fetchCoinStatus(api::ApiClient &client, QString timeframe, QString timezone);
// The reply text of an address (200 only). The session's token goes only to addresses under the
// backend's current base address; any other address fails without a request.
QCoro::Task<QString> fetchAuthorizedText(api::ApiClient &client, QUrl address);
// True when `address` lies under the backend's current base address (same origin, path below it).
bool isUnderApiBase(const QUrl &address);
// GET /dashboard-data (200 only): the account's flags.
QCoro::Task<json::Object> fetchDashboardData(api::ApiClient &client);
// GET /generic/tables (200 only): the tables the dashboard's table widgets offer.
QCoro::Task<json::Array> fetchGenericTables(api::ApiClient &client);
// GET /generic/data/<table>/<id> (both one encoded segment, timezone query only when not empty).
// A table name outside [a-z0-9_]+ fails (api::ApiError "invalid_table_name") and an empty record
// id fails (api::ApiError "record_not_found"), both without a request.
QCoro::Task<json::Object> fetchGenericRecord(api::ApiClient &api, QString table, QString recordId, QString timezone);

} // namespace dashboard
