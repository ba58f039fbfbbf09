/*
 * Keeps one shared future per bearer token, so checks that arrive while a request is still running
 * wait on that request instead of sending their own. The detached task turns the reply into a bool
 * and completes the future.
 */
#include "chart/state/smc_access_cache.h"

#include "api/api_client.h"
#include "chart/state/chart_api.h"
#include "ui/async.h"

#include <QDebug>

namespace chart {

namespace smcaccess {

constexpr char kSmcAccessFailure[] = "SMC access check failed: ";

// `key` is the memo entry of this answer (the token the session had when it was asked).
QCoro::Task<void> askSmcAccess(api::ApiClient *api, QString key, ui::Completer<bool> answer,
                               std::weak_ptr<std::map<QString, ui::Future<bool>>> memo)
{
    bool available = false;
    bool failed = false;
    try {
        const json::Object reply = co_await fetchSmcAccess(*api);
        const json::Value *v = json::find(reply, QStringLiteral("available"));
        available = v && v->is_bool() && v->as_bool();
    } catch (const std::exception &e) {
        qDebug().noquote() << QString::fromLatin1(kSmcAccessFailure) + QString::fromUtf8(e.what());
        failed = true;
    }
    // Erased before the answer completes, so a caller that checks again on hearing "no" finds no
    // stale entry. The weak pointer lets the task finish after the map is gone.
    if (failed)
        if (auto map = memo.lock())
            map->erase(key);
    answer.complete(available);
}

} // namespace smcaccess

SmcAccessCache::SmcAccessCache(api::ApiClient &api, QObject *parent) : QObject(parent), m_api(api) {}

ui::Future<bool> SmcAccessCache::checkSmcAccessCached()
{
    const QString token = m_api.bearerToken();
    if (auto it = m_memo->find(token); it != m_memo->end())
        return it->second;
    ui::Completer<bool> answer;
    ui::Future<bool> future = answer.future();
    // Stored before the task starts, because a request failing at once must find its entry to
    // erase.
    m_memo->emplace(token, future);
    ++m_requests;
    ui::startDetached(this, smcaccess::askSmcAccess(&m_api, token, answer, m_memo), smcaccess::kSmcAccessFailure);
    return future;
}

} // namespace chart
