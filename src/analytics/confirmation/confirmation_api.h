#pragma once
// The market confirmation request on the session's client.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace api { class ApiClient; }

namespace analytics {

inline constexpr char kConfirmationSummaryPath[] = "/dashboard/market-confirmation-summary";
inline constexpr int kConfirmationRowLimit = 500;

// GET /dashboard/market-confirmation-summary with min_confirmations, limit=500 and the time zone
// (left out when empty); any status but 200 fails with the API error; decoded off the UI thread.
QCoro::Task<json::Object> fetchMarketConfirmationSummary(api::ApiClient &client, int minimumConfirmations,
                                                         QString timezone);

} // namespace analytics
