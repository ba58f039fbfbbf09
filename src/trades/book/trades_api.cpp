/*
 * Builds the list, update and create requests for simulated trades and sends them through the API
 * client. All three take their path from strategyTradesPath, so the company scope given to a
 * request decides which set of trades it addresses. The coroutines take their arguments by value,
 * which keeps them alive while a request is suspended.
 */
#include "trades/book/trades_api.h"

#include "api/api_client.h"
#include "widget_kit/role_gates.h"

#include <limits>

namespace trades {

bool tradesCompanyScope(const auth::SessionState &session)
{
    return widget_kit::isCompanyOwnerOrAdmin(session);
}

QString strategyTradesPath(bool companyScope)
{
    return companyScope ? QStringLiteral("/company/trading/strategy-trades") : QStringLiteral("/trading/strategy-trades");
}

api::Call strategyTradesListCall(const TradeListQuery &query)
{
    api::Call call;
    call.path = strategyTradesPath(query.companyScope);
    call.query = {{QStringLiteral("trade_status"), query.status},
                  {QStringLiteral("limit"), QString::number(query.limit)},
                  {QStringLiteral("offset"), QStringLiteral("0")}};
    const QString symbol = query.symbol.trimmed();
    // A blank symbol adds no parameter, so the list is not narrowed by symbol.
    if (!symbol.isEmpty())
        call.query.append({QStringLiteral("symbol"), symbol});
    return call;
}

QCoro::Task<json::Object> TradesApi::fetchStrategyTrades(TradeListQuery query)
{
    co_return co_await m_client.fetchObject(strategyTradesListCall(query));
}

QCoro::Task<json::Object> TradesApi::updateStrategyTrade(std::optional<qint64> id, bool companyScope,
                                                          TradeUpdateDraft draft)
{
    // Checked before the path is built, because the id is its last segment. The exception is
    // delivered through the task, so the caller sees it when awaiting, like a failed request.
    if (!id)
        throw api::FormatError(QStringLiteral("The trade has no valid id"));
    api::Call call;
    call.method = "PUT";
    // Id 42 in the company scope gives "/company/trading/strategy-trades/42".
    call.path = strategyTradesPath(companyScope) + QLatin1Char('/') + api::segment(*id);
    call.body = json::Value(tradeUpdateBody(draft.values, draft.closing, draft.timezone));
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> TradesApi::createSimulatedTrade(bool companyScope, NewTradeValues values)
{
    api::Call call;
    call.method = "POST";
    call.path = strategyTradesPath(companyScope);
    call.body = json::Value(newTradeBody(values));
    co_return co_await m_client.fetchObject(std::move(call));
}

} // namespace trades
