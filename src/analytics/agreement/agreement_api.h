#pragma once
// The source agreement request on the session's client.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace api { class ApiClient; }

namespace analytics {

inline constexpr char kSourceAgreementPath[] = "/dashboard/multi-source-confirmation";

// GET /dashboard/multi-source-confirmation with window_hours, sort and the time zone (each value
// percent-encoded; the time zone left out when empty); any status but 200 fails with the API
// error; the body must be a JSON object.
QCoro::Task<json::Object> fetchSourceAgreement(api::ApiClient &client, QString sort, QString timezone, int windowHours);

} // namespace analytics
