/*
 * Reads account records from JSON and derives from them what a row shows. AdminUserRows keeps the
 * reply in a shared constant array, and at() parses one record on demand through readAdminUser;
 * chips and buttons are then worked out from that struct alone. A changed account goes through
 * withRecord, which builds a new list and leaves the existing one as it was. The filter functions
 * supply the selectable values and their translated texts.
 */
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
    // The type test has to come first, as the value is read as a boolean only when it is one.
    return v && v->is_bool() && v->as_bool();
}

std::optional<qint64> adminUserId(const json::Object &record)
{
    const json::Value *v = json::find(record, QStringLiteral("id"));
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->as_int64();
    // An integer may be stored as unsigned, so that form is accepted up to 9223372036854775807. A
    // larger one gives no id instead of wrapping to a negative number that could match another
    // account.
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
    // Missing and null both become NONE, the value adminUserChips tests to leave out the risk
    // chip. Upper-casing below lets that test ignore the case used in the reply.
    if (!v || v->is_null())
        return QStringLiteral("NONE");
    return json::compactText(v).toUpper();
}

QString adminUserRiskScore(const json::Object &record)
{
    const json::Value *v = json::find(record, QStringLiteral("device_risk_score"));
    const QString text = json::compactText(v);
    // The fallback keeps the brackets of the risk chip filled: a level without a score ends in
    // "(0)".
    return text.isEmpty() ? QStringLiteral("0") : text;
}

AdminUser readAdminUser(const json::Object &record)
{
    AdminUser user;
    user.id = adminUserId(record);
    user.email = adminUserEmail(record);
    user.active = jsonTrue(record, "is_active");
    user.admin = jsonTrue(record, "is_admin");
    user.subadmin = jsonTrue(record, "is_subadmin");
    user.approvalPending = jsonTrue(record, "approval_pending");
    user.authenticator = jsonTrue(record, "totp_enabled");
    user.telegram = jsonTrue(record, "telegram_subscribed");
    user.riskLevel = adminUserRiskLevel(record);
    user.riskScore = adminUserRiskScore(record);
    return user;
}

// Copies of this object share one array, and because it is const no copy can change what another
// one reads.
AdminUserRows::AdminUserRows(json::Array reply) : m_rows(std::make_shared<const json::Array>(std::move(reply))) {}

// A default-constructed list has no array and counts as empty.
std::size_t AdminUserRows::size() const { return m_rows ? m_rows->size() : 0; }

// Row numbers are positions in the reply, and size() counts elements that are no objects too. A
// row below size() can therefore still give nothing, and callers must handle that.
std::optional<AdminUser> AdminUserRows::at(std::size_t row) const
{
    // The order matters: the pointer is tested before the size, and the size before the element is
    // accessed.
    if (!m_rows || row >= m_rows->size() || !(*m_rows)[row].is_object())
        return std::nullopt;
    return readAdminUser((*m_rows)[row].as_object());
}

// Copies the whole array to change one account, so the cost grows with the list; holders of the
// earlier rows keep seeing the old record.
AdminUserRows AdminUserRows::withRecord(qint64 userId, const json::Object &updated) const
{
    return AdminUserRows(m_rows ? replaceUserRecord(*m_rows, userId, updated) : json::Array());
}

AdminUserRows readAdminUsersReply(json::Array reply) { return AdminUserRows(std::move(reply)); }

AdminUserTarget readAdminUserTarget(const AdminUser &user) { return AdminUserTarget{user.id, user.email, user.subadmin, user.active}; }

// The order of the tests is the display order. Activity and role each add one chip in either case,
// so a row has at least two. An active plain user with level HIGH and score 40 gets Active,
// UserRole and DeviceRisk, the last label ending in "(40)".
QList<AdminUserChipSpec> adminUserChips(const l10n::AppLocalizations &l, const AdminUser &user)
{
    QList<AdminUserChipSpec> chips;
    if (user.active)
        chips.append({AdminUserChipKind::Active, l.uaActive()});
    else
        chips.append({AdminUserChipKind::Inactive, l.uaInactive()});
    if (user.admin)
        chips.append({AdminUserChipKind::AdminRole, l.uaAdministrator()});
    else
        chips.append({AdminUserChipKind::UserRole, l.uaUser()});
    if (user.telegram)
        chips.append({AdminUserChipKind::Telegram, l.uaTelegram()});
    if (user.subadmin)
        chips.append({AdminUserChipKind::SubAdmin, l.uaSubAdmin()});
    if (user.approvalPending)
        chips.append({AdminUserChipKind::ApprovalPending, l.uaWaitingForApproval()});
    if (user.authenticator)
        chips.append({AdminUserChipKind::Authenticator, l.uaAuthenticatorEnabled()});
    if (user.riskLevel != QLatin1String("NONE"))
        chips.append({AdminUserChipKind::DeviceRisk,
                      deviceRiskLabel(l, user.riskLevel) + QStringLiteral(" (") + user.riskScore + QLatin1Char(')')});
    return chips;
}

// The order of the appends is the display order. An active sub-administrator with an authenticator
// gets DeviceRisk, AuditLog, ResetAuthenticator, RemoveSubAdmin and Deactivate; an active
// administrator without one gets DeviceRisk, AuditLog and Deactivate.
QList<AdminUserButton> adminUserButtons(const AdminUser &user)
{
    QList<AdminUserButton> buttons{AdminUserButton::DeviceRisk, AdminUserButton::AuditLog};
    if (user.authenticator)
        buttons.append(AdminUserButton::ResetAuthenticator);
    // An administrator gets neither sub-administrator button, even when the subadmin flag is set
    // as well.
    if (!user.admin)
        buttons.append(user.subadmin ? AdminUserButton::RemoveSubAdmin : AdminUserButton::GrantSubAdmin);
    buttons.append(user.active ? AdminUserButton::Deactivate : AdminUserButton::Activate);
    return buttons;
}

QStringList roleFilterValues()
{
    // Each value except kFilterAll needs its own branch in roleFilterText; one added only here
    // would be labelled as "all".
    return {QString::fromLatin1(kFilterAll), QStringLiteral("admin"), QStringLiteral("subadmin"), QStringLiteral("user")};
}

QStringList accountStatusFilterValues()
{
    // The same pairing holds with accountStatusFilterText, so extend both together.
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

// Keeps order and length, so row numbers stay valid after a change. The record is replaced whole,
// not merged: a member absent from `updated` is gone afterwards. If several records share the id,
// all are replaced; if none has it, the result is a plain copy.
json::Array replaceUserRecord(const json::Array &users, qint64 userId, const json::Object &updated)
{
    json::Array result;
    result.reserve(users.size());
    for (const json::Value &item : users) {
        // A record without a readable id compares unequal to every userId, 0 included, and is
        // copied unchanged.
        if (item.is_object() && adminUserId(item.as_object()) == userId)
            result.push_back(json::Value(updated));
        else
            result.push_back(item);
    }
    return result;
}

} // namespace company
