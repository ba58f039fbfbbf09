/*
 * Builds the market forecast requests: each fetch fills an api::Call with a path and a query, then
 * awaits the client's reply as one JSON object. The client is held by reference across the wait,
 * so it must outlive the returned task.
 */
#include "analytics/forecasts/forecast_api.h"

#include "api/api_client.h"

namespace analytics {

QString forecastViewRequestValue(int viewIndex)
{
    // Index 0 and any index other than 1 or 2 give the forecast view, so an unexpected index still
    // sends a valid value.
    switch (viewIndex) {
    case 1: return QStringLiteral("trade-risk");
    case 2: return QStringLiteral("validation");
    default: return QStringLiteral("forecast");
    }
}

QCoro::Task<json::Object> fetchForecastSummary(api::ApiClient &client, ForecastQuery filters, int page, int pageSize)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/market-forecast/summary");
    // The filters are the coroutine's own copy, so they can be moved out; paging is appended
    // behind them.
    call.query = std::move(filters);
    call.query.append({QStringLiteral("page"), QString::number(page)});
    call.query.append({QStringLiteral("page_size"), QString::number(pageSize)});
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> fetchForecastView(api::ApiClient &client, ForecastQuery filters, int page, int pageSize,
                                            int viewIndex)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/market-forecast");
    call.query = std::move(filters);
    call.query.append({QStringLiteral("view"), forecastViewRequestValue(viewIndex)});
    call.query.append({QStringLiteral("page"), QString::number(page)});
    call.query.append({QStringLiteral("page_size"), QString::number(pageSize)});
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<ForecastRegistryReply> fetchForecastRegistry(api::ApiClient &client, QString timezone)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/market-forecast/registry");
    // An empty timezone leaves the parameter out rather than sending it blank.
    if (!timezone.isEmpty())
        call.query.append({QStringLiteral("timezone"), timezone});
    co_return readForecastRegistryReply(co_await client.fetchObject(std::move(call)));
}

} // namespace analytics
