#pragma once
// The platform administration calls on user accounts (under /admin/): the users list, the three
// account changes, the audit trail, one user's audit log and one user's device risk report. Every
// call carries the session's token, runs under the client's 15 s limit and accepts any status
// below 400.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

namespace api { class ApiClient; }

namespace company {

inline constexpr char kFilterAll[] = "all";
inline constexpr int kAuditPageSize = 50;

// GET /admin/users: `search` trimmed and only when not empty, then `role` and `account_status`
// when not "all"; no query at all when none applies.
struct UsersQuery {
    QString search;
    QString role = QString::fromLatin1(kFilterAll);
    QString accountStatus = QString::fromLatin1(kFilterAll);
};
QList<QPair<QString, QString>> usersQueryPairs(const UsersQuery &query);

// One audit page: `page`, `page_size` 50, `timezone` ("UTC" when empty) and `search` (trimmed,
// only when not empty), in that order.
QList<QPair<QString, QString>> auditQueryPairs(int page, const QString &search, const QString &timeZone);

class CompanyUsersApi {
public:
    explicit CompanyUsersApi(api::ApiClient &client) : m_client(client) {}

    // The whole list (there is no paging); FormatError when the reply is not a list.
    QCoro::Task<json::Array> fetchAdminUsers(UsersQuery query);
    // PUT /admin/users/<id>/subadmin {is_subadmin}: the updated record.
    QCoro::Task<json::Object> setUserSubadmin(qint64 userId, bool subadmin);
    // POST /admin/users/<id>/totp/reset without a body; the reply must be an object.
    QCoro::Task<json::Object> resetUserAuthenticator(qint64 userId);
    // PUT /admin/users/<id>/active {is_active}: the updated record.
    QCoro::Task<json::Object> setUserActive(qint64 userId, bool active);

    // GET /admin/audit-logs: {data, total, page}.
    QCoro::Task<json::Object> fetchAuditLogs(int page, QString search, QString timeZone);
    // GET /admin/users/<id>/audit-logs with page, page_size and timezone.
    QCoro::Task<json::Object> fetchUserAuditLogs(qint64 userId, int page, QString timeZone);
    // GET /admin/users/<id>/device-risk?timezone=...
    QCoro::Task<json::Object> fetchDeviceRisk(qint64 userId, QString timeZone);

private:
    api::ApiClient &m_client;
};

} // namespace company
