#pragma once
// One price alert as the backend stores it and its JSON form (the backend calls are in
// alerts/price_alert_api.h).
#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace alerts {

enum class PriceAlertFrequency { once, daily, everyTime };

// "ONE_TIME", "DAILY", "EVERY_TIME".
QString priceAlertFrequencyWire(PriceAlertFrequency frequency);
// The value whose wire text equals `wire`, else `once`.
PriceAlertFrequency priceAlertFrequencyFromWire(const QString &wire);

struct PriceAlert {
    qint64 id = 0;
    QString symbol;
    bool isUp = false;
    QString targetPrice;
    PriceAlertFrequency frequency = PriceAlertFrequency::once;
    bool enabled = false;
    bool armed = false;
    qint64 triggerCount = 0;
    std::optional<QDateTime> lastTriggeredAt;
    std::optional<double> lastTriggeredPrice;

    // The target read as a decimal number; nothing when it does not read as one.
    std::optional<double> targetValue() const;
    bool operator==(const PriceAlert &) const = default;
};

// Throws std::runtime_error when `id` (or a non-numeric `trigger_count`) is unreadable.
PriceAlert parsePriceAlert(const json::Object &object);

struct PriceAlertList {
    QList<PriceAlert> alerts;
    int limitPerSymbol = 10;
    QStringList unreadable;  // why each alert object that could not be read was left out
};
// Items that are not objects are skipped; an alert object that parsePriceAlert cannot read is
// left out (its reason in `unreadable`) and the others are kept.
PriceAlertList parsePriceAlertList(const json::Object &reply);

// The shortest text that reads back as `price` (an integral value keeps ".0"); below 1e-6 or from
// 1e21 on, 12 fixed decimals with trailing zeros (and a bare point) removed.
QString priceAlertPriceText(double price);

// "price-alert:<id>:<trigger count>".
QString priceAlertKey(qint64 alertId, qint64 triggerCount);

// The coin as the backend stores it: the base coin without the USDT quote ("BTC" for "BTC/USDT",
// "btcusdt" or "BTC"); texts add "/USDT" to it and the backend's jobs add "USDT".
QString priceAlertStoredCoin(const QString &symbol);

} // namespace alerts
