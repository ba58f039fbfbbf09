#pragma once
// Prices for the data-sync service's price alert job, from the exchange's ticker alone, and the
// price text its trigger requests carry.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace services {

// At most this many pairs are fetched one request each; more take one request for all prices.
inline constexpr int kMaxSinglePriceRequests = 5;

// The prices of the needed pairs from "<binanceUrl>/fapi/v1/ticker/price"; nothing when the
// exchange limited the rate (429 or 418 on any request). A request that fails otherwise
// contributes nothing.
QCoro::Task<std::optional<QHash<QString, double>>> fetchBackgroundTickerPrices(QString binanceUrl, QSet<QString> pairs);

// The shortest decimal text that reads back as the value, with at least one digit after the point
// ("97000.0"), in exponent form below 1e-6 and from 1e21 on ("1.5e-7", "1e+21").
QString backgroundPriceText(double value);

} // namespace services
