#pragma once
// The user account records the platform administration lists and the rules of a row: its flags
// (only JSON true counts), its chips in order, its buttons, and the texts of the role and account
// status filters. The list keeps the reply as it came and reads a row's record when the row is
// built: a list of thousands of accounts reads only the rows it shows.
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>

namespace l10n { class AppLocalizations; }

namespace company {

// Only the JSON value true is true ("true" as text is not).
bool jsonTrue(const json::Object &record, const char *key);

// `id` when it is a JSON integer (a text or a real is none).
std::optional<qint64> adminUserId(const json::Object &record);
// `email` in its text form, "" when missing.
QString adminUserEmail(const json::Object &record);
// `device_risk_level` upper-cased, "NONE" when missing.
QString adminUserRiskLevel(const json::Object &record);
// `device_risk_score` in its text form, "0" when missing.
QString adminUserRiskScore(const json::Object &record);

// One account as its row shows it.
struct AdminUser {
    std::optional<qint64> id;  // adminUserId
    QString email;             // adminUserEmail
    // Only JSON true.
    bool active = false, admin = false, subadmin = false, approvalPending = false, authenticator = false, telegram = false;
    QString riskLevel = QStringLiteral("NONE");  // adminUserRiskLevel
    QString riskScore = QStringLiteral("0");     // adminUserRiskScore
};
AdminUser readAdminUser(const json::Object &record);

// The accounts of a reply, in its order. An element that is no object is a row without a record
// (of no height).
class AdminUserRows {
public:
    AdminUserRows() = default;
    explicit AdminUserRows(json::Array reply);
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // The record of `row`; nothing for an element that is no object or a row out of range.
    std::optional<AdminUser> at(std::size_t row) const;
    // The rows with every object whose `id` equals `userId` replaced by `updated` (replaceUserRecord).
    AdminUserRows withRecord(qint64 userId, const json::Object &updated) const;

private:
    std::shared_ptr<const json::Array> m_rows;
};
AdminUserRows readAdminUsersReply(json::Array reply);

// What an account change reads of a row: its id (adminUserId), its e-mail and whether it is a
// sub-administrator and active (only JSON true).
struct AdminUserTarget {
    std::optional<qint64> id;
    QString email;
    bool subadmin = false;
    bool active = false;
};
AdminUserTarget readAdminUserTarget(const AdminUser &user);
inline AdminUserTarget readAdminUserTarget(const json::Object &record) { return readAdminUserTarget(readAdminUser(record)); }

// The chips of a row, in the order they show.
enum class AdminUserChipKind { Active, Inactive, AdminRole, UserRole, Telegram, SubAdmin, ApprovalPending, Authenticator, DeviceRisk };
struct AdminUserChipSpec {
    AdminUserChipKind kind;
    QString label;
};
QList<AdminUserChipSpec> adminUserChips(const l10n::AppLocalizations &l, const AdminUser &user);
inline QList<AdminUserChipSpec> adminUserChips(const l10n::AppLocalizations &l, const json::Object &record)
{
    return adminUserChips(l, readAdminUser(record));
}

// The buttons of a row, in the order they show.
enum class AdminUserButton { DeviceRisk, AuditLog, ResetAuthenticator, GrantSubAdmin, RemoveSubAdmin, Deactivate, Activate };
QList<AdminUserButton> adminUserButtons(const AdminUser &user);
inline QList<AdminUserButton> adminUserButtons(const json::Object &record) { return adminUserButtons(readAdminUser(record)); }

// The values of the filters as sent ("all" sends nothing) and their texts.
QStringList roleFilterValues();
QStringList accountStatusFilterValues();
QString roleFilterText(const l10n::AppLocalizations &l, const QString &value);
QString accountStatusFilterText(const l10n::AppLocalizations &l, const QString &value);

// The list with every object whose `id` equals `userId` replaced by `updated`.
json::Array replaceUserRecord(const json::Array &users, qint64 userId, const json::Object &updated);

} // namespace company
