/*
 * Builds one GET with a fixed 120-minute window and the caller's time zone, and awaits it on the
 * client, which must outlive the call.
 */
#include "api/market_pulse_calls.h"

#include "api/api_client.h"

namespace api {

QCoro::Task<json::Object> fetchMarketPulse(ApiClient &client, QString timezone)
{
    Call call;
    call.path = QStringLiteral("/dashboard/market-pulse");
    call.rule = SuccessRule::Only200;
    call.query.append({QStringLiteral("window_minutes"), QString::number(kMarketPulseWindowMinutes)});
    call.query.append({QStringLiteral("timezone"), timezone});
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace api
