#pragma once
// The backend calls on the user's price alerts, through a client bound to a session (each call
// carries that session's token; none takes one).
#include "alerts/price_alert.h"

#include <QCoro/QCoroTask>

namespace api {
class ApiClient;
}

namespace alerts {

class PriceAlertApi {
public:
    explicit PriceAlertApi(api::ApiClient &client) : m_client(client) {}

    QCoro::Task<PriceAlertList> fetchPriceAlerts();
    QCoro::Task<json::Object> postPriceAlertTrigger(qint64 id, QString priceText);
    QCoro::Task<json::Object> postPriceAlertRearm(qint64 id);
    // POST with the stored coin of `symbol`, direction ("UP"/"DOWN"), target price and frequency as
    // texts; the caller reloads the list.
    QCoro::Task<void> createPriceAlert(QString symbol, bool isUp, QString targetPrice, PriceAlertFrequency frequency);
    // PATCH {"enabled": ...}; gives the alert as the backend now holds it.
    QCoro::Task<PriceAlert> setPriceAlertEnabled(qint64 id, bool enabled);
    QCoro::Task<void> deletePriceAlert(qint64 id);
    // Every alert of one coin (sent as its stored coin); the caller reloads the list.
    QCoro::Task<void> deleteSymbolPriceAlerts(QString symbol);

private:
    api::ApiClient &m_client;
};

} // namespace alerts
