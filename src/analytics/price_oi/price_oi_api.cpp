#include "analytics/price_oi/price_oi_api.h"

namespace analytics {

namespace {

api::Call thresholdsCall(QString timezone)
{
    api::Call call;
    call.path = QString::fromLatin1(kPriceOiThresholdsPath);
    if (!timezone.isEmpty())
        call.query.append({QStringLiteral("timezone"), std::move(timezone)});
    return call;
}

} // namespace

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
    co_return co_await client.fetchObject(priceOiAnalysisCall(query));
}

QCoro::Task<json::Object> fetchPriceOiThresholds(api::ApiClient &client, QString timezone)
{
    co_return co_await client.fetchObject(thresholdsCall(std::move(timezone)));
}

QCoro::Task<json::Object> putPriceOiThresholds(api::ApiClient &client, json::Array rows, QString timezone)
{
    api::Call call = thresholdsCall(std::move(timezone));
    call.method = "PUT";
    json::Object body;
    body["thresholds"] = std::move(rows);
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace analytics
