/*
 * Describes and sends the tracker's requests in pairs: a plain function fills an api::Call without
 * sending anything, and a coroutine hands that call to the client and passes on or reads the
 * reply. The coroutines take strings, lists and the query by value, so these live in the coroutine
 * frame across the wait. The client is taken by reference and must outlive the task.
 */
#include "analytics/trends/trend_tracker_api.h"

#include "analytics/trends/trend_tracker_types.h"

#include <stdexcept>

namespace analytics {

// The time zone is put in the list even when it is empty; nothing is filtered here.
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
    co_return co_await client.fetchObject(trendTrackerCall(query));
}

api::Call trendTransitionsCall(const QString &symbol, int windowHours, const QString &timezone)
{
    api::Call call;
    call.path = QString::fromLatin1(kTrendTransitionsPath);
    call.query = {{QStringLiteral("symbol"), symbol},
                  {QStringLiteral("window_hours"), QString::number(windowHours)},
                  {QStringLiteral("timezone"), timezone}};
    call.rule = api::SuccessRule::Only200;
    return call;
}

QCoro::Task<TrendTransitionsReply> fetchTrendTransitions(api::ApiClient &client, QString symbol, QString timezone, int windowHours)
{
    const std::optional<QByteArray> body = co_await client.fetchBytes(trendTransitionsCall(symbol, windowHours, timezone));
    // A missing body is decoded as empty bytes.
    const json::Value value = json::decode(body.value_or(QByteArray()));
    // get_object needs a value that really is an object, so an array, a string or null at the top
    // level raises here first.
    if (!value.is_object())
        throw std::runtime_error("The lifecycle history reply is not an object");
    co_return readTrendTransitionsReply(value.get_object());
}

api::Call trendPerformanceCall(int windowDays, int horizonHours)
{
    api::Call call;
    call.path = QString::fromLatin1(kTrendPerformancePath);
    call.query = {{QStringLiteral("window_days"), QString::number(windowDays)},
                  {QStringLiteral("horizon_hours"), QString::number(horizonHours)}};
    call.rule = api::SuccessRule::Only200;
    return call;
}

// The two numbers come in the opposite order to trendPerformanceCall, and since both are int the
// compiler can't notice a swap. fetchTrendPerformance(client, 24, 30) asks for window_days=30 and
// horizon_hours=24.
QCoro::Task<TrendValidationReply> fetchTrendPerformance(api::ApiClient &client, int horizonHours, int windowDays)
{
    co_return readTrendValidationReply(co_await client.fetchObject(trendPerformanceCall(windowDays, horizonHours)));
}

api::Call trendAlertHistoryCall(int windowDays, const QString &status, const QString &timezone)
{
    api::Call call;
    call.path = QString::fromLatin1(kTrendAlertHistoryPath);
    call.query = {{QStringLiteral("window_days"), QString::number(windowDays)},
                  {QStringLiteral("status"), status},
                  {QStringLiteral("timezone"), timezone}};
    call.rule = api::SuccessRule::Only200;
    return call;
}

// Here the window comes last, while trendAlertHistoryCall takes it first. Status and time zone are
// both strings, so exchanging them would still compile.
QCoro::Task<TrendAlertHistoryReply> fetchTrendAlertHistory(api::ApiClient &client, QString status, QString timezone, int windowDays)
{
    co_return readTrendAlertHistoryReply(co_await client.fetchObject(trendAlertHistoryCall(windowDays, status, timezone)));
}

// The keys are inserted in the order in which they should be sent. An empty `lifecycles` still
// sends the key, with an empty array, rather than leaving it out.
api::Call trendAlertSettingsCall(int cooldownMinutes, bool enabled, const QStringList &lifecycles)
{
    json::Object body;
    body["enabled"] = enabled;
    json::Array codes;
    for (const QString &code : lifecycles)
        codes.emplace_back(code.toStdString());
    body["lifecycles"] = std::move(codes);
    body["cooldown_minutes"] = cooldownMinutes;
    api::Call call;
    call.method = "PUT";
    call.path = QString::fromLatin1(kTrendAlertSettingsPath);
    call.body = json::Value(std::move(body));
    call.rule = api::SuccessRule::Only200;
    return call;
}

// The reply is returned as the plain object, not read into a record. The minutes precede the flag,
// and int and bool convert silently into each other, so check the order at each call.
QCoro::Task<json::Object> putTrendAlertSettings(api::ApiClient &client, int cooldownMinutes, bool enabled,
                                                QStringList lifecycles)
{
    co_return co_await client.fetchObject(trendAlertSettingsCall(cooldownMinutes, enabled, lifecycles));
}

} // namespace analytics
