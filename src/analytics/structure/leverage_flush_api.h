#pragma once
// The BTC leverage flush reply: its request, and the texts its figures are written with (every
// formatter writes "-" for a value that is not a number).
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace api { class ApiClient; }

namespace analytics {

inline constexpr char kLeverageFlushPath[] = "/dashboard/leverage-flush";

// GET of the reply without a query; any status but 200 is an API error, and a body that is not a
// JSON object is a failure. The body is read in the reply's character set, on the spot.
QCoro::Task<json::Object> fetchLeverageFlush(api::ApiClient &client);

// The value under `key` of `object` when `object` is an object, else nothing.
const json::Value *flushField(const json::Value *object QV_LIFETIMEBOUND, const char *key);

// Epoch milliseconds as "MM-dd HH:mm" in the time zone named `timeZone` (normalised; UTC when unknown).
QString formatFlushTime(const json::Value *value, const QString &timeZone);
// A fraction as a percentage with 4 decimals, "+" only when the product is above 0.
QString formatRatePercent(const json::Value *value);
// A fraction as a percentage with 1 decimal.
QString formatDropPercent(const json::Value *value);
QString formatFlushWhole(const json::Value *value);
QString formatFlushRatio(const json::Value *value);

} // namespace analytics
