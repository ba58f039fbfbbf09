#pragma once
// The backend calls of the on-device RSI-divergence alerts, through a client bound to a session
// (each call carries that session's token; none takes one).
#include "core/json.h"

#include <QCoro/QCoroTask>

namespace api {
class ApiClient;
}

namespace alerts {

class RsiDivergenceApi {
public:
    explicit RsiDivergenceApi(api::ApiClient &client) : m_client(client) {}

    // GET /users/me/rsi-divergence-alerts (200 only): the reply object with its `alerts` list.
    QCoro::Task<json::Object> fetchRsiDivergenceAlerts();
    // POST /users/me/rsi-divergence-alerts/<id>/trigger {signal_ms, kind: "UP"/"DOWN"} (200 only).
    QCoro::Task<json::Object> postRsiDivergenceTrigger(qint64 id, qint64 signalMs, bool isUp);
    // PUT /users/me/rsi-divergence-alerts {symbol, timeframe, enabled} (200 only): the saved alert.
    QCoro::Task<json::Object> putRsiDivergenceAlert(bool enabled, QString symbol, QString timeframe);

private:
    api::ApiClient &m_client;
};

} // namespace alerts
