#pragma once
// The one request of Price / OI Insights: GET /dashboard/price-oi-analysis on the session's
// client (bearer token, 15 s, 200 only; the body decoded off the UI thread into an object).
#include "api/api_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace analytics {

inline constexpr char kPriceOiAnalysisPath[] = "/dashboard/price-oi-analysis";

struct PriceOiQuery {
    int windowHours = 6;
    QString symbol;                      // left out when empty
    QString timeframe;                   // left out when empty
    std::optional<qint64> beforeTimeMs;  // older history only
    QString timezone;                    // left out when empty
};

// The call: window_hours, symbol, timeframe, before_time_ms, timezone, in this order.
api::Call priceOiAnalysisCall(const PriceOiQuery &query);
// Raises api::ApiError for time-outs, network failures and any status but 200, and a type error
// for a body that is not an object.
QCoro::Task<json::Object> fetchPriceOiAnalysis(api::ApiClient &client, PriceOiQuery query);

} // namespace analytics
