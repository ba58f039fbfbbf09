/*
 * Builds the two company information requests and has the client fetch each as a JSON object; only
 * the site request switches authentication off, while the brand request keeps the call's default.
 */
#include "settings/site_api.h"

#include "api/api_client.h"
#include "build_settings.h"

namespace settings {

QCoro::Task<json::Object> SiteApi::appSiteInfo()
{
    api::Call call;
    call.path = QStringLiteral("/app-site-info");
    call.query = {{QStringLiteral("site"), QString::fromUtf8(buildsettings::kSiteOrigin)}};
    call.auth = api::Auth::None;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SiteApi::companyBrand()
{
    api::Call call;
    call.path = QStringLiteral("/company/brand");
    co_return co_await m_client.fetchObject(std::move(call));
}

} // namespace settings
