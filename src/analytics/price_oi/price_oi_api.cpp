#include "analytics/price_oi/price_oi_api.h"

namespace analytics {

api::Call priceOiAnalysisCall(const PriceOiQuery &query)
{
    api::Call call;
    call.path = QString::fromLatin1(kPriceOiAnalysisPath);
    call.query = {{QStringLiteral("window_hours"), QString::number(query.windowHours)},
                  {QStringLiteral("symbol"), query.symbol},
                  {QStringLiteral("timeframe"), query.timeframe},
                  {QStringLiteral("before_time_ms"), query.beforeTimeMs ? QString::number(*query.beforeTimeMs) : QString()},
                  {QStringLiteral("timezone"), query.timezone}};
    call.rule = api::SuccessRule::Only200;
    return call;
}

QCoro::Task<json::Object> fetchPriceOiAnalysis(api::ApiClient &client, PriceOiQuery query)
{
    auto reading = client.fetchObject(priceOiAnalysisCall(query));
    co_return co_await std::move(reading);
}

} // namespace analytics
