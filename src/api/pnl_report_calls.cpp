/*
 * Builds the two PnL report requests and awaits them on the caller's client: one gives the reply
 * as a JSON object, the other the export as raw bytes.
 */
#include "api/pnl_report_calls.h"

#include "api/api_client.h"

namespace api {

// The texts are taken by value, so the suspended coroutine owns them; `client` is a reference and
// must outlive the call.
QCoro::Task<json::Object> fetchPnlReport(ApiClient &client, std::optional<int> days, QString timezone, QString start,
                                         QString end)
{
    Call call;
    call.path = QStringLiteral("/trading/pnl-report");
    call.rule = SuccessRule::Below400;
    // Only an absent value leaves the pair out: 0 is still sent as days=0.
    if (days)
        call.query.append({QStringLiteral("days"), QString::number(*days)});
    call.query.append({QStringLiteral("start"), start});
    call.query.append({QStringLiteral("end"), end});
    call.query.append({QStringLiteral("timezone"), timezone});
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<QByteArray> fetchPnlReportExport(ApiClient &client, QString start, QString end, QString format,
                                             QString language, QString timezone)
{
    Call call;
    call.path = QStringLiteral("/trading/pnl-report/export");
    call.rule = SuccessRule::Below400;
    call.query = {{QStringLiteral("format"), format},
                  {QStringLiteral("start"), start},
                  {QStringLiteral("end"), end},
                  {QStringLiteral("timezone"), timezone},
                  {QStringLiteral("language"), language}};
    // When the client gives no bytes, the caller gets an empty array.
    const std::optional<QByteArray> bytes = co_await client.fetchBytes(std::move(call));
    co_return bytes.value_or(QByteArray());
}

} // namespace api
