#pragma once
// The market forecast requests on the session's client: the members' summary, the
// administrators' sub-views and the model registry. Each gives the reply decoded as one object; a
// status of 400 or more fails with the API error.
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_registry_types.h"
#include "core/json.h"

#include <QCoro/QCoroTask>

namespace api { class ApiClient; }

namespace analytics {

// The `view` request value of a sub-view: "forecast", "trade-risk", "validation".
QString forecastViewRequestValue(int viewIndex);

// GET /dashboard/market-forecast/summary: the filters, then page and page_size.
QCoro::Task<json::Object> fetchForecastSummary(api::ApiClient &client, ForecastQuery filters, int page, int pageSize);
// GET /dashboard/market-forecast: the filters, then view, page and page_size.
QCoro::Task<json::Object> fetchForecastView(api::ApiClient &client, ForecastQuery filters, int page, int pageSize,
                                            int viewIndex);
// GET /dashboard/market-forecast/registry with `timezone` when it is not empty; any reply below 400
// must be one object.
QCoro::Task<ForecastRegistryReply> fetchForecastRegistry(api::ApiClient &client, QString timezone);

} // namespace analytics
