#include "chart/state/smc_access_cache.h"

#include "api/api_client.h"
#include "ui/async.h"

namespace chart {

namespace smcaccess {

QCoro::Task<void> askSmcAccess(api::ApiClient *api, QString token, ui::Completer<bool> answer,
                               std::weak_ptr<std::map<QString, ui::Future<bool>>> memo)
{
    bool available = false;
    bool failed = false;
    try {
        api::Call call;
        call.path = QStringLiteral("/dashboard/smc/access");
        call.rule = api::SuccessRule::Only200;
        auto fetching = api->fetchObject(std::move(call));
        const json::Object reply = co_await std::move(fetching);
        const json::Value *v = json::find(reply, QStringLiteral("available"));
        available = v && v->is_bool() && v->as_bool();
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed)
        if (auto map = memo.lock())
            map->erase(token);
    answer.complete(available);
}

} // namespace smcaccess

SmcAccessCache::SmcAccessCache(api::ApiClient &api, QObject *parent) : QObject(parent), m_api(api) {}

ui::Future<bool> SmcAccessCache::checkSmcAccessCached(const QString &token)
{
    if (auto it = m_memo->find(token); it != m_memo->end())
        return it->second;
    ui::Completer<bool> answer;
    ui::Future<bool> future = answer.future();
    m_memo->emplace(token, future);
    ++m_requests;
    ui::startDetached(this, smcaccess::askSmcAccess(&m_api, token, answer, m_memo), "SMC access check failed: ");
    return future;
}

} // namespace chart
