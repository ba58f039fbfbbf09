/*
 * Builds the three requests of the RSI-divergence alerts and sends them through the bound client.
 * Each method returns the reply object unparsed, so checking its fields is left to the caller.
 */
#include "alerts/rsi_divergence_api.h"

#include "api/api_client.h"

namespace alerts {

QCoro::Task<json::Object> RsiDivergenceApi::fetchRsiDivergenceAlerts()
{
    api::Call call;
    call.path = QStringLiteral("/users/me/rsi-divergence-alerts");
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

// The id goes into the path and the signal into the body: id 7 posts to
// /users/me/rsi-divergence-alerts/7/trigger.
QCoro::Task<json::Object> RsiDivergenceApi::postRsiDivergenceTrigger(qint64 id, qint64 signalMs, bool isUp)
{
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/users/me/rsi-divergence-alerts/") + api::segment(id) + QLatin1String("/trigger");
    call.rule = api::SuccessRule::Only200;
    json::Object body;
    body["signal_ms"] = signalMs;
    body["kind"] = json::str(isUp ? QStringLiteral("UP") : QStringLiteral("DOWN"));
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

// No id is sent: symbol and timeframe name the alert, and the same request serves for turning it
// on and off.
QCoro::Task<json::Object> RsiDivergenceApi::putRsiDivergenceAlert(bool enabled, QString symbol, QString timeframe)
{
    api::Call call;
    call.method = "PUT";
    call.path = QStringLiteral("/users/me/rsi-divergence-alerts");
    call.rule = api::SuccessRule::Only200;
    json::Object body;
    body["symbol"] = json::str(symbol);
    body["timeframe"] = json::str(timeframe);
    body["enabled"] = enabled;
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

} // namespace alerts
