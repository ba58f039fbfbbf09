#pragma once
// The backend calls on the user's price alerts.
#include "alerts/price_alert.h"

#include <QCoro/QCoroTask>

namespace alerts {

// The backend calls on the user's price alerts, each sent with `token`.
namespace price_alert_api {
QCoro::Task<PriceAlertList> fetchPriceAlerts(QString token);
QCoro::Task<json::Object> postPriceAlertTrigger(QString token, qint64 id, QString priceText);
QCoro::Task<json::Object> postPriceAlertRearm(QString token, qint64 id);
// POST with the stored coin of `symbol`, direction ("UP"/"DOWN"), target price and frequency as texts; the caller
// reloads the list.
QCoro::Task<void> createPriceAlert(QString token, QString symbol, bool isUp, QString targetPrice,
                                   PriceAlertFrequency frequency);
// PATCH {"enabled": ...}; gives the alert as the backend now holds it.
QCoro::Task<PriceAlert> setPriceAlertEnabled(QString token, qint64 id, bool enabled);
QCoro::Task<void> deletePriceAlert(QString token, qint64 id);
// Every alert of one coin (sent as its stored coin); the caller reloads the list.
QCoro::Task<void> deleteSymbolPriceAlerts(QString token, QString symbol);
} // namespace price_alert_api

} // namespace alerts
