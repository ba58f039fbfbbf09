/*
 * Packs the path, query pairs and success rule into one call description and awaits the client's
 * object fetch with it.
 */
#include "analytics/confirmation/confirmation_api.h"

#include "api/api_client.h"

namespace analytics {

// The coroutine keeps its own copy of the zone, while the client is a reference and must stay
// alive until the task ends.
QCoro::Task<json::Object> fetchMarketConfirmationSummary(api::ApiClient &client, int minimumConfirmations,
                                                         QString timezone)
{
    api::Call call;
    call.path = QString::fromLatin1(kConfirmationSummaryPath);
    call.query.append({QStringLiteral("min_confirmations"), QString::number(minimumConfirmations)});
    call.query.append({QStringLiteral("limit"), QString::number(kConfirmationRowLimit)});
    if (!timezone.isEmpty())
        call.query.append({QStringLiteral("timezone"), timezone});
    call.rule = api::SuccessRule::Only200;
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace analytics
