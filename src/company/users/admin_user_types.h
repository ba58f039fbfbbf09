#pragma once
// The user account records the platform administration lists (decoded JSON objects read by key)
// and the rules of a row: its flags (only JSON true counts), its chips in order, its buttons, and
// the texts of the role and account status filters.
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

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

// What an account change reads of a row: its id (adminUserId), its e-mail and whether it is a
// sub-administrator and active (only JSON true).
struct AdminUserTarget {
    std::optional<qint64> id;
    QString email;
    bool subadmin = false;
    bool active = false;
};
AdminUserTarget readAdminUserTarget(const json::Object &record);

// The chips of a row, in the order they show.
enum class AdminUserChipKind { Active, Inactive, AdminRole, UserRole, Telegram, SubAdmin, ApprovalPending, Authenticator, DeviceRisk };
struct AdminUserChipSpec {
    AdminUserChipKind kind;
    QString label;
};
QList<AdminUserChipSpec> adminUserChips(const l10n::AppLocalizations &l, const json::Object &record);

// The buttons of a row, in the order they show.
enum class AdminUserButton { DeviceRisk, AuditLog, ResetAuthenticator, GrantSubAdmin, RemoveSubAdmin, Deactivate, Activate };
QList<AdminUserButton> adminUserButtons(const json::Object &record);

// The values of the filters as sent ("all" sends nothing) and their texts.
QStringList roleFilterValues();
QStringList accountStatusFilterValues();
QString roleFilterText(const l10n::AppLocalizations &l, const QString &value);
QString accountStatusFilterText(const l10n::AppLocalizations &l, const QString &value);

// The list with every object whose `id` equals `userId` replaced by `updated`.
json::Array replaceUserRecord(const json::Array &users, qint64 userId, const json::Object &updated);

} // namespace company
