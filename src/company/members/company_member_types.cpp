#include "company/members/company_member_types.h"

#include "company/common/company_admin_helpers.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"

#include <QRegularExpression>

#include <algorithm>

namespace company {
namespace {

using L = l10n::AppLocalizations;

std::optional<QString> memberText(const json::Object &o, const char *key)
{
    return json::string(json::find(o, QString::fromLatin1(key)));
}

bool isRole(const std::optional<QString> &value, const char *role) { return value && *value == QLatin1String(role); }

} // namespace

QString roleText(const L &l, const std::optional<QString> &role)
{
    if (isRole(role, kRoleOwner))
        return l.roleOwner();
    if (isRole(role, kRoleAdmin))
        return l.roleAdministrator();
    if (isRole(role, kRoleViewer))
        return l.roleViewer();
    return l.roleMember();
}

QString memberStatusText(const L &l, const std::optional<QString> &status)
{
    if (isRole(status, kStatusActive))
        return l.memberStatusActive();
    if (isRole(status, kStatusLeft))
        return l.memberStatusLeft();
    return l.memberStatusSuspended();
}

QString invitationStatusText(const L &l, const std::optional<QString> &status)
{
    if (isRole(status, kInvitationAccepted))
        return l.invitationAccepted();
    if (isRole(status, kInvitationRevoked))
        return l.invitationRevoked();
    if (isRole(status, kInvitationExpired))
        return l.invitationExpired();
    return l.invitationPending();
}

QStringList statusFilterValues()
{
    return {QString::fromLatin1(kStatusFilterCurrent), QString::fromLatin1(kStatusActive),
            QString::fromLatin1(kStatusSuspended), QString::fromLatin1(kStatusLeft), QString::fromLatin1(kStatusFilterAll)};
}

QString statusFilterText(const L &l, const QString &filter)
{
    if (filter == QLatin1String(kStatusActive))
        return l.memberStatusActive();
    if (filter == QLatin1String(kStatusSuspended))
        return l.memberStatusSuspended();
    if (filter == QLatin1String(kStatusLeft))
        return l.memberStatusLeft();
    if (filter == QLatin1String(kStatusFilterAll))
        return l.allStatuses();
    return l.currentMembers();
}

std::optional<qint64> memberUserId(const json::Object &member)
{
    return json::coerceInt(json::find(member, QStringLiteral("user_id")));
}

QString memberEmail(const json::Object &member) { return memberText(member, "email").value_or(QString()); }

QString memberTitle(const json::Object &member)
{
    const QString name = memberText(member, "name").value_or(QString());
    return name.trimmed().isEmpty() ? memberEmail(member) : name;
}

std::optional<QString> memberRole(const json::Object &member) { return memberText(member, "role"); }

std::optional<QString> memberStatus(const json::Object &member) { return memberText(member, "status"); }

bool canManageMember(const json::Object &member, const std::optional<QString> &sessionRole)
{
    const std::optional<QString> role = memberRole(member);
    if (isRole(role, kRoleOwner))
        return false;
    if (isRole(memberStatus(member), kStatusLeft))
        return false;
    if (isRole(sessionRole, kRoleOwner))
        return true;
    if (isRole(sessionRole, kRoleAdmin))
        return isRole(role, kRoleMember) || isRole(role, kRoleViewer);
    return false;
}

QStringList memberActionChoices(const json::Object &member, const std::optional<QString> &sessionRole)
{
    const QString role = memberRole(member).value_or(QString::fromLatin1(kRoleMember));
    const bool owner = isRole(sessionRole, kRoleOwner);
    QStringList choices;
    if (owner)
        choices << QString::fromLatin1(kActionTransfer);
    const QString prefix = QString::fromLatin1(kActionRolePrefix);
    if (owner && role != QLatin1String(kRoleAdmin))
        choices << prefix + QLatin1String(kRoleAdmin);
    if (role != QLatin1String(kRoleMember))
        choices << prefix + QLatin1String(kRoleMember);
    if (role != QLatin1String(kRoleViewer))
        choices << prefix + QLatin1String(kRoleViewer);
    choices << QString::fromLatin1(kActionStatus);
    return choices;
}

QString memberActionText(const L &l, const json::Object &member, const QString &choice)
{
    if (choice == QLatin1String(kActionTransfer))
        return l.transferOwnership();
    if (choice == QLatin1String(kActionStatus))
        return isRole(memberStatus(member), kStatusActive) ? l.suspendCompanyAccess() : l.reactivateCompanyAccess();
    return roleText(l, choice.mid(int(qstrlen(kActionRolePrefix))));
}

std::optional<MemberChange> memberChangeFor(const json::Object &member, const QString &choice)
{
    if (choice.startsWith(QLatin1String(kActionRolePrefix)))
        return MemberChange{choice.mid(int(qstrlen(kActionRolePrefix))), std::nullopt};
    if (choice == QLatin1String(kActionStatus)) {
        const bool active = isRole(memberStatus(member), kStatusActive);
        return MemberChange{std::nullopt, QString::fromLatin1(active ? kStatusSuspended : kStatusActive)};
    }
    return std::nullopt;
}

QString memberDatesText(const L &l, const json::Object &member, const QString &timeZone)
{
    QStringList parts;
    const json::Value *joined = json::find(member, QStringLiteral("joined_at"));
    if (joined && !joined->is_null())
        parts << l.memberJoined(formatServerDateInZone(joined, timeZone, l.localeTag()));
    const json::Value *left = json::find(member, QStringLiteral("left_at"));
    if (isRole(memberStatus(member), kStatusLeft) && left && !left->is_null()) {
        parts << l.memberLeft(formatServerDayInZone(left, timeZone, l.localeTag()));
        const std::optional<QString> how = memberText(member, "left_how");
        const QString by = memberText(member, "left_by_name").value_or(QString());
        if (how == QLatin1String("SELF"))
            parts << l.memberLeftByThemselves();
        else if (how == QLatin1String("REMOVED") && !by.isEmpty())
            parts << l.memberRemovedBy(by);
    }
    return parts.join(QStringLiteral(" · "));
}

QString memberCountText(const L &l, qint64 total) { return total == 1 ? l.memberCountOne() : l.memberCount(total); }

MembersPageReply readMembersPage(const json::Object &reply)
{
    MembersPageReply page;
    if (const json::Array *data = json::array(json::find(reply, QStringLiteral("data")))) {
        for (const json::Value &item : *data) {
            if (item.is_object())
                page.rows.append(item.as_object());
        }
    }
    const json::Value *total = json::find(reply, QStringLiteral("total"));
    const std::optional<qint64> count = total && total->is_number() ? json::coerceInt(total) : std::nullopt;
    page.total = count.value_or(page.rows.size());
    return page;
}

RowRange rowRangeOf(int page, int pageSize, qint64 total)
{
    RowRange range;
    range.first = total > 0 ? qint64(page - 1) * pageSize + 1 : 0;
    range.last = std::clamp<qint64>(qint64(page) * pageSize, 0, std::max<qint64>(total, 0));
    return range;
}

std::optional<qint64> invitationId(const json::Object &invitation)
{
    return json::coerceInt(json::find(invitation, QStringLiteral("id")));
}

QString invitationEmail(const json::Object &invitation) { return memberText(invitation, "email").value_or(QString()); }

QString invitationRole(const json::Object &invitation)
{
    return memberText(invitation, "role").value_or(QString::fromLatin1(kRoleMember));
}

bool invitationOffersResend(const json::Object &invitation)
{
    const std::optional<QString> status = memberText(invitation, "status");
    return isRole(status, kInvitationPending) || isRole(status, kInvitationExpired);
}

bool invitationOffersRevoke(const json::Object &invitation)
{
    return isRole(memberText(invitation, "status"), kInvitationPending);
}

bool isValidInvitationEmail(const QString &email)
{
    if (email.size() > kInvitationEmailMaxLength)
        return false;
    // Anchored at both ends (no final line break slips through), blanks of every kind.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s,;]+@[^@\\s,;]+\\.[^@\\s,;]+")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(email).hasMatch();
}

QStringList invitationRoleChoices(bool owner)
{
    QStringList roles;
    if (owner)
        roles << QString::fromLatin1(kRoleAdmin);
    roles << QString::fromLatin1(kRoleMember) << QString::fromLatin1(kRoleViewer);
    return roles;
}

QString invitationUrlOf(const json::Object &created)
{
    return memberText(created, "invitation_url").value_or(QString());
}

bool invitationWasEmailed(const json::Object &created)
{
    return memberText(created, "email_delivery") == QLatin1String(kCompanyEmailDelivery);
}

} // namespace company
