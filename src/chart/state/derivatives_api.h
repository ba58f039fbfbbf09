#pragma once
// The backend calls of a chart's derivatives panels, through a client bound to the session (each
// carries the session's bearer token; none takes one).
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace api {
class ApiClient;
}

namespace chart {

class DerivativesApi {
public:
    explicit DerivativesApi(api::ApiClient &client) : m_client(client) {}

    // The market history and the price derivatives of a range: GET "/dashboard/market-history" or
    // "/dashboard/price-derivatives" with symbol, timeframe, from_ms, to_ms (in that order), 15 s;
    // any status but 200 raises its API error; the body is decoded off the UI thread.
    QCoro::Task<json::Object> fetchMarketHistory(qint64 fromMs, QString symbol, QString timeframe, qint64 toMs);
    QCoro::Task<json::Object> fetchPriceDerivatives(qint64 fromMs, QString symbol, QString timeframe, qint64 toMs);

private:
    QCoro::Task<json::Object> fetchRange(QString path, qint64 fromMs, QString symbol, QString timeframe, qint64 toMs);

    api::ApiClient &m_client;
};

} // namespace chart
