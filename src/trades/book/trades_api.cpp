#include "trades/book/trades_api.h"

#include "api/api_client.h"
#include "dashboard/role_gates.h"

namespace trades {

bool tradesCompanyScope(const auth::SessionState &session)
{
    return dashboard::isCompanyOwnerOrAdmin(session);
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
    if (!symbol.isEmpty())
        call.query.append({QStringLiteral("symbol"), symbol});
    return call;
}

QCoro::Task<json::Object> TradesApi::fetchStrategyTrades(TradeListQuery query)
{
    co_return co_await m_client.fetchObject(strategyTradesListCall(query));
}

} // namespace trades
