#pragma once
// Whether the SMC overlay is available to the signed-in account, asked once per access token for
// the whole run and shared by every chart; a failed answer counts as "no" and is forgotten, so the
// next check asks again.
#include "ui/future.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

namespace api {
class ApiClient;
}

namespace chart {

class SmcAccessCache : public QObject {
    Q_OBJECT
public:
    // `api` is bound to the session and lives longer than the cache.
    explicit SmcAccessCache(api::ApiClient &api, QObject *parent = nullptr);

    // GET /dashboard/smc/access for the token, or the answer already asked for: true when the
    // reply's `available` is true.
    ui::Future<bool> checkSmcAccessCached(const QString &token);
    int requestCount() const { return m_requests; }

private:
    api::ApiClient &m_api;
    std::shared_ptr<std::map<QString, ui::Future<bool>>> m_memo = std::make_shared<std::map<QString, ui::Future<bool>>>();
    int m_requests = 0;
};

} // namespace chart
