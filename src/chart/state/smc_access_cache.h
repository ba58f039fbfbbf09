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
    // `api` is bound to the session and lives longer than the cache; its token keys the answers.
    explicit SmcAccessCache(api::ApiClient &api, QObject *parent = nullptr);

    // GET /dashboard/smc/access, or the answer already asked for with the session's current
    // token: true when the reply's `available` is true.
    ui::Future<bool> checkSmcAccessCached();
    int requestCount() const { return m_requests; }

private:
    api::ApiClient &m_api;
    std::shared_ptr<std::map<QString, ui::Future<bool>>> m_memo = std::make_shared<std::map<QString, ui::Future<bool>>>();
    int m_requests = 0;
};

} // namespace chart
