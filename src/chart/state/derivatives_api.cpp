/*
 * Turns the two derivatives queries into GET calls on the shared client. The public functions
 * differ only in the path they hand to fetchRange, which builds the call and awaits the decoded
 * object; errors pass through to the awaiting caller.
 */
#include "chart/state/derivatives_api.h"

#include "api/api_client.h"

namespace chart {

QCoro::Task<json::Object> DerivativesApi::fetchMarketHistory(qint64 fromMs, QString symbol, QString timeframe,
                                                             qint64 toMs)
{
    return fetchRange(QStringLiteral("/dashboard/market-history"), fromMs, std::move(symbol), std::move(timeframe),
                      toMs);
}

QCoro::Task<json::Object> DerivativesApi::fetchPriceDerivatives(qint64 fromMs, QString symbol, QString timeframe,
                                                                qint64 toMs)
{
    return fetchRange(QStringLiteral("/dashboard/price-derivatives"), fromMs, std::move(symbol), std::move(timeframe),
                      toMs);
}

// The strings come by value, so the coroutine frame owns them and a caller's temporaries may go.
// Symbol and timeframe are both QString: swapping them would compile and ask for the wrong data.
QCoro::Task<json::Object> DerivativesApi::fetchRange(QString path, qint64 fromMs, QString symbol, QString timeframe,
                                                     qint64 toMs)
{
    api::Call call;
    call.path = std::move(path);
    call.query = {{QStringLiteral("symbol"), symbol},
                  {QStringLiteral("timeframe"), timeframe},
                  {QStringLiteral("from_ms"), QString::number(fromMs)},
                  {QStringLiteral("to_ms"), QString::number(toMs)}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

} // namespace chart
