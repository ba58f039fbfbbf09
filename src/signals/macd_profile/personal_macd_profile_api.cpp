/*
 * Builds the GET and PUT requests for one path and returns the reply's JSON object as it came,
 * leaving its reading to the caller.
 */
#include "signals/macd_profile/personal_macd_profile_api.h"

#include "api/api_client.h"

namespace sig {
namespace {

const QString kMacdProfilesPath = QStringLiteral("/profile/macd-profiles");

// Called inside the coroutine bodies, so the throw reaches the caller at its co_await, just as a
// failed request does.
void requireMacdProfileToken(const api::ApiClient &client)
{
    if (client.bearerToken().isEmpty())
        throw api::ApiError(QStringLiteral("invalid_token"));
}

} // namespace

QCoro::Task<json::Object> fetchPersonalMacdProfiles(api::ApiClient &client)
{
    requireMacdProfileToken(client);
    api::Call call;
    call.path = kMacdProfilesPath;
    call.rule = api::SuccessRule::Below400;
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> savePersonalMacdPreset(api::ApiClient &client, QString presetKey)
{
    requireMacdProfileToken(client);
    api::Call call;
    call.method = "PUT";
    call.path = kMacdProfilesPath;
    call.rule = api::SuccessRule::Below400;
    json::Object body;
    body["preset_key"] = json::str(presetKey);
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace sig
