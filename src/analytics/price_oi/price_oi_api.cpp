/*
 * Builds the calls for the price and open interest analysis and for the threshold settings, and
 * runs them on the caller's client. The analysis comes back as the decoded object, while the
 * thresholds pass through readPriceOiThresholds after a GET and after a PUT alike. A save first
 * turns the held rows and the edited texts into a body, then sends it to the path the thresholds
 * are read from.
 */
#include "analytics/price_oi/price_oi_api.h"

#include "analytics/price_oi/price_oi_thresholds_rules.h"

namespace analytics {

namespace {

api::Call thresholdsCall(QString timezone)
{
    api::Call call;
    call.path = QString::fromLatin1(kPriceOiThresholdsPath);
    if (!timezone.isEmpty())
        call.query.append({QStringLiteral("timezone"), std::move(timezone)});
    return call;
}

} // namespace

api::Call priceOiAnalysisCall(const PriceOiQuery &query)
{
    api::Call call;
    call.path = QString::fromLatin1(kPriceOiAnalysisPath);
    // All five entries are listed even when their text is empty. An unset beforeTimeMs becomes a
    // null string, while a set 0 is spelled "0".
    call.query = {{QStringLiteral("window_hours"), QString::number(query.windowHours)},
                  {QStringLiteral("symbol"), query.symbol},
                  {QStringLiteral("timeframe"), query.timeframe},
                  {QStringLiteral("before_time_ms"), query.beforeTimeMs ? QString::number(*query.beforeTimeMs) : QString()},
                  {QStringLiteral("timezone"), query.timezone}};
    call.rule = api::SuccessRule::Only200;
    return call;
}

// The query is taken by value so that the coroutine owns it while suspended; the client is only
// referenced and must outlive the task.
QCoro::Task<json::Object> fetchPriceOiAnalysis(api::ApiClient &client, PriceOiQuery query)
{
    co_return co_await client.fetchObject(priceOiAnalysisCall(query));
}

QCoro::Task<PriceOiThresholds> fetchPriceOiThresholds(api::ApiClient &client, QString timezone)
{
    co_return readPriceOiThresholds(co_await client.fetchObject(thresholdsCall(std::move(timezone))));
}

json::Object priceOiThresholdsBody(const PriceOiThresholds &held, const QHash<QString, ThresholdTexts> &fields, bool reset)
{
    // Bytes that do not decode become JSON null, so the row stays in the list with its other
    // values.
    const auto asItCame = [](const QByteArray &sent) { return json::tryDecode(sent).value_or(json::Value(nullptr)); };
    json::Array rows;
    for (const PriceOiThresholdRow &row : held.rows) {
        json::Object out;
        out["timeframe"] = asItCame(row.timeframeSent);
        if (reset) {
            out["price_threshold_pct"] = asItCame(row.defaultPriceSent);
            out["oi_threshold_pct"] = asItCame(row.defaultOiSent);
        } else {
            // A timeframe without an entry in `fields` gets default-constructed texts, not an
            // error.
            const ThresholdTexts texts = fields.value(row.timeframe);
            const auto number = [](const QString &text) {
                const std::optional<double> n = thresholdNumber(text);
                return n ? json::Value(*n) : json::Value(nullptr);
            };
            out["price_threshold_pct"] = number(texts.price);
            out["oi_threshold_pct"] = number(texts.oi);
        }
        rows.push_back(std::move(out));
    }
    json::Object body;
    body["thresholds"] = std::move(rows);
    return body;
}

QCoro::Task<PriceOiThresholds> putPriceOiThresholds(api::ApiClient &client, json::Object body, QString timezone)
{
    api::Call call = thresholdsCall(std::move(timezone));
    call.method = "PUT";
    call.body = json::Value(std::move(body));
    co_return readPriceOiThresholds(co_await client.fetchObject(std::move(call)));
}

// Not a coroutine itself: the body is finished before this returns, so `held` and `fields` need
// not outlive the call.
QCoro::Task<PriceOiThresholds> putPriceOiThresholds(api::ApiClient &client, const PriceOiThresholds &held,
                                                    const QHash<QString, ThresholdTexts> &fields, bool reset, QString timezone)
{
    return putPriceOiThresholds(client, priceOiThresholdsBody(held, fields, reset), std::move(timezone));
}

} // namespace analytics
