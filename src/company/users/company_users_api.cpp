/*
 * Turns each administration call on user accounts into one api::Call (path, query pairs, JSON
 * body) and hands it to the shared client, which does the sending. The query helpers settle which
 * filters go out and which are left off. The methods keep no state between calls and handle no
 * errors themselves, so a failure in the client reaches whoever awaits the task. The client is
 * held by reference and must outlive every running call.
 */
#include "company/users/company_users_api.h"

#include "api/api_client.h"

namespace company {

namespace {

// Trimmed before the test, so a zone of blanks also counts as empty: "  " gives "UTC", "
// Europe/Paris " gives "Europe/Paris".
QString zoneOrUtc(const QString &timeZone)
{
    const QString zone = timeZone.trimmed();
    return zone.isEmpty() ? QStringLiteral("UTC") : zone;
}

// `tail` brings its own leading slash: 42 with "/active" gives "/admin/users/42/active".
QString userPath(qint64 userId, const char *tail)
{
    return QStringLiteral("/admin/users/") + api::segment(userId) + QString::fromLatin1(tail);
}

} // namespace

// An empty role or status counts like "all" and is left out: search " ann ", role "all" and status
// "active" give search=ann and account_status=active.
QList<QPair<QString, QString>> usersQueryPairs(const UsersQuery &query)
{
    QList<QPair<QString, QString>> pairs;
    const QString search = query.search.trimmed();
    if (!search.isEmpty())
        pairs.append({QStringLiteral("search"), search});
    if (!query.role.isEmpty() && query.role != QLatin1String(kFilterAll))
        pairs.append({QStringLiteral("role"), query.role});
    if (!query.accountStatus.isEmpty() && query.accountStatus != QLatin1String(kFilterAll))
        pairs.append({QStringLiteral("account_status"), query.accountStatus});
    return pairs;
}

QList<QPair<QString, QString>> auditQueryPairs(int page, const QString &search, const QString &timeZone)
{
    QList<QPair<QString, QString>> pairs;
    pairs.append({QStringLiteral("page"), QString::number(page)});
    // The pager's Next test multiplies the page by 50, so the size asked for here has to agree
    // with it.
    pairs.append({QStringLiteral("page_size"), QString::number(kAuditPageSize)});
    pairs.append({QStringLiteral("timezone"), zoneOrUtc(timeZone)});
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty())
        pairs.append({QStringLiteral("search"), trimmed});
    return pairs;
}

// The query is taken by value: it lives in the coroutine's frame, so the caller's copy may go
// while the call is suspended.
QCoro::Task<json::Array> CompanyUsersApi::fetchAdminUsers(UsersQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/admin/users");
    call.query = usersQueryPairs(query);
    co_return co_await m_client.fetchList(std::move(call));
}

// Sends the wanted state, not a toggle, so repeating the call asks for the same result.
QCoro::Task<json::Object> CompanyUsersApi::setUserSubadmin(qint64 userId, bool subadmin)
{
    json::Object body;
    body["is_subadmin"] = subadmin;
    api::Call call;
    call.method = "PUT";
    call.path = userPath(userId, "/subadmin");
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyUsersApi::resetUserAuthenticator(qint64 userId)
{
    api::Call call;
    call.method = "POST";
    call.path = userPath(userId, "/totp/reset");
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyUsersApi::setUserActive(qint64 userId, bool active)
{
    json::Object body;
    body["is_active"] = active;
    api::Call call;
    call.method = "PUT";
    call.path = userPath(userId, "/active");
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyUsersApi::fetchAuditLogs(int page, QString search, QString timeZone)
{
    api::Call call;
    call.path = QStringLiteral("/admin/audit-logs");
    call.query = auditQueryPairs(page, search, timeZone);
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyUsersApi::fetchUserAuditLogs(qint64 userId, int page, QString timeZone)
{
    api::Call call;
    call.path = userPath(userId, "/audit-logs");
    // The empty search adds no pair, so this log is asked for by page and zone only.
    call.query = auditQueryPairs(page, QString(), timeZone);
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> CompanyUsersApi::fetchDeviceRisk(qint64 userId, QString timeZone)
{
    api::Call call;
    call.path = userPath(userId, "/device-risk");
    call.query = {{QStringLiteral("timezone"), zoneOrUtc(timeZone)}};
    co_return co_await m_client.fetchObject(std::move(call));
}

} // namespace company
