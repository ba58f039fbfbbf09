/*
 * Turns the dashboard's reads into api::Call values and awaits them on an api::ApiClient. The
 * plain reads get their path and accepted status from dashboardGet, while the others fill in the
 * call themselves. Where input is checked, a bad value raises an api::ApiError before anything is
 * sent. The coroutines take their strings by value but hold the client by reference, so the client
 * must outlive every running task.
 */
#include "dashboard/dashboard_api.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/generic_table_calls.h"
#include "api/price_candles.h"
#include "api/response_decoding.h"

namespace dashboard {

namespace {

api::Call dashboardGet(const QString &path, api::SuccessRule rule = api::SuccessRule::Only200)
{
    api::Call call;
    call.path = path;
    call.rule = rule;
    return call;
}

} // namespace

QCoro::Task<json::Object> DashboardApi::fetchCompanyDashboard()
{
    // The call keeps the default success rule of api::Call, unlike the reads built by
    // dashboardGet, which accept 200 alone.
    api::Call call;
    call.path = QStringLiteral("/company/dashboard");
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> fetchCoinStatus(api::ApiClient &client, QString timeframe, QString timezone)
{
    api::Call call = dashboardGet(QStringLiteral("/dashboard/coin-status"));
    call.query.append({QStringLiteral("timeframe"), timeframe});
    call.query.append({QStringLiteral("timezone"), timezone});
    // send gives the raw reply instead of decoded JSON, which leaves the decoding to a separate
    // step.
    net::HttpReply reply = co_await client.send(std::move(call));
    // Always off the UI thread: the coin rows of a large list of coins.
    co_return co_await api::decodeReplyObjectInBackground(std::move(reply));
}

bool isUnderApiBase(const QUrl &address)
{
    const QUrl base(api::currentApiBaseUrl());
    // Scheme, host and effective port must all agree. A missing port counts as 443 for https and
    // as 80 otherwise, so an explicit 443 on https equals no port at all. User info is refused
    // outright.
    if (!address.isValid() || !base.isValid() || address.scheme() != base.scheme() ||
        address.host().compare(base.host(), Qt::CaseInsensitive) != 0 ||
        address.port(address.scheme() == QLatin1String("https") ? 443 : 80) !=
            base.port(base.scheme() == QLatin1String("https") ? 443 : 80) ||
        !address.userInfo().isEmpty())
        return false;
    const QString basePath = base.path(QUrl::FullyEncoded);
    const QString path = address.path(QUrl::FullyEncoded);
    if (basePath.isEmpty() || basePath == QLatin1String("/"))
        return path.isEmpty() || path.startsWith(QLatin1Char('/'));
    // The added slash keeps sibling paths out: with the base path /v1, /v1/items passes and
    // /v10/items does not.
    return path == basePath || path.startsWith(basePath + QLatin1Char('/'));
}

QCoro::Task<QString> fetchAuthorizedText(api::ApiClient &client, QUrl address)
{
    if (!isUnderApiBase(address))
        throw api::ApiError(QStringLiteral("untrusted_address"),
                            QStringLiteral("Not an address of the backend: ") + address.toDisplayString());
    const QUrl base(api::currentApiBaseUrl());
    QString rest = address.toString(QUrl::FullyEncoded | QUrl::RemoveFragment)
                       .mid(base.adjusted(QUrl::StripTrailingSlash).toString(QUrl::FullyEncoded).size());
    // When the base that was cut off still ended in a slash, the rest lost its leading one and
    // gets it back here.
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')) && !rest.startsWith(QLatin1Char('?')))
        rest.prepend(QLatin1Char('/'));
    net::HttpReply reply = co_await client.send(dashboardGet(rest));
    co_return api::decodeResponseText(reply);
}

QCoro::Task<json::Object> fetchDashboardData(api::ApiClient &client)
{
    co_return co_await client.fetchObject(dashboardGet(QStringLiteral("/dashboard-data")));
}

QCoro::Task<json::Array> fetchGenericTables(api::ApiClient &client)
{
    co_return co_await client.fetchList(dashboardGet(QStringLiteral("/generic/tables")));
}

QCoro::Task<json::Object> fetchGenericRecord(api::ApiClient &api, QString table, QString recordId, QString timezone)
{
    if (!api::isValidGenericTableName(table))
        throw api::ApiError(QStringLiteral("invalid_table_name"));
    // An empty id would read the table's listing instead of one record.
    if (recordId.trimmed().isEmpty())
        throw api::ApiError(QStringLiteral("record_not_found"));
    api::Call call;
    call.path = QStringLiteral("/generic/data/") + api::segment(table) + QLatin1Char('/') + api::segment(recordId);
    if (!timezone.isEmpty())
        call.query = {{QStringLiteral("timezone"), timezone}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await api.fetchObject(std::move(call));
}

} // namespace dashboard
