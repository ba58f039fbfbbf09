#pragma once
// The company member and invitation records as the backend lists them (typed records read from
// the replies), their roles and statuses with their texts, and the rules of the members screen: who
// may manage whom, the action menu of a row, a row's dates line, the invitation e-mail check and
// the buttons of an invitation row.
#include "core/json.h"

#include <QList>
#include <QMetaType>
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
// A member row: the texts as sent (nothing, or "", when missing or not text), the user id (a number
// or a numeric text), and the joining and leaving times in their text (nothing when absent or null).
struct CompanyMember {
    std::optional<qint64> userId;
    QString email;
    QString name;
    std::optional<QString> role;
    std::optional<QString> status;
    std::optional<QString> joinedAt;
    std::optional<QString> leftAt;
    std::optional<QString> leftHow;
    QString leftByName;
};
CompanyMember readCompanyMember(const json::Object &row);

inline std::optional<qint64> memberUserId(const CompanyMember &member) { return member.userId; }
// The e-mail, "" when missing.
inline QString memberEmail(const CompanyMember &member) { return member.email; }
// The name when it holds non-blank text, else the e-mail.
QString memberTitle(const CompanyMember &member);
// `role` and `status` as sent (nothing when missing or not text).
inline std::optional<QString> memberRole(const CompanyMember &member) { return member.role; }
inline std::optional<QString> memberStatus(const CompanyMember &member) { return member.status; }

// Whether the row offers the action menu, in this order: never for an OWNER row or a LEFT row;
// always for the owner; for an administrator only MEMBER and VIEWER rows (as sent); never else.
bool canManageMember(const CompanyMember &member, const std::optional<QString> &sessionRole);

// The menu's choices in order ("transfer", "role:ADMIN", "role:MEMBER", "role:VIEWER", "status"),
// the member's role read as MEMBER when missing; a divider goes before "status".
QStringList memberActionChoices(const CompanyMember &member, const std::optional<QString> &sessionRole);
QString memberActionText(const l10n::AppLocalizations &l, const CompanyMember &member, const QString &choice);

// What a choice changes: a new role or a new status (SUSPENDED for an ACTIVE member, else ACTIVE).
struct MemberChange {
    std::optional<QString> role;
    std::optional<QString> status;
};
std::optional<MemberChange> memberChangeFor(const CompanyMember &member, const QString &choice);

// "Joined <date and time (zone)>" and, for a LEFT member with `left_at`, "Left <day>" with how they
// left, joined with " · "; "" when neither applies.
QString memberDatesText(const l10n::AppLocalizations &l, const CompanyMember &member, const QString &timeZone);

// The members list reply: its `data` entries that are objects, in order, and `total` when it is
// a number (else the number of rows). A `data` that is neither a list nor null marks it malformed.
struct MembersPageReply {
    QList<CompanyMember> rows;
    qint64 total = 0;
    bool malformed = false;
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
// An invitation row: its id, and its texts as sent (nothing, or "", when missing or not text).
struct CompanyInvitation {
    std::optional<qint64> id;
    QString email;
    std::optional<QString> role;
    std::optional<QString> status;
};
CompanyInvitation readCompanyInvitation(const json::Object &row);

inline std::optional<qint64> invitationId(const CompanyInvitation &invitation) { return invitation.id; }
inline QString invitationEmail(const CompanyInvitation &invitation) { return invitation.email; }
// The role as sent, MEMBER when missing.
QString invitationRole(const CompanyInvitation &invitation);
// By the status as sent: resend for PENDING and EXPIRED, revoke for PENDING only.
bool invitationOffersResend(const CompanyInvitation &invitation);
bool invitationOffersRevoke(const CompanyInvitation &invitation);

// One address of at most 254 characters: one "@", a dot after it, no blanks, commas or semicolons.
inline constexpr int kInvitationEmailMaxLength = 254;
bool isValidInvitationEmail(const QString &email);
// The roles an inviter may grant: ADMIN only for the owner, then MEMBER and VIEWER.
QStringList invitationRoleChoices(bool owner);

// The creation reply: the invitation's address ("" when missing) and whether the company mailed it.
inline constexpr char kCompanyEmailDelivery[] = "COMPANY_EMAIL";
struct CreatedInvitation {
    QString url;
    bool emailed = false;
};
CreatedInvitation readCreatedInvitation(const json::Object &reply);
inline QString invitationUrlOf(const CreatedInvitation &created) { return created.url; }
inline bool invitationWasEmailed(const CreatedInvitation &created) { return created.emailed; }

// One waiting sign-up as the sign-up approval screen reads it.
struct PendingSignUp {
    std::optional<qint64> userId;  // an integer, or a text of one
    QString email;  // "" when absent
    QString name;   // "" when absent
};
// `pending`'s objects, in order; other entries are skipped.
QList<PendingSignUp> readPendingSignUps(const json::Object &settings);

// The registration state every reply of the sign-up approval screen answers with: the two flags
// (only JSON true) and the waiting sign-ups.
struct RegistrationSettings {
    bool requiresApproval = false;
    bool platform = false;
    QList<PendingSignUp> pending;
};
RegistrationSettings readRegistrationReply(const json::Object &reply);

} // namespace company

Q_DECLARE_METATYPE(company::CreatedInvitation)
