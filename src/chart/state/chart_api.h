#pragma once
// The backend calls of a price chart besides its derivatives panels (derivatives_api.h), through a
// client bound to the session: each carries the session's bearer token, and any status but 200
// raises its API error.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace api {
class ApiClient;
}

namespace chart {

// GET /dashboard/smc/access: whether the account may see the SMC overlay.
QCoro::Task<json::Object> fetchSmcAccess(api::ApiClient &client);
// GET /dashboard/smc/overlay with symbol, timeframe, start_ms and end_ms, in this order.
QCoro::Task<json::Object> fetchSmcOverlay(api::ApiClient &client, QString symbol, QString timeframe, qint64 startMs,
                                          qint64 endMs);
// GET /dashboard/liquidity-history of the last three hours of a coin: symbol, hours.
QCoro::Task<json::Object> fetchLiquidityHistory(api::ApiClient &client, QString symbol);

} // namespace chart
