#pragma once
// The backend calls of the personal MACD profile page. Both answer with the same document: the
// presets, the chosen, pending and active preset keys, the profiles in force and the preparation's
// status, progress, retention and warm-up.
#include "core/json.h"

#include <QCoro/QCoroTask>

namespace api { class ApiClient; }

namespace sig {

// GET /profile/macd-profiles (any status below 400). Without a token the API error invalid_token
// and nothing is sent.
QCoro::Task<json::Object> fetchPersonalMacdProfiles(api::ApiClient &client);
// PUT /profile/macd-profiles {preset_key} (any status below 400); invalid_token as above.
QCoro::Task<json::Object> savePersonalMacdPreset(api::ApiClient &client, QString presetKey);

} // namespace sig
