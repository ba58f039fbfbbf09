#include "analytics/trends/trend_tracker_api.h"

#include "analytics/trends/trend_tracker_types.h"

namespace analytics {

api::Call trendTrackerCall(const TrendTrackerQuery &query)
{
    api::Call call;
    call.path = QString::fromLatin1(kTrendTrackerPath);
    call.query = {{QStringLiteral("window_hours"), QString::number(query.windowHours)},
                  {QStringLiteral("sort"), query.sort},
                  {QStringLiteral("timezone"), query.timezone}};
    call.rule = api::SuccessRule::Only200;
    return call;
}

QCoro::Task<json::Object> fetchTrendTracker(api::ApiClient &client, TrendTrackerQuery query)
{
    auto reading = client.fetchObject(trendTrackerCall(query));
    co_return co_await std::move(reading);
}

} // namespace analytics
