/*
 * Reads and writes one JSON preference per key through the backend client, carrying the value
 * inside an object under "value" in both directions.
 */
#include "api/ui_preferences.h"

#include "api/api_client.h"

namespace api {
namespace {

QString uiPreferencePath(const QString &key)
{
    return QStringLiteral("/users/me/ui-preferences/") + segment(key);
}

} // namespace

QCoro::Task<json::Value> UiPreferencesApi::getUiPreference(QString key)
{
    Call call;
    call.path = uiPreferencePath(key);
    call.rule = SuccessRule::Only200;
    const json::Object reply = co_await m_client.fetchObject(std::move(call));
    const json::Value *value = json::find(reply, QStringLiteral("value"));
    // A reply without "value" gives null, so callers cannot tell it from a stored null.
    co_return value ? *value : json::Value(nullptr);
}

QCoro::Task<void> UiPreferencesApi::putUiPreference(QString key, json::Value value)
{
    Call call;
    call.method = "PUT";
    call.path = uiPreferencePath(key);
    json::Object body;
    body["value"] = std::move(value);
    call.body = json::Value(std::move(body));
    // Any status but 200 counts as failure, even 204.
    call.rule = SuccessRule::Only200;
    co_await m_client.perform(std::move(call));
}

} // namespace api
