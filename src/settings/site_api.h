#pragma once
// The backend calls of the site's company information, through a client bound to the session.
#include "core/json.h"

#include <QCoro/QCoroTask>

namespace api { class ApiClient; }

namespace settings {

class SiteApi {
public:
    explicit SiteApi(api::ApiClient &client) : m_client(client) {}

    // GET /app-site-info?site=<site origin>, no token; below 400 is success; a JSON object.
    QCoro::Task<json::Object> appSiteInfo();
    // GET /company/brand with the session's token; a JSON object.
    QCoro::Task<json::Object> companyBrand();

private:
    api::ApiClient &m_client;
};

} // namespace settings
