/*
 * Sends the list, create, enable, trigger, rearm and delete requests for a user's price alerts.
 * Each coroutine builds its own client around the given token, takes its request from one shared
 * builder and awaits the reply as a JSON object. Fetching and enabling parse that reply into
 * alerts, triggering and rearming hand it back raw, and creating and deleting drop it. Nothing is
 * cached between calls.
 */
#include "alerts/price_alert_api.h"

#include "api/api_client.h"

namespace alerts {

namespace price_alert_api {
namespace {

api::Call priceAlertCall(QByteArray method, QString path)
{
    api::Call call;
    call.method = std::move(method);
    call.path = std::move(path);
    call.rule = api::SuccessRule::Only200;
    return call;
}

QString priceAlertPath(qint64 id, const char *tail)
{
    // The tail is appended as it stands, so it brings its own slash: "/rearm" names an action,
    // while an empty tail addresses the alert itself.
    return QStringLiteral("/users/me/price-alerts/") + api::segment(id) + QLatin1String(tail);
}

} // namespace

QCoro::Task<PriceAlertList> fetchPriceAlerts(QString token)
{
    api::ApiClient client([token] { return token; });
    const json::Object reply = co_await client.fetchObject(priceAlertCall("GET", QStringLiteral("/users/me/price-alerts")));
    co_return parsePriceAlertList(reply);
}

QCoro::Task<json::Object> postPriceAlertTrigger(QString token, qint64 id, QString priceText)
{
    api::ApiClient client([token] { return token; });
    api::Call call = priceAlertCall("POST", priceAlertPath(id, "/trigger"));
    json::Object body;
    // Sent as text, so the digits the caller formatted reach the body unchanged.
    body["price"] = json::str(priceText);
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> postPriceAlertRearm(QString token, qint64 id)
{
    api::ApiClient client([token] { return token; });
    co_return co_await client.fetchObject(priceAlertCall("POST", priceAlertPath(id, "/rearm")));
}

QCoro::Task<void> createPriceAlert(QString token, QString symbol, bool isUp, QString targetPrice,
                                   PriceAlertFrequency frequency)
{
    api::ApiClient client([token] { return token; });
    api::Call call = priceAlertCall("POST", QStringLiteral("/users/me/price-alerts"));
    json::Object body;
    // The delete by coin converts its symbol the same way, so "btcusdt" here and "BTC/USDT" there
    // name the same coin.
    body["symbol"] = json::str(priceAlertStoredCoin(symbol));
    body["direction"] = json::str(isUp ? QStringLiteral("UP") : QStringLiteral("DOWN"));
    body["target_price"] = json::str(targetPrice);
    body["frequency"] = json::str(priceAlertFrequencyWire(frequency));
    call.body = json::Value(std::move(body));
    co_await client.fetchObject(std::move(call));
}

QCoro::Task<PriceAlert> setPriceAlertEnabled(QString token, qint64 id, bool enabled)
{
    api::ApiClient client([token] { return token; });
    api::Call call = priceAlertCall("PATCH", priceAlertPath(id, ""));
    json::Object body;
    body["enabled"] = enabled;
    call.body = json::Value(std::move(body));
    const json::Object reply = co_await client.fetchObject(std::move(call));
    // A reply without a readable id makes this throw, although the request has already been sent
    // by then.
    co_return parsePriceAlert(reply);
}

QCoro::Task<void> deletePriceAlert(QString token, qint64 id)
{
    api::ApiClient client([token] { return token; });
    co_await client.fetchObject(priceAlertCall("DELETE", priceAlertPath(id, "")));
}

QCoro::Task<void> deleteSymbolPriceAlerts(QString token, QString symbol)
{
    api::ApiClient client([token] { return token; });
    api::Call call = priceAlertCall("DELETE", QStringLiteral("/users/me/price-alerts"));
    // The path is the one the whole list is fetched from; only this query narrows the delete to
    // one coin.
    call.query = {{QStringLiteral("symbol"), priceAlertStoredCoin(symbol)}};
    co_await client.fetchObject(std::move(call));
}

} // namespace price_alert_api

} // namespace alerts
