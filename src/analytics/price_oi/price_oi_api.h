#pragma once
// The requests of Price / OI Insights on the session's client: the analysis, GET
// /dashboard/price-oi-analysis (bearer token, 15 s, 200 only; the body decoded off the UI thread into
// an object), and the thresholds an administrator reads and saves.
#include "analytics/price_oi/price_oi_types.h"
#include "api/api_client.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace analytics {

inline constexpr char kPriceOiAnalysisPath[] = "/dashboard/price-oi-analysis";

struct PriceOiQuery {
    int windowHours = 6;
    QString symbol;                      // left out when empty
    QString timeframe;                   // left out when empty
    std::optional<qint64> beforeTimeMs;  // older history only
    QString timezone;                    // left out when empty
};

// The call: window_hours, symbol, timeframe, before_time_ms, timezone, in this order.
api::Call priceOiAnalysisCall(const PriceOiQuery &query);
// Raises api::ApiError for time-outs, network failures and any status but 200, and a type error
// for a body that is not an object.
QCoro::Task<json::Object> fetchPriceOiAnalysis(api::ApiClient &client, PriceOiQuery query);

inline constexpr char kPriceOiThresholdsPath[] = "/settings/price-oi/thresholds";

// GET /settings/price-oi/thresholds, with `timezone` only when it is not empty; a status of 400 or
// more fails with the API error, and any other reply (a 204 too) must be one JSON object.
QCoro::Task<PriceOiThresholds> fetchPriceOiThresholds(api::ApiClient &client, QString timezone);
// The body of Save and Reset: {"thresholds": [...]}, one object per timeframe of `held` in its
// order: `timeframe` as it came; on Save the numbers of the fields (null where a text spells
// none), on Reset the defaults as they came.
json::Object priceOiThresholdsBody(const PriceOiThresholds &held, const QHash<QString, ThresholdTexts> &fields, bool reset);
// PUT of the same address with that body and the same `timezone` rule and reply rule.
QCoro::Task<PriceOiThresholds> putPriceOiThresholds(api::ApiClient &client, json::Object body, QString timezone);
QCoro::Task<PriceOiThresholds> putPriceOiThresholds(api::ApiClient &client, const PriceOiThresholds &held,
                                                    const QHash<QString, ThresholdTexts> &fields, bool reset, QString timezone);

} // namespace analytics
