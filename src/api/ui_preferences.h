#pragma once
// The user's interface settings stored on the backend (`/users/me/ui-preferences/<key>`), read
// and written through a client bound to the session. Both calls wait at most 15 s and accept only
// status 200; any other status raises the reply's API error.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace api {

class ApiClient;

class UiPreferencesApi {
public:
    explicit UiPreferencesApi(ApiClient &client) : m_client(client) {}

    // The setting's `value` member (null when the reply has none). The key is sent encoded as
    // one path segment.
    QCoro::Task<json::Value> getUiPreference(QString key);
    // Stores `value` as the setting: PUT with the body {"value": value}.
    QCoro::Task<void> putUiPreference(QString key, json::Value value);

private:
    ApiClient &m_client;
};

} // namespace api
