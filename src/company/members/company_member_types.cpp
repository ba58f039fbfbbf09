/*
 * Reads the company backend's JSON replies into typed rows and works out what the members screen
 * may show and offer for them. The read functions do not reject a row for a bad field: a missing
 * value becomes nothing or "", and the later functions choose the fallback. Codes such as ADMIN or
 * LEFT stay in the records as sent and are compared exactly, while the text functions turn them
 * into words of the current language. A menu choice is a string that travels from
 * memberActionChoices through memberActionText to memberChangeFor, so these three must agree on
 * its form. Nothing here keeps state between calls.
 */
#include "company/members/company_member_types.h"

#include "company/common/company_admin_helpers.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"

#include <QRegularExpression>

#include <algorithm>

namespace company {
namespace {

using L = l10n::AppLocalizations;

// An absent key and a value that is not text both give nothing. Plain fields then fall back to ""
// at the call, while roles and statuses keep the empty optional, because the rules below treat
// "not sent" differently from a known code.
std::optional<QString> stringAt(const json::Object &o, const char *key)
{
    return json::string(json::find(o, QString::fromLatin1(key)));
}

// Serves statuses as well as roles. An empty optional matches no code, so a chain of these tests
// ends in its fallback for a missing value as it does for an unknown one.
bool isRole(const std::optional<QString> &value, const char *role) { return value && *value == QLatin1String(role); }

} // namespace

// The fallback is for display only: an unknown role reads as "Member" here, yet canManageMember
// does not count it as MEMBER.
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

// An unknown status reads as suspended, which fits memberActionText and memberChangeFor: both
// offer to reactivate whatever is not ACTIVE.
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

// This is also the order of the drop-down. CURRENT has to stay first, since the screen selects
// index 0 when it cannot find the state's filter.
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

// A row without a usable user_id is still listed; the screen checks for the id before it changes
// the member.
CompanyMember readCompanyMember(const json::Object &row)
{
    CompanyMember m;
    m.userId = json::coerceInt(json::find(row, QStringLiteral("user_id")));
    m.email = stringAt(row, "email").value_or(QString());
    m.name = stringAt(row, "name").value_or(QString());
    m.role = stringAt(row, "role");
    m.status = stringAt(row, "status");
    m.joinedAt = json::textOf(json::find(row, QStringLiteral("joined_at")));
    m.leftAt = json::textOf(json::find(row, QStringLiteral("left_at")));
    m.leftHow = stringAt(row, "left_how");
    m.leftByName = stringAt(row, "left_by_name").value_or(QString());
    return m;
}

// Trimming decides only whether the name is blank. A name of two spaces gives the e-mail, while "
// Ann " is returned with its spaces.
QString memberTitle(const CompanyMember &member)
{
    return member.name.trimmed().isEmpty() ? member.email : member.name;
}

bool canManageMember(const CompanyMember &member, const std::optional<QString> &sessionRole)
{
    const std::optional<QString> role = memberRole(member);
    // Tested before the session's role, so even an owner gets no menu on an OWNER row.
    if (isRole(role, kRoleOwner))
        return false;
    if (isRole(memberStatus(member), kStatusLeft))
        return false;
    if (isRole(sessionRole, kRoleOwner))
        return true;
    // Compares the role as sent: a row whose role is missing or unknown stays closed to an
    // administrator but open to the owner.
    if (isRole(sessionRole, kRoleAdmin))
        return isRole(role, kRoleMember) || isRole(role, kRoleViewer);
    return false;
}

// Assumes canManageMember has already said yes and does not ask again. The member's present role
// is left out: an owner looking at a VIEWER gets transfer, role:ADMIN, role:MEMBER, status, and an
// administrator looking at a MEMBER gets role:VIEWER, status.
QStringList memberActionChoices(const CompanyMember &member, const std::optional<QString> &sessionRole)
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

QString memberActionText(const L &l, const CompanyMember &member, const QString &choice)
{
    if (choice == QLatin1String(kActionTransfer))
        return l.transferOwnership();
    if (choice == QLatin1String(kActionStatus))
        return isRole(memberStatus(member), kStatusActive) ? l.suspendCompanyAccess() : l.reactivateCompanyAccess();
    // Whatever is left is taken as a role choice: "role:ADMIN" loses its five leading characters
    // and "ADMIN" is translated.
    return roleText(l, choice.mid(int(qstrlen(kActionRolePrefix))));
}

// Fills exactly one of the two fields. "role:VIEWER" gives the role VIEWER and no status; "status"
// on a SUSPENDED member gives the status ACTIVE and no role. The transfer choice gives nothing,
// because it is not a plain member update.
std::optional<MemberChange> memberChangeFor(const CompanyMember &member, const QString &choice)
{
    if (choice.startsWith(QLatin1String(kActionRolePrefix)))
        return MemberChange{choice.mid(int(qstrlen(kActionRolePrefix))), std::nullopt};
    if (choice == QLatin1String(kActionStatus)) {
        const bool active = isRole(memberStatus(member), kStatusActive);
        return MemberChange{std::nullopt, QString::fromLatin1(active ? kStatusSuspended : kStatusActive)};
    }
    return std::nullopt;
}

QString memberDatesText(const L &l, const CompanyMember &member, const QString &timeZone)
{
    QStringList parts;
    if (member.joinedAt)
        parts << l.memberJoined(formatServerDateInZone(*member.joinedAt, timeZone, l.localeTag()));
    // A left_at on a row with any other status is ignored, so a current member does not show a
    // leaving date.
    if (isRole(memberStatus(member), kStatusLeft) && member.leftAt) {
        parts << l.memberLeft(formatServerDayInZone(*member.leftAt, timeZone, l.localeTag()));
        const std::optional<QString> &how = member.leftHow;
        const QString &by = member.leftByName;
        // An empty optional equals neither code. A removal without a name adds no text, and the
        // line then ends at the day of leaving.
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
    const json::Value *rows = json::find(reply, QStringLiteral("data"));
    if (const json::Array *data = json::array(rows)) {
        for (const json::Value &item : *data) {
            if (item.is_object())
                page.rows.append(readCompanyMember(item.as_object()));
        }
    } else if (rows && !rows->is_null()) {
        // Reached only when data is present, not a list and not null; an absent or null data
        // counts as an empty page.
        page.malformed = true;
    }
    const json::Value *total = json::find(reply, QStringLiteral("total"));
    // Requires a real JSON number before coercing, so a total sent as text is passed over in
    // favour of the row count.
    const std::optional<qint64> count = total && total->is_number() ? json::coerceInt(total) : std::nullopt;
    page.total = count.value_or(page.rows.size());
    return page;
}

RowRange rowRangeOf(int page, int pageSize, qint64 total)
{
    RowRange range;
    // Page 3 of 25 rows with a total of 60 gives 51 here and min(75, 60) = 60 below. The
    // multiplication is done in 64 bits so that a large page number cannot overflow int.
    range.first = total > 0 ? qint64(page - 1) * pageSize + 1 : 0;
    // std::clamp needs its upper bound to be no less than the lower one, hence the max with 0 for
    // a negative total.
    range.last = std::clamp<qint64>(qint64(page) * pageSize, 0, std::max<qint64>(total, 0));
    return range;
}

CompanyInvitation readCompanyInvitation(const json::Object &row)
{
    CompanyInvitation invitation;
    invitation.id = json::coerceInt(json::find(row, QStringLiteral("id")));
    invitation.email = stringAt(row, "email").value_or(QString());
    invitation.role = stringAt(row, "role");
    invitation.status = stringAt(row, "status");
    return invitation;
}

QString invitationRole(const CompanyInvitation &invitation)
{
    return invitation.role.value_or(QString::fromLatin1(kRoleMember));
}

// Unlike invitationStatusText, this has no fallback: an unknown status is shown as pending but
// offers neither resend nor revoke.
bool invitationOffersResend(const CompanyInvitation &invitation)
{
    return isRole(invitation.status, kInvitationPending) || isRole(invitation.status, kInvitationExpired);
}

bool invitationOffersRevoke(const CompanyInvitation &invitation)
{
    return isRole(invitation.status, kInvitationPending);
}

bool isValidInvitationEmail(const QString &email)
{
    // Counts UTF-16 units, and also bounds the text handed to the pattern. An empty text passes
    // here and fails below, since the pattern wants at least one character in each part.
    if (email.size() > kInvitationEmailMaxLength)
        return false;
    // Anchored at both ends (no final line break slips through), blanks of every kind.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s,;]+@[^@\\s,;]+\\.[^@\\s,;]+")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(email).hasMatch();
}

// OWNER is not among the choices; ownership changes hands through the separate transfer action.
QStringList invitationRoleChoices(bool owner)
{
    QStringList roles;
    if (owner)
        roles << QString::fromLatin1(kRoleAdmin);
    roles << QString::fromLatin1(kRoleMember) << QString::fromLatin1(kRoleViewer);
    return roles;
}

CreatedInvitation readCreatedInvitation(const json::Object &reply)
{
    CreatedInvitation created;
    created.url = stringAt(reply, "invitation_url").value_or(QString());
    // A missing or different delivery value leaves the flag false.
    created.emailed = stringAt(reply, "email_delivery") == QLatin1String(kCompanyEmailDelivery);
    return created;
}

QList<PendingSignUp> readPendingSignUps(const json::Object &settings)
{
    QList<PendingSignUp> pending;
    if (const json::Array *list = json::array(json::find(settings, QStringLiteral("pending")))) {
        for (const json::Value &item : *list) {
            // A broken entry is skipped without dropping the others, but an object with no user_id
            // is kept with an empty id.
            if (!item.is_object())
                continue;
            const json::Object &o = item.as_object();
            PendingSignUp signUp;
            signUp.userId = json::coerceInt(json::find(o, QStringLiteral("user_id")));
            signUp.email = json::textOf(json::find(o, QStringLiteral("email"))).value_or(QString());
            signUp.name = json::textOf(json::find(o, QStringLiteral("name"))).value_or(QString());
            pending.append(signUp);
        }
    }
    return pending;
}

namespace {
// Strict on purpose of type: the number 1 or the text "true" counts as false, as does a missing
// key.
bool signUpFlagOf(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}
} // namespace

RegistrationSettings readRegistrationReply(const json::Object &reply)
{
    RegistrationSettings settings;
    settings.requiresApproval = signUpFlagOf(reply, "requires_approval");
    settings.platform = signUpFlagOf(reply, "platform");
    settings.pending = readPendingSignUps(reply);
    return settings;
}

} // namespace company
