#pragma once
// The one request of Trend Tracker: GET /dashboard/trend-tracker on the session's client (bearer
// token, 200 only; the body decoded off the UI thread into an object).
#include "api/api_client.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace analytics {

struct TrendTrackerQuery {
    int windowHours = 6;
    QString sort;
    QString timezone;  // left out when empty
};

// The call: window_hours, sort, timezone, in this order.
api::Call trendTrackerCall(const TrendTrackerQuery &query);
// Raises api::ApiError for time-outs, network failures and any status but 200, and a type error
// for a body that is not an object.
QCoro::Task<json::Object> fetchTrendTracker(api::ApiClient &client, TrendTrackerQuery query);

} // namespace analytics
