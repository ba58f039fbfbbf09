#pragma once
// The backend's Market Pulse read, shared by the Market Brief and the Market Pulse widgets.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace api {

class ApiClient;

inline constexpr int kMarketPulseWindowMinutes = 120;

// GET /dashboard/market-pulse?window_minutes=120 with `timezone` (200 only).
QCoro::Task<json::Object> fetchMarketPulse(ApiClient &client, QString timezone);

} // namespace api
