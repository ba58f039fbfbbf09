/*
 * Each function fills an api::Call with path, query and success rule, then awaits the client's
 * fetchObject and returns its JSON object.
 */
#include "chart/state/chart_api.h"

#include "api/api_client.h"

namespace chart {

// The client is held by reference across the suspension, so it must outlive the returned task.
QCoro::Task<json::Object> fetchSmcAccess(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/smc/access");
    call.rule = api::SuccessRule::Only200;
    co_return co_await client.fetchObject(std::move(call));
}

// The strings are taken by value: the coroutine frame keeps its own copies, so the caller's may go
// away while the request is pending.
QCoro::Task<json::Object> fetchSmcOverlay(api::ApiClient &client, QString symbol, QString timeframe, qint64 startMs,
                                          qint64 endMs)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/smc/overlay");
    call.query = {{QStringLiteral("symbol"), symbol},
                  {QStringLiteral("timeframe"), timeframe},
                  {QStringLiteral("start_ms"), QString::number(startMs)},
                  {QStringLiteral("end_ms"), QString::number(endMs)}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> fetchLiquidityHistory(api::ApiClient &client, QString symbol)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/liquidity-history");
    call.query = {{QStringLiteral("symbol"), symbol}, {QStringLiteral("hours"), QStringLiteral("3.0")}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace chart
