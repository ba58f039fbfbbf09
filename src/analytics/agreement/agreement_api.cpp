#include "analytics/agreement/agreement_api.h"

#include "api/api_client.h"

namespace analytics {

QCoro::Task<json::Object> fetchSourceAgreement(api::ApiClient &client, QString sort, QString timezone, int windowHours)
{
    api::Call call;
    call.path = QString::fromLatin1(kSourceAgreementPath);
    call.query.append({QStringLiteral("window_hours"), QString::number(windowHours)});
    call.query.append({QStringLiteral("sort"), sort});
    if (!timezone.isEmpty())
        call.query.append({QStringLiteral("timezone"), timezone});
    call.rule = api::SuccessRule::Only200;
    co_return co_await client.fetchObject(std::move(call));
}

} // namespace analytics
