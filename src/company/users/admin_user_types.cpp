#include "company/users/admin_user_types.h"

#include "company/users/company_users_api.h"
#include "company/users/device_risk_types.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"

#include <limits>

namespace company {

bool jsonTrue(const json::Object &record, const char *key)
{
    const json::Value *v = json::find(record, QString::fromLatin1(key));
    return v && v->is_bool() && v->as_bool();
}

std::optional<qint64> adminUserId(const json::Object &record)
{
    const json::Value *v = json::find(record, QStringLiteral("id"));
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->as_int64();
    if (v->is_uint64() && v->as_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v->as_uint64());
    return std::nullopt;
}

QString adminUserEmail(const json::Object &record)
{
    return json::compactText(json::find(record, QStringLiteral("email")));
}

QString adminUserRiskLevel(const json::Object &record)
{
    const json::Value *v = json::find(record, QStringLiteral("device_risk_level"));
    if (!v || v->is_null())
        return QStringLiteral("NONE");
    return json::compactText(v).toUpper();
}

QString adminUserRiskScore(const json::Object &record)
{
    const json::Value *v = json::find(record, QStringLiteral("device_risk_score"));
    const QString text = json::compactText(v);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

AdminUserTarget readAdminUserTarget(const json::Object &record)
{
    return AdminUserTarget{adminUserId(record), adminUserEmail(record), jsonTrue(record, "is_subadmin"), jsonTrue(record, "is_active")};
}

QList<AdminUserChipSpec> adminUserChips(const l10n::AppLocalizations &l, const json::Object &record)
{
    QList<AdminUserChipSpec> chips;
    if (jsonTrue(record, "is_active"))
        chips.append({AdminUserChipKind::Active, l.uaActive()});
    else
        chips.append({AdminUserChipKind::Inactive, l.uaInactive()});
    if (jsonTrue(record, "is_admin"))
        chips.append({AdminUserChipKind::AdminRole, l.uaAdministrator()});
    else
        chips.append({AdminUserChipKind::UserRole, l.uaUser()});
    if (jsonTrue(record, "telegram_subscribed"))
        chips.append({AdminUserChipKind::Telegram, l.uaTelegram()});
    if (jsonTrue(record, "is_subadmin"))
        chips.append({AdminUserChipKind::SubAdmin, l.uaSubAdmin()});
    if (jsonTrue(record, "approval_pending"))
        chips.append({AdminUserChipKind::ApprovalPending, l.uaWaitingForApproval()});
    if (jsonTrue(record, "totp_enabled"))
        chips.append({AdminUserChipKind::Authenticator, l.uaAuthenticatorEnabled()});
    const QString level = adminUserRiskLevel(record);
    if (level != QLatin1String("NONE"))
        chips.append({AdminUserChipKind::DeviceRisk,
                      deviceRiskLabel(l, level) + QStringLiteral(" (") + adminUserRiskScore(record) + QLatin1Char(')')});
    return chips;
}

QList<AdminUserButton> adminUserButtons(const json::Object &record)
{
    QList<AdminUserButton> buttons{AdminUserButton::DeviceRisk, AdminUserButton::AuditLog};
    if (jsonTrue(record, "totp_enabled"))
        buttons.append(AdminUserButton::ResetAuthenticator);
    if (!jsonTrue(record, "is_admin"))
        buttons.append(jsonTrue(record, "is_subadmin") ? AdminUserButton::RemoveSubAdmin : AdminUserButton::GrantSubAdmin);
    buttons.append(jsonTrue(record, "is_active") ? AdminUserButton::Deactivate : AdminUserButton::Activate);
    return buttons;
}

QStringList roleFilterValues()
{
    return {QString::fromLatin1(kFilterAll), QStringLiteral("admin"), QStringLiteral("subadmin"), QStringLiteral("user")};
}

QStringList accountStatusFilterValues()
{
    return {QString::fromLatin1(kFilterAll), QStringLiteral("active"), QStringLiteral("inactive"), QStringLiteral("pending")};
}

QString roleFilterText(const l10n::AppLocalizations &l, const QString &value)
{
    if (value == QLatin1String("admin"))
        return l.uaAdministrator();
    if (value == QLatin1String("subadmin"))
        return l.uaSubAdmin();
    if (value == QLatin1String("user"))
        return l.uaUser();
    return l.uaAll();
}

QString accountStatusFilterText(const l10n::AppLocalizations &l, const QString &value)
{
    if (value == QLatin1String("active"))
        return l.uaActive();
    if (value == QLatin1String("inactive"))
        return l.uaInactive();
    if (value == QLatin1String("pending"))
        return l.uaWaitingForApproval();
    return l.uaAll();
}

json::Array replaceUserRecord(const json::Array &users, qint64 userId, const json::Object &updated)
{
    json::Array result;
    result.reserve(users.size());
    for (const json::Value &item : users) {
        if (item.is_object() && adminUserId(item.as_object()) == userId)
            result.push_back(json::Value(updated));
        else
            result.push_back(item);
    }
    return result;
}

} // namespace company
