#include "api/pnl_report_calls.h"

#include "api/api_client.h"

namespace api {

QCoro::Task<json::Object> fetchPnlReport(ApiClient &client, std::optional<int> days, QString timezone, QString start,
                                         QString end)
{
    Call call;
    call.path = QStringLiteral("/trading/pnl-report");
    call.rule = SuccessRule::Below400;
    if (days)
        call.query.append({QStringLiteral("days"), QString::number(*days)});
    call.query.append({QStringLiteral("start"), start});
    call.query.append({QStringLiteral("end"), end});
    call.query.append({QStringLiteral("timezone"), timezone});
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace api
