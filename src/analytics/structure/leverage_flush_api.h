#pragma once
// The BTC leverage flush reply: its request, and the texts its figures are written with (every
// formatter writes "-" for nothing and for a figure that is not finite).
#include "analytics/structure/leverage_flush_types.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace api { class ApiClient; }

namespace analytics {

inline constexpr char kLeverageFlushPath[] = "/dashboard/leverage-flush";

// GET of the reply without a query; any status but 200 is an API error, and a body that is not a
// JSON object is a failure. The body is read in the reply's character set, on the spot.
QCoro::Task<json::Object> fetchLeverageFlush(api::ApiClient &client);

// Epoch milliseconds as "MM-dd HH:mm" in the time zone named `timeZone` (normalised; UTC when unknown).
QString formatFlushTime(FlushFigure value, const QString &timeZone);
// A fraction as a percentage with 4 decimals, "+" only when the product is above 0.
QString formatRatePercent(FlushFigure value);
// A fraction as a percentage with 1 decimal.
QString formatDropPercent(FlushFigure value);
QString formatFlushWhole(FlushFigure value);
QString formatFlushRatio(FlushFigure value);

} // namespace analytics
