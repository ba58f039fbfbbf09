#pragma once
// The company member and invitation records as the backend lists them (decoded JSON objects read
// by key), their roles and statuses with their texts, and the rules of the members screen: who
// may manage whom, the action menu of a row, a row's dates line, the invitation e-mail check and
// the buttons of an invitation row.
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace company {

// Company roles (CompanyRole) and membership statuses (MembershipStatus) on the wire.
inline constexpr char kRoleOwner[] = "OWNER";
inline constexpr char kRoleAdmin[] = "ADMIN";
inline constexpr char kRoleMember[] = "MEMBER";
inline constexpr char kRoleViewer[] = "VIEWER";
inline constexpr char kStatusActive[] = "ACTIVE";
inline constexpr char kStatusSuspended[] = "SUSPENDED";
inline constexpr char kStatusLeft[] = "LEFT";
// The member status filter: CURRENT (the default), ACTIVE, SUSPENDED, LEFT or ALL.
inline constexpr char kStatusFilterCurrent[] = "CURRENT";
inline constexpr char kStatusFilterAll[] = "ALL";
// The role filter's "All roles".
inline constexpr char kRoleFilterAll[] = "ALL";
// Invitation statuses.
inline constexpr char kInvitationPending[] = "PENDING";
inline constexpr char kInvitationAccepted[] = "ACCEPTED";
inline constexpr char kInvitationRevoked[] = "REVOKED";
inline constexpr char kInvitationExpired[] = "EXPIRED";

// The choices of a member's action menu.
inline constexpr char kActionTransfer[] = "transfer";
inline constexpr char kActionRolePrefix[] = "role:";
inline constexpr char kActionStatus[] = "status";

// "Owner", "Administrator", "Viewer"; "Member" for MEMBER, any other value and none.
QString roleText(const l10n::AppLocalizations &l, const std::optional<QString> &role);
// "Active", "Left"; "Suspended" for SUSPENDED, any other value and none.
QString memberStatusText(const l10n::AppLocalizations &l, const std::optional<QString> &status);
// "Accepted", "Revoked", "Expired"; "Pending" for PENDING, any other value and none.
QString invitationStatusText(const l10n::AppLocalizations &l, const std::optional<QString> &status);
// The texts of the status filter's values.
QString statusFilterText(const l10n::AppLocalizations &l, const QString &filter);
QStringList statusFilterValues();

// ---- One member row -----------------------------------------------------------------------------
std::optional<qint64> memberUserId(const json::Object &member);
// The e-mail, "" when missing.
QString memberEmail(const json::Object &member);
// The name when it holds non-blank text, else the e-mail.
QString memberTitle(const json::Object &member);
// `role` and `status` as sent (nothing when missing or not text).
std::optional<QString> memberRole(const json::Object &member);
std::optional<QString> memberStatus(const json::Object &member);

// Whether the row offers the action menu, in this order: never for an OWNER row or a LEFT row;
// always for the owner; for an administrator only MEMBER and VIEWER rows (as sent); never else.
bool canManageMember(const json::Object &member, const std::optional<QString> &sessionRole);

// The menu's choices in order ("transfer", "role:ADMIN", "role:MEMBER", "role:VIEWER", "status"),
// the member's role read as MEMBER when missing; a divider goes before "status".
QStringList memberActionChoices(const json::Object &member, const std::optional<QString> &sessionRole);
QString memberActionText(const l10n::AppLocalizations &l, const json::Object &member, const QString &choice);

// What a choice changes: a new role or a new status (SUSPENDED for an ACTIVE member, else ACTIVE).
struct MemberChange {
    std::optional<QString> role;
    std::optional<QString> status;
};
std::optional<MemberChange> memberChangeFor(const json::Object &member, const QString &choice);

// "Joined <date and time (zone)>" and, for a LEFT member with `left_at`, "Left <day>" with how they
// left, joined with " · "; "" when neither applies.
QString memberDatesText(const l10n::AppLocalizations &l, const json::Object &member, const QString &timeZone);

// The members list reply: its `data` entries that are objects, in order, and `total` when it is
// a number (else the number of rows).
struct MembersPageReply {
    QList<json::Object> rows;
    qint64 total = 0;
};
MembersPageReply readMembersPage(const json::Object &reply);

// The members count line: "1 member", "<n> members".
QString memberCountText(const l10n::AppLocalizations &l, qint64 total);

// The paging bar's row range: (page - 1) x size + 1 (0 without rows) to page x size, held in 0..total.
struct RowRange {
    qint64 first = 0;
    qint64 last = 0;
    bool operator==(const RowRange &) const = default;
};
RowRange rowRangeOf(int page, int pageSize, qint64 total);
inline constexpr int kMembersPageSizes[] = {10, 25, 50};

// ---- Invitations --------------------------------------------------------------------------------
std::optional<qint64> invitationId(const json::Object &invitation);
QString invitationEmail(const json::Object &invitation);
// The role as sent, MEMBER when missing.
QString invitationRole(const json::Object &invitation);
// By the status as sent: resend for PENDING and EXPIRED, revoke for PENDING only.
bool invitationOffersResend(const json::Object &invitation);
bool invitationOffersRevoke(const json::Object &invitation);

// One address of at most 254 characters: one "@", a dot after it, no blanks, commas or semicolons.
inline constexpr int kInvitationEmailMaxLength = 254;
bool isValidInvitationEmail(const QString &email);
// The roles an inviter may grant: ADMIN only for the owner, then MEMBER and VIEWER.
QStringList invitationRoleChoices(bool owner);

// The creation reply: the invitation's address ("" when missing) and whether the company mailed it.
inline constexpr char kCompanyEmailDelivery[] = "COMPANY_EMAIL";
QString invitationUrlOf(const json::Object &created);
bool invitationWasEmailed(const json::Object &created);

} // namespace company
